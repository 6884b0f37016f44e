#pragma once
// The JSON that `show --json` prints. Kept apart from the rest of the tool so
// that only this file pays for the JSON library.

#include <string>

#include "BatterySave.h"
#include "PartyData.h"

// The money and members `first` to `last`; with a slot (1 to 3), "slot" first.
std::string PartyJson(const PartyData& party, int first, int last, int slot, const std::string& format = {},
                      const std::string& romName = {});
// The three slots of a battery save.
std::string SlotsJson(const BatterySave& save, const std::string& format = {});
