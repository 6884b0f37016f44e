#include <gtest/gtest.h>

#include <cstdio>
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

TEST(GameText, EncodesAndDecodesModulo256KeepingZero)
{
    struct Row {
        unsigned char character, stored;
    };
    const Row rows[] = {{'A', 0x71}, {'b', 0x92}, {0, 0}, {0xD0, 0x00}, {0xD1, 0x01}, {0xFF, 0x2F}, {0x01, 0x31}};
    for (const Row& row : rows) {
        EXPECT_EQ(EncodeGameChar(row.character), row.stored) << int(row.character);
        if (row.stored != 0) {
            EXPECT_EQ(DecodeGameChar(row.stored), row.character) << int(row.stored);
        }
    }
    EXPECT_EQ(DecodeGameChar(0x30), 0) << "0x30 decodes to the end of the name";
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

TEST(GameText, FileByte30EndsTheShownNameButTheRestIsKept)
{
    StateFixture fixture;
    fixture.Put(42465 + 95 * 2, 0x7A, 1);      // 'J'
    fixture.Put(42465 + 95 * 2 + 1, 0x30, 1);  // decodes to 0
    fixture.Put(42465 + 95 * 2 + 2, 0x96, 1);  // 'f'
    TempDir dir;
    std::FILE* f = std::fopen(dir.Write("s.zst", fixture.bytes).c_str(), "rb");
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(f, party));
    std::fclose(f);
    EXPECT_STREQ(party.members[2].name, "J");
    EXPECT_EQ(party.members[2].name[2], 'f');
}
