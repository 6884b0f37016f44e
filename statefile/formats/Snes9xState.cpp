// Snes9x's states: its stream ("#!s9xsnp:" and named blocks), gzip as
// every desktop build writes it, or plain. The stream is also what the
// snes9x cores give RetroArch (RetroArchState.cpp).

#include <algorithm>

#include "formats/ContainerFormat.h"

namespace containers {

// A Snes9x stream: "#!s9xsnp:NNNN\n", then blocks "NAM:LLLLLL:" and their
// bytes. Finds the work RAM's offset, or gives `error`.
bool FindSnes9xWorkRam(const Bytes& s, std::size_t& ram, std::string& version, std::string& error)
{
    if (!StartsWith(s, "#!s9xsnp:") || s.size() < 14 || s[13] != '\n') {
        error = "it is not a Snes9x stream";
        return false;
    }
    version = std::string(s.begin() + 9, s.begin() + 13);
    while (!version.empty() && version[0] == '0')
        version.erase(0, 1);
    std::uint64_t at = 14;
    while (Within(at, 11, s.size())) {
        const std::uint8_t* h = s.data() + at;
        if (h[3] != ':' || h[10] != ':') {
            error = "its block at byte " + std::to_string(at) + " has no header";
            return false;
        }
        std::uint64_t length = 0;
        if (h[4] == '-' && h[5] == '-') {
            length = U32Be(h + 6);
        } else {
            for (int i = 4; i < 10; ++i) {
                if (h[i] < '0' || h[i] > '9') {
                    error = "its block at byte " + std::to_string(at) + " has no length";
                    return false;
                }
                length = length * 10 + static_cast<std::uint64_t>(h[i] - '0');
            }
        }
        const std::string name(h, h + 3);
        if (!Within(at + 11, length, s.size())) {
            error = "its " + name + " block runs past its end";
            return false;
        }
        if (name == "RAM") {
            if (length != kWorkRamSize) {
                error = "its RAM block is " + std::to_string(length) + " bytes, not the work RAM's " +
                        std::to_string(kWorkRamSize);
                return false;
            }
            ram = static_cast<std::size_t>(at + 11);
            return true;
        }
        at += 11 + length;
    }
    error = "it has no RAM block";
    return false;
}

bool OpenStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error)
{
    std::string version;
    std::size_t ram = 0;
    if (StartsWith(stream, "RASTATE"))
        return OpenRaStateStream(std::move(stream), c, what, error);
    if (StartsWith(stream, "BST1"))
        return OpenBsnesCore(std::move(stream), c, what, error);  // bsnes's core data, bare in RZIP
    if (!FindSnes9xWorkRam(stream, ram, version, error))
        return false;
    c.inner = std::move(stream);
    c.imageBase = ram + kImageInWorkRam;
    what = "Snes9x state, version " + version;
    return true;
}

namespace {

bool BuildGzip(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    outer.clear();
    outer.reserve(DeflateBound(inner.size, true) + layer.bytes.size());  // the whole file's room at once
    if (!Deflate(inner, true, outer, error))
        return false;
    outer.insert(outer.end(), layer.bytes.begin(), layer.bytes.end());  // what followed, as it was
    return true;
}

std::string CheckGzip(const ContainerLayer& layer, const Bytes& built, const InnerBytes& within)
{
    const std::size_t after = layer.bytes.size();
    if (built.size() < after || !std::equal(layer.bytes.begin(), layer.bytes.end(), built.end() - static_cast<std::ptrdiff_t>(after)))
        return "what followed its gzip data changed";
    return InflatesTo(built.data(), built.size() - after, true, within, 0, within.Size());
}

bool BuildPlain(const ContainerLayer&, const Pieces& inner, Bytes& outer, std::string&)
{
    outer.clear();
    inner.AppendTo(outer);
    return true;
}

}  // namespace

const LayerFormat kGzipLayer{"gzip", Wrap::Compresses, BuildGzip, CheckGzip};
const LayerFormat kPlainLayer{"stream", Wrap::Through, BuildPlain, nullptr};

std::optional<OpenedContainer> OpenGzipState(const Bytes& file, std::string& error)
{
    if (file.size() < 2 || file[0] != 0x1F || file[1] != 0x8B)
        return std::nullopt;
    // As zlib's gzread reads it: every member in turn, and whatever follows
    // the last one that is no gzip member left alone.
    Bytes stream;
    std::size_t at = 0, members = 0;
    while (at < file.size()) {
        if (members > 0 && (file.size() - at < 2 || file[at] != 0x1F || file[at + 1] != 0x8B))
            break;
        std::size_t used = 0;
        if (!InflateMember(file.data() + at, file.size() - at, stream, used, error)) {
            error = "its gzip data cannot be read: " + error;
            return std::nullopt;
        }
        at += used;
        ++members;
    }
    OpenedContainer c;
    // Built again as one member from the inner bytes, with what followed the members kept.
    c.layers.push_back({&kGzipLayer, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end())});
    std::string what;
    if (!OpenStateStream(std::move(stream), c, what, error)) {
        error = "it is gzip, and inside it " + error;
        return std::nullopt;
    }
    c.description = what + ", gzip";
    if (members > 1)
        c.description += " (" + std::to_string(members) + " members, written back as one)";
    if (at < file.size())
        c.description += " (" + std::to_string(file.size() - at) + " bytes after its data, kept)";
    return c;
}

std::optional<OpenedContainer> OpenPlainState(const Bytes& file, std::string& error)
{
    if (!StartsWith(file, "RASTATE") && !StartsWith(file, "#!s9xsnp:"))
        return std::nullopt;
    OpenedContainer c;
    std::string what;
    // A plain stream is its own outermost layer: built again as it is.
    c.layers.push_back({&kPlainLayer, {}});
    if (!OpenStateStream(file, c, what, error))
        return std::nullopt;
    c.description = what;
    return c;
}

}  // namespace containers
