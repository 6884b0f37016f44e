#pragma once
// Builds every emulator's files for tests, from the formats' own descriptions
// and with zlib directly (not through the program's code): Snes9x streams,
// gzip, RASTATE, RZIP, Mesen 2 states, and battery-save wrappers. Each state
// holds the fixture party in a work RAM of random bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

// 131,072 bytes of work RAM with the known party's image at 0x97F5.
ByteVector WorkRam(std::uint32_t seed = 7);

// "#!s9xsnp:0012\n", NAM (the ROM's path, or "Removed\0"), CPU, REG, PPU, DMA,
// VRA, RAM, SRA, ...; `ramOffset` is where the work RAM's bytes begin.
ByteVector Snes9xStream(const ByteVector& ram, const std::string& romPath, long& ramOffset);
// A Snes9x stream (as Snes9xStream, "Removed") with a block of its own
// ("BIG:") of `padding` bytes that do not compress after its work RAM;
// `paddingFrom` is where those bytes begin.
ByteVector LargeSnes9xStream(std::size_t padding, std::size_t& paddingFrom);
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

struct SaveFormatRow;  // a row of the program's list of formats

// A file of one format, and how to take it apart again: the bytes the party
// lives in, and where its image starts in them (for a state).
struct Sample {
    const char* what;
    const char* name;
    ByteVector file;
    std::function<ByteVector(const ByteVector&)> open;  // the inner bytes of a file of this format
    long image;           // a state's image in the inner bytes; -1: the inner bytes are a battery save
    const char* format;   // as pomander-cli show names it
    // What the format makes of an edit, from its own description: the row
    // of the list of formats that opens it, whether the whole file is made
    // anew (compressed), and the ranges [from, to) of the file's own bytes,
    // outside the bytes within, that an edit leaves as they are.
    const SaveFormatRow* row = nullptr;
    bool compressed = false;
    std::vector<std::pair<long, long>> kept = {};
    // What the format's own check says of a file, where it has one of its
    // own (a checksum): empty when it holds.
    std::function<std::string(const ByteVector&)> selfCheck = {};
};

// One state of each emulator's format, and one battery save in each wrapper.
std::vector<Sample> StateSamples();
std::vector<Sample> BatterySamples();
// A file of each row of the program's list of formats that opens and writes
// files: a ZSNES state, a bare battery save, StateSamples() and
// BatterySamples(). What pomander-cli, a program of its own, opens.
std::vector<Sample> ProgramSamples();
// ProgramSamples(), then a file of each format the tests link in beside the
// program's own (TestFormat.cpp), whose rows join the list when this is first
// called: the suites that run the program's code in their own process take
// these, and so check a new format without being edited.
std::vector<Sample> EverySample();
// A file of each format of the tests' own, its row added to the list.
std::vector<Sample> TestFormatSamples();
// The row of the list named `name`.
const SaveFormatRow& FormatRow(const char* name);
// Where the edited file's bytes in `kept` differ from the original's: empty
// when none do.
std::string KeptBytesChanged(const Sample& sample, const ByteVector& edited);
