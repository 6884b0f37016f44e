/*
 * Judges whether a party's values are ones the game itself could have produced, and builds the
 * edits that heal, level up, maximise or repair it. The level-up arithmetic is the base of it all:
 * running it over each possible draw gives the ranges of base statistics and of maximum HP and PP
 * that CheckMember compares with, while LevelUp runs it once with a caller's draws. Checks return
 * findings and presets return edits; neither changes the party passed in. A preset works on a copy
 * of a member, and NumberEdits then turns the difference into edits, after any goods, equipment or
 * affliction edits.
 */
#include "game/Legality.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "game/Equipment.h"
#include "game/GameFields.h"
#include "game/ItemTable.h"

namespace {

// EXP_TABLE: the experience at which each character reaches levels 1 to 99.
// clang-format off
constexpr std::uint32_t kExpTable[kMemberCount][kMaxLevel] = {
    {  // Ness: levels 1 to 99
        0, 4, 17, 44, 109, 236, 449, 772, 1'229,
        1'844, 2'641, 3'644, 4'877, 6'364, 8'129, 10'703, 13'241, 16'214,
        19'673, 23'669, 28'253, 33'476, 39'389, 46'043, 53'489, 61'778, 70'961,
        81'089, 92'213, 104'384, 117'653, 132'071, 147'689, 164'558, 182'729, 202'270,
        223'249, 245'734, 269'793, 295'494, 322'905, 352'094, 383'129, 416'078, 451'009,
        487'990, 527'089, 568'374, 611'913, 657'774, 706'025, 756'734, 809'969, 865'798,
        924'289, 985'510, 1'049'529, 1'116'414, 1'186'233, 1'259'054, 1'335'030, 1'414'314, 1'497'059,
        1'583'418, 1'673'544, 1'767'590, 1'865'709, 1'968'054, 2'074'778, 2'186'034, 2'301'975, 2'422'754,
        2'548'524, 2'679'438, 2'815'649, 2'957'310, 3'104'574, 3'257'594, 3'416'523, 3'581'514, 3'752'720,
        3'930'294, 4'114'389, 4'305'158, 4'502'754, 4'707'330, 4'919'039, 5'138'034, 5'364'468, 5'598'494,
        5'840'265, 6'089'934, 6'347'654, 6'613'578, 6'887'859, 7'170'650, 7'462'104, 7'762'374, 8'071'613,
    },
    {  // Paula: levels 1 to 99
        0, 8, 32, 80, 178, 352, 628, 1'032, 1'590,
        2'328, 3'272, 4'448, 5'882, 7'600, 9'628, 12'023, 14'842, 18'142,
        21'980, 26'413, 31'498, 37'292, 43'852, 51'235, 59'498, 68'698, 78'892,
        90'137, 102'490, 116'008, 130'748, 146'767, 164'122, 182'870, 203'068, 224'789,
        248'106, 273'092, 299'820, 328'363, 358'794, 391'186, 425'612, 462'145, 500'858,
        541'824, 585'116, 630'807, 678'970, 729'678, 783'004, 839'021, 897'802, 959'420,
        1'023'948, 1'091'459, 1'162'026, 1'235'722, 1'312'620, 1'392'793, 1'476'442, 1'563'768, 1'654'972,
        1'750'255, 1'849'818, 1'953'862, 2'062'588, 2'176'197, 2'294'890, 2'418'868, 2'548'332, 2'683'483,
        2'824'522, 2'971'650, 3'125'068, 3'284'977, 3'451'578, 3'625'072, 3'805'660, 3'993'543, 4'188'922,
        4'391'998, 4'602'972, 4'822'045, 5'049'418, 5'285'292, 5'529'868, 5'783'347, 6'045'930, 6'317'818,
        6'599'212, 6'890'313, 7'191'322, 7'502'440, 7'823'868, 8'155'807, 8'498'458, 8'852'022, 9'216'700,
    },
    {  // Jeff: levels 1 to 99
        0, 4, 16, 40, 88, 172, 304, 496, 760,
        1'108, 1'552, 2'104, 2'776, 3'580, 4'528, 5'733, 7'308, 9'366,
        12'020, 15'383, 19'568, 24'688, 30'856, 38'185, 46'788, 56'778, 68'268,
        81'371, 96'200, 112'868, 131'488, 152'173, 175'036, 200'190, 227'748, 257'711,
        290'080, 324'856, 362'040, 401'633, 443'636, 488'050, 534'876, 584'115, 635'768,
        689'836, 746'320, 805'221, 866'540, 930'278, 996'436, 1'065'015, 1'136'016, 1'209'440,
        1'285'288, 1'363'561, 1'444'260, 1'527'386, 1'612'940, 1'700'923, 1'791'605, 1'885'256, 1'982'146,
        2'082'545, 2'186'723, 2'294'950, 2'407'496, 2'524'631, 2'646'625, 2'773'748, 2'906'270, 3'044'461,
        3'188'591, 3'338'930, 3'495'748, 3'659'315, 3'829'901, 4'007'776, 4'193'210, 4'386'473, 4'587'835,
        4'797'566, 5'015'936, 5'243'215, 5'479'673, 5'725'580, 5'981'206, 6'246'821, 6'522'695, 6'809'098,
        7'106'300, 7'414'571, 7'734'181, 8'065'400, 8'408'498, 8'763'745, 9'131'411, 9'511'766, 9'905'080,
    },
    {  // Poo: levels 1 to 99
        0, 8, 25, 52, 106, 204, 363, 600, 932,
        1'376, 1'949, 2'668, 3'550, 4'612, 5'871, 7'390, 9'232, 11'460,
        14'137, 17'326, 21'090, 25'492, 30'595, 36'462, 43'156, 50'740, 59'277,
        68'830, 79'462, 91'236, 104'215, 118'462, 134'040, 151'012, 169'441, 189'442,
        211'130, 234'620, 260'027, 287'466, 317'052, 348'900, 383'125, 419'842, 459'166,
        501'212, 546'095, 593'930, 644'832, 698'916, 756'297, 817'090, 881'410, 949'372,
        1'021'091, 1'096'682, 1'176'260, 1'259'940, 1'347'837, 1'440'066, 1'536'775, 1'638'112, 1'744'225,
        1'855'262, 1'971'371, 2'092'700, 2'219'397, 2'351'610, 2'489'487, 2'633'176, 2'782'825, 2'938'582,
        3'100'595, 3'269'012, 3'443'981, 3'625'650, 3'814'167, 4'009'680, 4'212'337, 4'422'286, 4'639'675,
        4'864'652, 5'097'365, 5'337'962, 5'586'591, 5'843'400, 6'108'537, 6'382'150, 6'664'387, 6'955'396,
        7'255'325, 7'564'322, 7'882'535, 8'210'112, 8'547'201, 8'893'950, 9'250'507, 9'617'020, 9'993'637,
    },
};
// clang-format on

constexpr int kJeff = 2;

// STATS_GROWTH_VARS, in Stat order (offense, defense, speed, guts, luck, vitality, IQ).
constexpr int kGrowthRate[kMemberCount][kStatCount] = {
    {18, 5, 4, 7, 6, 5, 5},    // Ness
    {12, 3, 8, 5, 5, 2, 7},    // Paula
    {10, 6, 5, 5, 4, 3, 9},    // Jeff
    {21, 18, 7, 3, 3, 4, 4},   // Poo
};

// Where RESET_CHAR_LEVEL_ONE puts every character, and the levels a new game starts them at.
constexpr int kStartingStat = 2;
constexpr int kStartingHp = 30;
constexpr int kStartingPp = 10;
// StandingOf uses these as a threshold: a member missing from the party list who is no higher than
// this has not joined yet.
constexpr int kNewGameLevel[kMemberCount] = {1, 1, 1, 16};

// Growth, Draws and LevelUp depend on this one rule: below level 10 vitality and IQ grow by a
// fixed amount, so no random number may be used up for them.
bool TakesNoDraw(int stat, int level)
{
    return (stat == Stat::Vitality || stat == Stat::IQ) && level < 10;
}

// What one level-up from `level` adds to a base statistic, for the draw `r`
// (RAND_MOD(3), 0 to 3; not drawn where TakesNoDraw).
int Growth(int member, int stat, int level, int base, int r)
{
    // The statistic is pulled toward rate * level / 10 + 2, and x is ten times the distance still
    // missing. Ness's offense at level 1 with base 2 gives 18 * 1 - 0 = 18.
    const int x = kGrowthRate[member][stat] * level - (base - 2) * 10;
    // A base at or above its target stays put; it is never lowered.
    if (x <= 0)
        return 0;
    // Integer division drops the rest: Ness's vitality at level 1 has x = 5 and gains 0, at level
    // 2 it has x = 10 and gains 1.
    if (TakesNoDraw(stat, level))
        return x / 10;
    // The level being reached counts here, so arriving at 4, 8, 12 and so on gives the larger
    // gain. With x = 18 on the way to level 2, t is 4: a draw of 0 gives 18 * 3 / 50 = 1, and a
    // draw of 3 gives 18 * 6 / 50 = 2.
    const int t = (level + 1) % 4 == 0 ? 8 : 4;
    return x * (t + r - 1) / 50;
}

// Whether the statistic's growth from this base at this level takes a draw.
bool Draws(int member, int stat, int level, int base)
{
    // The same test as x > 0 in Growth. The two must stay in step, or LevelUp would ask for draws
    // that have no effect and shift every later draw of a seeded sequence.
    return !TakesNoDraw(stat, level) && kGrowthRate[member][stat] * level - (base - 2) * 10 > 0;
}

// Base statistics are single bytes, so a sum past 255 wraps: 250 + 10 becomes 4.
int Grown(int base, int growth)
{
    return growth > 0 ? (base + growth) & 0xFF : base;
}

// Every base value each level reaches, levels 1 to 99 (index level - 1).
using Reach = std::array<std::set<int>, kMaxLevel>;

// Works forward level by level: each value reachable at one level is grown with all four draws,
// and the set drops duplicates. Where no draw is taken the four results are the same, so one value
// is left.
Reach ReachOf(int member, int stat)
{
    Reach reach;
    // Index 0 is level 1, so growth from `level` reads reach[level - 1] and fills reach[level].
    reach[0] = {kStartingStat};
    for (int level = 1; level < kMaxLevel; ++level) {
        for (int base : reach[level - 1]) {
            for (int r = 0; r <= 3; ++r)
                reach[level].insert(Grown(base, Growth(member, stat, level, base, r)));
        }
    }
    return reach;
}

// Maximum HP (with vitality) or PP (with IQ) as they follow, without boosts.
std::array<Window, kMaxLevel> MeterReach(int member, bool pp)
{
    // The zeros make Jeff's PP window 0 to 0 at every level.
    std::array<Window, kMaxLevel> out{};
    if (pp && member == kJeff)
        return out;  // Jeff never has PP
    const int stat = pp ? Stat::IQ : Stat::Vitality;
    const int per = pp ? 5 : 15;
    const int least = pp ? 0 : 1;
    // Base statistic and maximum are tracked as pairs, because the next gain depends on both.
    // Separate ranges would combine a high maximum with a low base that no single run of level-ups
    // produces.
    std::set<std::pair<int, int>> now = {{kStartingStat, pp ? kStartingPp : kStartingHp}};
    for (int level = 1; level <= kMaxLevel; ++level) {
        // Starts inside out, so that the first pair sets both ends.
        Window w{INT32_MAX, 0};
        for (const auto& [stat_, meter] : now) {
            w.lower = std::min(w.lower, meter);
            w.upper = std::max(w.upper, meter);
        }
        out[level - 1] = w;
        if (level == kMaxLevel)
            break;
        std::set<std::pair<int, int>> next;
        for (const auto& [base, meter] : now) {
            for (int r = 0; r <= 3; ++r) {
                const int grown = Grown(base, Growth(member, stat, level, base, r));
                // The maximum jumps to per * grown when that is more than 1 ahead, otherwise it
                // creeps up by a small draw. Ness's HP starts at 30 with vitality 2: at level 2,
                // 15 * 2 - 30 = 0, so it becomes 31 to 33; at level 3 vitality is 3 and all three
                // jump to 45.
                const int d = per * grown - meter;
                if (d > 1)
                    next.insert({grown, meter + d});
                else
                    for (int extra = 0; extra <= 2; ++extra)
                        next.insert({grown, meter + least + extra});
            }
        }
        now = std::move(next);
    }
    return out;
}

// The windows of every member and level, computed together. The constructor walks all reachable
// values, which is why WindowsAt keeps a single instance.
struct AllWindows {
    LevelWindows at[kMemberCount][kMaxLevel];
    AllWindows()
    {
        for (int member = 0; member < kMemberCount; ++member) {
            for (int stat = 0; stat < kStatCount; ++stat) {
                // The sets are sorted, so their first and last elements are the ends of the
                // window. Values between them may still be unreachable; the checks compare with
                // the ends only.
                const Reach reach = ReachOf(member, stat);
                for (int level = 0; level < kMaxLevel; ++level)
                    at[member][level].base[stat] = {*reach[level].begin(), *reach[level].rbegin()};
            }
            const auto hp = MeterReach(member, false), pp = MeterReach(member, true);
            for (int level = 0; level < kMaxLevel; ++level) {
                at[member][level].maxHp = hp[level];
                at[member][level].maxPp = pp[level];
            }
        }
    }
};

}  // namespace

// Levels outside 1 to 99 are clamped, so asking for level 100 returns level 99's experience.
// Callers that look one level ahead must therefore stop at 99 themselves.
std::uint32_t ExpToReach(int member, int level)
{
    return kExpTable[member][std::clamp(level, 1, kMaxLevel) - 1];
}

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid. `member` is not clamped and must be 0 to 3.
const LevelWindows& WindowsAt(int member, int level)
{
    static const AllWindows windows;
    return windows.at[member][std::clamp(level, 1, kMaxLevel) - 1];
}

// The same seed gives the same draws. The engine sits behind a shared pointer, so copies of the
// returned function continue one sequence instead of each repeating it.
LevelUpDraw SeededDraws(std::uint32_t seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    // A draw lies in 0 to n, both included. It takes one byte of the engine's output, so a byte of
    // 200 gives 0 for n = 3 and 2 for n = 2.
    return [engine](int n, int) { return static_cast<int>((*engine)() & 0xFF) % (n + 1); };
}

// Raises the member by one level in place. Draws are asked for in a fixed order, the statistics by
// index, then HP, then PP; changing that order changes what a given seed produces. Experience is
// left to the caller.
void LevelUp(MemberData& m, int member, const LevelUpDraw& draw)
{
    const int level = m.level;
    MemberData recomputed = m;
    for (int stat = 0; stat < kStatCount; ++stat) {
        const int base = m.baseStats[stat];
        // The second argument tells the draw function which statistic is being drawn for, which
        // MaxPreset needs to look up its planned draw.
        const int r = Draws(member, stat, level, base) ? draw(3, stat) : 0;
        const int growth = Growth(member, stat, level, base, r);
        if (growth <= 0)
            continue;
        m.baseStats[stat] = static_cast<std::uint8_t>(Grown(base, growth));
        // RecomputeStats works on a copy of the whole member, and only the statistic that grew is
        // taken from it. Shown values whose base did not grow keep what they had, even if a full
        // recomputation would differ.
        recomputed = m;
        RecomputeStats(recomputed, member);
        m.stats[stat] = recomputed.stats[stat];
    }
    // The gain goes to the maximum and to the current value alike, so damage taken stays the same
    // size: 20 of 30 HP with a gain of 15 becomes 35 of 45. The meters are not touched. `least`
    // makes HP rise by at least 1, while PP may gain nothing.
    const auto raise = [&](std::int32_t& max, std::int32_t& target, int per, int quality, int what, int least) {
        const int d = per * quality - max;
        const int gain = d > 1 ? d : least + draw(2, what);
        // Both are kept to 16 bits, the width of their fields.
        max = (max + gain) & 0xFFFF;
        target = (target + gain) & 0xFFFF;
    };
    // Must come after the loop over the statistics: it uses the vitality and IQ shown at the new
    // level, with equipment and boosts as far as RecomputeStats put them in.
    raise(m.maxHp, m.hp, 15, m.stats[Stat::Vitality], kDrawForHp, 1);
    if (member != kJeff)
        raise(m.maxPp, m.pp, 5, m.stats[Stat::IQ], kDrawForPp, 0);
    // Written last, since the growth above counts from the old level.
    m.level = static_cast<std::uint8_t>(level + 1);
}

namespace {

constexpr const char* kMemberNames[kMemberCount] = {"Ness", "Paula", "Jeff", "Poo"};

// The key of a statistic (a Stat index), or of its base statistic, as the table of fields has it.
const char* StatKeyFor(int stat, bool base)
{
    // The base statistics share one field and are told apart by slot; the shown ones are fields of
    // their own and are found through kStatKeys. The field table must have a row for each base
    // statistic, as its key is read without a test.
    if (base)
        return FindEditField(Field::BaseStats, stat)->key;
    for (const StatKey& row : kStatKeys) {
        if (row.stat == stat)
            return row.key;
    }
    return "";
}

// An equipment slot's key, "equip.weapon".
const char* EquipKeyFor(int slot)
{
    return FindEditField(Field::Equipment, slot)->key;
}

// A window of a single value reads "15", a wider one "15 to 20".
std::string Range(long long lower, long long upper)
{
    return lower == upper ? std::to_string(lower) : std::to_string(lower) + " to " + std::to_string(upper);
}

// Meters, equipment and afflictions are not looked at: a record with only those set still counts
// as empty.
bool AllZero(const MemberData& m)
{
    if (m.level || m.exp || m.hp || m.maxHp || m.pp || m.maxPp)
        return false;
    for (int k = 0; k < kStatCount; ++k) {
        if (m.stats[k] || m.baseStats[k])
            return false;
    }
    for (std::uint8_t item : m.goods) {
        if (item)
            return false;
    }
    return true;
}

// Sorts out the records that would only give false findings. An empty record is never met; one
// missing from the party list and still at its starting level has not joined. A member missing
// from the list but above that level has played and is checked: Poo at 16 is left out, at 17 he is
// not.
Standing StandingOf(const PartyData& party, int member)
{
    const MemberData& m = party.members[member];
    if (AllZero(m))
        return Standing::NeverMet;
    bool listed = false, anyListed = false;
    for (std::uint8_t id : party.game.partyMembers) {
        // The party list holds ids that count from 1, with 0 for an unused place.
        listed = listed || id == member + 1;
        anyListed = anyListed || id != 0;
    }
    // Without a list (nothing the game would leave) every record is taken as met.
    if (anyListed && !listed && m.level <= kNewGameLevel[member])
        return Standing::NotJoined;
    return Standing::Checked;
}

// The level the checks judge the rest by: the member's, or the nearest the game has.
int JudgedLevel(const MemberData& m)
{
    // Level 0 is judged as 1 and level 120 as 99, so one bad level does not keep the other values
    // from being checked.
    return std::clamp<int>(m.level, 1, kMaxLevel);
}

// The highest level the member's experience reaches in the table.
int LevelOfExp(int member, std::uint32_t exp)
{
    int level = 1;
    // The bound also ends the loop: ExpToReach clamps 100 to 99, so without it experience past
    // level 99's would satisfy the comparison forever. Ness with 500 stops at level 7 (449), as
    // level 8 needs 772.
    while (level < kMaxLevel && exp >= ExpToReach(member, level + 1))
        ++level;
    return level;
}

// The first place that holds an item after an empty one, or -1 where the list is packed.
int FirstUnpacked(const std::uint8_t* places, int count)
{
    // Each place is compared with the one before it. 5, 0, 7 gives 2; 5, 7, 0 gives -1, since
    // empty places at the end are allowed.
    for (int i = 1; i < count; ++i) {
        if (places[i] && !places[i - 1])
            return i;
    }
    return -1;
}

// Adds the findings of one member, in the order they are shown. One wrong value does not stop the
// checks after it. Meant for members whose standing is Checked, as an empty record would fail at
// once on its level.
void CheckMember(const PartyData& party, int member, std::vector<Finding>& out)
{
    const MemberData& m = party.members[member];
    const char* who = kMemberNames[member];
    // `note` marks a value the game could have left but will soon change; Faults does not count
    // it.
    const auto add = [&](std::string key, long long value, std::string allowed, std::string why, bool note = false) {
        out.push_back({member, std::move(key), value, std::move(allowed), std::move(why), note});
    };

    if (m.level < 1 || m.level > kMaxLevel) {
        add("level", m.level, "1 to 99",
            m.level == 0 ? "every member starts at level 1"
                         : "the game's level-ups stop at 99; past it the status window reads another character's "
                           "experience table");
    }
    const int level = JudgedLevel(m);
    const std::string atLevel = " at level " + std::to_string(level);

    // Too little experience is a fault, because the level could not have been reached. Too much is
    // only a note: Ness at level 5 with 500 points is past level 6's 236, and the next battle won
    // takes him to level 7.
    const std::uint32_t from = ExpToReach(member, level);
    if (m.exp < from) {
        add("exp", m.exp, "at least " + std::to_string(from) + atLevel,
            std::string("the game's experience table puts ") + who + "'s level " + std::to_string(level) + " at " +
                std::to_string(from));
    } else if (level < kMaxLevel && m.exp >= ExpToReach(member, level + 1)) {
        add("exp", m.exp, "below " + std::to_string(ExpToReach(member, level + 1)) + atLevel,
            std::string("the game raises ") + who + " to level " + std::to_string(LevelOfExp(member, m.exp)) +
                " after the next battle won",
            true);
    }

    const LevelWindows& windows = WindowsAt(member, level);
    for (int k = 0; k < kStatCount; ++k) {
        const Window& w = windows.base[k];
        if (!w.Holds(m.baseStats[k])) {
            add(StatKeyFor(k, true), m.baseStats[k], Range(w.lower, w.upper) + atLevel,
                std::string("the game's level-ups give ") + who + " " + Range(w.lower, w.upper) + " there");
        }
    }
    // Two versions of the shown statistics, without and with the boosts from items eaten, are the
    // measure for the stored ones.
    MemberData bare = m, boosted = m;
    RecomputeStats(bare, member, false);
    RecomputeStats(boosted, member, true);
    for (int k = 0; k < kStatCount; ++k) {
        // A value above the bare one passes, whatever its size. One below it passes only if it
        // equals the boosted result, which covers a boosted value that comes out lower than the
        // bare one.
        if (m.stats[k] < bare.stats[k] && m.stats[k] != boosted.stats[k]) {
            add(StatKeyFor(k, false), m.stats[k], "at least " + std::to_string(bare.stats[k]),
                "the game makes it from the base " + std::to_string(m.baseStats[k]) +
                    " and the equipment, and adds what items eaten gave");
        }
    }

    // Only the lower end is tested. The windows leave out boosts, and LevelUp works from the shown
    // vitality and IQ, so a boosted member can rightly have more.
    if (m.maxHp < windows.maxHp.lower) {
        add("maxhp", m.maxHp, "at least " + std::to_string(windows.maxHp.lower) + atLevel,
            std::string("the game's level-ups give ") + who + " at least that much by then");
    }
    if (member == kJeff) {
        if (m.maxPp != 0)
            add("maxpp", m.maxPp, "0", "Jeff never gains PP");
    } else if (m.maxPp < windows.maxPp.lower) {
        add("maxpp", m.maxPp, "at least " + std::to_string(windows.maxPp.lower) + atLevel,
            std::string("the game's level-ups give ") + who + " at least that much by then");
    }
    // Applied to the current values and the meters separately, since a meter still rolling can
    // differ from its target.
    const auto notAbove = [&](const char* key, long long value, long long max, const char* of) {
        if (value > max) {
            add(key, value, "at most " + std::to_string(max),
                std::string("the game keeps it at or below the ") + of + " in every heal");
        }
    };
    notAbove("hp", m.hp, m.maxHp, "maximum HP");
    notAbove("hp.meter", m.hpMeter, m.maxHp, "maximum HP");
    notAbove("pp", m.pp, m.maxPp, "maximum PP");
    notAbove("pp.meter", m.ppMeter, m.maxPp, "maximum PP");

    for (int i = 0; i < kGoodsSlotCount; ++i) {
        if (m.goods[i] > kLastStorableItem)
            add("goods[" + std::to_string(i) + "]", m.goods[i], "0 to 253", "the game has no item " + std::to_string(m.goods[i]));
    }
    // Only the first gap is reported, at the item that follows it.
    if (const int i = FirstUnpacked(m.goods, kGoodsSlotCount); i >= 0) {
        add("goods[" + std::to_string(i) + "]", m.goods[i], "an empty place",
            "the game keeps a member's goods packed, with no empty place before one held");
    }
    for (int s = 0; s < kEquipmentCount; ++s) {
        const int position = m.equipment[s];
        if (position == 0)
            continue;
        // The range test comes first because positions count from 1 to 14: anything higher has no
        // goods place, and neither WhyNotEquippable nor the look at goods[position - 1] below may
        // be given it.
        std::string why = position > kGoodsSlotCount
                              ? "there is no goods position " + std::to_string(position)
                              : WhyNotEquippable(m, member, static_cast<EquipSlot>(s), position);
        // An empty place gets its own reason when WhyNotEquippable has named none.
        if (position <= kGoodsSlotCount && why.empty() && m.goods[position - 1] == 0)
            why = "goods position " + std::to_string(position) + " is empty";
        if (!why.empty())
            add(EquipKeyFor(s), position, "0, or the position of an item the member may equip there", why);
    }
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        // AfflictionName returns null for a value its group does not have, which is what marks the
        // value as impossible.
        if (!AfflictionName(g, m.afflictions[g])) {
            add("affliction[" + std::to_string(g) + "]", m.afflictions[g], "0 or one of the group's values",
                std::string("the game never sets ") + std::to_string(m.afflictions[g]) + " in group " +
                    std::to_string(g) + ", " + AfflictionGroupName(g));
        }
    }
}

// The findings that belong to no member: money, bank and stored goods. They carry member -1, by
// which CheckLines tells them apart.
void CheckPartyOwn(const PartyData& party, std::vector<Finding>& out)
{
    const auto add = [&](std::string key, long long value, std::string allowed, std::string why) {
        out.push_back({-1, std::move(key), value, std::move(allowed), std::move(why), false});
    };
    // Read as unsigned, so that a stored value with the top bit set counts as a huge sum and not
    // as a negative one below the cap: -1 becomes 4294967295.
    const long long money = static_cast<std::uint32_t>(party.moneyOnHand);
    const long long bank = static_cast<std::uint32_t>(party.moneyInBank);
    if (money > kMoneyCap)
        add("money", money, "0 to 99999", "every gain of money on hand stops at 99999");
    if (bank > kBankCap)
        add("bank", bank, "0 to 9999999", "every deposit stops at 9999999");
    const std::uint8_t* stored = party.game.storedGoods;
    for (int i = 0; i < kStoredGoodsCount; ++i) {
        if (stored[i] > kLastStorableItem)
            add("stored[" + std::to_string(i) + "]", stored[i], "0 to 253", "the game has no item " + std::to_string(stored[i]));
    }
    // The last place is tested only when the list is packed. An item there then means that all 36
    // places are full, one more than the service holds.
    if (const int i = FirstUnpacked(stored, kStoredGoodsCount); i >= 0) {
        add("stored[" + std::to_string(i) + "]", stored[i], "an empty place",
            "the delivery service keeps its goods packed, with no empty place before one held");
    } else if (stored[kStoredGoodsHeld] != 0) {
        add("stored[35]", stored[kStoredGoodsHeld], "0", "the delivery service holds at most 35 goods");
    }
}

}  // namespace

// Notes are left out, so a party with nothing but notes has 0 faults.
int PartyCheck::Faults() const
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return !f.note; }));
}

// A negative `member` checks all four. The standings are filled in for everyone and the party's
// own values are checked even when one member is asked for.
PartyCheck CheckParty(const PartyData& party, int member)
{
    PartyCheck check;
    for (int i = 0; i < kMemberCount; ++i) {
        check.standing[i] = StandingOf(party, i);
        if ((member < 0 || member == i) && check.standing[i] == Standing::Checked)
            CheckMember(party, i, check.findings);
    }
    CheckPartyOwn(party, check.findings);
    return check;
}

// Any index outside 0 to 3, such as the -1 of the party's own findings, gives "the party".
const char* MemberName(int member)
{
    return member >= 0 && member < kMemberCount ? kMemberNames[member] : "the party";
}

// A fault reads "level 0: the game allows 1 to 99 (every member starts at level 1)". A note leaves
// out the allowed range and gives the reason alone.
std::string DescribeFinding(const Finding& f)
{
    return (f.note ? "note: " : "") + f.key + " " + std::to_string(f.value) + ": " +
           (f.note ? f.why : "the game allows " + f.allowed + " (" + f.why + ")");
}

// `first` and `last` are both included and must lie in 0 to 3. They should cover only members that
// CheckParty was asked to check: one it skipped has no findings and would be reported as
// faultless. The party's own findings and the closing count do not depend on the range.
std::vector<std::string> CheckLines(const PartyCheck& check, int first, int last)
{
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) {
        const std::string who = "member " + std::to_string(i) + " (" + MemberName(i) + ")";
        if (check.standing[i] != Standing::Checked) {
            lines.push_back(who + ": " +
                            (check.standing[i] == Standing::NeverMet ? "an empty record: the party has not met him"
                                                                     : "has not joined the party yet"));
            continue;
        }
        bool any = false;
        for (const Finding& f : check.findings) {
            if (f.member == i) {
                lines.push_back(who + " " + DescribeFinding(f));
                // A note counts here too, so a member with just a note gets no line saying that
                // every value is possible.
                any = true;
            }
        }
        if (!any)
            lines.push_back(who + ": the game could have made every value");
    }
    for (const Finding& f : check.findings) {
        if (f.member < 0)
            lines.push_back(DescribeFinding(f));
    }
    const int faults = check.Faults();
    lines.push_back(faults == 0 ? std::string("the game could have made every value")
                                : std::to_string(faults) + (faults == 1 ? " value" : " values") +
                                      " the game could not have made");
    return lines;
}

const PresetName kPresets[5] = {
    {"heal", "HP and PP at their maxima on the meters and their targets, every affliction cured"},
    {"revive", "every affliction cured, and HP at least 1"},
    {"level", "level=N: the game's level-ups up to level N (at most 99), one by one"},
    {"max", "level 99 as the game's level-ups reach at best, then healed"},
    {"legal", "each value the game could not have made brought to the nearest it could"},
};

namespace {

// The number edits that make the member, as the edits before leave it, into
// `after`, in the table's order.
void NumberEdits(const PartyData& party, int member, const MemberData& after, std::vector<PartyEdit>& edits)
{
    // Numbers are compared with the party as the earlier edits leave it, not as it was at the
    // start. An edit that alters a number as a side effect would otherwise leave that number
    // wrong, or cause a needless edit.
    PartyData now = party;
    for (const PartyEdit& edit : edits)
        PreviewEdit(now, edit, member);
    PartyData changed = party;
    changed.members[member] = after;
    for (const EditField& row : kEditFields) {
        // Passes over rows that are not plain numbers, rows with no way to read a value, and the
        // fields that belong to the party, such as money.
        if (row.kind != EditKind::Number || !row.value || !LayoutOf(row.field).perMember)
            continue;
        const long long was = NumberValue(now, row, member), wanted = NumberValue(changed, row, member);
        if (was != wanted)
            edits.push_back(MakeEdit(row, wanted));
    }
}

// Groups already at 0 get no edit, so a healthy member adds nothing to the list.
void CureEdits(const MemberData& m, std::vector<PartyEdit>& edits)
{
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        if (m.afflictions[g] != 0)
            edits.push_back(MakeEdit(*FindEditField(Field::Afflictions), 0, g));
    }
}

// The members a preset changes: the one asked for, or every member the party has met.
std::optional<std::string> MembersOf(const PartyData& party, int member, std::vector<int>& members)
{
    // A member asked for by index who cannot be changed is a refusal with a reason. When all are
    // asked for, such members are passed over in silence, and the list may end up empty.
    for (int i = 0; i < kMemberCount; ++i) {
        if (member >= 0 && i != member)
            continue;
        const Standing standing = StandingOf(party, i);
        if (standing == Standing::Checked)
            members.push_back(i);
        else if (member >= 0)
            return std::string(kMemberNames[i]) +
                   (standing == Standing::NeverMet ? "'s record is empty (the party has not met him)"
                                                   : " has not joined the party yet") +
                   ": a preset changes only the members the party has met";
    }
    return std::nullopt;
}

void Heal(MemberData& m)
{
    // Meter and target get the same value, so nothing is left to roll.
    m.hp = m.hpMeter = m.maxHp;
    m.pp = m.ppMeter = m.maxPp;
}

// The draws that take each base statistic from level 1 to its window's top at
// 99, level by level: the last reachable value chosen, then each level's
// value that leads to the next.
struct BestPlan {
    // Indexed by the level being left, 1 to 98, as LevelUp sees it when it asks for the draw.
    int draw[kStatCount][kMaxLevel] = {};
};

BestPlan PlanBest(int member)
{
    BestPlan plan;
    for (int stat = 0; stat < kStatCount; ++stat) {
        const Reach reach = ReachOf(member, stat);
        // The plan is built backward because the largest draw at each level need not end highest:
        // a higher base shrinks the next x in Growth. Starting from the best final value and
        // looking for a predecessor avoids that question.
        int want = *reach[kMaxLevel - 1].rbegin();
        for (int level = kMaxLevel - 1; level >= 1; --level) {
            bool found = false;
            // A match always exists, since ReachOf made every value of a level from some base and
            // draw of the level before. Where no draw is taken r = 3 is recorded, which does no
            // harm because LevelUp never asks for it.
            for (auto base = reach[level - 1].rbegin(); base != reach[level - 1].rend() && !found; ++base) {
                for (int r = 3; r >= 0 && !found; --r) {
                    if (Grown(*base, Growth(member, stat, level, *base, r)) == want) {
                        plan.draw[stat][level] = r;
                        want = *base;
                        found = true;
                    }
                }
            }
        }
    }
    return plan;
}

// Each value of the member that the checks name brought to the nearest the
// game could have made: the goods' and equipment's edits added to `edits`
// (as they must be written first), the numbers left in `w` for NumberEdits,
// the afflictions the game never sets cured.
void MakeLegal(const PartyData& party, int member, MemberData& w, std::vector<PartyEdit>& edits)
{
    // `m` stays the member as found and `w` is the copy being corrected; comparing the two decides
    // which edits are needed.
    const MemberData& m = party.members[member];

    // Goods the game has, packed, and the equipment that follows them.
    std::uint8_t goods[kGoodsSlotCount] = {};
    int moved[kGoodsSlotCount + 1] = {};  // old position -> new, 0 for gone
    int held = 0;
    // Packs the valid goods and records where each went. Goods 5, 0, 255, 7 become 5, 7: old
    // position 1 stays 1, position 4 becomes 2, and position 3 maps to 0 because its item is
    // dropped.
    for (int p = 0; p < kGoodsSlotCount; ++p) {
        if (m.goods[p] != 0 && m.goods[p] <= kLastStorableItem) {
            goods[held] = m.goods[p];
            moved[p + 1] = ++held;
        }
    }
    const bool goodsChange = std::memcmp(goods, m.goods, sizeof goods) != 0;
    if (goodsChange) {
        for (int p = 0; p < kGoodsSlotCount; ++p) {
            if (goods[p] != m.goods[p])
                edits.push_back(MakeEdit(*FindEditField(Field::Goods), goods[p], p));
        }
        std::memcpy(w.goods, goods, sizeof goods);
    }
    for (int s = 0; s < kEquipmentCount; ++s) {
        // Position 0 maps to 0, and one past 14 is dropped before it can index `moved`.
        int position = m.equipment[s] <= kGoodsSlotCount ? moved[m.equipment[s]] : 0;
        // Tested against `w`, whose goods are already packed, because `position` is now a position
        // in the new order.
        if (position != 0 && !WhyNotEquippable(w, member, static_cast<EquipSlot>(s), position).empty())
            position = 0;
        // A goods edit unequips what it moves: the equipment is given again where it changed or moved.
        if (position != m.equipment[s] || (goodsChange && position != 0))
            edits.push_back(MakeEdit(*FindEditField(Field::Equipment, s), position));
        w.equipment[s] = static_cast<std::uint8_t>(position);
    }

    const bool equipmentChanged = goodsChange || std::memcmp(w.equipment, m.equipment, sizeof w.equipment) != 0;
    w.level = static_cast<std::uint8_t>(JudgedLevel(m));
    const std::uint32_t from = ExpToReach(member, w.level);
    // Experience is only ever raised. Too much of it is a mere note in CheckMember and is left
    // alone.
    w.exp = std::max(w.exp, from);
    const LevelWindows& windows = WindowsAt(member, w.level);
    bool baseChanged = false;
    for (int k = 0; k < kStatCount; ++k) {
        // Clamping gives the nearest end of the window, and leaves a value already inside
        // unchanged.
        const int base = std::clamp<int>(w.baseStats[k], windows.base[k].lower, windows.base[k].upper);
        baseChanged = baseChanged || base != w.baseStats[k];
        w.baseStats[k] = static_cast<std::uint8_t>(base);
    }
    MemberData bare = w, boosted = w;
    RecomputeStats(bare, member, false);
    RecomputeStats(boosted, member, true);
    for (int k = 0; k < kStatCount; ++k) {
        // When a base or the equipment changed, all seven shown values are made anew, as the old
        // ones no longer follow from them. Otherwise only those that CheckMember would name are
        // replaced, and a higher value stays.
        if (baseChanged || equipmentChanged || (w.stats[k] < bare.stats[k] && w.stats[k] != boosted.stats[k]))
            w.stats[k] = boosted.stats[k];
    }
    // The maxima are settled first, because the current values and meters below are cut down to
    // them.
    w.maxHp = std::max(w.maxHp, windows.maxHp.lower);
    w.maxPp = member == kJeff ? 0 : std::max(w.maxPp, windows.maxPp.lower);
    w.hp = std::min(w.hp, w.maxHp);
    w.hpMeter = std::min(w.hpMeter, w.maxHp);
    w.pp = std::min(w.pp, w.maxPp);
    w.ppMeter = std::min(w.ppMeter, w.maxPp);
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        if (!AfflictionName(g, m.afflictions[g]))
            edits.push_back(MakeEdit(*FindEditField(Field::Afflictions), 0, g));
    }
}

// A preset made member by member: `make` adds one member's edits, for the
// member asked for or each the party has met.
template <typename Make>
Preset EachMember(const PartyData& party, int member, Make make)
{
    Preset preset;
    std::vector<int> members;
    // A refusal leaves the edits empty. Without one, empty edits mean that there was nothing to
    // change, since members with no edits are not listed.
    if (auto why = MembersOf(party, member, members)) {
        preset.refused = *why;
        return preset;
    }
    for (int i : members) {
        MemberEdits one{i, {}};
        make(i, one.edits);
        if (!one.edits.empty())
            preset.edits.push_back(std::move(one));
    }
    return preset;
}

}  // namespace

Preset HealPreset(const PartyData& party, int member)
{
    return EachMember(party, member, [&](int i, std::vector<PartyEdit>& edits) {
        // Cures go in before NumberEdits, which has to see the edits that precede its own.
        CureEdits(party.members[i], edits);
        MemberData healed = party.members[i];
        Heal(healed);
        NumberEdits(party, i, healed, edits);
    });
}

Preset RevivePreset(const PartyData& party, int member)
{
    return EachMember(party, member, [&](int i, std::vector<PartyEdit>& edits) {
        CureEdits(party.members[i], edits);
        MemberData revived = party.members[i];
        // Only values below 1 are raised: 50 HP stays 50, and a meter at 0 beside it becomes 1.
        revived.hp = std::max(revived.hp, 1);
        revived.hpMeter = std::max(revived.hpMeter, 1);
        NumberEdits(party, i, revived, edits);
    });
}

// Plays the level-ups one by one with the caller's draws. The members share one draw function, so
// with a seed a member's result also depends on who was raised before him.
Preset LevelPreset(const PartyData& party, int member, int level, const LevelUpDraw& draw)
{
    Preset preset;
    if (level < 2 || level > kMaxLevel) {
        preset.refused = "level=" + std::to_string(level) + ": the game's levels go from 1 to 99, and a level-up "
                         "preset raises a member to 2 at the least";
        return preset;
    }
    std::vector<int> members;
    if (auto why = MembersOf(party, member, members)) {
        preset.refused = *why;
        return preset;
    }
    for (int i : members) {
        const MemberData& m = party.members[i];
        // Refuses the whole preset, even when all members were asked for. Edits of members handled
        // earlier may already be in the result, so `refused` has to be looked at first.
        if (m.level < 1 || m.level > kMaxLevel) {
            preset.refused = std::string(kMemberNames[i]) + "'s level " + std::to_string(m.level) +
                             " is not one the game makes: the legal preset brings it to one first";
            return preset;
        }
        // Too high a level is a refusal for a member asked for by index; in a run over everyone
        // the member is simply left as he is.
        if (m.level >= level) {
            if (member >= 0) {
                preset.refused = std::string(kMemberNames[i]) + " is at level " + std::to_string(m.level) +
                                 " already, and the game never lowers a level";
                return preset;
            }
            continue;
        }
        MemberData raised = m;
        while (raised.level < level)
            LevelUp(raised, i, draw);
        const std::uint32_t from = ExpToReach(i, level);
        // Experience that already fits the new level is kept. Ness raised to level 10 keeps 2000,
        // which lies between 1844 and 2641; 500 or 3000 would become 1844. Level 99 has no upper
        // end.
        const bool within = raised.exp >= from && (level == kMaxLevel || raised.exp < ExpToReach(i, level + 1));
        if (!within)
            raised.exp = from;
        MemberEdits one{i, {}};
        NumberEdits(party, i, raised, one.edits);
        preset.edits.push_back(std::move(one));
    }
    if (preset.edits.empty())
        preset.refused = "every member is at level " + std::to_string(level) +
                         " or above already, and the game never lowers a level";
    return preset;
}

// Replays the member's whole career from level 1 with the best draws, instead of raising him from
// where he stands, so earlier poor draws do not count.
Preset MaxPreset(const PartyData& party, int member)
{
    return EachMember(party, member, [&](int i, std::vector<PartyEdit>& edits) {
        CureEdits(party.members[i], edits);
        // MakeLegal gets a party with this member's afflictions already cleared, so that it does
        // not add a second cure for those CureEdits has handled.
        PartyData cured = party;
        std::fill(std::begin(cured.members[i].afflictions), std::end(cured.members[i].afflictions), 0);
        MemberData best = cured.members[i];
        MakeLegal(cured, i, best, edits);  // the goods and equipment as the game could hold them
        best.level = 1;
        std::fill(std::begin(best.baseStats), std::end(best.baseStats), static_cast<std::uint8_t>(kStartingStat));
        best.maxHp = best.hp = kStartingHp;
        best.maxPp = best.pp = i == kJeff ? 0 : kStartingPp;
        // Needed before the climb, because LevelUp refreshes a shown statistic only when its base
        // grows; the others would keep values from the old level.
        RecomputeStats(best, i);
        const BestPlan plan = PlanBest(i);
        while (best.level < kMaxLevel) {
            const int at = best.level;
            // Statistics take the planned draw for the level being left; HP and PP take the
            // highest draw, n. This relies on kDrawForHp and kDrawForPp being kStatCount or more,
            // outside the plan's range.
            LevelUp(best, i, [&](int n, int what) { return what < kStatCount ? plan.draw[what][at] : n; });
        }
        // Raised to level 99's entry if below it, 8071613 for Ness; a larger amount is kept.
        best.exp = std::max(best.exp, ExpToReach(i, kMaxLevel));
        Heal(best);
        NumberEdits(party, i, best, edits);
    });
}

Preset LegalPreset(const PartyData& party, int member)
{
    // MakeLegal adds the goods, equipment and affliction edits itself and leaves the numbers in
    // `w`, so NumberEdits must follow it.
    Preset preset = EachMember(party, member, [&](int i, std::vector<PartyEdit>& edits) {
        MemberData w = party.members[i];
        MakeLegal(party, i, w, edits);
        NumberEdits(party, i, w, edits);
    });
    if (!preset.refused.empty())
        return preset;

    // The party's own values are put right even when one member was asked for, just as CheckParty
    // checks them every time. Member -1 marks these edits.
    MemberEdits own{-1, {}};
    const long long money = static_cast<std::uint32_t>(party.moneyOnHand);
    const long long bank = static_cast<std::uint32_t>(party.moneyInBank);
    if (money > kMoneyCap)
        own.edits.push_back(MakeEdit(*FindEditField(Field::MoneyOnHand), kMoneyCap));
    if (bank > kBankCap)
        own.edits.push_back(MakeEdit(*FindEditField(Field::MoneyInBank), kBankCap));
    std::uint8_t stored[kStoredGoodsCount] = {};
    int count = 0;
    // Keeps the order of the valid items, closes the gaps and drops whatever comes after the 35th.
    for (std::uint8_t id : party.game.storedGoods) {
        if (id != 0 && id <= kLastStorableItem && count < kStoredGoodsHeld)
            stored[count++] = id;
    }
    // The stored goods are replaced as a whole list in a single edit, unlike a member's goods,
    // which get one edit per changed place.
    if (std::memcmp(stored, party.game.storedGoods, sizeof stored) != 0)
        own.edits.push_back(MakeStoredList(stored));
    if (!own.edits.empty())
        preset.edits.push_back(std::move(own));
    return preset;
}
