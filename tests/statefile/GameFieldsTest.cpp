// The game's own fields as its code makes them: the player's short form (the
// name entry's pass), the favourite thing's space, the delivery service's
// list. Expected bytes come from the game's code as the facts give them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/GameFields.h"

namespace {

std::vector<std::uint8_t> ShortFormOf(const std::string& text)
{
    std::uint8_t name[kPlayerNameLength] = {};
    for (std::size_t i = 0; i < text.size(); ++i)
        name[i] = static_cast<std::uint8_t>(text[i] + 0x30);  // the US alphabet: ASCII + 0x30
    std::uint8_t out[kPlayerShortNameLength];
    std::memset(out, 0xEE, sizeof out);
    PlayerShortForm(name, out);
    return {std::begin(out), std::end(out)};
}

std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> bytes)
{
    bytes.resize(kPlayerShortNameLength, 0);
    return bytes;
}

}  // namespace

TEST(GameFields, ThePlayersShortFormIsWhatTheNameEntryMakesOfTheName)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> shortForm;  // before its 0
    } rows[] = {
        {"Ness", {0x7E, 0x95, 0xA3, 0xA3}},               // copied: no consonant of the pass
        {"A B", {0x71, 0x7B, 0x72}},                      // a lone space gives K
        {"A  B", {0x71, 0x7E, 0x7B, 0x72}},               // a doubled space: 0x7E, then the space's pair
        {"Hi!", {0x78, 0x99, 0x82, 0x71}},                // ! at the end: its pair
        {"A%", {0x71, 0x80}},                             // % is the vowel u, alone
        {"It's", {0x79, 0xA4, 0x80, 0x71, 0xA3}},
        {"(Ok)", {0x85, 0x71, 0x7F, 0x9B, 0x70}},
        {"a+b", {0x91, 0xF6, 0x01, 0x92}},                // + reads past the table
        {"!%", {0x82, 0x81}},                             // a consonant then the vowel: column u
        {"$$$", {0x7E, 0x7E, 0x96, 0x71}},                // each repeat 0x7E, the last pending at the end
        {"Abcdefghijklmnop", {0x71, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C}},  // cut at 12
        {"Abcdefghij k", {0x71, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x7B, 0x9B}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShortFormOf(row.name), Padded(row.shortForm));
    }
}

TEST(GameFields, AFavouriteThingOfSixLettersHasNoSpaceAfterIt)
{
    GameData game{};
    const std::uint8_t psi[4] = {0x80, 0x83, 0x79, 0x50};
    std::memcpy(game.favouriteThing, psi, sizeof psi);
    const struct {
        const char* thing;
        std::vector<std::uint8_t> after;  // +52 to +59
    } rows[] = {
        {"Rock", {0x82, 0x9F, 0x93, 0x9B, 0x50, 0, 0, 0}},
        {"Rockin", {0x82, 0x9F, 0x93, 0x9B, 0x99, 0x9E, 0, 0}},
        {"R", {0x82, 0x50, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.thing);
        const TextBytes bytes = ThingBytes(game, row.thing);
        ASSERT_EQ(bytes.refused, "");
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.bytes, bytes.bytes + 4), std::vector<std::uint8_t>(psi, psi + 4));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.bytes + 4, bytes.bytes + 12), row.after);
    }
}

TEST(GameFields, TheDeliveryServiceHoldsThirtyFiveAndClosesUpToTheFirstEmptyPlace)
{
    std::uint8_t stored[kStoredGoodsCount] = {};
    for (int i = 0; i < 35; ++i)
        stored[i] = static_cast<std::uint8_t>(i + 1);
    std::uint8_t before[kStoredGoodsCount];
    std::memcpy(before, stored, sizeof stored);
    EXPECT_FALSE(StoreItem(stored, 35, 88)) << "full at 35";
    EXPECT_FALSE(StoreItem(stored, 20 + 15, 88));
    EXPECT_EQ(std::memcmp(stored, before, sizeof stored), 0) << "a full list is left as it was";
    EXPECT_TRUE(StoreItem(stored, 3, 88)) << "a place that holds an item takes another";
    EXPECT_EQ(stored[3], 88);

    // Taken out: the goods after it move up, place 34 empties, place 35 stays 0.
    EXPECT_TRUE(StoreItem(stored, 3, 0));
    EXPECT_EQ(stored[3], 5);
    EXPECT_EQ(stored[33], 35);
    EXPECT_EQ(stored[34], 0);
    EXPECT_EQ(stored[35], 0);
    EXPECT_TRUE(StoreItem(stored, 35, 88)) << "a free place again: the first one";
    EXPECT_EQ(stored[34], 88);

    // With a hole, only as far as the hole.
    std::uint8_t holed[kStoredGoodsCount] = {10, 11, 0, 12, 13};
    EXPECT_TRUE(StoreItem(holed, 0, 0));
    const std::uint8_t expected[6] = {11, 0, 0, 12, 13, 0};
    EXPECT_EQ(std::memcmp(holed, expected, sizeof expected), 0);
}
