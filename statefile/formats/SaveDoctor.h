#pragma once
// What the game will do with a battery save at its next power-on, and what
// can be put right first without losing the player's game: a wrong version
// word (the game wipes all 8 KiB), a copy whose signature alone is damaged, a
// copy 1 without its signature while copy 2 holds the game (never shown), a
// copy the game would restore from the other, a copy 2 holding a game that
// no slot shows. A player's game is lost where a signed copy holds a game
// that the game will not show.

#include <string>
#include <vector>

#include "formats/SlotTools.h"

struct DoctorFinding {
    int slot = 0;            // 1 to 3, or 0 for the version word
    std::string found;       // "copy 2 fails its checksums"
    std::string gameDoes;    // "restores it from copy 1"
    bool loses = false;      // whether the player loses a game the save holds
    std::string repair;      // the sure repair ("copy 1 over copy 2"), or empty
    std::vector<int> blocks;  // the blocks the repair writes (block k of slot s is 2(s-1)+k)
};

struct DoctorReport {
    // Why the file is no battery save of the US game at all (no block of
    // the game's, the Japanese edition's, the prototype's): then there are
    // no findings and nothing to repair.
    std::string notThisGame;
    std::vector<DoctorFinding> findings;  // one a slot and the version word, in order
    bool loses = false;       // whether the game would lose anything at its next power-on
    bool repairable = false;  // whether there is a sure repair to make
    SlotPlan repaired;        // the save with every sure repair made, in the order to write it
};

DoctorReport ExamineBatterySave(const std::uint8_t (&save)[kBatterySaveSize]);
// The sure repair of one finding only, slot `slot`'s (0: the version word's),
// writing nothing its words do not name.
SlotPlan RepairOf(const std::uint8_t (&save)[kBatterySaveSize], int slot);
