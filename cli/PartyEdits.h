#pragma once
// The command line's side of the edits (game/Edits.h): what they say, made
// safe for a terminal.

#include <ostream>
#include <string>
#include <vector>

#include "game/Edits.h"

// Writes the edits in turn as the core's ApplyEdits does, each line it says
// printed to `out` as it is said.
EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        std::ostream& out);

// A name (8-bit, see GameText.h) as UTF-8 for a terminal.
std::string ShownName(const std::string& name);
// Any other text for a terminal (UTF-8, such as a message with a path or a
// value as typed): control characters and bytes that are not UTF-8 as \x1b.
std::string ShownText(const std::string& utf8);
