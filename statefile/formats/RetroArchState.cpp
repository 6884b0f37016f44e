// RetroArch's files: RASTATE (its blocks around the core's data) and RZIP
// (its chunked zlib, around a state or a battery save).

#include <algorithm>
#include <cstring>

#include "formats/BatterySave.h"
#include "formats/ContainerFormat.h"

namespace containers {

namespace {

// The fixed part before the first chunk, as OpenRzip reads it: 8 bytes of magic, a 4-byte chunk
// size at 8 and an 8-byte total size at 12, so 8 + 4 + 8 = 20.
constexpr std::size_t kRzipHeader = 20;

// What a description says of bytes after a stream, kept as they were.
std::string After(std::size_t bytes)
{
    return bytes ? " (" + std::to_string(bytes) + " bytes after its data, kept)" : "";
}

// The core data of a RASTATE: the MEM block's payload.
bool FindRaStateMemory(const Bytes& s, std::size_t& offset, std::size_t& size, std::string& error)
{
    // Blocks are walked from byte 8 on, each a 4-byte tag, a 32-bit length and a payload. The
    // position is 64 bits wide, so adding a 32-bit length to it cannot wrap.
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
        // Payloads are padded to a multiple of 8, and the length leaves the padding out: a block
        // of 13 bytes takes 16, so the next tag is 8 + 16 = 24 bytes further on.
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
    // Eight bytes at most are shown, and those outside printable ASCII become dots, so the message
    // stays readable whatever the data holds.
    for (std::size_t i = 0; i < size && i < 8; ++i)
        magic += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
    return "another core's (it begins \"" + magic + "\")";
}

// Cuts the inner bytes into chunks of `chunkSize`, the last one shorter, and compresses each on
// its own behind its length: 100 bytes in chunks of 40 give 40, 40 and 20. The chunk size must not
// be 0, or neither loop would advance; OpenRzip refuses such a header.
bool BuildRzip(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    // The whole file's room at once: each chunk compressed straight into it.
    std::size_t room = layer.bytes.size();
    for (std::size_t at = 0; at < inner.size; at += layer.chunkSize)
        room += 4 + DeflateBound(std::min<std::size_t>(layer.chunkSize, inner.size - at), false);
    outer.clear();
    outer.reserve(room);
    outer.assign(layer.bytes.begin(), layer.bytes.begin() + kRzipHeader);  // the header: sizes unchanged
    for (std::size_t at = 0; at < inner.size; at += layer.chunkSize) {
        const std::size_t n = std::min<std::size_t>(layer.chunkSize, inner.size - at);
        const std::size_t length = outer.size();
        // The compressed length is known only after Deflate has appended the chunk, so four zero
        // bytes hold its place and `length` remembers where they are.
        PutU32(outer, 0);  // the chunk's length, once known
        if (!Deflate(inner.Slice(at, n), false, outer, error))
            return false;
        // What was appended since the placeholder, less the placeholder's own 4 bytes, is the
        // chunk's compressed length. It is written over the zeros low byte first, as U32 reads it
        // back.
        const auto made = static_cast<std::uint32_t>(outer.size() - length - 4);
        for (int i = 0; i < 4; ++i)
            outer[length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(made >> (8 * i));
    }
    // Whatever followed its chunks, as it was (RetroArch reads no further than its size).
    outer.insert(outer.end(), layer.bytes.begin() + kRzipHeader, layer.bytes.end());
    return true;
}

// Compressed bytes may differ from the original file's, so each chunk is inflated and compared
// with what `within` expects, while the header and the bytes after the chunks must be identical.
// The result is empty when all of it agrees.
std::string CheckRzip(const ContainerLayer& layer, const Bytes& built, const InnerBytes& within)
{
    if (built.size() < kRzipHeader || !std::equal(layer.bytes.begin(), layer.bytes.begin() + kRzipHeader, built.begin()))
        return "its RZIP header changed";
    const std::size_t total = within.Size();
    // `at` counts compressed bytes in the built file and `pos` the uncompressed bytes accounted
    // for. The loop ends on `pos`, since nothing in the file marks the last chunk.
    std::size_t at = kRzipHeader, pos = 0;
    while (pos < total) {
        if (!Within(at, 4, built.size()))
            return "its RZIP chunks end early";
        const std::uint64_t length = U32(built.data() + at);
        if (!Within(at + 4, length, built.size()))
            return "its RZIP chunk at byte " + std::to_string(at) + " runs past its end";
        const std::size_t chunk = std::min<std::size_t>(layer.chunkSize, total - pos);
        if (std::string error =
                InflatesTo(built.data() + at + 4, static_cast<std::size_t>(length), false, within, pos, chunk);
            !error.empty())
            return "its RZIP chunk at byte " + std::to_string(at) + ": " + error;
        pos += chunk;
        at += 4 + static_cast<std::size_t>(length);
    }
    const std::size_t after = layer.bytes.size() - kRzipHeader;
    // `at` cannot be past the end here, as each chunk was checked to fit, so the subtraction does
    // not wrap. The sizes are compared first, which keeps std::equal from reading beyond the built
    // file.
    return built.size() - at == after && std::equal(layer.bytes.begin() + kRzipHeader, layer.bytes.end(),
                                                    built.begin() + static_cast<std::ptrdiff_t>(at))
               ? std::string()
               : "what followed its RZIP chunks changed";
}

}  // namespace

const LayerFormat kRzipLayer{"RZIP", Wrap::Compresses, BuildRzip, CheckRzip};
// It has no check function: CheckBuiltContainer calls one only for an outermost layer that
// compresses, and compares this kind through ExpectedBytes.
const LayerFormat kRaStateLayer{"RASTATE", Wrap::Around, BuildAround, nullptr};

// Takes the stream by value, so the core's data can be cut out of it in place. On success the
// RASTATE layer is added to `c` and `what` describes the state; on failure `error` says why.
bool OpenRaStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error)
{
    std::string version;
    std::size_t ram = 0;
    std::size_t memory = 0, size = 0;
    if (!FindRaStateMemory(stream, memory, size, error))
        return false;
    if (StartsWith(stream, "BST1", memory)) {
        // bsnes-mercury's (or v115's) core data: as bare, with the RASTATE kept around it.
        Bytes kept(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(memory));
        kept.insert(kept.end(), stream.begin() + static_cast<std::ptrdiff_t>(memory + size), stream.end());
        // The tail goes before the front, because erasing the front moves everything after it.
        // With `memory` 16 and `size` 100 in a 200-byte stream, `kept` holds 16 + 84 bytes and the
        // stream shrinks to the 100 between.
        stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(memory + size), stream.end());
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(memory));
        std::string core;
        if (!OpenBsnesCore(std::move(stream), c, core, error)) {
            error = "its core data: " + error;
            return false;
        }
        c.layers.push_back({&kRaStateLayer, std::move(kept), memory, size});
        what = "RetroArch state (" + core + ")";
        return true;
    }
    if (!StartsWith(stream, "#!s9xsnp:", memory)) {
        error = "its core data is " + CoreDataName(stream.data() + memory, size) +
                ", not the snes9x core's: Pomander edits the snes9x cores' states";
        return false;
    }
    // The rest of the RASTATE is kept, to go around the core's data again;
    // the core's data is the stream itself, cut down in place (no copy of it).
    Bytes kept(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(memory));
    kept.insert(kept.end(), stream.begin() + static_cast<std::ptrdiff_t>(memory + size), stream.end());
    stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(memory + size), stream.end());
    stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(memory));
    Bytes core = std::move(stream);
    if (!FindSnes9xWorkRam(core, ram, version, error))
        return false;
    // `memory` is also the place in `kept` where the core's data was cut out, so it serves as the
    // inner offset. PiecesFrom refuses to build if the inner bytes no longer have the length
    // `size`.
    c.layers.push_back({&kRaStateLayer, std::move(kept), memory, size});
    c.inner = std::move(core);
    // Counted from the start of the core's data, not of the file, because `inner` holds that data
    // alone.
    c.imageBase = ram + kImageInWorkRam;
    what = "RetroArch state (snes9x core, Snes9x version " + version + ")";
    return true;
}

// Without the magic it returns nothing and leaves `error` alone, which lets OpenContainer try the
// next format. Once the magic matches, a failure sets `error` and ends the search.
std::optional<OpenedContainer> OpenRzip(const Bytes& file, std::string& error)
{
    if (!StartsWith(file, "#RZIPv\x01#"))
        return std::nullopt;
    if (file.size() < kRzipHeader) {
        error = "its RZIP header is cut short";
        return std::nullopt;
    }
    const std::uint32_t chunk = U32(file.data() + 8);
    const std::uint64_t total = U32(file.data() + 12) | static_cast<std::uint64_t>(U32(file.data() + 16)) << 32;
    // A chunk size of 0 would keep the loops here and in BuildRzip from advancing, and the limit
    // on the total is checked before that much memory is reserved on the header's word.
    if (chunk == 0 || chunk > kLargestLayer || total > kLargestLayer) {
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
        // The last chunk holds only what is left: for a total of 100 and chunks of 40, the sizes
        // asked for are 40, 40 and 20.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total - stream.size()));
        const auto piece = Inflate(file.data() + at + 4, static_cast<std::size_t>(length), want, error);
        if (!piece) {
            error = "its RZIP chunk at byte " + std::to_string(at) + ": " + error;
            return std::nullopt;
        }
        stream.insert(stream.end(), piece->begin(), piece->end());
        at += 4 + length;
    }
    // Bytes after the chunks: RetroArch reads no further than the size its header gives; they are kept.
    OpenedContainer c;
    Bytes kept(file.begin(), file.begin() + kRzipHeader);
    kept.insert(kept.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
    const std::size_t after = kept.size() - kRzipHeader;
    // Added before the stream inside is opened, since `layers` runs from the outermost inwards.
    // The chunk size is kept so that BuildRzip cuts the bytes at the same places.
    c.layers.push_back({&kRzipLayer, std::move(kept), 0, 0, chunk});
    // Both the exact size and the content must fit a battery save; anything else is handed on as a
    // state's stream.
    if (stream.size() == static_cast<std::size_t>(kBatterySaveSize) && LooksLikeBatterySave(stream.data())) {
        c.battery = true;
        c.inner = std::move(stream);
        c.description = "battery save, RetroArch RZIP" + After(after);
        return c;
    }
    std::string what;
    if (!OpenStateStream(std::move(stream), c, what, error))
        return std::nullopt;
    c.description = what + ", RZIP" + After(after);
    return c;
}

}  // namespace containers
