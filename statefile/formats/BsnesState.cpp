// bsnes's states: bsnes-mercury's (the core Debian ships, serializer version
// 27, in its three profiles) and bsnes v115's ("115.1"), as their cores
// serialize them, bare or in RetroArch's RASTATE. Both keep the work RAM
// whole and uncompressed at a fixed place after their header; it is patched
// there, and every other byte and the length are kept. Other versions, and
// ares and higan, whose layouts are not measured, are refused.

#include <cstring>

#include "formats/ContainerFormat.h"

namespace containers {

namespace {

constexpr std::size_t kMercuryWorkRam = 19'107;  // measured on all three profiles' states
constexpr std::uint32_t kMercuryVersion = 27;
constexpr std::size_t kMercuryProfile = 584;      // 16 bytes, 0-padded
constexpr std::size_t kV115WorkRam = 8'836;       // measured on a v115 core's state
constexpr std::size_t kV115Version = 8;           // 16 bytes, 0-padded: "115.1"

std::string Text(const Bytes& file, std::size_t at, std::size_t length)
{
    std::string text;
    for (std::size_t i = at; i < at + length && i < file.size() && file[i] != 0; ++i)
        text += file[i] >= 0x20 && file[i] < 0x7F ? static_cast<char>(file[i]) : '.';
    return text;
}

}  // namespace

bool OpenBsnesCore(Bytes core, OpenedContainer& c, std::string& what, std::string& error)
{
    std::size_t wram = 0;
    if (Within(0, kMercuryProfile + 16, core.size()) && U32(core.data() + 4) == kMercuryVersion) {
        const std::string profile = Text(core, kMercuryProfile, 16);
        if (profile != "Accuracy" && profile != "Balanced" && profile != "Performance") {
            error = "it is a bsnes-mercury state of the profile \"" + profile +
                    "\"; Pomander edits the Accuracy, Balanced and Performance profiles'";
            return false;
        }
        wram = kMercuryWorkRam;
        what = "bsnes-mercury state (" + profile + ", serializer version 27)";
    } else if (Text(core, kV115Version, 16) == "115.1") {
        if (U32(core.data() + 4) != core.size()) {
            error = "it is a bsnes v115 state whose size field (" + std::to_string(U32(core.data() + 4)) +
                    ") is not its length (" + std::to_string(core.size()) + ")";
            return false;
        }
        wram = kV115WorkRam;
        what = "bsnes v115 state";
    } else {
        // ares and higan give a version string after a flag (at 5), bsnes v115's family at 8;
        // bsnes-mercury's line a serializer number at 4.
        std::string found;
        if (core.size() > 6 && core[5] == 'v')
            found = "version " + Text(core, 5, 16);
        else if (const std::string text = Text(core, kV115Version, 16);
                 text.find_first_of("0123456789") != std::string::npos &&
                 text.find_first_not_of("0123456789.") == std::string::npos)
            found = "version " + text;
        else
            found = "serializer version " + std::to_string(core.size() >= 8 ? U32(core.data() + 4) : 0);
        error = "it is a state of bsnes or a core of its family (it begins BST1, " + found +
                "), which Pomander does not edit: it edits bsnes-mercury's version 27 and bsnes v115's";
        return false;
    }
    if (!Within(wram, kWorkRamSize, core.size())) {
        error = "its work RAM runs past its end";
        return false;
    }
    c.inner = std::move(core);
    c.imageBase = wram + kImageInWorkRam;
    return true;
}

std::optional<OpenedContainer> OpenBsnesState(const Bytes& file, std::string& error)
{
    if (!StartsWith(file, "BST1"))
        return std::nullopt;
    OpenedContainer c;
    c.layers.push_back({&kPlainLayer, {}});  // the core's data is its own file
    std::string what;
    if (!OpenBsnesCore(file, c, what, error))
        return std::nullopt;
    c.description = what;
    return c;
}

}  // namespace containers
