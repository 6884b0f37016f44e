#pragma once
// EarthBound's own battery save (the .srm file that emulators and flash
// cartridges keep): three games, each kept twice, each copy sealed by a
// signature and two checksums. A copy holds the same game-state image as a
// ZSNES state does. Slots are judged by what the game itself makes of them
// when it is switched on, and written so that at every moment one copy the
// game will take holds either the old game or the new one.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/IoResult.h"
#include "game/PartyData.h"
#include "game/PartyPlace.h"
#include "io/SaveStream.h"

class FileGuard;

inline constexpr long kBatterySaveSize = 8192;
inline constexpr long kSaveVersionOffset = 0x1FFE;  // a 16-bit word
inline constexpr std::uint16_t kUsSaveVersion = 0x0493;
inline constexpr std::uint16_t kJapaneseSaveVersion = 0x048A;
inline constexpr std::uint16_t kPrototypeSaveVersion = 0x0492;  // the 1995 prototype's, laid out otherwise

inline constexpr int kSaveSlotCount = 3;
inline constexpr int kCopiesPerSlot = 2;
inline constexpr long kSaveBlockSize = 0x500;  // one copy of one slot
inline constexpr char kBlockSignature[] = "HAL Laboratory, inc.";
inline constexpr long kSignatureLength = sizeof kBlockSignature - 1;  // the game compares these 20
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

// A save version as every message gives it: "0x0493".
std::string VersionText(std::uint16_t version);

// The two checksums of a block's 1,248-byte body.
std::uint16_t BodySum(const std::uint8_t* body);
std::uint16_t BodyXor(const std::uint8_t* body);

enum class CopyCondition { Sound, BadChecksum, BadSignature };
CopyCondition ConditionOf(const std::uint8_t* block);
// "sound", "bad checksum" or "bad signature".
const char* CopyConditionName(CopyCondition condition);

// What the game does with a battery save when it is switched on, on the bytes
// in memory: a wrong version clears everything, a copy without its signature
// is cleared, and a copy whose checksums fail is restored from the other or,
// when both fail, cleared. `corrupted[s - 1]` tells whether the game reports
// slot s as corrupted.
void RunGamePowerOn(std::uint8_t (&save)[kBatterySaveSize], bool (&corrupted)[kSaveSlotCount]);

enum class SlotState { Game, Empty, Damaged };

struct SlotSummary {
    SlotState state = SlotState::Damaged;
    CopyCondition copies[kCopiesPerSlot] = {CopyCondition::BadSignature, CopyCondition::BadSignature};
    // For a game: the sound copy its party is read from, whether the game
    // shows it (false when the game would show the slot empty until a write
    // repairs the other copy), the four members' names (decoded) and the
    // first member's level.
    int source = 0;
    bool shown = true;
    std::string names[kMemberCount];
    int firstLevel = 0;

    // Whether writing to the slot first restores a damaged copy.
    bool NeedsRepair() const;
};

struct BatterySave {
    std::uint16_t version = 0;
    SlotSummary saveSlots[kSaveSlotCount];  // slot s at index s - 1

    bool IsUsGame() const { return version == kUsSaveVersion; }
    // Why the save cannot be edited (a wrong version), or empty when it can.
    std::string VersionProblem() const;
    // Where a slot's party is read from: its source copy, sealed. Only
    // meaningful for a slot whose state is Game.
    PartyPlace PlaceOf(int slot) const;
};

// Whether the save is blank, every byte 0x00 or every byte 0xFF, as an
// emulator makes one before the game first saves: the game formats it at
// power-on (every block erased, its version word written).
bool IsBlankBatterySave(const std::uint8_t (&bytes)[kBatterySaveSize]);

// Judges a whole battery save held in memory.
BatterySave JudgeBatterySave(const std::uint8_t (&bytes)[kBatterySaveSize]);

// One line for a slot, as a chooser or a listing shows it, in 8-bit text:
// "Slot 1: Ness, level 11 (Paula, Jeff, Poo)", "Slot 2: empty",
// "Slot 3: damaged (neither copy is sound)", with what the game does about a
// damaged copy after a game's line.
std::string DescribeSlot(int slot, const SlotSummary& summary);
// What a slot holds, as that line says it after "Slot N: ": "Ness, level 11 (Paula, Jeff, Poo)", "empty".
std::string SlotContent(int slot, const BatterySave& save);
// "game", "empty" or "damaged".
const char* SlotStateName(SlotState state);

// Reads the version and judges the three slots, from a stream positioned
// anywhere. The stream must hold a whole battery save.
[[nodiscard]] IoResult ReadBatterySave(SaveStream stream, BatterySave& save);

// What a write that another program's change met leaves, in the words of a
// failure's `landed`: `count` bytes at `offset`, `what` ("copy 1 of slot 2"),
// went into the file as the change in `change` left it.
std::string WrittenIntoChangedFile(const IoResult& change, long offset, std::size_t count, const std::string& what);

// A write to one slot: the writers stage their fields here, and Commit puts
// them into the file. Commit first restores a damaged copy from the sound
// one, as the game's own restore does, and syncs it; then it writes all the
// fields into copy 1, its checksums, and syncs; then the same into copy 2.
// So at every moment a copy that the game takes is sound on the disk, holding
// the old party or the new one. Begin and Commit belong under the file's lock.
class SlotWrite {
public:
    // Reads the save as the file holds it now and judges the slot again. It
    // must still hold a game (IoStep::SlotChanged otherwise).
    [[nodiscard]] IoResult Begin(SaveStream stream, int slot);
    void Stage(long imageOffset, const std::uint8_t* bytes, int count);
    // Puts the staged fields into the file; `guard`, where given, is checked
    // before each write (the file's bytes too) and after it. Staged fields that the slot holds already
    // write nothing at all. A failure says in its `landed` what the game
    // will make of the slot.
    [[nodiscard]] IoResult Commit(SaveStream stream, FileGuard* guard = nullptr);
    // Whether the last Commit changed the slot.
    bool Changed() const { return changed_; }

    int Slot() const { return slot_; }
    const SlotSummary& Judged() const { return judged_; }

private:
    struct Staged {
        long imageOffset;
        std::vector<std::uint8_t> bytes;
    };
    int slot_ = 0;
    SlotSummary judged_;
    std::uint8_t blocks_[kCopiesPerSlot][kSaveBlockSize] = {};  // as the file holds them
    std::vector<Staged> staged_;
    bool changed_ = false;
};

// Writes an edit into slot `slot`: the save read again and the slot judged
// (SlotWrite::Begin), the party placed at the copy the game shows, `writes`
// run with each field's bytes staged (`guard`, where given, asked first),
// then committed copy by copy (SlotWrite::Commit). The caller holds the
// file's lock. `changed` tells whether the slot changed.
[[nodiscard]] IoResult CommitSlotEdit(SaveStream stream, PartyData& party, int slot, FileGuard* guard,
                                      const std::function<IoResult()>& writes, bool* changed);
