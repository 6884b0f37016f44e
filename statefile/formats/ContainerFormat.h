#pragma once
// What a container format gives the list of them (Containers.cpp), and the
// helpers the formats share. For the formats' own files only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Containers.h"

namespace containers {

using Bytes = std::vector<std::uint8_t>;

// Whether `count` bytes from `at` lie within `size`, in 64-bit arithmetic that
// no length read from a file can overflow.
constexpr bool Within(std::uint64_t at, std::uint64_t count, std::uint64_t size)
{
    return at <= size && count <= size - at;
}

std::uint32_t U32(const std::uint8_t* p);    // little-endian
std::uint32_t U32Be(const std::uint8_t* p);  // big-endian
void PutU32(Bytes& out, std::uint32_t v);
bool StartsWith(const Bytes& bytes, const char* text, std::size_t at = 0);

// Inflates a whole zlib stream that must hold exactly `expected` bytes (as a
// header gives them); zlib checks the stream's own check value.
std::optional<Bytes> Inflate(const std::uint8_t* data, std::size_t size, std::size_t expected, std::string& error);
// Inflates one gzip member at `data`, appending to `out` (never past
// kLargestLayer); `used` is how many bytes the member took.
bool InflateMember(const std::uint8_t* data, std::size_t size, Bytes& out, std::size_t& used, std::string& error);
// Bytes in pieces, in order: what the layers within the one being built hold
// once built, without building them (Pieces, in Containers.cpp).
struct Pieces {
    std::vector<std::pair<const std::uint8_t*, std::size_t>> parts;
    std::size_t size = 0;
    void Add(const std::uint8_t* data, std::size_t n)
    {
        if (n > 0)
            parts.emplace_back(data, n);
        size += n;
    }
    void Add(const Pieces& more)
    {
        for (const auto& [data, n] : more.parts)
            Add(data, n);
    }
    // The pieces of bytes [from, from + n).
    Pieces Slice(std::size_t from, std::size_t n) const;
    // Appends them to `out`.
    void AppendTo(Bytes& out) const;
};

// The most bytes zlib makes of `size` bytes (deflateBound), for a caller that
// reserves the room of a whole file at once.
std::size_t DeflateBound(std::size_t size, bool gzip);
// Compresses the pieces as one whole stream, appended to `out` (within the
// room reserved there, where it was); false, with `error`, when zlib does not
// finish the stream (`out` is then as it was). `level` is zlib's (-1 its
// default, 6), so that a file is compressed as the emulator that made it does.
bool Deflate(const Pieces& in, bool gzip, Bytes& out, std::string& error, int level = -1);

// What the layers within a compressing one must hold once built: its size,
// and whether given bytes are those at a place of it.
class InnerBytes {
public:
    virtual ~InnerBytes() = default;
    virtual std::size_t Size() const = 0;
    virtual bool Same(std::size_t pos, const std::uint8_t* got, std::size_t n) const = 0;
};
// Inflates `size` bytes of a zlib (or gzip) stream a piece at a time, each
// piece compared with `wanted` from `pos` on: the stream must end there,
// having held exactly `count` bytes. Empty when it does; else what differs.
std::string InflatesTo(const std::uint8_t* data, std::size_t size, bool gzip, const InnerBytes& wanted,
                       std::size_t pos, std::size_t count);

}  // namespace containers

// How a layer that compresses nothing keeps its own bytes around the next one.
enum class Wrap {
    Compresses,  // it is made anew from the bytes within
    Through,     // it is the bytes within (a stream that is its own file)
    Around,      // `bytes` are the layer less the bytes within, which go at `innerOffset`
    Over,        // `bytes` are the whole layer, the bytes within written over it at `innerOffset`
};

// One kind of layer: how it is built again and checked.
struct LayerFormat {
    const char* name;
    Wrap wrap;
    // The layer built around `inner` (the layers within, as they would be
    // built, in pieces); false with `error`.
    bool (*build)(const ContainerLayer& layer, const containers::Pieces& inner, containers::Bytes& outer,
                  std::string& error);
    // For a layer that compresses (always the outermost): whether `built`
    // opens to what the layers within must hold. Empty when it does.
    std::string (*check)(const ContainerLayer& layer, const containers::Bytes& built,
                         const containers::InnerBytes& within);
    // For one that does not: bytes it makes anew (a checksum), [from, to); its check once built.
    std::size_t remadeFrom = 0, remadeTo = 0;
    std::string (*checkWhole)(const containers::Bytes& built) = nullptr;
};

namespace containers {

// Each format's OpenFormat (formats/SaveFormats.h) is declared below.

// The Snes9x core's stream inside a decompressed layer, bare or in a
// RASTATE: fills the container's inner bytes and image base and, for a
// RASTATE, pushes its layer. `what` says which.
bool OpenStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error);
// Whether 8 KiB at `data` look like the game's battery save (its version word or a signature).
bool LooksLikeBatterySave(const std::uint8_t* data);
// The builds of the layers that compress nothing: Wrap::Around and Wrap::Over.
bool BuildAround(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error);
bool BuildOver(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error);
// The Snes9x core's stream: where its work RAM begins, and its version.
bool FindSnes9xWorkRam(const Bytes& stream, std::size_t& ram, std::string& version, std::string& error);
// A RASTATE around the Snes9x core's stream (RetroArchState.cpp).
bool OpenRaStateStream(Bytes stream, OpenedContainer& c, std::string& what, std::string& error);

// The rows, each from its format's file.
extern const LayerFormat kGzipLayer, kPlainLayer;        // Snes9xState.cpp
extern const LayerFormat kRzipLayer, kRaStateLayer;      // RetroArchState.cpp
extern const LayerFormat kMesenLayer;                    // MesenState.cpp
extern const LayerFormat kVesLayer, kCopierLayer, kFlashCartLayer;  // BatteryWrappers.cpp
std::optional<OpenedContainer> OpenGzipState(const Bytes& file, std::string& error);
std::optional<OpenedContainer> OpenPlainState(const Bytes& file, std::string& error);
std::optional<OpenedContainer> OpenRzip(const Bytes& file, std::string& error);
std::optional<OpenedContainer> OpenMesenState(const Bytes& file, std::string& error);
std::optional<OpenedContainer> OpenWrappedBatterySave(const Bytes& file, std::string& error);
// bsnes-mercury's and bsnes v115's states, bare (BsnesState.cpp); the core's
// data of one, as a RASTATE holds it.
std::optional<OpenedContainer> OpenBsnesState(const Bytes& file, std::string& error);
bool OpenBsnesCore(Bytes core, OpenedContainer& c, std::string& what, std::string& error);
// Kinds known but not edited (bsnes's states, archives): always refused, with what they are.
std::optional<OpenedContainer> OpenForeign(const Bytes& file, std::string& error);  // ForeignFiles.cpp

}  // namespace containers
