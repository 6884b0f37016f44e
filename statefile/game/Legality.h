#pragma once
// What the game itself could have made of a member and of the party: its
// experience table, its level-up with the random part, the windows of every
// value a sequence of its level-ups reaches, and the checks and presets made
// from them. A preset is a list of edits of the table of fields (Edits.h),
// written as any other edit is.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/Edits.h"
#include "game/PartyData.h"

inline constexpr int kMaxLevel = 99;             // MAX_LEVEL: the game's level-ups stop there
inline constexpr long long kMoneyCap = 99'999;   // every gain of money on hand stops there
inline constexpr long long kBankCap = 9'999'999; // every deposit stops there

// The experience at which `member` (0 Ness to 3 Poo) reaches `level` (1 to 99).
std::uint32_t ExpToReach(int member, int level);

struct Window {
    int lower = 0;
    int upper = 0;
    bool Holds(long long value) const { return value >= lower && value <= upper; }
};

// Every value the game's level-ups reach from level 1 to `level` (1 to 99),
// over every draw of their random part: the seven base statistics (Stat
// order), and maximum HP and PP as they follow without boosts.
struct LevelWindows {
    Window base[kStatCount];
    Window maxHp;
    Window maxPp;
};
const LevelWindows& WindowsAt(int member, int level);

// A draw of the level-up's random part: RAND_MOD(n), 0 to n. `what` is the
// Stat index of the statistic it is for, or kDrawForHp / kDrawForPp.
inline constexpr int kDrawForHp = kStatCount;
inline constexpr int kDrawForPp = kStatCount + 1;
using LevelUpDraw = std::function<int(int n, int what)>;
// Draws as the game's RAND does (a byte, uniform) from a generator seeded by `seed`.
LevelUpDraw SeededDraws(std::uint32_t seed);

// One LEVEL_UP_CHAR on the record: the level raised, each base statistic
// grown, the statistics recomputed, maximum HP and PP raised and HP and PP
// (the targets the meters roll to) raised by the same.
void LevelUp(MemberData& m, int member, const LevelUpDraw& draw);

// One value the game could not have made, or a note on one it will change.
struct Finding {
    int member = -1;     // 0 to 3, or -1 for the party's own (money, stored goods)
    std::string key;     // the edit key: "level", "base.offense", "goods[3]", "equip.weapon"
    long long value = 0;
    std::string allowed; // what the game allows there: "1 to 99"
    std::string why;     // in words
    bool note = false;   // not a fault: what the game will do with it
};

enum class Standing {
    Checked,
    NeverMet,   // the record is all zero
    NotJoined,  // not in the party, and as a new game leaves it
};

struct PartyCheck {
    Standing standing[kMemberCount] = {};
    std::vector<Finding> findings;  // by member, then the party's own
    int Faults() const;
};

// Every value of the party (or of one member, and the party's own) that the
// game could not have produced, and the notes on what it will change.
PartyCheck CheckParty(const PartyData& party, int member = -1);

// "Ness", "Paula", "Jeff", "Poo".
const char* MemberName(int member);
// A finding as a line: "level 150: the game allows 1 to 99 (...)".
std::string DescribeFinding(const Finding& finding);

// What a check says, a line each (UTF-8), for members `first` to `last` and
// the party's own: each finding, "member 0 (Ness) level 150: ...", a
// member's standing where it is not judged, and the last line, "the game
// could have made every value" or the count of values it could not.
std::vector<std::string> CheckLines(const PartyCheck& check, int first, int last);

// The edits of a preset for one member (-1 for the party's own).
struct MemberEdits {
    int member = -1;
    std::vector<PartyEdit> edits;
};

// The presets, each as the game would make its result; each returns why it
// cannot be made, or nothing and the edits (for one member, or for each of
// the party's when `member` is -1).
struct Preset {
    std::vector<MemberEdits> edits;
    std::string refused;  // empty when it can be made
};
// HP and PP on the meters and their targets at the maxima, the afflictions 0.
Preset HealPreset(const PartyData& party, int member);
// The afflictions 0, and HP (with its meter) at least 1.
Preset RevivePreset(const PartyData& party, int member);
// The game's level-ups from the member's level to `level`, one by one, and
// the experience at the table's threshold (kept where it is within `level`'s).
Preset LevelPreset(const PartyData& party, int member, int level, const LevelUpDraw& draw);
// Level 99 as the game's level-ups reach at best from level 1, every base
// statistic at its window's top, experience at the threshold, then healed.
Preset MaxPreset(const PartyData& party, int member);
// Each value CheckParty names brought to the nearest the game could have made.
Preset LegalPreset(const PartyData& party, int member);

// The presets by name, for the command line and the editor's Party menu.
struct PresetName {
    const char* name;     // "heal", "revive", "level", "max", "legal"
    const char* summary;  // what it does, in a line
};
extern const PresetName kPresets[5];
