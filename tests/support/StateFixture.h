#pragma once
// Builds save-state files for tests: the real ZSNES state size and header,
// non-zero seeded random filler, and known party values at their offsets.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/GameText.h"
#include "game/PartyData.h"

inline constexpr std::size_t kZsnesStateSize = 275'291;

class StateFixture {
public:
    // Random non-zero bytes with the ZSNES header, and a known party placed.
    explicit StateFixture(std::uint32_t seed = 1);

    // The party that the constructor placed.
    static PartyData KnownParty();

    void Put(long offset, std::uint32_t value, int width);
    void PutName(int member, const std::string& characters);  // encodes, pads with 0
    void Place(const PartyData& party);

    std::vector<std::uint8_t> bytes;
};

// Places a party's known values in a file holding the game-state image at `imageBase`.
void PlaceParty(std::vector<std::uint8_t>& bytes, long imageBase, const PartyData& party);
void PutGameName(std::vector<std::uint8_t>& bytes, long imageBase, int member, const std::string& characters);
void PutLittleEndian(std::vector<std::uint8_t>& bytes, long offset, std::uint32_t value, int width);

// The game's frame counter TIMER sits at $7E00A7 among direct-page bytes; the
// bytes $A3..$AC of a work RAM starting at `ramBase` made all different (the
// counter's four 0xB7 0xB8 0xB9 0xBA), so that a read a byte or two off shows.
inline constexpr long kFrameCounterAt = 0xA7;  // TIMER, from the game's RAM map
void PutDistinctAroundTimer(std::vector<std::uint8_t>& bytes, long ramBase);
inline constexpr long kZsnesWorkRam = 41992 - 0x97F5;  // where a ZSNES state's work RAM begins

// A fresh directory below the system's temporary one, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path() const { return path_; }
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file);
std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, long offset, int width);

// Writes five characters of the game's alphabet (0 after the name's end) as
// a member's name, through the writer of its bytes.
inline IoResult WriteNameChars(PartyData& party, SaveStream stream, const char (&name)[kNameLength], int member)
{
    std::uint8_t bytes[kNameLength];
    for (int c = 0; c < kNameLength; ++c)
        bytes[c] = EncodeGameChar(name[c]);
    return party.WriteNameBytes(stream, bytes, member);
}
