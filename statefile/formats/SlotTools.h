#pragma once
// A battery save's slots moved as the game's file menu moves them (Copy,
// Delete), swapped, and filled with a game taken from a state or another
// slot as the game's own save fills one: each block written so that at
// every moment a copy that the game takes holds the slot's old content or
// its new one.

#include <array>
#include <cstdint>
#include <string>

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

// Writes the blocks of `wanted` (the whole save as it is to be) that differ
// from `now` (as the stream holds it), in `order` (block numbers), each
// whole and synced before the next: a block without the signature gets its
// signature last. `guard`, where given, is asked before each write and told
// of it. `now` is updated as the blocks land.
[[nodiscard]] IoResult PutBlocks(SaveStream stream, std::uint8_t (&now)[kBatterySaveSize],
                                 const std::uint8_t (&wanted)[kBatterySaveSize], const int* order, int count,
                                 FileGuard* guard);

// The save as the operations leave it, and the order their blocks are
// written in (block k of slot s is 2(s-1)+k).
struct SlotPlan {
    std::uint8_t save[kBatterySaveSize];
    int order[6];
    int count = 0;
};
// The game's Copy: both blocks of `from` over `to`, raw.
SlotPlan PlanCopy(const std::uint8_t (&save)[kBatterySaveSize], int from, int to);
// The two slots' blocks exchanged, raw.
SlotPlan PlanSwap(const std::uint8_t (&save)[kBatterySaveSize], int a, int b);
// The game's Delete: both blocks erased.
SlotPlan PlanClear(const std::uint8_t (&save)[kBatterySaveSize], int slot);
// A game put in a slot as the game's save puts it: both copies, their
// signature where they lack it, their padding kept, sealed.
SlotPlan PlanSave(const std::uint8_t (&save)[kBatterySaveSize], int slot, const SavedGame& game);
