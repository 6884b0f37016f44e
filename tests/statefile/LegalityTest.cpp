// What the game could have made of a party. The game's level-up is modelled
// here on its own, from its rules (experience table, growth rates, the random
// part, maximum HP and PP as they follow), and parties are made by playing
// it: random levels for each character, items eaten on the way. check must
// pass every one and flag every value pushed one step outside the game's
// windows (the tables in tests/data, made from the game's code); each
// preset's result must pass check, its bytes read back by this file's own
// offsets.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "StateFixture.h"
#include "game/Edits.h"
#include "game/Legality.h"
#include "game/PartyData.h"

namespace {

// Members count from 0 here and in the records, while the party's list and stat-ranges.csv count
// from 1.
constexpr int kNess = 0, kJeff = 2, kPoo = 3;

// Drops the first line and splits the others at commas, with no handling of quotes. A file that
// can't be opened gives an empty list and no error, which would leave the tables built from it at
// zero.
std::vector<std::vector<std::string>> ReadCsv(const std::string& name)
{
    std::ifstream in(std::string(POMANDER_TEST_DATA) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream cellsOf(line);
        for (std::string cell; std::getline(cellsOf, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// exp[character][level], levels 1 to 99.
struct ExpTable {
    // Index 0 of the levels stays unused, so a level can be the subscript as it is.
    long long at[4][100] = {};
    ExpTable()
    {
        for (const auto& row : ReadCsv("exp-table.csv")) {
            // Column 0 is the level, and columns 1 to 4 are the four characters' totals.
            for (int c = 0; c < 4; ++c)
                at[c][std::stoi(row[0])] = std::stoll(row[1 + c]);
        }
    }
};
const ExpTable& Exp()
{
    // Built on the first call and kept for the whole run, so thousands of parties cost one reading
    // of the CSV.
    static const ExpTable table;
    return table;
}

// The windows of stat-ranges.csv, in the game's order of growth: offense,
// defense, speed, guts, vitality, IQ, luck; then max HP and max PP.
struct GameWindows {
    int lower[4][100][9] = {};
    int upper[4][100][9] = {};
    GameWindows()
    {
        for (const auto& row : ReadCsv("stat-ranges.csv")) {
            // Column 0 counts characters from 1, hence the - 1. Column 1 is not used.
            const int c = std::stoi(row[0]) - 1, level = std::stoi(row[2]);
            for (int k = 0; k < 9; ++k) {
                // Lower and upper bounds alternate from column 3: offense (k = 0) takes columns 3
                // and 4, max PP (k = 8) takes 19 and 20.
                lower[c][level][k] = std::stoi(row[3 + 2 * k]);
                upper[c][level][k] = std::stoi(row[4 + 2 * k]);
            }
        }
    }
};
const GameWindows& Windows()
{
    static const GameWindows windows;
    return windows;
}

// The record as this file lays it out (from the record's first byte).
enum GameStat { kOffense, kDefense, kSpeed, kGuts, kVitality, kIq, kLuck };
// The record keeps luck before vitality and IQ, while GameStat has it last, so the final entry
// steps back to 25. kBaseAt is the same layout seven bytes further on.
constexpr int kDerivedAt[7] = {21, 22, 23, 24, 26, 27, 25};  // by GameStat
constexpr int kBaseAt[7] = {28, 29, 30, 31, 33, 34, 32};
// Rows are characters and columns follow GameStat. A rate is in tenths of a point per level: 18
// aims at about 1.8 points of offense a level.
constexpr int kRate[4][7] = {{18, 5, 4, 7, 5, 5, 6}, {12, 3, 8, 5, 2, 7, 5}, {10, 6, 5, 5, 3, 9, 4}, {21, 18, 7, 3, 4, 4, 3}};

// The starting values agree with the level-up rule: vitality 2 gives 15 * 2 = 30 HP, and IQ 2
// gives 5 * 2 = 10 PP. Play takes the PP away again for Jeff.
struct Played {
    int level = 1;
    long long exp = 0;
    int base[7] = {2, 2, 2, 2, 2, 2, 2};
    int boost[5] = {};  // speed, guts, vitality, IQ, luck (+87 on)
    int maxHp = 30, hp = 30, hpMeter = 30;
    int maxPp = 10, pp = 10, ppMeter = 10;
    int goods[14] = {};
    int affliction0 = 0;
};

// Offense and defense have no boost and come back as their base. The other sums are cut to a byte
// as the record holds them, so a base of 250 with a boost of 10 gives 4.
int DerivedOf(const Played& p, int stat)
{
    switch (stat) {
    case kSpeed: return (p.base[kSpeed] + p.boost[0]) & 0xFF;
    case kGuts: return (p.base[kGuts] + p.boost[1]) & 0xFF;
    case kVitality: return (p.base[kVitality] + p.boost[2]) & 0xFF;
    case kIq: return (p.base[kIq] + p.boost[3]) & 0xFF;
    case kLuck: return (p.base[kLuck] + p.boost[4]) & 0xFF;
    default: return p.base[stat];
    }
}

// One level-up as the game's LEVEL_UP_CHAR makes it.
void PlayLevelUp(Played& p, int c, std::mt19937& rng)
{
    // The level before the step. The growth formulas use this old level, which is why p.level goes
    // up only at the end.
    const int l = p.level;
    for (int stat = 0; stat < 7; ++stat) {
        // Ten times the distance from the base to its target of 2 + rate * level / 10. Ness's
        // offense at level 1 with base 2 gives 18 * 1 - 0 = 18. A stat at or above its target gets
        // nothing and never shrinks.
        const int x = kRate[c][stat] * l - (p.base[stat] - 2) * 10;
        if (x <= 0)
            continue;
        int g;
        // Below level 10 these two close the gap with no random part: a rate of 5 gives x = 5 and
        // no growth at level 1, then x = 10 and one point at level 2.
        if ((stat == kVitality || stat == kIq) && l < 10) {
            g = x / 10;
        } else {
            // Drawn only in this branch, so the number of draws a level-up takes depends on the
            // stats. A given seed still repeats the same run.
            const int r = static_cast<int>(rng() & 0xFF) % 4;
            // The factor is 3 to 6 on most steps and 7 to 10 when the level reached divides by 4.
            // With x = 18 at level 1, r = 0 gives 54 / 50 = 1 and r = 3 gives 108 / 50 = 2. The
            // larger factor overshoots the target, and the x <= 0 test then holds the stat until
            // the target catches up.
            g = x * (((l + 1) % 4 == 0 ? 8 : 4) + r - 1) / 50;
        }
        if (g > 0)
            p.base[stat] = (p.base[stat] + g) & 0xFF;
    }
    // Must come after the stats, as it uses the vitality just grown, boost included. Vitality
    // going from 2 to 3 with 30 max HP gives d = 45 - 30 = 15.
    int d = 15 * DerivedOf(p, kVitality) - p.maxHp;
    // When max HP is already at or within 1 of its target, it still rises by 1 to 3, so it can run
    // ahead of 15 times vitality.
    int gain = d > 1 ? d : 1 + static_cast<int>(rng() & 0xFF) % 3;
    p.maxHp += gain;
    // Current HP rises by the same amount as the maximum, so a level-up doesn't fill it up.
    p.hp += gain;
    if (c != kJeff) {
        d = 5 * DerivedOf(p, kIq) - p.maxPp;
        // Unlike HP, this can be 0: the random part is 0 to 2.
        gain = d > 1 ? d : static_cast<int>(rng() & 0xFF) % 3;
        p.maxPp += gain;
        p.pp += gain;
    }
    ++p.level;
}

Played Play(int c, std::mt19937& rng)
{
    // The order of draws below is part of the result: adding or moving one changes every later
    // party made from the same seed.
    Played p;
    if (c == kJeff)
        p.maxPp = p.pp = p.ppMeter = 0;
    // 1 to 99. A draw of 1 skips the loop and leaves the starting stats.
    const int to = 1 + static_cast<int>(rng() % 99);
    while (p.level < to) {
        // About one level in twenty gets a boost of 1 to 5 points. It comes before the level-up,
        // so a boost to vitality or IQ already counts in that level's HP or PP.
        if (rng() % 20 == 0)
            p.boost[rng() % 5] += 1 + static_cast<int>(rng() % 5);  // an item eaten
        PlayLevelUp(p, c, rng);
    }
    const long long from = Exp().at[c][p.level];
    // Level 99 has no next threshold, so a span of a million points stands in for one.
    const long long next = p.level < 99 ? Exp().at[c][p.level + 1] : from + 1'000'000;
    // From the level's own threshold up to one point short of the next. The table has to climb
    // strictly, because a span of 0 would divide by zero.
    p.exp = from + static_cast<long long>(rng() % static_cast<unsigned>(next - from));
    p.hp = static_cast<int>(rng() % (p.maxHp + 1));
    // Drawn apart from HP, so the meter may stand above or below it, and check has to accept both.
    p.hpMeter = static_cast<int>(rng() % (p.maxHp + 1));
    p.pp = p.maxPp ? static_cast<int>(rng() % (p.maxPp + 1)) : 0;
    p.ppMeter = p.maxPp ? static_cast<int>(rng() % (p.maxPp + 1)) : 0;
    // 0 to 14 goods packed from the front, with ids 1 to 253. The slots after them stay 0, which
    // is empty.
    const int held = static_cast<int>(rng() % 15);
    for (int i = 0; i < held; ++i)
        p.goods[i] = 1 + static_cast<int>(rng() % 253);
    if (rng() % 10 == 0) {
        p.affliction0 = 1;  // unconscious, at 0 HP
        p.hp = p.hpMeter = 0;
    }
    return p;
}

// Offsets in this file count from the start of the image. Put and Get add kStateImageBase to reach
// the place in the state file.
constexpr long kRecord = 473;  // member 0's record in the image
constexpr long kStride = 95;

// Writes the low `width` bytes, lowest first, and drops the rest: 100'000 in four bytes becomes A0
// 86 01 00. There is no bounds check, so the vector must already reach past the field.
void Put(std::vector<std::uint8_t>& bytes, long at, long long value, int width)
{
    for (int b = 0; b < width; ++b)
        bytes[kStateImageBase + at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}
long long Get(const std::vector<std::uint8_t>& bytes, long at, int width)
{
    long long value = 0;
    // The cast comes before the shift because a byte of 0x80 or more moved up by 24 would not fit
    // a 32-bit int. The widths used here therefore never read as negative.
    for (int b = 0; b < width; ++b)
        value |= static_cast<long long>(bytes[kStateImageBase + at + b]) << (8 * b);
    return value;
}

// Writes just the fields that Played models. The name and the other bytes of the record keep the
// noise PlayedState put there, so check is also tried against arbitrary values in them.
void PutMember(std::vector<std::uint8_t>& bytes, int c, const Played& p)
{
    const long r = kRecord + kStride * c;
    Put(bytes, r + 5, p.level, 1);
    Put(bytes, r + 6, p.exp, 4);
    Put(bytes, r + 10, p.maxHp, 2);
    Put(bytes, r + 12, p.maxPp, 2);
    for (int g = 0; g < 7; ++g)
        Put(bytes, r + 14 + g, g == 0 ? p.affliction0 : 0, 1);
    // Base and derived values come from the same Played, so the record always has derived = base +
    // boost, cut to a byte.
    for (int stat = 0; stat < 7; ++stat) {
        Put(bytes, r + kBaseAt[stat], p.base[stat], 1);
        Put(bytes, r + kDerivedAt[stat], DerivedOf(p, stat), 1);
    }
    for (int i = 0; i < 14; ++i)
        Put(bytes, r + 35 + i, p.goods[i], 1);
    // Nothing is equipped, in keeping with DerivedOf, which gives offense and defense as their
    // base alone.
    for (int e = 0; e < 4; ++e)
        Put(bytes, r + 49 + e, 0, 1);
    Put(bytes, r + 69, p.hpMeter, 2);
    Put(bytes, r + 71, p.hp, 2);
    Put(bytes, r + 75, p.ppMeter, 2);
    Put(bytes, r + 77, p.pp, 2);
    for (int b = 0; b < 5; ++b)
        Put(bytes, r + 87 + b, p.boost[b], 1);
}

// A state holding a party made by play, with the money, the stored goods
// and the party's list as the game keeps them.
std::vector<std::uint8_t> PlayedState(std::mt19937& rng, Played (&members)[4])
{
    // A ZSNES state to the image's end: what is around the party differs from party to party.
    static const std::vector<std::uint8_t> around = [] {
        // Made once and copied for each party. The resize leaves exactly the 2048 image bytes that
        // are filled below.
        std::vector<std::uint8_t> bytes = StateFixture(7).bytes;
        bytes.resize(kStateImageBase + 2048);
        return bytes;
    }();
    std::vector<std::uint8_t> bytes = around;
    // The noise has to go in first, since the party, money and goods are then written over parts
    // of it.
    for (long at = 0; at < 2048; ++at)
        bytes[kStateImageBase + at] = static_cast<std::uint8_t>(rng());
    for (int c = 0; c < 4; ++c) {
        members[c] = Play(c, rng);
        PutMember(bytes, c, members[c]);
    }
    // At most 99'999 on hand and 9'999'999 in the bank, so 100'000 and 10'000'000 are the first
    // values outside.
    Put(bytes, 60, rng() % 100'000, 4);
    Put(bytes, 64, rng() % 10'000'000, 4);
    // Six places with member numbers from 1 and 0 for an empty one: 1 2 3 4 0 0, the whole party
    // present.
    for (int i = 0; i < 6; ++i)
        Put(bytes, 122 + i, i < 4 ? i + 1 : 0, 1);
    // 0 to 35 goods in 36 places, packed from the front, so the last place is empty in every
    // party.
    const int stored = static_cast<int>(rng() % 36);
    for (int i = 0; i < 36; ++i)
        Put(bytes, 86 + i, i < stored ? 1 + static_cast<int>(rng() % 253) : 0, 1);
    return bytes;
}

// Reads the party out of the bytes again, so a test judges what the file holds and not the values
// it was made from. The default of -1 checks the whole party.
PartyCheck Checked(std::vector<std::uint8_t>& bytes, int member = -1)
{
    PartyData party{};
    EXPECT_TRUE(ReadPartyData(SaveStream(bytes), party));
    return CheckParty(party, member);
}

// The text shown when an expectation fails. Notes are listed along with the faults.
std::string Listed(const PartyCheck& check)
{
    std::string text;
    for (const Finding& f : check.findings)
        text += std::string(MemberName(f.member)) + " " + DescribeFinding(f) + "\n";
    return text;
}

// The finding must carry this very member and key, so a fault elsewhere doesn't count. A note
// doesn't count either.
bool Flags(const PartyCheck& check, int member, const std::string& key)
{
    for (const Finding& f : check.findings) {
        if (f.member == member && f.key == key && !f.note)
            return true;
    }
    return false;
}

}  // namespace

TEST(Legality, TheWindowsAndTheTableAreTheGames)
{
    // The code under test orders its stats with luck before vitality and IQ, the table with luck
    // last. Its k = 4 is therefore luck, the table's column 6; without this map three stats would
    // be compared with the wrong windows.
    constexpr int kInStatOrder[7] = {kOffense, kDefense, kSpeed, kGuts, kLuck, kVitality, kIq};
    int rows = 0;
    for (int c = 0; c < 4; ++c) {
        for (int level = 1; level <= 99; ++level, ++rows) {
            const LevelWindows& w = WindowsAt(c, level);
            for (int k = 0; k < kStatCount; ++k) {
                EXPECT_EQ(w.base[k].lower, Windows().lower[c][level][kInStatOrder[k]]) << c << " " << level << " " << k;
                EXPECT_EQ(w.base[k].upper, Windows().upper[c][level][kInStatOrder[k]]) << c << " " << level << " " << k;
            }
            EXPECT_EQ(w.maxHp.lower, Windows().lower[c][level][7]) << c << " " << level;
            EXPECT_EQ(w.maxHp.upper, Windows().upper[c][level][7]) << c << " " << level;
            EXPECT_EQ(w.maxPp.lower, Windows().lower[c][level][8]) << c << " " << level;
            EXPECT_EQ(w.maxPp.upper, Windows().upper[c][level][8]) << c << " " << level;
            EXPECT_EQ(ExpToReach(c, level), Exp().at[c][level]) << c << " " << level;
        }
    }
    EXPECT_EQ(rows, 396);
    // A number written out here, so that one threshold is held to something other than the CSV.
    EXPECT_EQ(ExpToReach(kPoo, 99), 9'993'637u);
}

TEST(Legality, EveryPartyMadeByPlayPassesAndEveryValueOneStepOutIsFlagged)
{
    // A fixed seed, so a party number in a failure message names the same party on the next run.
    std::mt19937 rng(2027);
    int pushed = 0;
    for (int n = 0; n < 2000; ++n) {
        Played members[4];
        std::vector<std::uint8_t> bytes = PlayedState(rng, members);
        const PartyCheck check = Checked(bytes);
        ASSERT_EQ(check.Faults(), 0) << "party " << n << ":\n" << Listed(check);
        // No faults would mean little if a record had been passed over, so each one must really
        // have been judged.
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(check.standing[c], Standing::Checked);
        // The pushes are run on every 25th party, 80 of the 2000, as each push needs a copy and a
        // check of its own.
        if (n % 25 != 0)
            continue;

        // Each value one step outside what the game makes, alone.
        struct Push {
            // -1 stands for the money and the bank, which belong to no single member.
            int member;
            std::string key;
            long at;
            long long value;
            int width;
        };
        std::vector<Push> pushes = {{-1, "money", 60, 100'000, 4}, {-1, "bank", 64, 10'000'000, 4}};
        for (int c = 0; c < 4; ++c) {
            const Played& p = members[c];
            const long r = kRecord + kStride * c;
            static constexpr const char* baseKeys[7] = {"base.offense", "base.defense", "base.speed", "base.guts",
                                                        "base.vitality", "base.iq", "base.luck"};
            for (int stat = 0; stat < 7; ++stat) {
                const int lower = Windows().lower[c][p.level][stat], upper = Windows().upper[c][p.level][stat];
                // A byte has no room for a step below 0 or above 255: -1 would be stored as 255
                // and 256 as 0, neither of them one step out.
                if (lower > 0)
                    pushes.push_back({c, baseKeys[stat], r + kBaseAt[stat], lower - 1, 1});
                if (upper < 255)
                    pushes.push_back({c, baseKeys[stat], r + kBaseAt[stat], upper + 1, 1});
            }
            pushes.push_back({c, "level", r + 5, 100, 1});
            pushes.push_back({c, "level", r + 5, 0, 1});
            // One point under the threshold belongs to the level before, so level 1 has no such
            // case.
            if (p.level > 1)
                pushes.push_back({c, "exp", r + 6, Exp().at[c][p.level] - 1, 4});
            // Only the low side is pushed. Each boosted point of vitality is worth 15 HP, so the
            // table's upper bound, which leaves boosts out, is no ceiling for a played member.
            pushes.push_back({c, "maxhp", r + 10, Windows().lower[c][p.level][7] - 1, 2});
            // Measured against the member's own maximum, not the window: HP may never pass the max
            // HP stored beside it.
            pushes.push_back({c, "hp", r + 71, p.maxHp + 1, 2});
            pushes.push_back({c, "hp.meter", r + 69, p.maxHp + 1, 2});
            // Jeff's max PP must be 0, so 1 is already outside.
            if (c == kJeff) {
                pushes.push_back({c, "maxpp", r + 12, 1, 2});
            } else {
                pushes.push_back({c, "maxpp", r + 12, Windows().lower[c][p.level][8] - 1, 2});
                pushes.push_back({c, "pp", r + 77, p.maxPp + 1, 2});
            }
            // 254 is just past the highest id Play hands out, and 15 names a place after the 14
            // goods.
            pushes.push_back({c, "goods[0]", r + 35, 254, 1});
            pushes.push_back({c, "equip.weapon", r + 49, 15, 1});
            pushes.push_back({c, "affliction[0]", r + 14, 200, 1});
        }
        for (const Push& push : pushes) {
            // A fresh copy for each push, so one wrong value can't hide behind or be caught
            // through another.
            std::vector<std::uint8_t> changed = bytes;
            Put(changed, push.at, push.value, push.width);
            const PartyCheck after = Checked(changed);
            EXPECT_TRUE(Flags(after, push.member, push.key))
                << "party " << n << ": " << MemberName(push.member) << " " << push.key << " = " << push.value
                << " not flagged:\n" << Listed(after);
            ++pushed;
        }

        // Experience past the next level is what the game turns into level-ups: a note.
        for (int c = 0; c < 4; ++c) {
            // Nothing comes after level 99, so there is no threshold to reach.
            if (members[c].level == 99)
                continue;
            std::vector<std::uint8_t> pending = bytes;
            Put(pending, kRecord + kStride * c + 6, Exp().at[c][members[c].level + 1], 4);
            const PartyCheck after = Checked(pending);
            EXPECT_EQ(after.Faults(), 0) << Listed(after);
            // Exactly one finding, which also shows that the party had no notes of its own before
            // the change.
            EXPECT_EQ(after.findings.size(), 1u) << Listed(after);
        }
    }
    // Guards against a loop that silently does nothing. The pushes made regardless of level and
    // stats are 41 a party, or 3280 over 80 parties, so the bound leaves room.
    EXPECT_GT(pushed, 2000);
}

TEST(Legality, RecordsThePartyHasNotMetAreSaidAsSuchNotAsFaults)
{
    std::mt19937 rng(5);
    Played members[4];
    std::vector<std::uint8_t> bytes = PlayedState(rng, members);
    // Poo as a new game leaves him, not in the party; Jeff's record all zero.
    Played poo = members[kPoo];
    // The list becomes 1 2 3 0 0 0, which leaves Poo out and keeps Jeff in.
    for (int i = 0; i < 6; ++i)
        Put(bytes, 122 + i, i < 3 ? i + 1 : 0, 1);
    Put(bytes, kRecord + kStride * kPoo + 5, 16, 1);
    Put(bytes, kRecord + kStride * kPoo + 28, 250, 1);  // not what a level 16 has: not judged
    // Starts at 5 to keep the name. Jeff is still in the list, so it is the zeroed record that
    // makes him NeverMet.
    for (long b = 5; b < kStride; ++b)
        Put(bytes, kRecord + kStride * kJeff + b, 0, 1);
    const PartyCheck check = Checked(bytes);
    EXPECT_EQ(check.standing[kJeff], Standing::NeverMet);
    EXPECT_EQ(check.standing[kPoo], Standing::NotJoined);
    EXPECT_EQ(check.Faults(), 0) << Listed(check);
    // Once in the party, his record is judged.
    Put(bytes, 122 + 3, 4, 1);
    // The same record with the same 250 is now a fault: only his place in the list has changed.
    EXPECT_TRUE(Flags(Checked(bytes), kPoo, "base.offense"));
    (void)poo;
}

TEST(Legality, EachPresetsResultPassesCheckAndReadsBackAsTheGameWouldHaveIt)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 300; ++n) {
        Played members[4];
        std::vector<std::uint8_t> bytes = PlayedState(rng, members);
        PartyData party{};
        ASSERT_TRUE(ReadPartyData(SaveStream(bytes), party));
        // One run in five or so takes the whole party, the others a single member from 0 to 3.
        const int member = static_cast<int>(rng() % 5) - 1;  // -1: the whole party
        const int to = 2 + static_cast<int>(rng() % 98);
        const char* names[] = {"heal", "revive", "level", "max", "legal"};
        for (const char* name : names) {
            const std::string preset = name;
            Preset made = preset == "heal"     ? HealPreset(party, member)
                          : preset == "revive" ? RevivePreset(party, member)
                          : preset == "level"  ? LevelPreset(party, member, to, SeededDraws(static_cast<std::uint32_t>(n)))
                          : preset == "max"    ? MaxPreset(party, member)
                                               : LegalPreset(party, member);
            // A single member already at or past the target must be refused, and the reason has to
            // say so.
            if (preset == "level" && member >= 0 && members[member].level >= to) {
                EXPECT_NE(made.refused.find("never lowers a level"), std::string::npos) << made.refused;
                continue;
            }
            // For the whole party a refusal is accepted too, as long as it gives the same reason.
            if (preset == "level" && !made.refused.empty()) {
                EXPECT_NE(made.refused.find("never lowers"), std::string::npos) << made.refused;
                continue;
            }
            ASSERT_EQ(made.refused, "") << preset;
            std::vector<std::uint8_t> after = bytes;
            // ApplyEdits gets both this copy and the bytes, so each list is judged against what
            // the lists before it left behind.
            PartyData written = party;
            for (const MemberEdits& list : made.edits) {
                // JudgeEdits must have no objection before anything is applied. A list with member
                // -1 is passed on as index 0, since -1 is no index.
                ASSERT_FALSE(JudgeEdits(written, list.edits, std::max(list.member, 0))) << preset;
                ASSERT_TRUE(ApplyEdits(written, SaveStream(after), list.edits, std::max(list.member, 0)).result) << preset;
            }
            const PartyCheck check = Checked(after);
            EXPECT_EQ(check.Faults(), 0) << preset << " on party " << n << ":\n" << Listed(check);

            for (int c = 0; c < 4; ++c) {
                const long r = kRecord + kStride * c;
                // A preset for one member has to leave all 95 bytes of each other record alone,
                // the noise between the known fields included.
                if (member >= 0 && c != member) {
                    for (long b = 0; b < kStride; ++b)
                        ASSERT_EQ(after[kStateImageBase + r + b], bytes[kStateImageBase + r + b]) << preset << " " << c;
                    continue;
                }
                // Read from the result, because level, max and legal may have changed the maximum.
                const long long maxHp = Get(after, r + 10, 2), maxPp = Get(after, r + 12, 2);
                if (preset == "heal" || preset == "max") {
                    EXPECT_EQ(Get(after, r + 71, 2), maxHp);
                    EXPECT_EQ(Get(after, r + 69, 2), maxHp);
                    EXPECT_EQ(Get(after, r + 77, 2), maxPp);
                    EXPECT_EQ(Get(after, r + 75, 2), maxPp);
                }
                if (preset == "heal" || preset == "revive" || preset == "max") {
                    for (int g = 0; g < 7; ++g)
                        EXPECT_EQ(Get(after, r + 14 + g, 1), 0) << preset;
                    EXPECT_GE(Get(after, r + 71, 2), 1) << preset;
                }
                if (preset == "level") {
                    // With the whole party, members already above the target keep their level: 70
                    // with a target of 50 stays 70.
                    const int level = std::max(members[c].level, to);
                    EXPECT_EQ(Get(after, r + 5, 1), level);
                    for (int stat = 0; stat < 7; ++stat) {
                        const long long base = Get(after, r + kBaseAt[stat], 1);
                        EXPECT_GE(base, Windows().lower[c][level][stat]);
                        EXPECT_LE(base, Windows().upper[c][level][stat]);
                    }
                    // Only those who rose must have reached the target's threshold; the others
                    // were past it before.
                    if (members[c].level < to) {
                        EXPECT_GE(Get(after, r + 6, 4), Exp().at[c][to]);
                    }
                }
                if (preset == "max") {
                    EXPECT_EQ(Get(after, r + 5, 1), 99);
                    EXPECT_GE(Get(after, r + 6, 4), Exp().at[c][99]);
                    for (int stat = 0; stat < 7; ++stat)
                        EXPECT_EQ(Get(after, r + kBaseAt[stat], 1), Windows().upper[c][99][stat]) << c << " " << stat;
                    EXPECT_GE(maxHp, Windows().upper[c][99][7] - 0) << "at least the top without boosts";
                    if (c == kJeff) {
                        EXPECT_EQ(maxPp, 0);
                    }
                }
                if (preset == "legal") {
                    EXPECT_EQ(Get(after, r + 5, 1), members[c].level) << "a party the game made is kept";
                }
            }
        }
    }
}

TEST(Legality, LegalBringsAnyRecordToOneTheGameCouldHaveMade)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        std::vector<std::uint8_t> bytes = StateFixture(seed).bytes;  // every byte random
        // With random numbers here some members might count as not joined and go unjudged, so all
        // four are put in the list.
        for (int i = 0; i < 6; ++i)
            Put(bytes, 122 + i, i < 4 ? i + 1 : 0, 1);
        PartyData party{};
        ASSERT_TRUE(ReadPartyData(SaveStream(bytes), party));
        const Preset made = LegalPreset(party, -1);
        ASSERT_EQ(made.refused, "");
        PartyData written = party;
        for (const MemberEdits& list : made.edits) {
            ASSERT_FALSE(JudgeEdits(written, list.edits, std::max(list.member, 0)));
            ASSERT_TRUE(ApplyEdits(written, SaveStream(bytes), list.edits, std::max(list.member, 0)).result);
        }
        const PartyCheck check = Checked(bytes);
        EXPECT_EQ(check.Faults(), 0) << "seed " << seed << ":\n" << Listed(check);
        // And what the game could have made is left as it is.
        EXPECT_TRUE(LegalPreset(written, -1).edits.empty());
    }
}

TEST(Legality, TheSameSeedDrawsTheSameLevelUps)
{
    std::mt19937 rng(3);
    Played members[4];
    std::vector<std::uint8_t> bytes = PlayedState(rng, members);
    // Ness starts from level 1, which leaves 59 level-ups to draw on the way to 60.
    Put(bytes, kRecord + 5, 1, 1);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(SaveStream(bytes), party));
    party.members[kNess].level = 1;
    // Joins the first list's edits into text such as key=value, so two runs can be compared whole,
    // in order as well as in values.
    const auto levels = [&](std::uint32_t seed) {
        const Preset made = LevelPreset(party, kNess, 60, SeededDraws(seed));
        std::string text;
        for (const PartyEdit& e : made.edits.at(0).edits)
            text += e.key + "=" + std::to_string(e.value) + " ";
        return text;
    };
    EXPECT_EQ(levels(11), levels(11));
    EXPECT_NE(levels(11), levels(12));
}
