/*
 * Peels the wrappers off a save state or battery save to reach the bytes that get edited, and puts
 * them back on afterwards. OpenContainer picks a format by its first bytes, or by an exact file
 * size plus a battery-save check. The openers record the wrappers they remove in the container's
 * layers, outermost first, with what it takes to rebuild them. BuildContainer walks that list
 * backwards from the inner bytes, whose size must not have changed. For a state, imageBase counts
 * from the start of those inner bytes, not of the file.
 */
#include "Containers.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "BatterySave.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ContainerLayer::Kind;

// The most any state's stream may hold once decompressed: every emulator's is
// well under 2 MiB, and a header that claims more is not believed.
constexpr std::size_t kLargestStream = 32u << 20;

// Little-endian. The top byte is widened to unsigned before its shift, because as an int a byte of
// 0x80 or more shifted by 24 would land in the sign bit.
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t U32Be(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1] << 16 | p[2] << 8 | p[3]);
}

// Appends low byte first, so U32 reads back what this writes: 0x500 goes out as 00 05 00 00.
void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool StartsWith(const Bytes& bytes, const char* text, long at = 0)
{
    const std::size_t n = std::strlen(text);
    // The length test comes first, so a file shorter than the text, or an `at` too near the end,
    // gives false without the bytes being read.
    return static_cast<long>(bytes.size()) >= at + static_cast<long>(n) && std::memcmp(bytes.data() + at, text, n) == 0;
}

// Inflates a whole zlib (or, with `gzip`, gzip) stream; zlib checks the
// stream's own check value. `expected`, where known, is the size it must have.
std::optional<Bytes> Inflate(const std::uint8_t* data, std::size_t size, bool gzip, std::string& error,
                             std::size_t expected = 0)
{
    // Zeroed fields matter here: zlib reads its allocator pointers and the input pointer during
    // inflateInit2, and null allocators select its default ones.
    z_stream z{};
    if (inflateInit2(&z, gzip ? 15 + 16 : 15) != Z_OK) {
        error = "zlib could not start";
        return std::nullopt;
    }
    // With a known size the buffer is exactly that big, so an overlong stream shows itself by
    // filling it. Otherwise four times the input plus 1,024 is a first guess: 1,000 bytes in start
    // with room for 5,024, which doubles to 10,048 when full.
    Bytes out(expected ? expected : std::min<std::size_t>(size * 4 + 1024, kLargestStream));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        // True only when an earlier call filled the buffer without reaching the stream's end. A
        // stream that fits exactly doesn't come back here, since zlib reads the end code and check
        // value without needing output room.
        if (z.total_out == out.size()) {
            if (expected) {
                error = "it holds more than the " + std::to_string(expected) + " bytes its header gives";
                inflateEnd(&z);
                return std::nullopt;
            }
            if (out.size() >= kLargestStream) {
                error = "it holds more than any state does";
                inflateEnd(&z);
                return std::nullopt;
            }
            out.resize(out.size() * 2);
        }
        // Set again on every pass, because a resize may have moved the buffer. total_out is what
        // has been written so far, so output continues where it stopped.
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
        // No progress and no input left means the data was cut short; leaving the loop with this
        // result makes `ended` false below. With input still left, the result is reset so that the
        // loop goes on.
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
    // Inflating stops at the end of the first stream, so a second gzip member or padding after it
    // is refused here. BuildContainer writes a single stream and would otherwise drop those bytes.
    if (unused != 0) {
        error = "it has " + std::to_string(unused) + " bytes after its compressed data";
        return std::nullopt;
    }
    // The loop catches a stream that is too long; this catches one that ended properly but too
    // soon.
    if (expected && out.size() != expected) {
        error = "it holds " + std::to_string(out.size()) + " bytes where its header gives " + std::to_string(expected);
        return std::nullopt;
    }
    return out;
}

// The counterpart of Inflate. The packed bytes may differ from those of the file that was opened,
// even when the data is unchanged, so callers write the new packed size rather than reuse the old
// one.
Bytes Deflate(const Bytes& data, bool gzip)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for these settings, so a single Z_FINISH call has room for
    // the whole stream and no loop is needed.
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A Snes9x stream: "#!s9xsnp:NNNN\n", then blocks "NAM:LLLLLL:" and their
// bytes. Returns the work RAM's offset, or -1 with `error`.
long FindSnes9xWorkRam(const Bytes& s, std::string& version, std::string& error)
{
    // The magic fills bytes 0 to 8, the four version characters 9 to 12, and the newline is byte
    // 13. The size is tested before s[13] is read.
    if (!StartsWith(s, "#!s9xsnp:") || s.size() < 14 || s[13] != '\n') {
        error = "it is not a Snes9x stream";
        return -1;
    }
    version = std::string(s.begin() + 9, s.begin() + 13);
    // Drops leading zeros for display: "0011" becomes "11".
    while (!version.empty() && version[0] == '0')
        version.erase(0, 1);
    long at = 14;
    // A block header is 11 bytes: three for the name, a colon, six for the length, a colon. Fewer
    // bytes than that at the end are not examined.
    while (at + 11 <= static_cast<long>(s.size())) {
        const std::uint8_t* h = s.data() + at;
        if (h[3] != ':' || h[10] != ':') {
            error = "its block at byte " + std::to_string(at) + " has no header";
            return -1;
        }
        long length = 0;
        // The six length bytes come in two forms. Two dashes mean that the other four are a
        // big-endian binary number, so 00 02 00 00 is 131,072; otherwise all six must be decimal
        // digits.
        if (h[4] == '-' && h[5] == '-') {
            length = static_cast<long>(U32Be(h + 6));
        } else {
            for (int i = 4; i < 10; ++i) {
                if (h[i] < '0' || h[i] > '9') {
                    error = "its block at byte " + std::to_string(at) + " has no length";
                    return -1;
                }
                length = length * 10 + (h[i] - '0');
            }
        }
        const std::string name(h, h + 3);
        // Checked before the name is looked at, so a RAM block that is returned lies wholly inside
        // the stream.
        if (at + 11 + length > static_cast<long>(s.size())) {
            error = "its " + name + " block runs past its end";
            return -1;
        }
        if (name == "RAM") {
            // The caller adds a fixed distance to this block's start to find the game-state image,
            // which holds only if the block is the entire work RAM.
            if (length != kWorkRamSize) {
                error = "its RAM block is " + std::to_string(length) + " bytes, not the work RAM's " +
                        std::to_string(kWorkRamSize);
                return -1;
            }
            return at + 11;
        }
        // Past the header and the payload: a block at 14 with length "000133" puts the next at 14
        // + 11 + 133 = 158. A block of length 0 still moves on by 11.
        at += 11 + length;
    }
    error = "it has no RAM block";
    return -1;
}

// The core data of a RASTATE: the MEM block's payload.
bool FindRaStateMemory(const Bytes& s, long& offset, long& size, std::string& error)
{
    // Blocks start after the seven letters of RASTATE and one more byte, which is not checked.
    // Each has a four-byte tag and a little-endian length.
    long at = 8;
    while (at + 8 <= static_cast<long>(s.size())) {
        const std::string tag(s.begin() + at, s.begin() + at + 4);
        const long length = static_cast<long>(U32(s.data() + at + 4));
        if (at + 8 + length > static_cast<long>(s.size())) {
            error = "its " + tag + " block runs past its end";
            return false;
        }
        if (tag == "MEM ") {
            offset = at + 8;
            size = length;
            return true;
        }
        if (tag == "END ")
            break;
        // Payloads are padded to a multiple of 8, but the length does not count the padding: a
        // length of 13 takes 16 bytes, so the next block is 24 further on.
        at += 8 + ((length + 7) / 8) * 8;
    }
    error = "it has no MEM block";
    return false;
}

// What a core's data is, for a refusal: its magic, printable.
std::string CoreDataName(const std::uint8_t* data, long size)
{
    if (size >= 4 && std::memcmp(data, "BST1", 4) == 0)
        return "bsnes's (it begins BST1)";
    // At most eight bytes, with a dot for each one outside printable ASCII, so binary data cannot
    // garble the message.
    std::string magic;
    for (long i = 0; i < size && i < 8; ++i)
        magic += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
    return "another core's (it begins \"" + magic + "\")";
}

// Reads up to byte 0x1FFF, so callers first make sure that 8,192 bytes lie behind `data`. Either
// sign is enough: the US version word, or the signature that opens slot 1's first copy. A save of
// another version can therefore pass by its signature.
bool LooksLikeBatterySave(const std::uint8_t* data)
{
    return (data[kSaveVersionOffset] | data[kSaveVersionOffset + 1] << 8) == kUsSaveVersion ||
           std::memcmp(data, kBlockSignature, kSignatureLength) == 0;
}

// Starts at byte 4 because bytes 2 and 3 hold this very sum; counting them would change the result
// as soon as it was stored. The total is kept modulo 65,536.
std::uint16_t VesSum(const Bytes& file)
{
    unsigned sum = 0;
    for (std::size_t i = 4; i < file.size(); ++i)
        sum += file[i];
    return static_cast<std::uint16_t>(sum);
}

constexpr long kVesSize = 8240, kVesHeader = 0x30, kCopierHeader = 512, kFlashCartSize = 32768;


// The state inside a decompressed stream: the Snes9x core's data, bare or
// in a RASTATE. Fills the container's inner bytes and image base.
bool OpenStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error)
{
    std::string version;
    if (StartsWith(stream, "RASTATE")) {
        long memory = 0, size = 0;
        if (!FindRaStateMemory(stream, memory, size, error))
            return false;
        if (!StartsWith(stream, "#!s9xsnp:", memory)) {
            error = "its core data is " + CoreDataName(stream.data() + memory, size) +
                    ", not the snes9x core's: Pomander edits the snes9x cores' states";
            return false;
        }
        // The core's data is copied out before the stream is moved into its layer. The RAM offset
        // is then found within the copy, so imageBase needs no allowance for where the MEM payload
        // lay.
        Bytes core(stream.begin() + memory, stream.begin() + memory + size);
        const long ram = FindSnes9xWorkRam(core, version, error);
        if (ram < 0)
            return false;
        // The whole RASTATE is kept, so rebuilding only has to lay the core's data back over the
        // same span and its other blocks survive.
        c.layers.push_back({Kind::RaState, std::move(stream), memory, size});
        c.inner = std::move(core);
        c.imageBase = ram + kImageInWorkRam;
        what = "RetroArch state (snes9x core, Snes9x version " + version + ")";
        return true;
    }
    // A bare stream adds no layer of its own; the caller has recorded its wrapper already or adds
    // a plain one.
    const long ram = FindSnes9xWorkRam(stream, version, error);
    if (ram < 0)
        return false;
    c.inner = std::move(stream);
    c.imageBase = ram + kImageInWorkRam;
    what = "Snes9x state, version " + version;
    return true;
}

std::optional<OpenedContainer> OpenRzip(const Bytes& file, std::string& error)
{
    // Eight bytes of magic, a 32-bit chunk size and a 64-bit total size make 20.
    if (file.size() < 20) {
        error = "its RZIP header is cut short";
        return std::nullopt;
    }
    const std::uint32_t chunk = U32(file.data() + 8);
    const std::uint64_t total = U32(file.data() + 12) | static_cast<std::uint64_t>(U32(file.data() + 16)) << 32;
    // A chunk size of 0 has to be refused: `want` would be 0, which Inflate takes as "size
    // unknown", and BuildContainer's chunk loop would never advance.
    if (chunk == 0 || total > kLargestStream) {
        error = "its RZIP header gives a chunk size of " + std::to_string(chunk) + " and a size of " +
                std::to_string(total) + " bytes";
        return std::nullopt;
    }
    Bytes stream;
    long at = 20;
    while (stream.size() < total) {
        if (at + 4 > static_cast<long>(file.size())) {
            error = "it ends after " + std::to_string(stream.size()) + " of the " + std::to_string(total) +
                    " bytes its RZIP header gives";
            return std::nullopt;
        }
        const long length = static_cast<long>(U32(file.data() + at));
        if (at + 4 + length > static_cast<long>(file.size())) {
            error = "its RZIP chunk at byte " + std::to_string(at) + " runs past its end";
            return std::nullopt;
        }
        // Every chunk but the last must inflate to the full chunk size. With chunks of 131,072 and
        // a total of 300,000, the three sizes wanted are 131,072, 131,072 and 37,856.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total - stream.size()));
        const auto piece = Inflate(file.data() + at + 4, static_cast<std::size_t>(length), false, error, want);
        if (!piece) {
            error = "its RZIP chunk at byte " + std::to_string(at) + ": " + error;
            return std::nullopt;
        }
        stream.insert(stream.end(), piece->begin(), piece->end());
        at += 4 + length;
    }
    if (at != static_cast<long>(file.size())) {
        error = "it has bytes after the " + std::to_string(total) + " its RZIP header gives";
        return std::nullopt;
    }
    OpenedContainer c;
    c.layers.push_back({Kind::Rzip, file, 0, 0, chunk});
    // The battery save is tried first, since its bytes have no stream magic and OpenStateStream
    // would refuse them. imageBase is not set for it.
    if (stream.size() == static_cast<std::size_t>(kBatterySaveSize) && LooksLikeBatterySave(stream.data())) {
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
    // Tests that the file reaches `end` before the fields up to there are read, and sets the error
    // itself, so callers just return.
    auto need = [&](long end) {
        if (end <= static_cast<long>(file.size()))
            return true;
        error = "its Mesen header is cut short";
        return false;
    };
    if (!need(15))
        return std::nullopt;
    const std::uint32_t format = U32(file.data() + 7);
    if (format < 3) {
        error = "its format version is " + std::to_string(format) + "; Pomander reads Mesen 2's from 3 on";
        return std::nullopt;
    }
    // The last frame: size, width, height, scale, then a zlib stream of its length.
    long at = 15;
    if (!need(at + 20))
        return std::nullopt;
    const long frame = static_cast<long>(U32(file.data() + at + 16));
    at += 20 + frame;
    if (!need(at + 4))
        return std::nullopt;
    const long nameLength = static_cast<long>(U32(file.data() + at));
    // The 9 bytes after the name are the compression flag and two 32-bit sizes, unpacked and
    // packed.
    if (!need(at + 4 + nameLength + 9))
        return std::nullopt;
    OpenedContainer c;
    c.romName.assign(file.begin() + at + 4, file.begin() + at + 4 + nameLength);
    at += 4 + nameLength;
    const bool compressed = file[static_cast<std::size_t>(at)] == 1;
    const std::uint32_t size = U32(file.data() + at + 1), packed = U32(file.data() + at + 5);
    if (size > kLargestStream) {
        error = "its header gives " + std::to_string(size) + " bytes of entries";
        return std::nullopt;
    }
    const long data = at + 9;
    // Uncompressed entries take `size` bytes in the file and the packed field is ignored; it is
    // still carried over on rebuilding.
    if (!need(data + (compressed ? packed : size)))
        return std::nullopt;
    Bytes entries;
    if (compressed) {
        const auto inflated = Inflate(file.data() + data, packed, false, error, size);
        if (!inflated)
            return std::nullopt;
        entries = *inflated;
    } else {
        entries.assign(file.begin() + data, file.begin() + data + size);
    }
    // Entries: a 0-terminated key, a u32 length, the value.
    long e = 0, ram = -1;
    while (e < static_cast<long>(entries.size())) {
        const auto end = std::find(entries.begin() + e, entries.end(), 0);
        // The 5 bytes are the key's 0 and the four of its length. For a key "ab" at 0 the 0 is at
        // 2, the length at 3 to 6 and the value at 7.
        if (end == entries.end() || end - entries.begin() + 5 > static_cast<long>(entries.size())) {
            error = "its entries are cut short";
            return std::nullopt;
        }
        const std::string key(entries.begin() + e, end);
        const long value = end - entries.begin() + 5;
        const long length = static_cast<long>(U32(entries.data() + value - 4));
        if (value + length > static_cast<long>(entries.size())) {
            error = "its entry " + key + " runs past its end";
            return std::nullopt;
        }
        if (key == "memoryManager.workRam") {
            if (length != kWorkRamSize) {
                error = "its work RAM is " + std::to_string(length) + " bytes, not " + std::to_string(kWorkRamSize);
                return std::nullopt;
            }
            ram = value;
            break;
        }
        e = value + length;
    }
    if (ram < 0) {
        error = "it has no entry memoryManager.workRam";
        return std::nullopt;
    }
    // This layer uses the shared fields in its own way: innerOffset is where the entries end in
    // the file, and innerSize is 1 for compressed or 0 for not. BuildContainer reads them in that
    // sense.
    ContainerLayer layer{Kind::Mesen, file, data + static_cast<long>(compressed ? packed : size), compressed ? 1 : 0};
    // By now `at` is the offset of the compression flag, so everything before it can be copied
    // back untouched.
    layer.mesenHeader = at;
    c.layers.push_back(std::move(layer));
    c.inner = std::move(entries);
    c.imageBase = ram + kImageInWorkRam;
    c.description = "Mesen 2 state, format " + std::to_string(format) + (compressed ? "" : ", uncompressed");
    return c;
}

// A battery save at `offset` of a wrapper of `kind`.
OpenedContainer Wrapped(const Bytes& file, Kind kind, long offset, const char* description)
{
    // The layer keeps the whole file, so bytes outside the save come back unchanged. Callers have
    // checked the exact file size, which puts the save's full span inside it.
    OpenedContainer c;
    c.battery = true;
    c.layers.push_back({kind, file, offset, kBatterySaveSize});
    c.inner.assign(file.begin() + offset, file.begin() + offset + kBatterySaveSize);
    c.description = description;
    return c;
}

}  // namespace

// An empty result has two meanings, told apart by `error`: with text, the format was recognised
// but the file is refused; without, nothing here recognised the file and the caller may try
// something else.
std::optional<OpenedContainer> OpenContainer(const Bytes& file, std::string& error)
{
    error.clear();
    std::optional<OpenedContainer> opened;
    if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) {
        auto stream = Inflate(file.data(), file.size(), true, error);
        if (!stream) {
            error = "its gzip data cannot be read: " + error;
            return std::nullopt;
        }
        OpenedContainer c;
        // Added before the stream is opened, because OpenStateStream may append a RASTATE layer
        // and the list must run from the outside in.
        c.layers.push_back({Kind::Gzip, file});
        std::string what;
        if (!OpenStateStream(std::move(*stream), c, what, error)) {
            error = "it is gzip, and inside it " + error;
            return std::nullopt;
        }
        c.description = what + ", gzip";
        return c;
    }
    // The hex escape ends at the '#', which is no hex digit, so the magic is eight bytes with a
    // byte of value 1 in seventh place.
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
    // These three wrappers are told by an exact size, which alone proves little, so the contents
    // at the save's expected place must agree too.
    if (file.size() == static_cast<std::size_t>(kVesSize) && LooksLikeBatterySave(file.data() + kVesHeader)) {
        const std::uint16_t held = static_cast<std::uint16_t>(file[2] | file[3] << 8);
        if (held != VesSum(file)) {
            error = "its .ves checksum (" + std::to_string(held) + ") does not match its bytes (" +
                    std::to_string(VesSum(file)) + ")";
            return std::nullopt;
        }
        return Wrapped(file, Kind::Ves, kVesHeader, "3DS Virtual Console battery save (.ves)");
    }
    if (file.size() == static_cast<std::size_t>(kBatterySaveSize + kCopierHeader) &&
        LooksLikeBatterySave(file.data() + kCopierHeader))
        return Wrapped(file, Kind::Copier, kCopierHeader, "battery save with a 512-byte copier header");
    if (file.size() == static_cast<std::size_t>(kFlashCartSize) && LooksLikeBatterySave(file.data()))
        return Wrapped(file, Kind::FlashCart, 0, "battery save of a flash cart (32 KiB)");
    // Nothing matched: `opened` was never filled and `error` is still clear.
    return opened;
}

// Works on a copy, so the container can be built again after further edits. Only the .ves sum is
// computed here; the checksums inside a battery save's blocks go out as they stand in the inner
// bytes.
Bytes BuildContainer(const OpenedContainer& c)
{
    Bytes inner = c.inner;
    // Innermost first: for a gzipped RASTATE the core's data goes back into the RASTATE, and that
    // result is then compressed.
    for (auto layer = c.layers.rbegin(); layer != c.layers.rend(); ++layer) {
        Bytes outer;
        switch (layer->kind) {
        case Kind::Plain:
            outer = std::move(inner);
            break;
        case Kind::RaState:
        case Kind::Copier:
        case Kind::FlashCart:
        case Kind::Ves:
            outer = layer->bytes;
            // Overwrites in place without resizing, so the inner bytes must be as long as when
            // they were taken out; longer ones would run over what follows.
            std::copy(inner.begin(), inner.end(), outer.begin() + layer->innerOffset);
            // Must come after the copy, since the sum covers the edited save.
            if (layer->kind == Kind::Ves) {
                const std::uint16_t sum = VesSum(outer);
                outer[2] = static_cast<std::uint8_t>(sum);
                outer[3] = static_cast<std::uint8_t>(sum >> 8);
            }
            break;
        case Kind::Gzip:
            outer = Deflate(inner, true);
            break;
        case Kind::Rzip: {
            outer.assign(layer->bytes.begin(), layer->bytes.begin() + 20);  // the header: sizes unchanged
            // Cuts at the original chunk size, because the header copied above still states it.
            // Each chunk is a separate zlib stream behind its packed length, as OpenRzip reads it.
            for (std::size_t at = 0; at < inner.size(); at += layer->chunkSize) {
                const std::size_t n = std::min<std::size_t>(layer->chunkSize, inner.size() - at);
                const Bytes chunk = Deflate(Bytes(inner.begin() + static_cast<long>(at),
                                                  inner.begin() + static_cast<long>(at + n)),
                                            false);
                PutU32(outer, static_cast<std::uint32_t>(chunk.size()));
                outer.insert(outer.end(), chunk.begin(), chunk.end());
            }
            break;
        }
        case Kind::Mesen: {
            outer.assign(layer->bytes.begin(), layer->bytes.begin() + layer->mesenHeader);
            const bool compressed = layer->innerSize == 1;
            const Bytes data = compressed ? Deflate(inner, false) : inner;
            outer.push_back(compressed ? 1 : 0);
            // The unpacked size comes first and the packed size second, the order OpenMesen reads
            // them in.
            PutU32(outer, static_cast<std::uint32_t>(inner.size()));
            if (compressed)
                PutU32(outer, static_cast<std::uint32_t>(data.size()));
            else  // the field as it was
                outer.insert(outer.end(), layer->bytes.begin() + layer->mesenHeader + 5,
                             layer->bytes.begin() + layer->mesenHeader + 9);
            outer.insert(outer.end(), data.begin(), data.end());
            // Whatever follows the entries, as it was.
            outer.insert(outer.end(), layer->bytes.begin() + layer->innerOffset, layer->bytes.end());
            break;
        }
        }
        // What this layer produced is what the next one outward wraps.
        inner = std::move(outer);
    }
    return inner;
}
