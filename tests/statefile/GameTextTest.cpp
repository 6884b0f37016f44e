#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "game/GameText.h"
#include "game/PartyData.h"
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
    std::FILE* f = std::fopen(path.string().c_str(), "rb+");
    NameBytes out;
    EXPECT_TRUE(WriteNameChars(out.party, f, name, 1));
    std::fclose(f);
    const auto bytes = ReadAll(path);
    const long offset = 42465 + 95;
    out.file.assign(bytes.begin() + offset, bytes.begin() + offset + kNameLength);

    f = std::fopen(path.string().c_str(), "rb");
    EXPECT_TRUE(ReadPartyData(f, out.party));
    std::fclose(f);
    return out;
}

}  // namespace

TEST(GameText, TheGamesAlphabet)
{
    // The bytes at which the game's font draws each character; the PSI letters
    // are kept as their Windows-1253 codes.
    const struct {
        char character;
        std::uint8_t stored;
    } rows[] = {
        {'A', 0x71}, {'Z', 0x8A}, {'a', 0x91}, {'b', 0x92}, {'z', 0xAA}, {'0', 0x60}, {'9', 0x69},
        {' ', 0x50}, {'!', 0x51}, {'?', 0x6F}, {'.', 0x5E}, {'$', 0x54}, {'%', 0x55}, {'\'', 0x57},
        {'*', 0x5A}, {'+', 0x5B}, {'/', 0x5F}, {';', 0x6B}, {'<', 0x6C}, {'=', 0x6D}, {'>', 0x6E},
        {'\xE1', 0x8B}, {'\xE2', 0x8C}, {'\xE3', 0x8D}, {'\xD3', 0x8E}, {'\xD9', 0x8F},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(static_cast<unsigned char>(row.character)));
        EXPECT_TRUE(InGameAlphabet(row.character));
        EXPECT_EQ(EncodeGameChar(row.character), row.stored);
        EXPECT_EQ(DecodeGameChar(row.stored), row.character);
    }

    // No glyph known for these: the disassembly's stand-ins for the PSI
    // letters, the unknown & { }, the bullet @, the name mark |, and the rest.
    for (const char refused : {'"', '`', '\\', '#', '&', '[', ']', '^', '_', '~', '{', '}', '@', '|', '\xE9', '\xEB',
                               '\xD0', '\x1B', '\x7F', kNamePlaceholder}) {
        SCOPED_TRACE(int(static_cast<unsigned char>(refused)));
        EXPECT_FALSE(InGameAlphabet(refused));
    }
    // Bytes with no character: the window's tiles 0x20, 0x22 and 0x2F, 0x30
    // (no end of a name), the unknown glyphs, the bullet, the space-like
    // 0x90, the name mark, and the bytes that draw the same glyphs (b ^ 0x80).
    for (const std::uint8_t b : {0x20, 0x22, 0x2F, 0x30, 0x4F, 0x52, 0xD2, 0x53, 0x56, 0x70, 0xF0, 0x90, 0x10, 0xAB,
                                 0xAC, 0x2C}) {
        SCOPED_TRACE(int(b));
        EXPECT_EQ(DecodeGameChar(b), kNamePlaceholder);
    }
    // A byte draws glyph (b - 0x50) & 0x7F: b ^ 0x80 draws the same, and
    // shows the same character.
    const std::pair<std::uint8_t, char> twins[] = {{0xD1, '!'},  {0xF1, 'A'}, {0x01, 'Q'},
                                                   {0x1B, 'k'},  {0xFF, 'O'}, {0x0B, '\xE1'}};
    for (const auto& [b, c] : twins) {
        SCOPED_TRACE(int(b));
        EXPECT_EQ(DecodeGameChar(b), c);
        EXPECT_EQ(DecodeGameChar(static_cast<std::uint8_t>(b ^ 0x80)), c);
    }
    EXPECT_EQ(EncodeGameChar(0), 0);
    EXPECT_EQ(DecodeGameChar(0), 0);
    EXPECT_EQ(NameToUtf8("N\xE1\xA4"), "N\xCE\xB1\xC2\xA4");
    EXPECT_EQ(NameFromUtf8("N\xCE\xB1\xC2\xA4"), std::optional<std::string>("N\xE1\xA4"));
    std::string refused;
    EXPECT_FALSE(NameFromUtf8("Zo\xC3\xAB", &refused));
    EXPECT_EQ(refused, "\xC3\xAB");
    EXPECT_FALSE(NameFromUtf8("N#s", &refused));
    EXPECT_EQ(refused, "#");
    EXPECT_FALSE(NameFromUtf8("\xC1\xB8")) << "an overlong x is no x";
    EXPECT_FALSE(NameFromUtf8("\xE0\x81\xB8"));
    EXPECT_FALSE(NameFromUtf8("\xCE")) << "a character cut short";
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
    EXPECT_EQ(characters, 26 + 26 + 10 + 19 + 5) << "letters, digits, punctuation with the space, PSI letters";
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(characters));
}

TEST(GameText, ANameKeepsItsBytesUnlessItIsEditedAndEachPlaceholderItsOwnByte)
{
    const std::uint8_t held[kNameLength] = {0x7A, 0x22, 0x96, 0x00, 0x33};  // "J", a window tile, "f", end, a stray byte
    const std::string shown = {'J', kNamePlaceholder, 'f'};
    const struct {
        std::string typed;
        std::vector<std::uint8_t> stored;  // empty: refused
    } rows[] = {
        {shown, {0x7A, 0x22, 0x96, 0x00, 0x33}},             // unchanged: every byte kept
        {shown + "x", {0x7A, 0x22, 0x96, 0xA8, 0x00}},       // edited: the placeholder keeps its byte
        {{kNamePlaceholder, 'f'}, {0x22, 0x96, 0, 0, 0}},    // the J deleted: the byte moves with its placeholder
        {"x" + shown, {0xA8, 0x7A, 0x22, 0x96, 0x00}},       // a letter in front pushes it on, not onto a 0
        {shown + kNamePlaceholder, {}},                      // a second placeholder has no byte to stand for
        {"Jeff", {0x7A, 0x95, 0x96, 0x96, 0x00}},
        {"", {0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        std::uint8_t out[kNameLength] = {9, 9, 9, 9, 9};
        const bool encoded = EncodeName(row.typed, held, out);
        EXPECT_EQ(encoded, !row.stored.empty());
        if (encoded) {
            EXPECT_EQ(std::vector<std::uint8_t>(out, out + kNameLength), row.stored);
        }
    }
    EXPECT_EQ(PlaceholderCount(held), 1);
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
    std::FILE* f = std::fopen(dir.Write("s.zst", fixture.bytes).string().c_str(), "rb");
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(f, party));
    std::fclose(f);
    EXPECT_EQ(std::string(party.members[2].name), std::string({'J', kNamePlaceholder, 'f'}));
    EXPECT_EQ(std::vector<std::uint8_t>(party.members[2].nameBytes, party.members[2].nameBytes + kNameLength),
              std::vector<std::uint8_t>(bytes, bytes + kNameLength));
}
