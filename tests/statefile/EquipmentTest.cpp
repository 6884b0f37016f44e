// The game's equipment rules: which goods may go in which slot, and what
// CHANGE_EQUIPPED_x recomputes, checked against values worked out by hand from
// the item table (strength, EPI, EP and special bytes of each item used here).

#include <gtest/gtest.h>

#include <functional>

#include "game/Equipment.h"

namespace {

// Base offense 30, defense 30, speed 20, guts 10, luck 12, vitality 5, IQ 7;
// boosts: speed 3, guts 2, luck 1.
MemberData Member()
{
    MemberData m{};
    const std::uint8_t base[kStatCount] = {30, 30, 20, 10, 12, 5, 7};  // in Stat order
    std::copy(std::begin(base), std::end(base), m.baseStats);
    std::copy(std::begin(base), std::end(base), m.stats);
    m.boosts[0] = 3;  // speed
    m.boosts[1] = 2;  // guts
    m.boosts[4] = 1;  // luck
    return m;
}

constexpr int kNess = 0, kPoo = 3;
constexpr int kMrBaseballBat = 21, kSwordOfKings = 35, kYoYo = 49, kRabbitsFoot = 57, kSeaPendant = 61,
              kCloakOfKings = 63, kCheapBracelet = 64, kDiademOfKings = 87, kCookie = 88;

struct Expect {
    int offense = -1, defense = -1, speed = -1, guts = -1, luck = -1, missRate = -1;
    int resistances[kResistanceCount] = {-1, -1, -1, -1, -1};
};

}  // namespace

TEST(Equipment, RecomputedAsTheGamesEquipRoutinesDo)
{
    struct Row {
        const char* what;
        int member;
        std::function<void(MemberData&)> setUp;  // goods and base values
        std::vector<std::pair<EquipSlot, int>> equips;  // in order
        Expect expect;
    };
    const Row rows[] = {
        // 30 + 38 = 68; guts 10 + EP 0 + boost 2; miss rate: the bat's special, 1.
        {"Mr. Baseball bat", kNess, [](MemberData& m) { m.goods[0] = kMrBaseballBat; }, {{EquipSlot::Weapon, 1}},
         {68, -1, -1, 12, -1, 1}},
        // Poo takes EPI: 0xFA is -6, so 30 - 6 = 24; the yo-yo's special is 3.
        {"Poo with a yo-yo", kPoo, [](MemberData& m) { m.goods[2] = kYoYo; }, {{EquipSlot::Weapon, 3}},
         {24, -1, -1, 12, -1, 3}},
        // Sword of kings: EPI 30 for Poo, 30 + 30 = 60.
        {"Poo with the Sword of kings", kPoo, [](MemberData& m) { m.goods[0] = kSwordOfKings; }, {{EquipSlot::Weapon, 1}},
         {60, -1, -1, 12, -1, 0}},
        // Cloak of kings' strength 0xB0 is -80: 30 - 80 clamps to 0; speed 20 + EP 40 + boost 3 = 63.
        {"Cloak of kings on Ness", kNess, [](MemberData& m) { m.goods[0] = kCloakOfKings; }, {{EquipSlot::Body, 1}},
         {-1, 0, 63, -1, -1, -1, {0, 0, 0, 0, 0}}},
        // For Poo its EPI, 20: 30 + 20 = 50; and 250 + 20 clamps to 255.
        {"Cloak of kings on Poo", kPoo, [](MemberData& m) { m.goods[0] = kCloakOfKings; }, {{EquipSlot::Body, 1}},
         {-1, 50, 63}},
        {"defense clamped at 255", kPoo,
         [](MemberData& m) {
             m.goods[0] = kCloakOfKings;
             m.baseStats[Stat::Defense] = 250;
         },
         {{EquipSlot::Body, 1}}, {-1, 255}},
        // Speed wraps: 250 + EP 40 + boost 10 = 300, stored as 44. Defense 30 + 3.
        {"speed wraps above 255", kNess,
         [](MemberData& m) {
             m.goods[0] = kRabbitsFoot;
             m.baseStats[Stat::Speed] = 250;
             m.boosts[0] = 10;
         },
         {{EquipSlot::Body, 1}}, {-1, 33, 44}},
        // Sea pendant special 63 (fire, freeze, flash 3 each) and Diadem of kings special 85 (1 each):
        // fire, freeze, flash min(3, 4) = 3, paralysis 0 + 1 = 1, hypnosis from arms: none.
        // Defense 30 + 20 - 40 = 10; luck 12 + Diadem's EP 30 + boost 1 = 43.
        {"resistances from body and other", kNess,
         [](MemberData& m) {
             m.goods[0] = kSeaPendant;
             m.goods[1] = kDiademOfKings;
         },
         {{EquipSlot::Body, 1}, {EquipSlot::Other, 2}}, {-1, 10, -1, -1, 43, -1, {3, 3, 3, 1, 0}}},
        // Cheap bracelet: defense 30 + 5; its special 0 is the hypnosis resistance.
        {"arms", kNess, [](MemberData& m) { m.goods[4] = kCheapBracelet; }, {{EquipSlot::Arms, 5}},
         {-1, 35, -1, -1, 13, -1, {0, 0, 0, 0, 0}}},
        // Unequipping: offense back to its base, guts without the weapon, miss rate 0.
        {"weapon off again", kNess, [](MemberData& m) { m.goods[0] = kMrBaseballBat; },
         {{EquipSlot::Weapon, 1}, {EquipSlot::Weapon, 0}}, {30, -1, -1, 12, -1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemberData m = Member();
        row.setUp(m);
        for (const auto& [slot, position] : row.equips)
            ChangeEquipped(m, row.member, slot, position);
        const Expect& e = row.expect;
        const std::pair<int, int> checks[] = {
            {e.offense, m.stats[Stat::Offense]}, {e.defense, m.stats[Stat::Defense]}, {e.speed, m.stats[Stat::Speed]},
            {e.guts, m.stats[Stat::Guts]},       {e.luck, m.stats[Stat::Luck]},       {e.missRate, m.missRate},
        };
        for (const auto& [expected, actual] : checks) {
            if (expected >= 0) {
                EXPECT_EQ(actual, expected);
            }
        }
        for (int k = 0; k < kResistanceCount; ++k) {
            if (e.resistances[k] >= 0) {
                EXPECT_EQ(m.resistances[k], e.resistances[k]) << "resistance " << k;
            }
        }
        EXPECT_EQ(m.stats[Stat::Vitality], 5) << "no equipment touches vitality";
        EXPECT_EQ(m.stats[Stat::IQ], 7) << "nor IQ";
        EXPECT_EQ(m.equipment[static_cast<int>(row.equips.back().first)], row.equips.back().second);
    }
}

TEST(Equipment, OnlyEquipmentOfTheSlotThatTheMemberMayUseCanBeEquipped)
{
    MemberData m = Member();
    m.goods[0] = kMrBaseballBat;
    m.goods[1] = kCookie;
    m.goods[2] = kSwordOfKings;
    m.goods[3] = kSeaPendant;
    const struct {
        int member;
        EquipSlot slot;
        int position;
        const char* why;  // empty: it can
    } rows[] = {
        {kNess, EquipSlot::Weapon, 1, ""},
        {kNess, EquipSlot::Weapon, 0, ""},
        {kNess, EquipSlot::Weapon, 2, "not equipment"},
        {kNess, EquipSlot::Weapon, 3, "member 0 cannot use"},
        {kPoo, EquipSlot::Weapon, 3, ""},
        {kNess, EquipSlot::Weapon, 4, "goes in the body slot, not weapon"},
        {kNess, EquipSlot::Body, 4, ""},
        {kNess, EquipSlot::Body, 5, "is empty"},
        {kNess, EquipSlot::Body, 15, "not 1 to 14"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.member) + " " + EquipSlotName(row.slot) + " " + std::to_string(row.position));
        const std::string why = WhyNotEquippable(m, row.member, row.slot, row.position);
        EXPECT_EQ(why.empty(), *row.why == 0) << why;
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
    }
}

// The worked example: the equipped bat replaced by a Cookie. The game would
// keep the bat's values and count the Cookie as the weapon at the next
// recompute; an edit unequips the position instead, as taking the item would.
TEST(Equipment, GoodsThatReplaceAnEquippedItemUnequipIt)
{
    MemberData m = Member();
    m.goods[0] = kMrBaseballBat;
    m.goods[5] = kSeaPendant;
    ChangeEquipped(m, kNess, EquipSlot::Weapon, 1);
    ChangeEquipped(m, kNess, EquipSlot::Body, 6);
    ASSERT_EQ(m.stats[Stat::Offense], 68);

    std::uint8_t before[kGoodsSlotCount];
    std::copy(std::begin(m.goods), std::end(m.goods), before);
    m.goods[0] = kCookie;
    m.goods[9] = kCookie;  // an unequipped position: nothing to do
    const unsigned unequipped = UnequipChangedGoods(m, kNess, before);
    EXPECT_EQ(unequipped, 1u);
    EXPECT_EQ(DescribeUnequipped(unequipped), "weapon unequipped");
    EXPECT_EQ(m.equipment[0], 0);
    EXPECT_EQ(m.equipment[1], 6) << "the body slot keeps its pendant";
    EXPECT_EQ(m.stats[Stat::Offense], 30);
    EXPECT_EQ(m.stats[Stat::Guts], 12);
    EXPECT_EQ(m.missRate, 0);
    EXPECT_EQ(DescribeUnequipped(0b0111), "weapon, body and arms unequipped");
    EXPECT_EQ(DescribeUnequipped(0), "");
}

// Positions the goods list does not have: 15 to 18 are the equipment bytes,
// 19 and on the record's later bytes (the member's HP, PP, derived bytes and
// boosts as they stand now, the rest as read).
TEST(Equipment, APositionPastTheGoodsReadsTheRecordsLaterBytes)
{
    const struct {
        const char* what;
        int position;
        std::function<void(MemberData&)> setUp;
        int offense;  // base 30 plus the strength of the item read there
    } rows[] = {
        {"position 15 reads the weapon byte itself, now 15 (Broken harmonica, strength 0)", 15, [](MemberData&) {}, 30},
        {"position 19 reads record byte +53, kept as read", 19,
         [](MemberData& m) { m.past[0] = kMrBaseballBat; }, 68},
        {"position 37 reads +71, the HP's low byte as it stands", 37,
         [](MemberData& m) {
             m.past[71 - kPastGoodsOffset] = 0;
             m.hp = kMrBaseballBat;
         },
         68},
        {"position 255 reads +289, in the records after the member's", 255,
         [](MemberData& m) { m.past[kPastGoodsBytes - 1] = kMrBaseballBat; }, 68},
        {"a byte that names no item reads as Null", 200, [](MemberData& m) { m.past[200 - 19] = 254; }, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MemberData m = Member();
        row.setUp(m);
        ChangeEquipped(m, kNess, EquipSlot::Weapon, row.position);
        EXPECT_EQ(m.stats[Stat::Offense], row.offense);
    }
}

// REMOVE_ITEM_FROM_INVENTORY clears the first slot that names the position
// (weapon, body, arms, other) and leaves a second one as it was.
TEST(Equipment, APositionTwoSlotsNameIsClearedOnlyFromTheFirst)
{
    MemberData m = Member();
    m.goods[0] = kCheapBracelet;
    ChangeEquipped(m, kNess, EquipSlot::Arms, 1);
    ChangeEquipped(m, kNess, EquipSlot::Other, 1);
    std::uint8_t before[kGoodsSlotCount];
    std::copy(std::begin(m.goods), std::end(m.goods), before);
    m.goods[0] = kCookie;
    const unsigned unequipped = UnequipChangedGoods(m, kNess, before);
    EXPECT_EQ(DescribeUnequipped(unequipped), "arms unequipped");
    EXPECT_EQ(m.equipment[2], 0);
    EXPECT_EQ(m.equipment[3], 1) << "the other slot still names position 1, as in the game";
    // The arms' recompute runs while the bracelet is still there (the goods
    // change after the take-away), so the other slot still counts it: defense
    // 30 + 5 (the Cookie's strength is 0), luck 12 + 0 + 1.
    EXPECT_EQ(m.stats[Stat::Defense], 35);
    EXPECT_EQ(m.stats[Stat::Luck], 13);
    EXPECT_EQ(m.goods[0], kCookie);
}
