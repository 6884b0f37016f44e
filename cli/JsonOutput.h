#pragma once
// The JSON that `show --json` prints. Kept apart from the rest of the tool so
// that only this file pays for the JSON library.

#include <string>

#include "formats/BatterySave.h"
#include "game/PartyData.h"

// The money and members `first` to `last`; with a slot (1 to 3), "slot" first.
#include <utility>
#include <vector>

// `about`: the keys that say where the party is ("format", "rom"; "source",
// "core", "content"), first, each with its text; empty texts are left out.
using JsonAbout = std::vector<std::pair<const char*, std::string>>;
std::string PartyJson(const PartyData& party, int first, int last, int slot, const JsonAbout& about = {});
// The three slots of a battery save.
std::string SlotsJson(const BatterySave& save, const std::string& format = {});

// What check found: for each member asked for, where it stands and its
// findings; the party's own; and the count of values the game could not make.
struct PartyCheck;
std::string CheckJson(const PartyData& party, const PartyCheck& check, int first, int last, const JsonAbout& about = {});

// What the save doctor found: every finding, whether the game would lose
// anything, and the repairs made (with --repair).
struct DoctorReport;
std::string DoctorJson(const DoctorReport& report, const std::vector<std::string>& repaired);
