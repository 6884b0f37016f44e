// Battery saves: the checksums, how slots are judged, and writes that keep
// every good copy sealed and every other byte as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "BatteryFixture.h"
#include "formats/BatterySave.h"
#ifndef _WIN32
#include "FaultyStream.h"
#endif
#include "game/PartyData.h"
#include "SaveFile.h"
#include "formats/StateFileCheck.h"
#include "StateFixture.h"

namespace {

// Writes the bytes as game.srm in the folder and opens that file for reading and writing. The
// caller closes the stream, and the folder has to outlive it.
std::FILE* OpenSave(const TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    return std::fopen(dir.Write("game.srm", bytes).string().c_str(), "rb+");
}

// Every pair of copy conditions in a slot, and what the game makes of it.
struct CopyRow {
    const char* what;
    // These are copies 0 and 1 in the calls, but copy 1 and copy 2 in the messages.
    CopyState first, second;
    SlotState state;
    bool shown;       // the game shows the game (for a Game)
    int source;       // the copy the party is read from (for a Game)
    const char* note; // in the slot's line
};

// clang-format off
const CopyRow kCopyRows[] = {
    {"both good",                    CopyState::Good,     CopyState::Good,     SlotState::Game,    true,  0, ")"},
    {"second bad checksum",          CopyState::Good,     CopyState::Damaged,  SlotState::Game,    true,  0, "copy 2 is damaged: a write repairs it"},
    {"second bad signature",         CopyState::Good,     CopyState::Unsigned, SlotState::Game,    true,  0, "copy 2 is damaged: a write repairs it"},
    {"first bad checksum",           CopyState::Damaged,  CopyState::Good,     SlotState::Game,    true,  1, "the game restores it from copy 2"},
    {"both bad checksums",           CopyState::Damaged,  CopyState::Damaged,  SlotState::Damaged, false, 0, "the game clears it when switched on and says the slot was corrupted"},
    {"bad checksum, bad signature",  CopyState::Damaged,  CopyState::Unsigned, SlotState::Damaged, false, 0, "empty to the game (no copy is sound: the game erases them"},
    {"first bad signature",          CopyState::Unsigned, CopyState::Good,     SlotState::Game,    false, 1,
     "copy 1 is damaged: the game shows this slot empty until it is repaired"},
    {"bad signature, bad checksum",  CopyState::Unsigned, CopyState::Damaged,  SlotState::Damaged, false, 0, "empty to the game (no copy is sound: the game erases them"},
    {"both bad signatures",          CopyState::Unsigned, CopyState::Unsigned, SlotState::Damaged, false, 0, "empty to the game (no copy is sound: the game erases both, which lack their signature,"},
    {"empty",                        CopyState::Empty,    CopyState::Empty,    SlotState::Empty,   false, 0, "Slot 2: empty"},
    {"first empty, second a game",   CopyState::Empty,    CopyState::Good,     SlotState::Empty,   false, 0, "Slot 2: empty"},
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
    // The words are little-endian: 0x0201 XOR 0x00FF is 0x02FE, and the 0x80 in the last, high
    // byte turns that into 0x82FE.
    EXPECT_EQ(BodyXor(body), 0x82FE);

    std::fill(std::begin(body), std::end(body), 0xFF);
    // 1248 * 255 is 318240; taking away four times 65536 leaves 56096, which is 0xDB20.
    EXPECT_EQ(BodySum(body), (1248 * 255) % 65536);  // 0xDB20: the sum wraps
    // The 1248 bytes make 624 words, and equal words cancel in pairs.
    EXPECT_EQ(BodyXor(body), 0) << "an even number of equal words";
}

TEST(BatterySave, EachSlotIsJudgedAsTheGameWillShowIt)
{
    for (const CopyRow& row : kCopyRows) {
        SCOPED_TRACE(row.what);
        BatteryFixture fixture;
        // Slots count from 1 in the fixture and copies from 0. Only slot 2 is changed, so slots 1
        // and 3 show that judging one slot does not disturb its neighbours.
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
        // The summaries are indexed from 0, so slot 2 is entry 1.
        const SlotSummary& slot = save.saveSlots[1];
        EXPECT_EQ(slot.state, row.state);
        const std::string line = DescribeSlot(2, slot);
        EXPECT_NE(line.find(row.note), std::string::npos) << line;

        // What the game itself shows, by the fixture's own model of its power-on.
        const ShownSlot shown = ShownByGame(fixture.bytes, 2);
        // Having a game and showing it are separate: with a bad signature on copy 1 and a good
        // copy 2, the slot is a Game that can be read, yet the game shows it empty.
        EXPECT_EQ(shown.game, row.state == SlotState::Game && row.shown);
        if (row.state == SlotState::Game) {
            EXPECT_EQ(slot.shown, row.shown);
            EXPECT_EQ(slot.source, row.source);
            EXPECT_EQ(slot.names[0], "Ana");
            EXPECT_EQ(slot.names[3], "Poo");
            EXPECT_EQ(slot.firstLevel, 21) << "from the sound copy";
            EXPECT_EQ(line.rfind("Slot 2: Ana, level 21 (Paula, Jeff, Poo)", 0), 0u) << line;
            // The images are compared only when the game shows something; a slot that is readable
            // but hidden has no shown image to match.
            if (shown.game) {
                const long image = BatteryFixture::ImageBase(2, row.source);
                EXPECT_TRUE(std::equal(shown.image.begin(), shown.image.end(), fixture.bytes.begin() + image))
                    << "the party is read from the copy the game shows";
            }
        }
    }
}

TEST(BatterySave, TheSignatureIsItsTwentyCharacters)
{
    BatteryFixture fixture;
    // Offset 20 is the first byte after the twenty characters, so changing it must leave the copy
    // sound.
    fixture.bytes[BatteryFixture::BlockStart(1, 0) + 20] = '!';  // never looked at
    // Sealed again after the change, so that a wrong checksum cannot be what decides the outcome.
    fixture.Seal(1, 0);
    // Offset 19 is the last of the twenty characters, and one wrong character there is enough to
    // make the signature bad and hide the slot.
    fixture.bytes[BatteryFixture::BlockStart(2, 0) + 19] = ',';  // "inc,"
    fixture.Seal(2, 0);
    TempDir dir;
    std::FILE* f = OpenSave(dir, fixture.bytes);
    BatterySave save;
    ASSERT_TRUE(ReadBatterySave(f, save));
    std::fclose(f);
    EXPECT_EQ(save.saveSlots[0].copies[0], CopyCondition::Sound);
    EXPECT_EQ(save.saveSlots[0].source, 0) << "copy 1 is the one the game shows";
    EXPECT_EQ(save.saveSlots[1].copies[0], CopyCondition::BadSignature);
    EXPECT_FALSE(save.saveSlots[1].shown);
    EXPECT_TRUE(ShownByGame(fixture.bytes, 1).game);
    EXPECT_FALSE(ShownByGame(fixture.bytes, 2).game);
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
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the row's text.
        EXPECT_EQ(save.VersionProblem().rfind(row.problem, 0), 0u) << save.VersionProblem();
        EXPECT_EQ(save.IsUsGame(), row.version == 0x0493);
    }
}

TEST(BatterySave, ItsKindIsKnownByItsSize)
{
    // Only exactly 8192 bytes make a battery save. One byte less or more is taken for a state, and
    // a state of that size is too short.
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
        // Cuts the fixture's bytes or pads them with zeros, so the sizes differ while the leading
        // contents stay the same.
        bytes.resize(row.size);
        std::FILE* f = std::fopen(dir.Write("f", bytes).string().c_str(), "rb");
        const StateFileCheck check = CheckStateFile(f);
        EXPECT_EQ(check.kind, row.kind);
        EXPECT_EQ(check.problem, row.problem);
        std::fclose(f);
    }

    // A battery save that grows while open is no longer taken for one.
    const auto path = dir.Write("g.srm", BatteryFixture().bytes);
    std::FILE* f = std::fopen(path.string().c_str(), "rb+");
    // The kind found earlier is passed back in, which holds the file to it. Without it, a size
    // just off 8192 is reported as a state that is too short; with it, the problem is
    // NotABatterySave.
    const SaveKind battery = SaveKind::BatterySave;
    EXPECT_TRUE(CheckStateFile(f, path.string().c_str(), &battery));
    // The file grows through its path while the stream stays open, so the second check has to see
    // the new size rather than one remembered from before.
    std::filesystem::resize_file(path, 9000);
    const StateFileCheck grown = CheckStateFile(f, path.string().c_str(), &battery);
    EXPECT_EQ(grown.problem, StateFileProblem::NotABatterySave);
    EXPECT_NE(grown.Describe().find("exactly 8192 bytes"), std::string::npos) << grown.Describe();
    std::fclose(f);
}

namespace {

// The edit that the write tests make: three members' fields and the money.
IoResult WriteTheEdit(PartyData& party, std::FILE* f)
{
    const char name[kNameLength] = {'Z', 'e', 'd', 0, 0};
    // The braced list runs all four writes, left to right, before the loop looks at the first
    // result; the loop then returns the earliest failure.
    for (IoResult r : {party.WriteLevel(f, 77, 2), WriteNameChars(party, f, name, 2), party.WriteGoodsSlot(f, 200, 13, 3),
                       party.WriteMoneyOnHand(f, 54321)}) {
        if (!r)
            return r;
    }
    // A default result counts as success.
    return {};
}

// The slot's game-state image as the edit leaves it, worked out here.
std::vector<std::uint8_t> EditedImage(const std::vector<std::uint8_t>& save, int slot, int source)
{
    // The source is the copy that the party was read from; the expected image is that copy's 1248
    // bytes with the edit laid over them.
    const long base = BatteryFixture::ImageBase(slot, source);
    std::vector<std::uint8_t> image(save.begin() + base, save.begin() + base + 1248);
    image[ImageOffset(Field::Level, 2)] = 77;
    // The name as the game stores it, each letter 0x30 above its ASCII code: Z is 0x5A and becomes
    // 0x8A. The remaining bytes are zero.
    const std::uint8_t zed[5] = {0x8A, 0x95, 0x94, 0, 0};
    std::copy(std::begin(zed), std::end(zed), image.begin() + ImageOffset(Field::Name, 2));
    image[ImageOffset(Field::Goods, 3, 13)] = 200;
    const std::uint32_t money = 54321;
    // Lowest byte first: 54321 is 0xD431, so the four bytes are 0x31, 0xD4, 0 and 0.
    for (int b = 0; b < 4; ++b)
        image[ImageOffset(Field::MoneyOnHand) + b] = static_cast<std::uint8_t>(money >> (8 * b));
    return image;
}

std::vector<std::uint8_t> ImageOf(const std::vector<std::uint8_t>& save, int slot, int copy)
{
    const long base = BatteryFixture::ImageBase(slot, copy);
    return {save.begin() + base, save.begin() + base + 1248};
}

}  // namespace

TEST(BatterySave, AWriteLeavesBothCopiesSoundWithTheEditAndNothingElseChanged)
{
    for (int slot = 1; slot <= 2; ++slot) {
        for (const CopyRow& row : kCopyRows) {
            // The other rows have no game to read, so there is nothing to edit.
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
            // The place has to be set before the read, since it directs the read to the copy that
            // was judged the source.
            party.place = save.PlaceOf(slot);
            ASSERT_TRUE(ReadPartyData(f, party));
            EXPECT_EQ(party.members[0].level, BatteryFixture::SlotParty(slot).members[0].level) << "read from a good copy";
            // Calling a writer directly on a party read from a slot is refused; the same call
            // succeeds inside the function handed to WriteToSave.
            ASSERT_FALSE(party.WriteLevel(f, 5, 0)) << "a slot is written only through a commit";

            ASSERT_TRUE(WriteToSave(f, party, slot, nullptr, [&] { return WriteTheEdit(party, f); }));
            EXPECT_EQ(party.members[2].level, 77);
            // Closing flushes the stream, so that the file read back below holds everything
            // written.
            std::fclose(f);

            const auto after = ReadAll(dir.path() / "game.srm");
            ASSERT_EQ(after.size(), kSrmSize);
            // A fixture is made around the written bytes only to use its own check of the seals.
            BatteryFixture written;
            written.bytes = after;
            const auto edited = EditedImage(fixture.bytes, slot, row.source);
            for (int copy = 0; copy < 2; ++copy) {
                SCOPED_TRACE(copy);
                EXPECT_TRUE(written.SealMatches(slot, copy));
                // A sound copy keeps every byte but the edit's; a damaged one
                // became the sound one first.
                const int from = (copy == 0 ? row.first : row.second) == CopyState::Good ? copy : row.source;
                // With both copies good, each is compared with its own earlier bytes plus the
                // edit. With copy 1 damaged, from is 1 for both, so copy 1 must have become copy
                // 2's image plus the edit.
                EXPECT_EQ(ImageOf(after, slot, copy), EditedImage(fixture.bytes, slot, from));
                const long start = BatteryFixture::BlockStart(slot, copy), source = BatteryFixture::BlockStart(slot, from);
                // The 28 bytes at the start of a block are not part of the image, so they are
                // compared separately, with the same block that the image came from.
                for (long i = 0; i < 28; ++i)
                    ASSERT_EQ(after[start + i], fixture.bytes[source + i]) << "signature byte " << i;
            }
            for (long i = 0; i < static_cast<long>(kSrmSize); ++i) {
                // Each slot takes 0xA00 bytes, which is 2560, for its two copies, so the quotient
                // is the slot's index from 0. For slot 2, bytes 2560 to 5119 are left out, and all
                // the others, including those after the last slot, must be unchanged.
                if (i / 0xA00 != slot - 1) {
                    ASSERT_EQ(after[static_cast<std::size_t>(i)], fixture.bytes[static_cast<std::size_t>(i)]) << "byte " << i;
                }
            }
            const ShownSlot shown = ShownByGame(after, slot);
            EXPECT_TRUE(shown.game);
            EXPECT_EQ(shown.image, edited) << "the game shows the edit";
        }
    }
}

#ifndef _WIN32  // FaultyStream is a glibc cookie stream
// Each run stops the write at its n-th block, as a crash would: the file then
// holds the blocks before it. At every such moment the game must find the
// game that was there (or, where it showed the slot empty, may still do so)
// or the edited one.
TEST(BatterySave, EveryPrefixOfAWriteKeepsTheGame)
{
    for (const CopyRow& row : kCopyRows) {
        if (row.state != SlotState::Game)
            continue;
        SCOPED_TRACE(row.what);
        BatteryFixture fixture;
        fixture.SetCopy(2, 0, row.first);
        fixture.SetCopy(2, 1, row.second);
        BatterySave save;
        {
            // The slot is judged once, on a stream of its own; every run below starts from the
            // same bytes, so the result holds for all of them.
            FaultyStream probe(fixture.bytes);
            ASSERT_TRUE(ReadBatterySave(probe.stream(), save));
        }
        // Each sound copy's game as it was, and each copy's game as edited:
        // the two copies may differ in bytes the party does not use.
        std::vector<std::vector<std::uint8_t>> games;
        const CopyState states[2] = {row.first, row.second};
        for (int copy = 0; copy < 2; ++copy) {
            if (states[copy] == CopyState::Good)
                games.push_back(ImageOf(fixture.bytes, 2, copy));
            // A damaged copy is rebuilt from the source before it takes the edit, so its edited
            // form is the source's. Two good copies allow four images, and one good copy allows
            // three.
            games.push_back(EditedImage(fixture.bytes, 2, states[copy] == CopyState::Good ? copy : row.source));
        }
        const auto edited = EditedImage(fixture.bytes, 2, row.source);
        int prefixes = 0;
        // There is no end condition here: the loop ends at the first run whose failing number lies
        // beyond the last block written, because that write succeeds.
        for (int failing = 1;; ++failing) {
            SCOPED_TRACE(failing);
            // Every run needs a new stream and a newly read party, since a stopped write leaves
            // the bytes partly changed.
            FaultyStream file(fixture.bytes);
            PartyData party{};
            party.place = save.PlaceOf(2);
            ASSERT_TRUE(ReadPartyData(file.stream(), party));
            file.failWriteNumber = failing;
            const IoResult result = WriteToSave(file.stream(), party, 2, nullptr, [&] { return WriteTheEdit(party, file.stream()); });
            const ShownSlot shown = ShownByGame(file.bytes, 2);
            // This exemption is for the row whose copy 1 lacks its signature. Once the game does
            // show that slot, the image is held to the same list as in the other rows.
            if (!row.shown && !shown.game) {
                // Until copy 1's signature is back, the game shows what it showed before.
            } else {
                ASSERT_TRUE(shown.game) << "the game lost the slot";
                EXPECT_NE(std::find(games.begin(), games.end(), shown.image), games.end())
                    << "a game that is neither the old nor the new";
            }
            if (result) {
                EXPECT_EQ(shown.image, edited);
                break;
            }
            // The stream's failure has to come through to the user's message with the system's
            // text for an input/output error.
            EXPECT_NE(result.Describe().find("Input/output error"), std::string::npos) << result.Describe();
            // What the failure says landed is what the game makes of the slot.
            const bool showsEdit = shown.game && shown.image == edited;
            // A failed write may still have landed: once the copy that the game reads is complete,
            // a later failure leaves the edit showing. The message must begin with that news
            // exactly when the model shows the edit.
            EXPECT_EQ(result.landed.rfind("The game will show the edit", 0) == 0, showsEdit) << result.landed;
            if (!showsEdit) {
                EXPECT_NE(result.landed.find("Nothing of the edit reached the"), std::string::npos) << result.landed;
            }
            ++prefixes;
            // A bound, so that a write that never succeeds cannot keep the loop running.
            ASSERT_LT(failing, 50);
        }
        // Four field writes and one seal make five blocks for a copy and ten for both, so fewer
        // stopped runs would mean that writes were joined or skipped.
        EXPECT_GE(prefixes, 10) << "four fields and a seal in each copy";
    }
}
#endif
