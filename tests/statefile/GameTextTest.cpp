#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "GameText.h"
#include "PartyData.h"
#include "StateFixture.h"

namespace {

struct NameBytes {
    std::vector<std::uint8_t> file;
    PartyData party{};
};

// Writes `name` (five characters, 0-padded by the caller) for member 1 and
// returns the five bytes in the file and the party read back.
NameBytes WriteAndReadName(const char (&name)[kNameLength])
{
    TempDir dir;
    const auto path = dir.Write("s.zst", StateFixture().bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    NameBytes out;
    EXPECT_TRUE(out.party.WriteName(f, name, 1));
    std::fclose(f);
    const auto bytes = ReadAll(path);
    const long offset = 42465 + 95;
    out.file.assign(bytes.begin() + offset, bytes.begin() + offset + kNameLength);

    f = std::fopen(path.c_str(), "rb");
    EXPECT_TRUE(ReadPartyData(f, out.party));
    std::fclose(f);
    return out;
}

}  // namespace

TEST(GameText, TheGamesAlphabet)
{
    // The bytes the game's font draws each character at; `plus30` marks the
    // ordinary rule, the rest are where the font puts them.
    const struct {
        char character;
        std::uint8_t stored;
    } rows[] = {
        {'A', 0x71}, {'Z', 0x8A}, {'a', 0x91}, {'b', 0x92}, {'z', 0xAA}, {'0', 0x60}, {'9', 0x69},
        {' ', 0x50}, {'!', 0x51}, {'?', 0x6F}, {'.', 0x5E}, {'@', 0x70}, {'|', 0xAC},
        {'&', 0x52}, {'{', 0x53}, {'}', 0x56}, {'~', 0x8B}, {'^', 0x8C},
        {'[', 0x8D}, {']', 0x8E}, {'#', 0x8F}, {'_', 0x90},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.character);
        EXPECT_TRUE(InGameAlphabet(row.character));
        EXPECT_EQ(EncodeGameChar(row.character), row.stored);
        EXPECT_EQ(DecodeGameChar(row.stored), row.character);
    }

    for (const char refused : {'"', '`', '\\', '\xE9', '\xEB', '\xD0', '\x1B', '\x7F', kNamePlaceholder}) {
        SCOPED_TRACE(int(static_cast<unsigned char>(refused)));
        EXPECT_FALSE(InGameAlphabet(refused));
    }
    // Bytes with no character: control codes, the undrawn range below 0x50,
    // and the three that the moved characters left behind.
    for (const std::uint8_t b : {0x01, 0x1B, 0x30, 0x4F, 0xAB, 0xAD, 0xAE, 0xFF}) {
        SCOPED_TRACE(int(b));
        EXPECT_EQ(DecodeGameChar(b), kNamePlaceholder);
    }
    EXPECT_EQ(EncodeGameChar(0), 0);
    EXPECT_EQ(DecodeGameChar(0), 0);
}

TEST(GameText, EveryCharacterOfTheAlphabetHasAByteOfItsOwn)
{
    std::set<std::uint8_t> bytes;
    int characters = 0;
    for (int c = 1; c < 256; ++c) {
        if (!InGameAlphabet(static_cast<char>(c)))
            continue;
        ++characters;
        const std::uint8_t b = EncodeGameChar(static_cast<char>(c));
        EXPECT_GE(b, 0x50) << c;
        EXPECT_EQ(DecodeGameChar(b), static_cast<char>(c)) << c;
        bytes.insert(b);
    }
    EXPECT_EQ(characters, 92);
    EXPECT_EQ(bytes.size(), 92u);
}

TEST(GameText, ANameKeepsItsBytesUnlessItIsEdited)
{
    const std::uint8_t held[kNameLength] = {0x7A, 0x1B, 0x96, 0x00, 0x33};  // "J", a control code, "f", end, a stray byte
    const std::string shown = {'J', kNamePlaceholder, 'f'};
    const struct {
        std::string typed;
        std::vector<std::uint8_t> stored;
    } rows[] = {
        {shown, {0x7A, 0x1B, 0x96, 0x00, 0x33}},             // unchanged: every byte kept
        {shown + "x", {0x7A, 0x1B, 0x96, 0xA8, 0x00}},       // edited: the placeholder keeps its byte
        {"Jeff", {0x7A, 0x95, 0x96, 0x96, 0x00}},
        {"", {0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        std::uint8_t out[kNameLength];
        EncodeName(row.typed, held, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + kNameLength), row.stored);
    }
}

TEST(GameText, ShortNameIsPaddedWithZeroBytes)
{
    const NameBytes result = WriteAndReadName({'A', 'b', 0, 0, 0});
    EXPECT_EQ(result.file, (std::vector<std::uint8_t>{0x71, 0x92, 0x00, 0x00, 0x00}));
    EXPECT_STREQ(result.party.members[1].name, "Ab");
}

TEST(GameText, FiveCharacterNameHasNoZeroInTheFileButReadsBackWhole)
{
    const NameBytes result = WriteAndReadName({'P', 'a', 'u', 'l', 'a'});
    EXPECT_EQ(std::count(result.file.begin(), result.file.end(), 0), 0);
    EXPECT_STREQ(result.party.members[1].name, "Paula");
}

TEST(GameText, CharacterD0IsStoredAsZeroAndEndsTheName)
{
    const NameBytes result = WriteAndReadName({'J', char(0xD0), 'f', 'f', 0});
    EXPECT_EQ(result.file[1], 0x00);
    EXPECT_STREQ(result.party.members[1].name, "J");
}

TEST(GameText, AByteWithNoCharacterReadsAsThePlaceholderAndIsKept)
{
    StateFixture fixture;
    const long name = 42465 + 95 * 2;
    const std::uint8_t bytes[kNameLength] = {0x7A, 0x30, 0x96, 0x00, 0x11};
    for (int c = 0; c < kNameLength; ++c)
        fixture.Put(name + c, bytes[c], 1);
    TempDir dir;
    std::FILE* f = std::fopen(dir.Write("s.zst", fixture.bytes).c_str(), "rb");
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(f, party));
    std::fclose(f);
    EXPECT_EQ(std::string(party.members[2].name), std::string({'J', kNamePlaceholder, 'f'}));
    EXPECT_EQ(std::vector<std::uint8_t>(party.members[2].nameBytes, party.members[2].nameBytes + kNameLength),
              std::vector<std::uint8_t>(bytes, bytes + kNameLength));
}
