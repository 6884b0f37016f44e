/*
 * Turns container layers into the bytes within them and back again. On the way in, Inflate opens a
 * zlib stream whose size is known beforehand, and InflateMember a gzip member whose size is not.
 * On the way out, the inner bytes travel as Pieces, pointers into memory owned elsewhere, until
 * Deflate compresses them or BuildAround and BuildOver set them into a layer's own bytes.
 * InflatesTo then reads a compressed result back against what was meant. Failures come back as
 * text for a message, and the zlib state is ended on each path that started it.
 */
#include "formats/ContainerFormat.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "formats/BatterySave.h"

namespace containers {

std::uint32_t U32(const std::uint8_t* p)
{
    // The top byte is widened before its shift: as a promoted int, a value of 0x80 or more shifted
    // by 24 would reach the sign bit.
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

bool StartsWith(const Bytes& bytes, const char* text, std::size_t at)
{
    const std::size_t n = std::strlen(text);
    return Within(at, n, bytes.size()) && std::memcmp(bytes.data() + at, text, n) == 0;
}

// The spare byte also lets a stream of the right length finish: with 100 expected, 101 are
// offered, so inflate still has room when it reads the end and the check value. A stream that
// fills all 101 stops the loop with Z_OK, which is why the size is tested before Z_STREAM_END;
// otherwise it would be reported as ending early.
std::optional<Bytes> Inflate(const std::uint8_t* data, std::size_t size, std::size_t expected, std::string& error)
{
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
        error = "zlib could not start";
        return std::nullopt;
    }
    // One byte of room past what it should hold, to tell a stream that holds more.
    Bytes out(std::min(expected, kLargestLayer) + 1);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = Z_OK;
    while (result == Z_OK && z.avail_out > 0)
        result = inflate(&z, Z_NO_FLUSH);
    const std::string message = z.msg ? z.msg : "";
    out.resize(z.total_out);
    const std::size_t unused = z.avail_in;
    inflateEnd(&z);
    if (out.size() > expected) {
        error = "it holds more than the " + std::to_string(expected) + " bytes its header gives";
        return std::nullopt;
    }
    if (result != Z_STREAM_END) {
        error = message.empty() ? "its compressed data ends early" : "its compressed data is damaged: " + message;
        return std::nullopt;
    }
    if (unused != 0) {
        error = "it has " + std::to_string(unused) + " bytes after its compressed data";
        return std::nullopt;
    }
    if (out.size() != expected) {
        error = "it holds " + std::to_string(out.size()) + " bytes where its header gives " + std::to_string(expected);
        return std::nullopt;
    }
    return out;
}

// Copies no data: the slice points into the same memory, which must outlive it. `from` stays a
// position in the whole and moves to the next piece's start after each take. With pieces of 10 and
// 20 bytes, Slice(8, 5) takes 2 from the first and 3 from the second. A range running past the end
// gives a shorter slice.
Pieces Pieces::Slice(std::size_t from, std::size_t n) const
{
    Pieces slice;
    std::size_t at = 0;
    for (const auto& [data, size] : parts) {
        if (n == 0)
            break;
        if (from < at + size) {
            const std::size_t start = from > at ? from - at : 0;
            const std::size_t take = std::min(size - start, n);
            slice.Add(data + start, take);
            from += take;
            n -= take;
        }
        at += size;
    }
    return slice;
}

void Pieces::AppendTo(Bytes& out) const
{
    if (out.capacity() < out.size() + size)
        out.reserve(out.size() + size);
    for (const auto& [data, n] : parts)
        out.insert(out.end(), data, data + n);
}

std::size_t DeflateBound(std::size_t size, bool gzip)
{
    // zlib's bound for its default memory level, and a gzip header and trailer.
    return static_cast<std::size_t>(compressBound(static_cast<uLong>(size))) + (gzip ? 18 : 0) + 32;
}

bool Deflate(const Pieces& in, bool gzip, Bytes& out, std::string& error, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib could not start compressing";
        return false;
    }
    const std::size_t start = out.size();
    const std::size_t room = static_cast<std::size_t>(deflateBound(&z, static_cast<uLong>(in.size))) + 32;
    if (out.capacity() < start + room)
        out.reserve(start + room);
    // zlib writes through a raw pointer, so the vector must really have this size, not just the
    // capacity; the excess is cut off below.
    out.resize(start + room);
    z.next_out = out.data() + start;
    z.avail_out = static_cast<uInt>(room);
    // Piece by piece, as one stream: zlib makes the same bytes of the same
    // input however it is handed over.
    int result = Z_OK;
    // Only the last piece asks for Z_FINISH. Pieces::Add drops empty pieces, which matters here:
    // deflate given no new input and no flush can answer Z_BUF_ERROR and stop the loop.
    for (std::size_t k = 0; k < in.parts.size() && result == Z_OK; ++k) {
        z.next_in = const_cast<Bytef*>(in.parts[k].first);
        z.avail_in = static_cast<uInt>(in.parts[k].second);
        result = deflate(&z, k + 1 == in.parts.size() ? Z_FINISH : Z_NO_FLUSH);
    }
    // With no input the loop never runs, yet an empty stream still needs its header and trailer.
    if (in.parts.empty())
        result = deflate(&z, Z_FINISH);
    const std::string message = z.msg ? z.msg : "";
    const std::size_t made = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        error = "zlib did not finish compressing (" + std::to_string(result) + (message.empty() ? "" : ", " + message) + ")";
        out.resize(start);
        return false;
    }
    out.resize(start + made);
    return true;
}

// Bytes after the member are no error here, unlike in Inflate: `used` tells the caller where the
// next one would begin.
bool InflateMember(const std::uint8_t* data, std::size_t size, Bytes& out, std::size_t& used, std::string& error)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    // Room for what the member's trailer says it holds, where it is the last.
    const std::size_t start = out.size();
    // (deflate packs at most 1,032 to one: a trailer that says more is not believed)
    const std::size_t hint = size >= 18 ? std::min<std::size_t>(U32(data + size - 4), size * 1032) : 0;
    out.resize(std::min<std::size_t>(start + (hint ? hint + 1 : std::max<std::size_t>(size, 256) * 4), kLargestLayer));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        if (start + z.total_out == out.size()) {
            if (out.size() >= kLargestLayer) {
                error = "it holds more than the " + std::to_string(kLargestLayer >> 20) + " MiB any state may";
                inflateEnd(&z);
                return false;
            }
            out.resize(std::min(out.size() * 2, kLargestLayer));
        }
        // Set anew on each turn, because the resize above may have moved the buffer. total_out
        // counts this member alone, hence the added `start`.
        z.next_out = out.data() + start + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - start - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress was possible. With the input used up the stream is cut
        // short; with input left it lacked room, so the loop goes on and grows the buffer.
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    const std::string message = z.msg ? z.msg : "";
    out.resize(start + z.total_out);
    used = size - z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        error = message.empty() ? "its compressed data ends early" : "its compressed data is damaged: " + message;
        return false;
    }
    return true;
}

// Needs at most 64 KiB however large the layer is. For 100,000 expected bytes, the first 65,536
// are compared at `pos` and the other 34,464 at `pos` + 65,536.
std::string InflatesTo(const std::uint8_t* data, std::size_t size, bool gzip, const InnerBytes& wanted,
                       std::size_t pos, std::size_t expected)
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
        // The length is tested first, so `wanted` is never asked about bytes past the expected
        // end.
        if (done + got > expected || !wanted.Same(pos + done, piece.data(), got))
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


// Reads up to byte 0x1FFF, so the caller must have checked the length. Either sign is enough, and
// the signature is sought only in the first block, copy 1 of slot 1.
bool LooksLikeBatterySave(const std::uint8_t* data)
{
    return (data[kSaveVersionOffset] | data[kSaveVersionOffset + 1] << 8) == kUsSaveVersion ||
           std::memcmp(data, kBlockSignature, kSignatureLength) == 0;
}

// The layer's bytes are split at `innerOffset` and the inner ones put between: 100 bytes split at
// 60 around 1,000 make 60 + 1,000 + 40. Earlier contents of `outer` are replaced.
bool BuildAround(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    if (inner.size != layer.innerSize || layer.innerOffset > layer.bytes.size()) {
        error = std::string("its inner bytes no longer fit the ") + layer.format->name + " around them";
        return false;
    }
    outer.reserve(layer.bytes.size() + inner.size);
    outer.assign(layer.bytes.begin(), layer.bytes.begin() + static_cast<std::ptrdiff_t>(layer.innerOffset));
    inner.AppendTo(outer);
    outer.insert(outer.end(), layer.bytes.begin() + static_cast<std::ptrdiff_t>(layer.innerOffset), layer.bytes.end());
    return true;
}

// The result is as long as the layer was, and bytes outside the inner range stay as they were
// opened.
bool BuildOver(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    if (inner.size != layer.innerSize || !Within(layer.innerOffset, inner.size, layer.bytes.size())) {
        error = std::string("its inner bytes no longer fit the ") + layer.format->name + " around them";
        return false;
    }
    outer = layer.bytes;
    std::size_t at = layer.innerOffset;
    for (const auto& [data, n] : inner.parts) {
        std::copy(data, data + n, outer.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    }
    return true;
}

}  // namespace containers
