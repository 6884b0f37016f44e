#include "formats/Containers.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "formats/BatterySave.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ContainerLayer::Kind;

constexpr std::size_t kLargestStream = kLargestLayer;

// Whether `count` bytes from `at` lie within `size`, in 64-bit arithmetic that
// no length read from a file can overflow.
constexpr bool Within(std::uint64_t at, std::uint64_t count, std::uint64_t size)
{
    return at <= size && count <= size - at;
}

std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t U32Be(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1] << 16 | p[2] << 8 | p[3]);
}

void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool StartsWith(const Bytes& bytes, const char* text, std::size_t at = 0)
{
    const std::size_t n = std::strlen(text);
    return Within(at, n, bytes.size()) && std::memcmp(bytes.data() + at, text, n) == 0;
}

// Inflates a whole zlib (or, with `gzip`, gzip) stream; zlib checks the
// stream's own check value. `expected`, where known, is the size it must have.
std::optional<Bytes> Inflate(const std::uint8_t* data, std::size_t size, bool gzip, std::string& error,
                             std::size_t expected = 0, std::size_t hint = 0)
{
    z_stream z{};
    if (inflateInit2(&z, gzip ? 15 + 16 : 15) != Z_OK) {
        error = "zlib could not start";
        return std::nullopt;
    }
    // Room for what it should hold, so that a large stream is not grown (and copied) on the way.
    Bytes out(expected ? expected
                       : std::min<std::size_t>(hint ? hint + 1 : std::max<std::size_t>(size, 256) * 4, kLargestStream));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        if (z.total_out == out.size()) {
            if (expected) {
                error = "it holds more than the " + std::to_string(expected) + " bytes its header gives";
                inflateEnd(&z);
                return std::nullopt;
            }
            if (out.size() >= kLargestStream) {
                error = "it holds more than the " + std::to_string(kLargestStream >> 20) + " MiB any state may";
                inflateEnd(&z);
                return std::nullopt;
            }
            out.resize(std::min(out.size() * 2, kLargestStream));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    const bool ended = result == Z_STREAM_END;
    const std::string message = z.msg ? z.msg : "";
    out.resize(z.total_out);
    const std::size_t unused = z.avail_in;
    inflateEnd(&z);
    if (!ended) {
        error = message.empty() ? "its compressed data ends early" : "its compressed data is damaged: " + message;
        return std::nullopt;
    }
    if (unused != 0) {
        error = "it has " + std::to_string(unused) + " bytes after its compressed data";
        return std::nullopt;
    }
    if (expected && out.size() != expected) {
        error = "it holds " + std::to_string(out.size()) + " bytes where its header gives " + std::to_string(expected);
        return std::nullopt;
    }
    return out;
}

// Compresses `size` bytes whole; false, with `error`, when zlib does not
// finish the stream (it then makes no short file).
bool Deflate(const std::uint8_t* data, std::size_t size, bool gzip, Bytes& out, std::string& error)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib could not start compressing";
        return false;
    }
    out.assign(deflateBound(&z, static_cast<uLong>(size)) + 32, 0);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    const std::string message = z.msg ? z.msg : "";
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        error = "zlib did not finish compressing (" + std::to_string(result) + (message.empty() ? "" : ", " + message) + ")";
        out.clear();
        return false;
    }
    return true;
}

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

// The core data of a RASTATE: the MEM block's payload.
bool FindRaStateMemory(const Bytes& s, std::size_t& offset, std::size_t& size, std::string& error)
{
    std::uint64_t at = 8;
    while (Within(at, 8, s.size())) {
        const std::string tag(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint64_t length = U32(s.data() + at + 4);
        if (!Within(at + 8, length, s.size())) {
            error = "its " + tag + " block runs past its end";
            return false;
        }
        if (tag == "MEM ") {
            offset = static_cast<std::size_t>(at + 8);
            size = static_cast<std::size_t>(length);
            return true;
        }
        if (tag == "END ")
            break;
        at += 8 + ((length + 7) / 8) * 8;
    }
    error = "it has no MEM block";
    return false;
}

// What a core's data is, for a refusal: its magic, printable.
std::string CoreDataName(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp(data, "BST1", 4) == 0)
        return "bsnes's (it begins BST1)";
    std::string magic;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        magic += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
    return "another core's (it begins \"" + magic + "\")";
}

bool LooksLikeBatterySave(const std::uint8_t* data)
{
    return (data[kSaveVersionOffset] | data[kSaveVersionOffset + 1] << 8) == kUsSaveVersion ||
           std::memcmp(data, kBlockSignature, kSignatureLength) == 0;
}

std::uint16_t VesSum(const Bytes& file)
{
    unsigned sum = 0;
    for (std::size_t i = 4; i < file.size(); ++i)
        sum += file[i];
    return static_cast<std::uint16_t>(sum);
}

constexpr std::size_t kVesSize = 8240, kVesHeader = 0x30, kCopierHeader = 512, kFlashCartSize = 32768;
constexpr std::size_t kBatteryBytes = kBatterySaveSize;
constexpr std::size_t kRzipHeader = 20;

// The state inside a decompressed stream: the Snes9x core's data, bare or
// in a RASTATE. Fills the container's inner bytes and image base.
bool OpenStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error)
{
    std::string version;
    std::size_t ram = 0;
    if (StartsWith(stream, "RASTATE")) {
        std::size_t memory = 0, size = 0;
        if (!FindRaStateMemory(stream, memory, size, error))
            return false;
        if (!StartsWith(stream, "#!s9xsnp:", memory)) {
            error = "its core data is " + CoreDataName(stream.data() + memory, size) +
                    ", not the snes9x core's: Pomander edits the snes9x cores' states";
            return false;
        }
        Bytes core(stream.begin() + static_cast<std::ptrdiff_t>(memory),
                   stream.begin() + static_cast<std::ptrdiff_t>(memory + size));
        if (!FindSnes9xWorkRam(core, ram, version, error))
            return false;
        // The rest of the RASTATE is kept, to go around the core's data again.
        stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(memory),
                     stream.begin() + static_cast<std::ptrdiff_t>(memory + size));
        c.layers.push_back({Kind::RaState, std::move(stream), memory, size});
        c.inner = std::move(core);
        c.imageBase = ram + kImageInWorkRam;
        what = "RetroArch state (snes9x core, Snes9x version " + version + ")";
        return true;
    }
    if (!FindSnes9xWorkRam(stream, ram, version, error))
        return false;
    c.inner = std::move(stream);
    c.imageBase = ram + kImageInWorkRam;
    what = "Snes9x state, version " + version;
    return true;
}

std::optional<OpenedContainer> OpenRzip(const Bytes& file, std::string& error)
{
    if (file.size() < kRzipHeader) {
        error = "its RZIP header is cut short";
        return std::nullopt;
    }
    const std::uint32_t chunk = U32(file.data() + 8);
    const std::uint64_t total = U32(file.data() + 12) | static_cast<std::uint64_t>(U32(file.data() + 16)) << 32;
    if (chunk == 0 || chunk > kLargestStream || total > kLargestStream) {
        error = "its RZIP header gives a chunk size of " + std::to_string(chunk) + " and a size of " +
                std::to_string(total) + " bytes";
        return std::nullopt;
    }
    Bytes stream;
    stream.reserve(static_cast<std::size_t>(total));
    std::uint64_t at = kRzipHeader;
    while (stream.size() < total) {
        if (!Within(at, 4, file.size())) {
            error = "it ends after " + std::to_string(stream.size()) + " of the " + std::to_string(total) +
                    " bytes its RZIP header gives";
            return std::nullopt;
        }
        const std::uint64_t length = U32(file.data() + at);
        if (!Within(at + 4, length, file.size())) {
            error = "its RZIP chunk at byte " + std::to_string(at) + " runs past its end";
            return std::nullopt;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total - stream.size()));
        const auto piece = Inflate(file.data() + at + 4, static_cast<std::size_t>(length), false, error, want);
        if (!piece) {
            error = "its RZIP chunk at byte " + std::to_string(at) + ": " + error;
            return std::nullopt;
        }
        stream.insert(stream.end(), piece->begin(), piece->end());
        at += 4 + length;
    }
    if (at != file.size()) {
        error = "it has bytes after the " + std::to_string(total) + " its RZIP header gives";
        return std::nullopt;
    }
    OpenedContainer c;
    c.layers.push_back({Kind::Rzip, Bytes(file.begin(), file.begin() + kRzipHeader), 0, 0, chunk});
    if (stream.size() == kBatteryBytes && LooksLikeBatterySave(stream.data())) {
        c.battery = true;
        c.inner = std::move(stream);
        c.description = "battery save, RetroArch RZIP";
        return c;
    }
    std::string what;
    if (!OpenStateStream(std::move(stream), c, what, error))
        return std::nullopt;
    c.description = what + ", RZIP";
    return c;
}

std::optional<OpenedContainer> OpenMesen(const Bytes& file, std::string& error)
{
    auto need = [&](std::uint64_t at, std::uint64_t count) {
        if (Within(at, count, file.size()))
            return true;
        error = "its Mesen header is cut short";
        return false;
    };
    if (!need(0, 15))
        return std::nullopt;
    const std::uint32_t format = U32(file.data() + 7);
    if (format < 3) {
        error = "its format version is " + std::to_string(format) + "; Pomander reads Mesen 2's from 3 on";
        return std::nullopt;
    }
    // The last frame: size, width, height, scale, then a zlib stream of its length.
    std::uint64_t at = 15;
    if (!need(at, 20))
        return std::nullopt;
    const std::uint64_t frame = U32(file.data() + at + 16);
    if (!need(at + 20, frame))
        return std::nullopt;
    at += 20 + frame;
    if (!need(at, 4))
        return std::nullopt;
    const std::uint64_t nameLength = U32(file.data() + at);
    if (!need(at + 4, nameLength) || !need(at + 4 + nameLength, 9))
        return std::nullopt;
    OpenedContainer c;
    c.romName.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 4 + nameLength));
    at += 4 + nameLength;
    const bool compressed = file[static_cast<std::size_t>(at)] == 1;
    const std::uint32_t size = U32(file.data() + at + 1), packed = U32(file.data() + at + 5);
    if (size > kLargestStream) {
        error = "its header gives " + std::to_string(size) + " bytes of entries";
        return std::nullopt;
    }
    const std::uint64_t data = at + 9;
    if (!need(data, compressed ? packed : size))
        return std::nullopt;
    Bytes entries;
    if (compressed) {
        auto inflated = Inflate(file.data() + data, packed, false, error, size);
        if (!inflated)
            return std::nullopt;
        entries = std::move(*inflated);
    } else {
        entries.assign(file.begin() + static_cast<std::ptrdiff_t>(data),
                       file.begin() + static_cast<std::ptrdiff_t>(data + size));
    }
    // Entries: a 0-terminated key, a u32 length, the value.
    std::uint64_t e = 0;
    bool found = false;
    std::size_t ram = 0;
    while (e < entries.size()) {
        const auto end = std::find(entries.begin() + static_cast<std::ptrdiff_t>(e), entries.end(), 0);
        const std::uint64_t value = static_cast<std::uint64_t>(end - entries.begin()) + 5;
        if (end == entries.end() || value > entries.size()) {
            error = "its entries are cut short";
            return std::nullopt;
        }
        const std::string key(entries.begin() + static_cast<std::ptrdiff_t>(e), end);
        const std::uint64_t length = U32(entries.data() + value - 4);
        if (!Within(value, length, entries.size())) {
            error = "its entry " + key + " runs past its end";
            return std::nullopt;
        }
        if (key == "memoryManager.workRam") {
            if (length != kWorkRamSize) {
                error = "its work RAM is " + std::to_string(length) + " bytes, not " + std::to_string(kWorkRamSize);
                return std::nullopt;
            }
            ram = static_cast<std::size_t>(value);
            found = true;
            break;
        }
        e = value + length;
    }
    if (!found) {
        error = "it has no entry memoryManager.workRam";
        return std::nullopt;
    }
    ContainerLayer layer{Kind::Mesen, file, static_cast<std::size_t>(data + (compressed ? packed : size)),
                         compressed ? 1u : 0u};
    layer.mesenHeader = static_cast<std::size_t>(at);
    c.layers.push_back(std::move(layer));
    c.inner = std::move(entries);
    c.imageBase = ram + kImageInWorkRam;
    c.description = "Mesen 2 state, format " + std::to_string(format) + (compressed ? "" : ", uncompressed");
    return c;
}

// A battery save at `offset` of a wrapper of `kind`.
OpenedContainer Wrapped(const Bytes& file, Kind kind, std::size_t offset, const char* description)
{
    OpenedContainer c;
    c.battery = true;
    c.layers.push_back({kind, file, offset, kBatteryBytes});
    c.inner.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + kBatteryBytes));
    c.description = description;
    return c;
}

}  // namespace

std::optional<OpenedContainer> OpenContainer(const Bytes& file, std::string& error)
{
    error.clear();
    std::optional<OpenedContainer> opened;
    if (file.size() > kLargestStream) {
        error = "it is larger than the " + std::to_string(kLargestStream >> 20) + " MiB any save may be";
        return std::nullopt;
    }
    if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) {
        // gzip's last four bytes give the size it holds (modulo 2^32): room for that.
        const std::size_t held = file.size() >= 18 ? U32(file.data() + file.size() - 4) : 0;
        auto stream = Inflate(file.data(), file.size(), true, error, 0, held);
        if (!stream) {
            error = "its gzip data cannot be read: " + error;
            return std::nullopt;
        }
        OpenedContainer c;
        c.layers.push_back({Kind::Gzip, {}});  // built again from the inner bytes alone
        std::string what;
        if (!OpenStateStream(std::move(*stream), c, what, error)) {
            error = "it is gzip, and inside it " + error;
            return std::nullopt;
        }
        c.description = what + ", gzip";
        return c;
    }
    if (StartsWith(file, "#RZIPv\x01#"))
        return OpenRzip(file, error);
    if (StartsWith(file, "RASTATE") || StartsWith(file, "#!s9xsnp:")) {
        OpenedContainer c;
        std::string what;
        if (!OpenStateStream(file, c, what, error))
            return std::nullopt;
        // A plain stream is its own outermost layer: built again as it is.
        c.layers.insert(c.layers.begin(), {Kind::Plain, {}, 0, 0});
        c.description = what;
        return c;
    }
    if (StartsWith(file, "MSS"))
        return OpenMesen(file, error);
    if (file.size() == kVesSize && LooksLikeBatterySave(file.data() + kVesHeader)) {
        const std::uint16_t held = static_cast<std::uint16_t>(file[2] | file[3] << 8);
        if (held != VesSum(file)) {
            error = "its .ves checksum (" + std::to_string(held) + ") does not match its bytes (" +
                    std::to_string(VesSum(file)) + ")";
            return std::nullopt;
        }
        return Wrapped(file, Kind::Ves, kVesHeader, "3DS Virtual Console battery save (.ves)");
    }
    if (file.size() == kBatteryBytes + kCopierHeader &&
        LooksLikeBatterySave(file.data() + kCopierHeader))
        return Wrapped(file, Kind::Copier, kCopierHeader, "battery save with a 512-byte copier header");
    if (file.size() == kFlashCartSize && LooksLikeBatterySave(file.data()))
        return Wrapped(file, Kind::FlashCart, 0, "battery save of a flash cart (32 KiB)");
    return opened;
}

std::optional<Bytes> BuildContainer(const OpenedContainer& c, std::string& error)
{
    // The innermost layer is built around `c.inner` itself, with no copy of it.
    const Bytes* inner = &c.inner;
    Bytes built;
    for (auto layer = c.layers.rbegin(); layer != c.layers.rend(); ++layer) {
        Bytes outer;
        switch (layer->kind) {
        case Kind::Plain:
            // Its own file: the bytes within, moved out of what was built, or copied from the inner bytes.
            if (inner == &c.inner)
                outer = c.inner;
            else
                outer = std::move(built);
            break;
        case Kind::RaState:
            if (inner->size() != layer->innerSize || layer->innerOffset > layer->bytes.size()) {
                error = "its core data no longer fits the RASTATE around it";
                return std::nullopt;
            }
            outer.reserve(layer->bytes.size() + inner->size());
            outer.assign(layer->bytes.begin(), layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->innerOffset));
            outer.insert(outer.end(), inner->begin(), inner->end());
            outer.insert(outer.end(), layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->innerOffset),
                         layer->bytes.end());
            break;
        case Kind::Copier:
        case Kind::FlashCart:
        case Kind::Ves:
            if (inner->size() != layer->innerSize || !Within(layer->innerOffset, inner->size(), layer->bytes.size())) {
                error = "its inner bytes no longer fit the layer around them";
                return std::nullopt;
            }
            outer = layer->bytes;
            std::copy(inner->begin(), inner->end(), outer.begin() + static_cast<std::ptrdiff_t>(layer->innerOffset));
            if (layer->kind == Kind::Ves) {
                const std::uint16_t sum = VesSum(outer);
                outer[2] = static_cast<std::uint8_t>(sum);
                outer[3] = static_cast<std::uint8_t>(sum >> 8);
            }
            break;
        case Kind::Gzip:
            if (!Deflate(inner->data(), inner->size(), true, outer, error))
                return std::nullopt;
            break;
        case Kind::Rzip: {
            outer.assign(layer->bytes.begin(), layer->bytes.begin() + kRzipHeader);  // the header: sizes unchanged
            Bytes chunk;
            for (std::size_t at = 0; at < inner->size(); at += layer->chunkSize) {
                const std::size_t n = std::min<std::size_t>(layer->chunkSize, inner->size() - at);
                if (!Deflate(inner->data() + at, n, false, chunk, error))
                    return std::nullopt;
                PutU32(outer, static_cast<std::uint32_t>(chunk.size()));
                outer.insert(outer.end(), chunk.begin(), chunk.end());
            }
            break;
        }
        case Kind::Mesen: {
            outer.assign(layer->bytes.begin(), layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->mesenHeader));
            const bool compressed = layer->innerSize == 1;
            Bytes packed;
            if (compressed && !Deflate(inner->data(), inner->size(), false, packed, error))
                return std::nullopt;
            const Bytes& data = compressed ? packed : *inner;
            outer.push_back(compressed ? 1 : 0);
            PutU32(outer, static_cast<std::uint32_t>(inner->size()));
            if (compressed)
                PutU32(outer, static_cast<std::uint32_t>(data.size()));
            else  // the field as it was
                outer.insert(outer.end(), layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->mesenHeader + 5),
                             layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->mesenHeader + 9));
            outer.insert(outer.end(), data.begin(), data.end());
            // Whatever follows the entries, as it was.
            outer.insert(outer.end(), layer->bytes.begin() + static_cast<std::ptrdiff_t>(layer->innerOffset),
                         layer->bytes.end());
            break;
        }
        }
        built = std::move(outer);
        inner = &built;
    }
    return std::optional<Bytes>(std::move(built));
}

namespace {

// What the layers from `k` inwards hold once built around the inner bytes,
// without building it: its size, and its bytes at any place. Only for the
// layers that compress nothing (a compressing layer is always outermost).
class ExpectedBytes {
public:
    explicit ExpectedBytes(const OpenedContainer& c) : c_(c) {}

    std::size_t Size(std::size_t k) const
    {
        if (k == c_.layers.size())
            return c_.inner.size();
        const ContainerLayer& layer = c_.layers[k];
        switch (layer.kind) {
        case Kind::Plain: return Size(k + 1);
        case Kind::RaState: return layer.bytes.size() + Size(k + 1);
        default: return layer.bytes.size();  // a wrapper of its own size
        }
    }

    // Whether `n` bytes at `at` of `got` are what layers `k` inwards hold at `pos`.
    bool Same(std::size_t k, std::size_t pos, const std::uint8_t* got, std::size_t n) const
    {
        if (k == c_.layers.size())
            return Within(pos, n, c_.inner.size()) && std::equal(got, got + n, c_.inner.begin() + static_cast<std::ptrdiff_t>(pos));
        const ContainerLayer& layer = c_.layers[k];
        if (layer.kind == Kind::Plain)
            return Same(k + 1, pos, got, n);
        const std::size_t innerSize = Size(k + 1), off = layer.innerOffset;
        // Before the inner bytes, within them, after them.
        const std::size_t tailFrom = layer.kind == Kind::RaState ? off : off + innerSize;  // in layer.bytes
        while (n > 0) {
            std::size_t take;
            bool same;
            if (pos < off) {
                take = std::min(n, off - pos);
                same = SameAsKept(layer, pos, got, take);
            } else if (pos < off + innerSize) {
                take = std::min(n, off + innerSize - pos);
                same = Same(k + 1, pos - off, got, take);
            } else {
                take = n;
                same = SameAsKept(layer, tailFrom + (pos - off - innerSize), got, take);
            }
            if (!same)
                return false;
            pos += take;
            got += take;
            n -= take;
        }
        return true;
    }

private:
    bool SameAsKept(const ContainerLayer& layer, std::size_t at, const std::uint8_t* got, std::size_t n) const
    {
        if (!Within(at, n, layer.bytes.size()))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            // A .ves checksum is made anew: it is checked once the whole file is known.
            const bool checksum = layer.kind == Kind::Ves && (at + i == 2 || at + i == 3);
            if (!checksum && got[i] != layer.bytes[at + i])
                return false;
        }
        return true;
    }

    const OpenedContainer& c_;
};

// Inflates `size` bytes of a zlib (or gzip) stream a piece at a time, each
// piece compared with what layers `k` inwards hold: the stream must end
// exactly there, and hold no more and no less than `expected`.
std::string InflatesTo(const std::uint8_t* data, std::size_t size, bool gzip, const ExpectedBytes& wanted,
                       std::size_t k, std::size_t pos, std::size_t expected)
{
    z_stream z{};
    if (inflateInit2(&z, gzip ? 15 + 16 : 15) != Z_OK)
        return "zlib could not start";
    std::vector<std::uint8_t> piece(std::min<std::size_t>(expected + 1, 1u << 16));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::size_t done = 0;
    int result = Z_OK;
    std::string error;
    while (result == Z_OK && error.empty()) {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = piece.size() - z.avail_out;
        if (done + got > expected || !wanted.Same(k, pos + done, piece.data(), got))
            error = "it opens to other bytes than the edit made";
        done += got;
        if (result == Z_BUF_ERROR && got == 0)
            break;
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    const std::size_t unused = z.avail_in;
    inflateEnd(&z);
    if (!error.empty())
        return error;
    if (result != Z_STREAM_END || unused != 0 || done != expected)
        return "its compressed data does not open to the " + std::to_string(expected) + " bytes meant";
    return {};
}

}  // namespace

std::string CheckBuiltContainer(const OpenedContainer& edited, const Bytes& built)
{
    // The file built is opened again layer by layer, a piece at a time, and
    // every byte compared with what the layers as opened, around the edited
    // inner bytes, must give: the uncompressed bytes of each layer as they
    // were, the compressed ones inflated.
    if (edited.layers.empty())
        return "it has no layers";
    const ExpectedBytes wanted(edited);
    const ContainerLayer& outer = edited.layers.front();
    switch (outer.kind) {
    case Kind::Gzip:
        return InflatesTo(built.data(), built.size(), true, wanted, 1, 0, wanted.Size(1));
    case Kind::Rzip: {
        if (built.size() < kRzipHeader || !std::equal(outer.bytes.begin(), outer.bytes.end(), built.begin()))
            return "its RZIP header changed";
        const std::size_t total = wanted.Size(1);
        std::size_t at = kRzipHeader, pos = 0;
        while (pos < total) {
            if (!Within(at, 4, built.size()))
                return "its RZIP chunks end early";
            const std::uint64_t length = U32(built.data() + at);
            if (!Within(at + 4, length, built.size()))
                return "its RZIP chunk at byte " + std::to_string(at) + " runs past its end";
            const std::size_t chunk = std::min<std::size_t>(outer.chunkSize, total - pos);
            if (std::string error = InflatesTo(built.data() + at + 4, static_cast<std::size_t>(length), false, wanted,
                                               1, pos, chunk);
                !error.empty())
                return "its RZIP chunk at byte " + std::to_string(at) + ": " + error;
            pos += chunk;
            at += 4 + static_cast<std::size_t>(length);
        }
        return at == built.size() ? std::string() : "it has bytes after its RZIP chunks";
    }
    case Kind::Mesen: {
        const std::size_t h = outer.mesenHeader, tail = outer.bytes.size() - outer.innerOffset;
        const bool compressed = outer.innerSize == 1;
        if (built.size() < h + 9 + tail || !std::equal(outer.bytes.begin(), outer.bytes.begin() + static_cast<std::ptrdiff_t>(h), built.begin()))
            return "its Mesen header changed";
        if (!std::equal(outer.bytes.end() - static_cast<std::ptrdiff_t>(tail), outer.bytes.end(),
                        built.end() - static_cast<std::ptrdiff_t>(tail)))
            return "what follows its entries changed";
        const std::size_t size = wanted.Size(1), data = built.size() - tail - (h + 9);
        if (built[h] != (compressed ? 1 : 0) || U32(built.data() + h + 1) != size)
            return "its Mesen sizes do not match its entries";
        if (compressed) {
            if (U32(built.data() + h + 5) != data)
                return "its Mesen sizes do not match its entries";
            return InflatesTo(built.data() + h + 9, data, false, wanted, 1, 0, size);
        }
        if (!std::equal(built.begin() + static_cast<std::ptrdiff_t>(h + 5), built.begin() + static_cast<std::ptrdiff_t>(h + 9),
                        outer.bytes.begin() + static_cast<std::ptrdiff_t>(h + 5)) ||
            data != size || !wanted.Same(1, 0, built.data() + h + 9, data))
            return "it opens to other bytes than the edit made";
        return {};
    }
    case Kind::Plain:
    case Kind::RaState:
    case Kind::Copier:
    case Kind::FlashCart:
    case Kind::Ves:
        if (built.size() != wanted.Size(0) || !wanted.Same(0, 0, built.data(), built.size()))
            return "it is not the file it was with the edit made";
        if (outer.kind == Kind::Ves &&
            (built[2] | built[3] << 8) != VesSum(built))
            return "its .ves checksum does not match its bytes";
        return {};
    }
    return {};
}
