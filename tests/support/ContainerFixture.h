#pragma once
// Builds every emulator's files for tests, from the formats' own descriptions
// and with zlib directly (not through the program's code): Snes9x streams,
// gzip, RASTATE, RZIP, Mesen 2 states, and battery-save wrappers. Each state
// holds the fixture party in a work RAM of random bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

// 131,072 bytes of work RAM with the known party's image at 0x97F5.
ByteVector WorkRam(std::uint32_t seed = 7);

// "#!s9xsnp:0012\n", NAM (the ROM's path, or "Removed\0"), CPU, REG, PPU, DMA,
// VRA, RAM, SRA, ...; `ramOffset` is where the work RAM's bytes begin.
ByteVector Snes9xStream(const ByteVector& ram, const std::string& romPath, long& ramOffset);
// RASTATE with an RPLY block before MEM and an ACHV block after it.
ByteVector RaState(const ByteVector& core, long& coreOffset);
// RetroArch's RZIP around `data`, in chunks of `chunk` bytes.
ByteVector Rzip(const ByteVector& data, std::uint32_t chunk = 131072);
// A Mesen 2 state holding `ram` as memoryManager.workRam among other entries;
// `entries` gets the uncompressed entries, `ramOffset` the work RAM's place in them.
// `prefix` is the length of what comes before its flag byte.
ByteVector MesenState(const ByteVector& ram, ByteVector& entries, long& ramOffset, long& prefix);

ByteVector Gzip(const ByteVector& data);
// zlib's compress2 at level 9.
ByteVector Zlib(const ByteVector& data);
// `size` bytes of a seeded generator.
ByteVector Random(std::size_t size, std::uint32_t seed);
// zlib's own inflation, of a gzip file or a zlib stream.
ByteVector Gunzip(const ByteVector& file);
ByteVector Unzlib(const std::uint8_t* data, std::size_t size, std::size_t expected);
// RZIP taken apart again: its chunks inflated one by one.
ByteVector Unrzip(const ByteVector& file);

// A 3DS Virtual Console .ves: 0x30 header bytes, the save, its checksum at 2.
ByteVector Ves(const ByteVector& save);

inline constexpr long kImage = 0x97F5;          // the game-state image in the work RAM
inline constexpr long kMember1Level = 478 + 95;  // member 1's level in the image

// A file of one format, and how to take it apart again: the bytes the party
// lives in, and where its image starts in them (for a state).
struct Sample {
    const char* what;
    const char* name;
    ByteVector file;
    std::function<ByteVector(const ByteVector&)> open;  // the inner bytes of a file of this format
    long image;           // a state's image in the inner bytes; -1: the inner bytes are a battery save
    const char* format;   // as pomander-cli show names it
};

// One state of each emulator's format, and one battery save in each wrapper.
std::vector<Sample> StateSamples();
std::vector<Sample> BatterySamples();
