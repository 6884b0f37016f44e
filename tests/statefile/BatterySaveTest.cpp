// Battery saves: the checksums, how slots are judged, and writes that keep
// every good copy sealed and every other byte as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "BatteryFixture.h"
#include "BatterySave.h"
#include "FaultyStream.h"
#include "PartyData.h"
#include "StateFileCheck.h"
#include "StateFixture.h"

namespace {

std::FILE* OpenSave(const TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    return std::fopen(dir.Write("game.srm", bytes).c_str(), "rb+");
}

struct CopyRow {
    const char* what;
    CopyState first, second;
    SlotState state;
};

// clang-format off
const CopyRow kCopyRows[] = {
    {"both good",       CopyState::Good,    CopyState::Good,    SlotState::Game},
    {"first damaged",   CopyState::Damaged, CopyState::Good,    SlotState::Game},
    {"second damaged",  CopyState::Good,    CopyState::Damaged, SlotState::Game},
    {"both damaged",    CopyState::Damaged, CopyState::Damaged, SlotState::Damaged},
    {"empty",           CopyState::Empty,   CopyState::Empty,   SlotState::Empty},
};
// clang-format on

}  // namespace

TEST(BatterySave, ChecksumsWorkedOutByHand)
{
    std::uint8_t body[1248] = {};
    body[0] = 0x01;
    body[1] = 0x02;
    body[2] = 0xFF;
    body[1247] = 0x80;
    // Sum: 1 + 2 + 255 + 128 = 386. XOR of the words 0x0201, 0x00FF and 0x8000.
    EXPECT_EQ(BodySum(body), 0x0182);
    EXPECT_EQ(BodyXor(body), 0x82FE);

    std::fill(std::begin(body), std::end(body), 0xFF);
    EXPECT_EQ(BodySum(body), (1248 * 255) % 65536);  // 0xDB20: the sum wraps
    EXPECT_EQ(BodyXor(body), 0) << "an even number of equal words";
}

TEST(BatterySave, EachSlotIsJudgedByItsCopies)
{
    for (const CopyRow& row : kCopyRows) {
        SCOPED_TRACE(row.what);
        BatteryFixture fixture;
        fixture.SetCopy(2, 0, row.first);
        fixture.SetCopy(2, 1, row.second);
        TempDir dir;
        std::FILE* f = OpenSave(dir, fixture.bytes);
        BatterySave save;
        ASSERT_TRUE(ReadBatterySave(f, save));
        std::fclose(f);

        EXPECT_EQ(save.version, 0x0493);
        EXPECT_TRUE(save.IsUsGame());
        EXPECT_EQ(save.saveSlots[0].state, SlotState::Game);
        EXPECT_EQ(save.saveSlots[2].state, SlotState::Empty);
        const SlotSummary& slot = save.saveSlots[1];
        EXPECT_EQ(slot.state, row.state);
        if (row.state == SlotState::Game) {
            EXPECT_EQ(slot.goodCopy[0], row.first == CopyState::Good);
            EXPECT_EQ(slot.goodCopy[1], row.second == CopyState::Good);
            EXPECT_EQ(slot.names[0], "Ana");
            EXPECT_EQ(slot.names[3], "Poo");
            EXPECT_EQ(slot.firstLevel, 21) << "from the good copy";
        }
    }
}

TEST(BatterySave, ASignatureMustMatchWithItsEndingZero)
{
    BatteryFixture fixture;
    fixture.bytes[BatteryFixture::BlockStart(1, 0) + 20] = '!';  // no 0 after the text
    fixture.Seal(1, 0);
    fixture.bytes[BatteryFixture::BlockStart(1, 1)] = 'h';
    fixture.Seal(1, 1);
    TempDir dir;
    std::FILE* f = OpenSave(dir, fixture.bytes);
    BatterySave save;
    ASSERT_TRUE(ReadBatterySave(f, save));
    std::fclose(f);
    EXPECT_EQ(save.saveSlots[0].state, SlotState::Damaged);
}

TEST(BatterySave, OnlyTheUsVersionIsEdited)
{
    const struct {
        std::uint16_t version;
        const char* problem;
    } rows[] = {
        {0x0493, ""},
        {0x048A, "Its save version is 0x048A, the Japanese edition's"},
        {0x0000, "Its save version is 0x0000."},
    };
    for (const auto& row : rows) {
        BatteryFixture fixture;
        fixture.SetVersion(row.version);
        TempDir dir;
        std::FILE* f = OpenSave(dir, fixture.bytes);
        BatterySave save;
        ASSERT_TRUE(ReadBatterySave(f, save));
        std::fclose(f);
        EXPECT_EQ(save.VersionProblem().rfind(row.problem, 0), 0u) << save.VersionProblem();
        EXPECT_EQ(save.IsUsGame(), row.version == 0x0493);
    }
}

TEST(BatterySave, ItsKindIsKnownByItsSize)
{
    const struct {
        std::size_t size;
        SaveKind kind;
        StateFileProblem problem;
    } rows[] = {
        {8192, SaveKind::BatterySave, StateFileProblem::None},
        {8191, SaveKind::State, StateFileProblem::TooShort},
        {8193, SaveKind::State, StateFileProblem::TooShort},
        {kZsnesStateSize, SaveKind::State, StateFileProblem::None},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<std::uint8_t> bytes = BatteryFixture().bytes;
        bytes.resize(row.size);
        std::FILE* f = std::fopen(dir.Write("f", bytes).c_str(), "rb");
        const StateFileCheck check = CheckStateFile(f);
        EXPECT_EQ(check.kind, row.kind);
        EXPECT_EQ(check.problem, row.problem);
        std::fclose(f);
    }

    // A battery save that grows while open is no longer taken for one.
    const auto path = dir.Write("g.srm", BatteryFixture().bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    const SaveKind battery = SaveKind::BatterySave;
    EXPECT_TRUE(CheckStateFile(f, path.c_str(), &battery));
    std::filesystem::resize_file(path, 9000);
    const StateFileCheck grown = CheckStateFile(f, path.c_str(), &battery);
    EXPECT_EQ(grown.problem, StateFileProblem::NotABatterySave);
    EXPECT_NE(grown.Describe().find("exactly 8192 bytes"), std::string::npos) << grown.Describe();
    std::fclose(f);
}

TEST(BatterySave, WritesReachEveryGoodCopySealedAndNothingElse)
{
    for (int slot = 1; slot <= 2; ++slot) {
        for (const CopyRow& row : kCopyRows) {
            if (row.state != SlotState::Game)
                continue;
            SCOPED_TRACE(std::string(row.what) + " slot " + std::to_string(slot));
            BatteryFixture fixture;
            fixture.SetCopy(slot, 0, row.first);
            fixture.SetCopy(slot, 1, row.second);
            TempDir dir;
            std::FILE* f = OpenSave(dir, fixture.bytes);
            BatterySave save;
            ASSERT_TRUE(ReadBatterySave(f, save));
            PartyData party{};
            party.place = save.PlaceOf(slot);
            ASSERT_TRUE(ReadPartyData(f, party));
            EXPECT_EQ(party.members[0].level, BatteryFixture::SlotParty(slot).members[0].level) << "read from a good copy";
            EXPECT_EQ(party.moneyOnHand, BatteryFixture::SlotParty(slot).moneyOnHand);

            const char name[kNameLength] = {'Z', 'e', 'd', 0, 0};
            ASSERT_TRUE(party.WriteLevel(f, 77, 2));
            ASSERT_TRUE(party.WriteName(f, name, 2));
            ASSERT_TRUE(party.WriteGoodsSlot(f, 200, 13, 3));
            ASSERT_TRUE(party.WriteMoneyOnHand(f, 54321));
            ASSERT_TRUE(FlushStateFile(f));
            std::fclose(f);

            const auto after = ReadAll(dir.path() / "game.srm");
            ASSERT_EQ(after.size(), kSrmSize);
            // Only the fields written and the seals of the good copies may differ.
            std::set<long> mayChange;
            const bool good[2] = {row.first == CopyState::Good, row.second == CopyState::Good};
            for (int copy = 0; copy < 2; ++copy) {
                if (!good[copy])
                    continue;
                const long image = BatteryFixture::ImageBase(slot, copy);
                for (long i : {ImageOffset(Field::Level, 2), ImageOffset(Field::Goods, 3, 13)})
                    mayChange.insert(image + i);
                for (int c = 0; c < 5; ++c)
                    mayChange.insert(image + ImageOffset(Field::Name, 2) + c);
                for (int b = 0; b < 4; ++b) {
                    mayChange.insert(image + ImageOffset(Field::MoneyOnHand) + b);
                    mayChange.insert(BatteryFixture::BlockStart(slot, copy) + 28 + b);
                }
                EXPECT_EQ(after[static_cast<std::size_t>(image + ImageOffset(Field::Level, 2))], 77);
                EXPECT_EQ(ReadLittleEndian(after, image + ImageOffset(Field::MoneyOnHand), 4), 54321u);
            }
            for (long i = 0; i < static_cast<long>(kSrmSize); ++i) {
                if (!mayChange.count(i)) {
                    ASSERT_EQ(after[static_cast<std::size_t>(i)], fixture.bytes[static_cast<std::size_t>(i)]) << "byte " << i;
                }
            }

            BatteryFixture written;
            written.bytes = after;
            for (int copy = 0; copy < 2; ++copy)
                EXPECT_EQ(written.SealMatches(slot, copy), good[copy]) << "copy " << copy;

            // At power-on the game restores a damaged copy from the good one:
            // both then hold the edit.
            const auto played = PowerOn(after);
            for (int copy = 0; copy < 2; ++copy) {
                const long image = BatteryFixture::ImageBase(slot, copy);
                EXPECT_EQ(played[static_cast<std::size_t>(image + ImageOffset(Field::Level, 2))], 77) << "copy " << copy;
                EXPECT_EQ(played[static_cast<std::size_t>(image + ImageOffset(Field::Goods, 3, 13))], 200) << "copy " << copy;
            }
        }
    }
}

TEST(BatterySave, AFailedSealingWriteIsReportedAndNotMirrored)
{
    BatteryFixture fixture;
    BatterySave save;
    {
        FaultyStream probe(fixture.bytes);
        ASSERT_TRUE(ReadBatterySave(probe.stream(), save));
    }
    // A level written to two copies is four writes: field, seal, field, seal.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        FaultyStream file(fixture.bytes);
        PartyData party{};
        party.place = save.PlaceOf(1);
        ASSERT_TRUE(ReadPartyData(file.stream(), party));
        file.failWriteNumber = failing;
        const IoResult result = party.WriteLevel(file.stream(), 66, 1);
        EXPECT_FALSE(result);
        EXPECT_NE(result.Describe().find("Input/output error"), std::string::npos) << result.Describe();
        EXPECT_EQ(party.members[1].level, BatteryFixture::SlotParty(1).members[1].level) << "the mirror claims a write";

        // Whatever was cut short, at least one copy is still good.
        BatteryFixture now;
        now.bytes = file.bytes;
        EXPECT_TRUE(now.SealMatches(1, 0) || now.SealMatches(1, 1));
    }
}
