// Battery saves in the wrappers players carry: a flash cart's 32 KiB, a
// copier's 512-byte header, a 3DS Virtual Console .ves (its checksum kept
// true).

#include "formats/BatterySave.h"
#include "formats/ContainerFormat.h"

namespace containers {

namespace {

constexpr std::size_t kVesSize = 8240, kVesHeader = 0x30, kCopierHeader = 512, kFlashCartSize = 32768;
constexpr std::size_t kBatteryBytes = kBatterySaveSize;

// The sum starts at byte 4, past the checksum's own place at 2 and 3, so storing the result does
// not alter it. Only the low 16 bits are kept: a total of 70,000 gives 4,464.
std::uint16_t VesSum(const Bytes& file)
{
    unsigned sum = 0;
    for (std::size_t i = 4; i < file.size(); ++i)
        sum += file[i];
    return static_cast<std::uint16_t>(sum);
}

// BuildOver has to run first, since the sum must cover the new save bytes and not those the file
// was opened with. The low byte goes to 2 and the high byte to 3.
bool BuildVes(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    if (!BuildOver(layer, inner, outer, error))
        return false;
    const std::uint16_t sum = VesSum(outer);
    outer[2] = static_cast<std::uint8_t>(sum);
    outer[3] = static_cast<std::uint8_t>(sum >> 8);
    return true;
}

std::string CheckVes(const Bytes& built)
{
    return built.size() >= 4 && (built[2] | built[3] << 8) == VesSum(built) ? std::string()
                                                                             : "its .ves checksum does not match its bytes";
}

}  // namespace

// The range [2, 4) is the two bytes BuildVes rewrites outside the inner save, so the two must
// change together.
const LayerFormat kVesLayer{".ves", Wrap::Over, BuildVes, nullptr, 2, 4, CheckVes};
const LayerFormat kCopierLayer{"copier header", Wrap::Over, BuildOver, nullptr};
const LayerFormat kFlashCartLayer{"flash cart's save", Wrap::Over, BuildOver, nullptr};

namespace {

// A battery save at `offset` of a wrapper of `kind`.
OpenedContainer Wrapped(const Bytes& file, const LayerFormat& kind, std::size_t offset, const char* description)
{
    OpenedContainer c;
    c.battery = true;
    // The layer keeps the whole file because BuildOver starts from that copy and replaces just
    // these 8,192 bytes.
    c.layers.push_back({&kind, file, offset, kBatteryBytes});
    c.inner.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + kBatteryBytes));
    c.description = description;
    return c;
}

}  // namespace

// An empty result with `error` untouched means the file is none of these wrappers; with `error`
// set, it is a .ves whose checksum fails. Each size is tested before the content, so
// LooksLikeBatterySave has its full 8,192 bytes to read: 0x30 + 8,192 is exactly the .ves size.
std::optional<OpenedContainer> OpenWrappedBatterySave(const Bytes& file, std::string& error)
{
    if (file.size() == kVesSize && LooksLikeBatterySave(file.data() + kVesHeader)) {
        const std::uint16_t held = static_cast<std::uint16_t>(file[2] | file[3] << 8);
        if (held != VesSum(file)) {
            error = "its .ves checksum (" + std::to_string(held) + ") does not match its bytes (" +
                    std::to_string(VesSum(file)) + ")";
            return std::nullopt;
        }
        return Wrapped(file, kVesLayer, kVesHeader, "3DS Virtual Console battery save (.ves)");
    }
    if (file.size() == kBatteryBytes + kCopierHeader && LooksLikeBatterySave(file.data() + kCopierHeader))
        return Wrapped(file, kCopierLayer, kCopierHeader, "battery save with a 512-byte copier header");
    if (file.size() == kFlashCartSize && LooksLikeBatterySave(file.data()))
        return Wrapped(file, kFlashCartLayer, 0, "battery save of a flash cart (32 KiB)");
    return std::nullopt;
}

}  // namespace containers
