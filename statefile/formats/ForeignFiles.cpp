// Files of kinds that Pomander knows but does not edit: said for what they
// are, never read at a ZSNES state's offsets.

#include <cstring>

#include "formats/ContainerFormat.h"

namespace containers {

std::optional<OpenedContainer> OpenForeign(const Bytes& file, std::string& error)
{
    const struct {
        const char* magic;
        std::size_t length;
        const char* what;
    } archives[] = {
        {"PK\x03\x04", 4, "a ZIP archive"},
        {"7z\xBC\xAF\x27\x1C", 6, "a 7-Zip archive"},
        {"Rar!\x1A\x07", 6, "a RAR archive"},
    };
    for (const auto& archive : archives) {
        if (file.size() >= archive.length && std::memcmp(file.data(), archive.magic, archive.length) == 0) {
            error = std::string("it is ") + archive.what + ": take the save out of it first";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace containers
