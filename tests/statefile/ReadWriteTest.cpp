/*
 * Checks that party data is read from and written to a save state at the right bytes. A test puts
 * a fixture's bytes in a temporary file, opens it for update, reads or writes fields, then
 * compares the file with a copy of the bytes changed by hand. A table of writers drives both the
 * one-by-one test and the random sequences, with 95 bytes from one member to the next. Written
 * data must be synced or the stream closed before the file is read back by path, as it may still
 * sit in the stream's buffer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "io/Platform.h"
#include "game/PartyData.h"
#include "StateFixture.h"

namespace {

// Opens a fixture file for update, as the editor does, and closes it at the end.
class OpenState {
public:
    // "rb+" keeps the contents and needs the file to exist, so it has to be written first. If the
    // open fails, stream is null.
    explicit OpenState(const std::filesystem::path& file) : stream(std::fopen(file.string().c_str(), "rb+")) {}
    ~OpenState() { Close(); }
    // Can be called early to get the written bytes into the file before it is read by path.
    // Setting stream to null keeps the destructor from closing it a second time.
    void Close()
    {
        if (stream)
            std::fclose(stream);
        stream = nullptr;
    }
    // Owned by this object: tests pass it to readers and writers but must not close it themselves.
    std::FILE* stream;
};

// `value` is repeated as a constant inside `write`, so the two have to be changed together.
struct WriterCase {
    const char* writer;
    // Other members are found by adding 95 each: HP at 42536 for member 0 is at 42536 + 190 =
    // 42726 for member 2.
    long member0Offset;  // first byte for member 0, from the layout table
    int width;
    std::uint32_t value;
    std::function<IoResult(PartyData&, std::FILE*, int member)> write;
    // Looks at the party in memory, not at the file, so the same function serves for the copy a
    // writer updates and for a party read afresh.
    std::function<std::uint32_t(const PartyData&, int member)> readBack;
};

// One row per member writer; the value is chosen so that every byte differs.
const WriterCase kWriterCases[] = {
    {"WriteLevel", 42470, 1, 0xFF, [](PartyData& p, std::FILE* f, int m) { return p.WriteLevel(f, 0xFF, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].level}; }},
    {"WriteExp", 42471, 4, 9'999'999, [](PartyData& p, std::FILE* f, int m) { return p.WriteExp(f, 9'999'999, m); },
     [](const PartyData& p, int m) { return p.members[m].exp; }},
    {"WriteMaxHP", 42475, 2, 0xBEEF, [](PartyData& p, std::FILE* f, int m) { return p.WriteMaxHP(f, 0xBEEF, m); },
     [](const PartyData& p, int m) { return std::uint32_t(p.members[m].maxHp); }},
    {"WriteMaxPP", 42477, 2, 0x0102, [](PartyData& p, std::FILE* f, int m) { return p.WriteMaxPP(f, 0x0102, m); },
     [](const PartyData& p, int m) { return std::uint32_t(p.members[m].maxPp); }},
    {"WriteOffense", 42486, 1, 0xA1, [](PartyData& p, std::FILE* f, int m) { return p.WriteOffense(f, 0xA1, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Offense]}; }},
    {"WriteDefense", 42487, 1, 0xA2, [](PartyData& p, std::FILE* f, int m) { return p.WriteDefense(f, 0xA2, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Defense]}; }},
    {"WriteSpeed", 42488, 1, 0xA3, [](PartyData& p, std::FILE* f, int m) { return p.WriteSpeed(f, 0xA3, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Speed]}; }},
    {"WriteGuts", 42489, 1, 0xA4, [](PartyData& p, std::FILE* f, int m) { return p.WriteGuts(f, 0xA4, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Guts]}; }},
    {"WriteLuck", 42490, 1, 0xA5, [](PartyData& p, std::FILE* f, int m) { return p.WriteLuck(f, 0xA5, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Luck]}; }},
    {"WriteVitality", 42491, 1, 0xA6, [](PartyData& p, std::FILE* f, int m) { return p.WriteVitality(f, 0xA6, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::Vitality]}; }},
    {"WriteIQ", 42492, 1, 0xA7, [](PartyData& p, std::FILE* f, int m) { return p.WriteIQ(f, 0xA7, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].stats[Stat::IQ]}; }},
    {"WriteGoodsSlot 0", 42500, 1, 0xB0, [](PartyData& p, std::FILE* f, int m) { return p.WriteGoodsSlot(f, 0xB0, 0, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].goods[0]}; }},
    {"WriteBaseStat offense", 42493, 1, 0xC1, [](PartyData& p, std::FILE* f, int m) { return p.WriteBaseStat(f, 0xC1, Stat::Offense, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].baseStats[Stat::Offense]}; }},
    {"WriteBaseStat vitality", 42498, 1, 0xC6, [](PartyData& p, std::FILE* f, int m) { return p.WriteBaseStat(f, 0xC6, Stat::Vitality, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].baseStats[Stat::Vitality]}; }},
    {"WriteBaseStat IQ", 42499, 1, 0xC7, [](PartyData& p, std::FILE* f, int m) { return p.WriteBaseStat(f, 0xC7, Stat::IQ, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].baseStats[Stat::IQ]}; }},
    {"WriteGoodsSlot 13", 42513, 1, 0xBD, [](PartyData& p, std::FILE* f, int m) { return p.WriteGoodsSlot(f, 0xBD, 13, m); },
     [](const PartyData& p, int m) { return std::uint32_t{p.members[m].goods[13]}; }},
    {"WriteHP", 42536, 2, 65'535, [](PartyData& p, std::FILE* f, int m) { return p.WriteHP(f, 65'535, m); },
     [](const PartyData& p, int m) { return std::uint32_t(p.members[m].hp); }},
    {"WritePP", 42542, 2, 0xFFFF, [](PartyData& p, std::FILE* f, int m) { return p.WritePP(f, 0xFFFF, m); },
     [](const PartyData& p, int m) { return std::uint32_t(p.members[m].pp); }},
};

}  // namespace

TEST(ReadPartyData, ReadsTheKnownPartyFromAFixture)
{
    TempDir dir;
    // Declared after the TempDir, so it is destroyed first and the stream is closed before the
    // directory object goes.
    OpenState state(dir.Write("s.zst", StateFixture().bytes));
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(state.stream, party));

    const PartyData known = StateFixture::KnownParty();
    // Written as plain numbers, so the money is not just compared with the fixture's own idea of
    // it.
    EXPECT_EQ(party.moneyOnHand, 1234);
    EXPECT_EQ(party.moneyInBank, 567890);
    for (int i = 0; i < kMemberCount; ++i) {
        SCOPED_TRACE(i);
        const MemberData &got = party.members[i], &want = known.members[i];
        EXPECT_STREQ(got.name, want.name);
        EXPECT_EQ(got.level, want.level);
        EXPECT_EQ(got.exp, want.exp);
        EXPECT_EQ(got.hp, want.hp);
        EXPECT_EQ(got.maxHp, want.maxHp);
        EXPECT_EQ(got.pp, want.pp);
        EXPECT_EQ(got.maxPp, want.maxPp);
        for (int s = 0; s < kStatCount; ++s) {
            EXPECT_EQ(got.stats[s], want.stats[s]) << "stat " << s;
            EXPECT_EQ(got.baseStats[s], want.baseStats[s]) << "base stat " << s;
        }
        for (int g = 0; g < kGoodsSlotCount; ++g)
            EXPECT_EQ(got.goods[g], want.goods[g]) << "slot " << g;
    }
}

// The bytes an equipment byte of 19 to 255 names: the record's +53 and on,
// into the next records, and zeros where a file ends before them.
TEST(ReadPartyData, KeepsTheBytesPastTheGoodsAndReadsAShortFileWithout)
{
    StateFixture fixture;
    // Goods start at +35 and equipment bytes count from 1, so byte n names +34 + n: 19 gives +53,
    // the first byte kept in `past`.
    fixture.Put(42465 + 53, 0x15, 1);             // member 0's +53
    // The far end of the same rule: 255 gives +289, which is +53 + 236. Three records are 285
    // bytes, so this falls on +4 of member 4's record.
    fixture.Put(42465 + 95 + 53 + 236, 0x3F, 1);  // member 1's +289: member 4's record
    TempDir dir;
    {
        OpenState state(dir.Write("s.zst", fixture.bytes));
        PartyData party{};
        ASSERT_TRUE(ReadPartyData(state.stream, party));
        EXPECT_EQ(party.members[0].past[0], 0x15);
        EXPECT_EQ(party.members[1].past[kPastGoodsBytes - 1], 0x3F);
        // Index 95 is one whole record further on: member 0's +148 is member 1's +53, so
        // neighbouring members' `past` bytes overlap in the file.
        EXPECT_EQ(party.members[0].past[95], fixture.bytes[42465 + 95 + 53]) << "member 1's +53 through member 0's";
    }
    std::vector<std::uint8_t> bytes = fixture.bytes;
    // Leaves member 3 with +0 to +99, its own 95 bytes and five more. The last one is index 99 -
    // 53 = 46 in `past`, and index 47 is the first with nothing behind it.
    bytes.resize(42465 + 3 * 95 + 100);  // ends in member 3's past bytes
    OpenState state(dir.Write("short.zst", bytes));
    PartyData party{};
    // Ending here is no failure, unlike an end before the PP: the bytes past the goods may run
    // out.
    ASSERT_TRUE(ReadPartyData(state.stream, party));
    EXPECT_EQ(party.members[3].past[100 - 53 - 1], bytes.back());
    EXPECT_EQ(party.members[3].past[100 - 53], 0) << "past the file's end";
}

// The four bytes are taken as a signed 32-bit number: FFFFFFFE is -2, and 80000000 is the lowest
// value there is.
TEST(ReadPartyData, MoneyWithTheTopBitSetReadsNegative)
{
    StateFixture fixture;
    fixture.Put(42052, 0xFFFFFFFEu, 4);
    fixture.Put(42056, 0x80000000u, 4);
    TempDir dir;
    OpenState state(dir.Write("s.zst", fixture.bytes));
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(state.stream, party));
    EXPECT_EQ(party.moneyOnHand, -2);
    EXPECT_EQ(party.moneyInBank, INT32_MIN);
}

TEST(ReadPartyData, ReportsAFileThatEndsBeforeTheParty)
{
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    // Member 3's PP takes bytes 42827 and 42828 (42542 + 285, two bytes). A size of 42828 makes
    // 42827 the last byte, so only the high byte is cut off.
    bytes.resize(42828);  // one byte short of member 3's PP
    TempDir dir;
    OpenState state(dir.Write("short.zst", bytes));
    PartyData party = StateFixture::KnownParty();
    // The money lies well before the cut and can still be read. A reader that filled the party as
    // it went would have replaced this 42 before it failed.
    party.moneyOnHand = 42;
    EXPECT_EQ(ReadPartyData(state.stream, party).failed, IoStep::EndOfFile);
    EXPECT_EQ(party.moneyOnHand, 42) << "a failed read must leave the party whole";
    EXPECT_STREQ(party.members[3].name, "Poo");
}

TEST(Writers, EachWritesItsBytesAtItsOffsetForEveryMember)
{
    const StateFixture fixture;
    for (const WriterCase& row : kWriterCases) {
        for (int member = 0; member < kMemberCount; ++member) {
            SCOPED_TRACE(std::string(row.writer) + " member " + std::to_string(member));
            // A new file for each writer and member, so a stray write can't be covered by a later
            // one.
            TempDir dir;
            const auto file = dir.Write("s.zst", fixture.bytes);
            OpenState state(file);
            PartyData party{};
            ASSERT_TRUE(ReadPartyData(state.stream, party));

            // The writer must change the party in memory as well as the file; the next line looks
            // at the first half of that.
            ASSERT_TRUE(row.write(party, state.stream, member));
            EXPECT_EQ(row.readBack(party, member), row.value) << "mirror";
            // Needed before ReadAll, which goes by path and would not see bytes still held in the
            // stream's buffer.
            ASSERT_TRUE(SyncFile(state.stream));

            const long offset = row.member0Offset + 95 * member;
            std::vector<std::uint8_t> expected = fixture.bytes;
            // Lowest byte first: 9'999'999 is 0x98967F, so WriteExp's four bytes are 7F 96 98 00.
            for (int i = 0; i < row.width; ++i)
                expected[offset + i] = static_cast<std::uint8_t>(row.value >> (8 * i));
            // The whole file is compared, so a byte changed anywhere outside the field fails as
            // well.
            EXPECT_EQ(ReadAll(file), expected);

            // Starts from an empty party, so the value can only have come through the reader,
            // which must agree with the writer about the place.
            PartyData reread{};
            ASSERT_TRUE(ReadPartyData(state.stream, reread));
            EXPECT_EQ(row.readBack(reread, member), row.value) << "read back";
        }
    }
}

TEST(Writers, MoneyWritesLittleEndianOutsideTheMemberBlocks)
{
    const StateFixture fixture;
    TempDir dir;
    const auto file = dir.Write("s.zst", fixture.bytes);
    OpenState state(file);
    // Left unread on purpose of the case: the money writers work without a party having been read
    // first.
    PartyData party{};
    ASSERT_TRUE(party.WriteMoneyOnHand(state.stream, 99'999));
    ASSERT_TRUE(party.WriteMoneyInBank(state.stream, -1));
    EXPECT_EQ(party.moneyOnHand, 99'999);
    EXPECT_EQ(party.moneyInBank, -1);
    state.Close();

    std::vector<std::uint8_t> expected = fixture.bytes;
    // 99'999 is 0x1869F, stored lowest byte first, and -1 is four bytes of FF.
    const std::uint8_t onHand[] = {0x9F, 0x86, 0x01, 0x00}, bank[] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(onHand), std::end(onHand), expected.begin() + 42052);
    std::copy(std::begin(bank), std::end(bank), expected.begin() + 42056);
    EXPECT_EQ(ReadAll(file), expected);
}

TEST(Writers, ValuesAreCutToTheFieldWidth)
{
    TempDir dir;
    const auto file = dir.Write("s.zst", StateFixture().bytes);
    OpenState state(file);
    PartyData party{};
    // The 1 above the two bytes is dropped, neither stored in the next field nor refused.
    ASSERT_TRUE(party.WriteHP(state.stream, 0x12345, 1));   // 2 bytes: 0x2345
    ASSERT_TRUE(party.WriteExp(state.stream, 9'999'999, 1));
    state.Close();
    const auto bytes = ReadAll(file);
    // Member 1's level byte, 42565. Experience follows at +1, and HP is at +66, since 42536 -
    // 42470 = 66.
    const long anchor = 42470 + 95;
    EXPECT_EQ(ReadLittleEndian(bytes, anchor + 66, 2), 0x2345u);
    // The two bytes just before HP must stay as the fixture had them.
    EXPECT_EQ(ReadLittleEndian(bytes, anchor + 64, 2), ReadLittleEndian(StateFixture().bytes, anchor + 64, 2));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + anchor + 1, bytes.begin() + anchor + 5),
              (std::vector<std::uint8_t>{0x7F, 0x96, 0x98, 0x00}));
    EXPECT_EQ(bytes[42828 + 1], StateFixture().bytes[42828 + 1]);  // nothing past member 3's PP
}

TEST(Writers, RandomWriteSequencesTouchOnlyTheFieldsWritten)
{
    // The seed picks both the fixture's bytes and the sequence of writes, so the traced number is
    // enough to repeat a failure.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const StateFixture fixture(seed);
        TempDir dir;
        const auto file = dir.Write("s.zst", fixture.bytes);
        OpenState state(file);
        PartyData party{};
        ASSERT_TRUE(ReadPartyData(state.stream, party));

        std::mt19937 random(seed);
        std::vector<std::uint8_t> expected = fixture.bytes;
        for (int step = 0; step < 40; ++step) {
            // Rows and members may come up more than once. Each row has its own fixed value and no
            // two rows share a byte, so a repeat writes the same bytes again.
            const WriterCase& row = kWriterCases[random() % std::size(kWriterCases)];
            const int member = static_cast<int>(random() % kMemberCount);
            ASSERT_TRUE(row.write(party, state.stream, member));
            const long offset = row.member0Offset + 95 * member;
            // Changes add up over the 40 steps, so a later write that damages an earlier field
            // shows in the final comparison.
            for (int i = 0; i < row.width; ++i)
                expected[offset + i] = static_cast<std::uint8_t>(row.value >> (8 * i));
        }
        ASSERT_TRUE(SyncFile(state.stream));
        EXPECT_EQ(ReadAll(file), expected);

        PartyData reread{};
        ASSERT_TRUE(ReadPartyData(state.stream, reread));
        // The same seed gives the same surrounding bytes. Placing the party just read over them
        // must rebuild the file exactly, which checks every placed field and not just those
        // written.
        StateFixture placed(seed);
        placed.Place(reread);
        EXPECT_EQ(placed.bytes, expected) << "read-back disagrees with the file";
    }
}
