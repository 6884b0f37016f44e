#pragma once
// EarthBound's own battery save (the .srm file that emulators and flash
// cartridges keep): three games, each kept twice, each copy sealed by two
// checksums. A copy holds the same game-state image as a ZSNES state does.

#include <cstdint>
#include <cstdio>
#include <string>

#include "IoResult.h"
#include "PartyPlace.h"

inline constexpr long kBatterySaveSize = 8192;
inline constexpr long kSaveVersionOffset = 0x1FFE;  // a 16-bit word
inline constexpr std::uint16_t kUsSaveVersion = 0x0493;
inline constexpr std::uint16_t kJapaneseSaveVersion = 0x048A;

inline constexpr int kSaveSlotCount = 3;
inline constexpr int kCopiesPerSlot = 2;
inline constexpr long kSaveBlockSize = 0x500;  // one copy of one slot
inline constexpr char kBlockSignature[] = "HAL Laboratory, inc.";  // with its 0 byte
inline constexpr long kBlockSumOffset = 28;      // 16-bit sum of the body's bytes
inline constexpr long kBlockXorOffset = 30;      // XOR of the body's 16-bit words
inline constexpr long kBlockBodyOffset = 32;     // the game-state image starts here
inline constexpr long kBlockBodySize = kSaveBlockSize - kBlockBodyOffset;  // 1,248 bytes
inline constexpr long kGameFlagImageOffset = 49;  // not 0 in a slot that holds a game

static_assert(kBlockBodyOffset + kLastImageByte < kSaveBlockSize, "the party fits in a block");

// Block k of the file (slot s, 1-based, has blocks 2(s-1) and 2(s-1)+1).
constexpr long BlockStart(int slot, int copy)
{
    return kSaveBlockSize * (2 * (slot - 1) + copy);
}

// The two checksums of a block's 1,248-byte body.
std::uint16_t BodySum(const std::uint8_t* body);
std::uint16_t BodyXor(const std::uint8_t* body);

enum class SlotState { Game, Empty, Damaged };

struct SlotSummary {
    SlotState state = SlotState::Damaged;
    bool goodCopy[kCopiesPerSlot] = {};
    // For a game, from its first good copy: the four members' names (decoded)
    // and the first member's level.
    std::string names[kMemberCount];
    int firstLevel = 0;
};

struct BatterySave {
    std::uint16_t version = 0;
    SlotSummary saveSlots[kSaveSlotCount];  // slot s at index s - 1

    bool IsUsGame() const { return version == kUsSaveVersion; }
    // Why the save cannot be edited (a wrong version), or empty when it can.
    std::string VersionProblem() const;
    // Where a slot's party lives: the bases of its good copies, sealed.
    // Only meaningful for a slot whose state is Game.
    PartyPlace PlaceOf(int slot) const;
};

// One line for a slot, as a chooser or a listing shows it, in 8-bit text:
// "Slot 1: Ness, level 11 (Paula, Jeff, Poo)", "Slot 2: empty",
// "Slot 3: damaged (neither copy is sound)".
std::string DescribeSlot(int slot, const SlotSummary& summary);
// "game", "empty" or "damaged".
const char* SlotStateName(SlotState state);

// Reads the version and judges the three slots, from a stream positioned
// anywhere. The stream must hold a whole battery save.
[[nodiscard]] IoResult ReadBatterySave(std::FILE* stream, BatterySave& save);

// Brings a block's two checksums up to date with its body, in the file.
[[nodiscard]] IoResult SealSaveBlock(std::FILE* stream, long blockStart);
