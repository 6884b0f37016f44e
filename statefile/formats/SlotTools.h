#pragma once
// A battery save's slots moved as the game's file menu moves them (Copy,
// Delete), swapped, and filled with a game taken from a state or another
// slot as the game's own save fills one: each block written so that at
// every moment a copy that the game takes holds the slot's old content or
// its new one.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/BatterySave.h"
#include "io/FileGuard.h"
#include "io/SaveStream.h"

// What a slot holds of a game, as the game's save writes it: block bytes 32
// to 1202 (the image's 473 bytes of game state with the play time at +468,
// the six characters and the event flags).
inline constexpr long kSavedGameSize = 1171;
inline constexpr long kPlayTimeImageOffset = 468;   // the game copies its live frame counter here
inline constexpr long kWalkingStyleImageOffset = 142;  // 0 or 10 where the game can save
inline constexpr long kTimerInWorkRam = 0xA7;       // the live frame counter TIMER, 4 bytes
using SavedGame = std::array<std::uint8_t, kSavedGameSize>;

// A block as the game's Delete leaves it: zeros, then the signature.
void EraseBlock(std::uint8_t (&block)[kSaveBlockSize]);
// A new battery save: every block erased, the US game's version word.
void NewBatterySave(std::uint8_t (&save)[kBatterySaveSize]);
// The game a slot holds as the game would show it: copy 1 after its power-on.
SavedGame ShownGame(const std::uint8_t (&save)[kBatterySaveSize], int slot);

// The save as the operations leave it, and the blocks written to get there,
// in order: a block may be written more than once (a slot borrowed to hold a
// game while two others trade theirs).
struct SlotPlan {
    struct Step {
        int block = 0;  // block k of slot s is 2(s-1)+k
        std::array<std::uint8_t, kSaveBlockSize> bytes{};
    };
    std::uint8_t save[kBatterySaveSize];
    std::vector<Step> steps;
    // What a write stopped before its last step leaves, where running the
    // same command again would not finish it ("slot 2's game is held only
    // by its copy 2 …"); empty where it would.
    std::string partWay;

    // Writes `bytes` into block `block` next.
    void Put(int block, const std::uint8_t* bytes);
    // Writes slot `slot`'s two copies next, `copies` (two blocks), in the
    // order that keeps a copy the game takes holding its old game or its new
    // one at every moment: the copy with no sound copy behind it first.
    void PutSlot(int slot, const std::uint8_t* copies);
    // The blocks of `save` that differ from what the steps so far leave, in block order.
    void PutChangedBlocks(const std::uint8_t (&wanted)[kBatterySaveSize]);
};

// Writes the plan's steps whose blocks differ from `now` (as the stream
// holds it), each whole and synced before the next: a block without the
// signature gets its signature last. Then the version word, where the plan
// changes it. `guard`, where given, is asked before each write and told of
// it. `now` is updated as the blocks land; `done`, where given, counts the
// steps that were made.
[[nodiscard]] IoResult PutBlocks(SaveStream stream, std::uint8_t (&now)[kBatterySaveSize], const SlotPlan& plan,
                                 FileGuard* guard, std::size_t* done = nullptr);

// Why slot `slot` cannot be copied: it holds no game the game would load
// ("slot 3 holds no game the game would load: damaged …"), or empty.
std::string WhyNotCopyable(const std::uint8_t (&save)[kBatterySaveSize], int slot);
// The game's Copy: both blocks of `from` over `to`, raw, as the game holds
// them after its power-on (as the file menu sees them); a copy 2 the
// power-on erased beside a game takes copy 1's game.
SlotPlan PlanCopy(const std::uint8_t (&save)[kBatterySaveSize], int from, int to);
// The two slots' games exchanged, each as PlanCopy moves it.
// Where the third slot is empty, it holds the first slot's game meanwhile
// and is put back as it was, so that at every moment each of the two games
// is shown by some slot; where none is, one of them is for a moment held only
// by a copy the game does not show (the doctor finds it).
SlotPlan PlanSwap(const std::uint8_t (&save)[kBatterySaveSize], int a, int b);
// The game's Delete: both blocks erased.
SlotPlan PlanClear(const std::uint8_t (&save)[kBatterySaveSize], int slot);
// A game put in a slot as the game's save puts it: both copies, their
// signature where they lack it, their padding kept, sealed.
SlotPlan PlanSave(const std::uint8_t (&save)[kBatterySaveSize], int slot, const SavedGame& game);
