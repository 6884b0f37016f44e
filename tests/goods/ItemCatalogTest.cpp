/*
 * Checks that the item table has a name for each id and that a label is the name, a blank, a
 * hyphen and the id in brackets, which is all that tells apart items sharing a name, such as 22
 * and 213.
 */
#include <gtest/gtest.h>

#include "game/ItemCatalog.h"

TEST(ItemCatalog, HoldsOneNameForEachOfThe256Ids)
{
    EXPECT_EQ(ItemNames.size(), 256u);
    for (const char* name : ItemNames)
        EXPECT_NE(name, nullptr);
}

TEST(ItemCatalog, LabelsSpotIds)
{
    const struct {
        int id;
        const char* label;
    } rows[] = {
        {0, "Null - [0]"},
        {22, "Big league bat - [22]"},
        {88, "Cookie - [88]"},
        {186, "Meteotite - [186]"},  // the game's own spelling
        {213, "Big league bat - [213]"},
        {216, "Platinum band - [216]"},
        {226, "Lucky sandwich - [226]"},
        {231, "Lucky sandwich - [231]"},
        {253, "Carrot key - [253]"},
        {254, " - [254]"},
        {255, " - [255]"},  // an empty name: the label begins with the blank
    };
    for (const auto& row : rows)
        EXPECT_EQ(ItemLabel(row.id), row.label) << row.id;
}

TEST(ItemCatalog, TheSixLuckySandwichesDifferOnlyInTheirNumber)
{
    for (int id = 226; id <= 231; ++id)
        EXPECT_EQ(ItemLabel(id), "Lucky sandwich - [" + std::to_string(id) + "]");
    // The neighbours on both sides pin the run to 226 through 231, so a table shifted by one entry
    // fails.
    EXPECT_STREQ(ItemNames[225], "Skip sandwich DX");
    EXPECT_STREQ(ItemNames[232], "Cup of coffee");
}
