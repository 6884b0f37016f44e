#pragma once
// The command-line tool's model: assignments such as "level=99" parsed into
// edits checked against the same limits as the editor's form, and applied
// through the same writers.

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/IoResult.h"
#include "game/Equipment.h"
#include "game/Layout.h"
#include "game/PartyData.h"

// The seven statistics in the form's order, with their keys and labels.
struct StatKey {
    const char* key;    // "offense"; its base statistic is "base.offense"
    const char* label;  // "Offense"
    int stat;           // the Stat index
    Field field;
};
extern const StatKey kStatKeys[kStatCount];

struct PartyEdit {
    std::string key;    // as typed: "level", "goods[3]", "money"
    Field field;
    int slot = 0;       // for goods, and the Stat index of a base statistic
    long long value = 0;
    std::string name;   // for the name: 8-bit characters, at most five
    std::string note;   // why the value differs from what was asked (a clamp), or empty
};

// Parses one assignment. Returns the error message, or nothing on success.
std::optional<std::string> ParseAssignment(const std::string& assignment, PartyEdit& edit);

// Why an edit cannot be made to this party's member (a name with more ¤
// than the name as read), or nothing when it can.
std::optional<std::string> RefusedForParty(const PartyData& party, const PartyEdit& edit, int member);

// Makes, in memory only, what an edit changes that later edits are judged by
// (a name's bytes, the goods, the equipment).
void PreviewEdit(PartyData& party, const PartyEdit& edit, int member);

// Whether the edit's field belongs to a member (all but the money).
bool NeedsMember(const PartyEdit& edit);

// The value the party holds now for an edit's field, as text for a terminal.
std::string CurrentText(const PartyData& party, const PartyEdit& edit, int member);
// An equipment slot as "4 (Cookie - [88])", "0 (none)".
std::string EquipmentText(const MemberData& m, int slot);

// Writes one edit through the checked writers. A goods edit that replaces an
// equipped item unequips it and an equipment edit equips, each recomputing
// what the game's equip routines recompute.
IoResult ApplyEdit(PartyData& party, SaveStream stream, const PartyEdit& edit, int member);

struct EditsApplied {
    IoResult result;        // the first failure, or success
    std::string failedKey;  // the key of the edit that failed, or empty
    int changed = 0;        // how many edits changed a value
};

// Writes the edits in turn, each flushed to the file before the next, and
// prints "old -> new" for each that changed a value once its bytes are in the
// file. Stops at the first failure, which names its own edit.
EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        std::ostream& out);

// A name (8-bit, see GameText.h) as UTF-8 for a terminal.
std::string ShownName(const std::string& name);
// Any other text for a terminal (UTF-8, such as a message with a path or a
// value as typed): control characters and bytes that are not UTF-8 as \x1b.
std::string ShownText(const std::string& utf8);
