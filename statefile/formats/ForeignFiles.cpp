// Files of kinds that Pomander knows but does not edit: said for what they
// are, never read at a ZSNES state's offsets.

#include <cstring>

#include "formats/ContainerFormat.h"

namespace containers {

std::optional<OpenedContainer> OpenForeign(const Bytes& file, std::string& error)
{
    if (StartsWith(file, "BST1")) {
        // bsnes and its family: a version number (bsnes-mercury) or string (bsnes v115) follows.
        std::string version;
        if (file.size() >= 24 && file[8] >= '0' && file[8] <= '9') {
            for (std::size_t i = 8; i < 24 && file[i] != 0; ++i)
                version += static_cast<char>(file[i]);
            version = " version " + version;
        } else if (file.size() >= 8) {
            version = " serializer version " + std::to_string(U32(file.data() + 4));
        }
        error = "it is a state of bsnes or a core of its family (it begins BST1," + version +
                "), which Pomander does not edit";
        return std::nullopt;
    }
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
