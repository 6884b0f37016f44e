// Battery saves through the real editor window: the slot chooser, the form,
// Apply and Goods writing every good copy of the chosen slot, sealed.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "BatteryFixture.h"
#include "EditorHarness.h"
#include "GoodsDlg.h"
#include "ModalWatcher.h"

namespace {

using EditorBatterySave = EditorHarness<>;

// Takes a long because the offsets are built from ImageBase and plain sums. There is no range
// check: the offset must lie inside the bytes.
std::uint8_t At(const std::vector<std::uint8_t>& bytes, long offset)
{
    return bytes[static_cast<std::size_t>(offset)];
}

}  // namespace

// Follows one edit from the chooser to the file: a damaged first copy is listed, the party is read
// from the second, and Apply and Goods each write. The file is then checked byte by byte and once
// more as the game would load it.
TEST_F(EditorBatterySave, OpenChooseSlotTwoEditApplyAndBothCopiesAreSealed)
{
    BatteryFixture fixture;
    // Slots count from 1 and copies from 0 here, so copy 0 is the one the chooser calls copy 1.
    fixture.SetCopy(2, 0, CopyState::Damaged);  // the game restores it from the second at power-on
    prompts.listAnswers << 1;                   // the second line: slot 2
    const auto path = Open(fixture.bytes, "EarthBound.srm");

    ASSERT_EQ(prompts.lists.size(), 1);
    const auto& shown = prompts.lists[0];
    EXPECT_EQ(shown.title, "Choose a Game");
    EXPECT_EQ(shown.lines, (QStringList{"Slot 1: Ness, level 11 (Paula, Jeff, Poo)",
                                        "Slot 2: Ana, level 21 (Paula, Jeff, Poo) - copy 1 is damaged: the game restores it from copy 2",
                                        "Slot 3: empty"}));
    EXPECT_EQ(shown.choosable, (QList<bool>{true, true, false}));

    ASSERT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");
    EXPECT_EQ(Text(IDC_NAME), "Ana");
    EXPECT_EQ(Text(IDC_LEVEL), "21") << "read from the good copy";
    EXPECT_EQ(Text(IDC_MONEY_ON_HAND), "2007");

    ChooseMember(1);
    Type(IDC_LEVEL, "300");  // clamped to 255 on the way
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();

    // Goods opens a modal dialog, so its edit is made from this callback. The cast to a reference
    // throws if some other dialog appears.
    ModalWatcher watcher([](CDialog& d) {
        dynamic_cast<CGoodsDlg&>(d).SlotList(4).SetCurSel(88);
        d.SendCommand(IDC_GOODS_APPLY);
    });
    dlg->SendCommand(IDC_GOODS);

    BatteryFixture after;
    after.bytes = ReadAll(path);
    const long good = BatteryFixture::ImageBase(2, 1), damaged = BatteryFixture::ImageBase(2, 0);
    // The level is 5 bytes into a record: 473 + 5 = 478 for the first member, and 95 more for
    // member 1.
    EXPECT_EQ(At(after.bytes, good + 478 + 95), 255);
    // Goods start 35 bytes into a record, 473 + 35 = 508, so this is the fifth item of member 1.
    EXPECT_EQ(At(after.bytes, good + 508 + 95 + 4), 88);
    EXPECT_TRUE(after.SealMatches(2, 1));
    EXPECT_TRUE(after.SealMatches(2, 0)) << "the damaged copy is repaired before the edit";
    // A copy takes 0x500 or 1280 bytes: 32 bytes ahead of the image, then 1248 of image. Starting
    // at -32 makes the comparison cover both parts.
    for (long i = 0; i < 0x500; ++i) {
        EXPECT_EQ(At(after.bytes, damaged - 32 + i), At(after.bytes, good - 32 + i)) << "copy 1 is copy 2, byte " << i;
    }
    // Slot 1's two copies fill the first 2560 bytes of the file, and an edit of slot 2 must not
    // touch them.
    for (long i = 0; i < 2 * 0x500; ++i) {
        EXPECT_EQ(At(after.bytes, i), At(fixture.bytes, i)) << "slot 1, byte " << i;
    }
    const ShownSlot played = ShownByGame(after.bytes, 2);
    ASSERT_TRUE(played.game);
    EXPECT_EQ(played.image[478 + 95], 255);
    EXPECT_EQ(played.image[508 + 95 + 4], 88);
}

TEST_F(EditorBatterySave, CancellingTheSlotChooserKeepsTheOpenFile)
{
    // The state is opened first so that there is a file to keep when the chooser is cancelled.
    const auto state = Open(StateFixture().bytes);
    Open(BatteryFixture().bytes, "EarthBound.srm");  // no answer: cancelled
    EXPECT_EQ(prompts.lists.size(), 1);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(Text(IDC_NAME), "Ness");
    EXPECT_EQ(Text(IDC_MONEY_ON_HAND), "1234") << "still the state's party";
    Type(IDC_LEVEL, "42");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    // 42470 is where the state holds the first member's level. Finding 42 there shows that Apply
    // still writes to the state and not to the save that was turned down.
    EXPECT_EQ(ReadAll(state)[42470], 42);
}

TEST_F(EditorBatterySave, SavesThatCannotBeEditedAreRefusedWithTheirReason)
{
    BatteryFixture japanese;
    japanese.SetVersion(0x048A);
    BatteryFixture noGame;
    // Slot 2 has two damaged copies and the other slots are empty, so the refusal covers damage
    // without a sound copy as well as plain emptiness.
    for (int slot = 1; slot <= 3; ++slot)
        for (int copy = 0; copy < 2; ++copy)
            noGame.SetCopy(slot, copy, slot == 2 ? CopyState::Damaged : CopyState::Empty);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } rows[] = {
        {"Japanese", japanese.bytes, "0x048A, the Japanese edition's"},
        {"no game", noGame.bytes, "holds no game"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row expects exactly one message, so the one from the row before has to go.
        prompts.messages.clear();
        const auto path = Open(row.bytes, "x.srm");
        EXPECT_FALSE(dlg->HasOpenFile());
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.contains(row.reason)) << prompts.messages[0].text.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains("x.srm cannot be opened as a battery save."))
            << prompts.messages[0].text.toStdString();
        // The refusal comes before the chooser: no list is offered when nothing in it could be
        // edited.
        EXPECT_TRUE(prompts.lists.isEmpty());
        EXPECT_EQ(ReadAll(path), row.bytes);
    }
}

TEST_F(EditorBatterySave, ABatterySaveThatChangesSizeIsNotWritten)
{
    prompts.listAnswers << 0;
    const auto path = Open(BatteryFixture().bytes, "EarthBound.srm");
    ASSERT_TRUE(dlg->HasOpenFile());
    // Grows the file from 8192 to 9000 bytes behind the editor's back. The size was right when the
    // file was opened, so Apply has to check it again.
    std::filesystem::resize_file(path, 9000);
    const auto grown = ReadAll(path);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("a battery save has exactly 8192 bytes"))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ReadAll(path), grown);
}

TEST_F(EditorBatterySave, ASlotTheGameWouldShowEmptyIsSaidSoAndAnApplyBringsItBack)
{
    BatteryFixture fixture;
    // An Unsigned first copy differs from a Damaged one: the game does not restore it from the
    // second copy but shows the slot as empty. The assertion below makes sure the fixture really
    // has that effect.
    fixture.SetCopy(2, 0, CopyState::Unsigned);
    ASSERT_FALSE(ShownByGame(fixture.bytes, 2).game);
    prompts.listAnswers << 1;
    const auto path = Open(fixture.bytes, "EarthBound.srm");
    ASSERT_EQ(prompts.lists.size(), 1);
    EXPECT_EQ(prompts.lists[0].lines[1], "Slot 2: Ana, level 21 (Paula, Jeff, Poo) - copy 1 is damaged: the game shows "
                                         "this slot empty until it is repaired");
    // The second copy is still sound, so the slot can be chosen although the game would not show
    // it.
    EXPECT_TRUE(prompts.lists[0].choosable[1]);
    ASSERT_TRUE(dlg->HasOpenFile());

    Type(IDC_LEVEL, "40");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
    BatteryFixture after;
    after.bytes = ReadAll(path);
    // Both copies must be sealed: the first so that the game shows the slot again, the second
    // because it is written too.
    EXPECT_TRUE(after.SealMatches(2, 0));
    EXPECT_TRUE(after.SealMatches(2, 1));
    const ShownSlot shown = ShownByGame(after.bytes, 2);
    ASSERT_TRUE(shown.game) << "the game shows the slot again";
    EXPECT_EQ(shown.image[478], 40);
}

TEST_F(EditorBatterySave, AnApplyWhileAnotherProgramHoldsTheFileWritesNothing)
{
    prompts.listAnswers << 0;
    const auto path = Open(BatteryFixture().bytes, "EarthBound.srm");
    ASSERT_TRUE(dlg->HasOpenFile());
    const auto before = ReadAll(path);
    // A flock lock belongs to the open file, not to the process, so this second open stands in for
    // another program even though the test runs in one process.
    const int other = open(path.c_str(), O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    Type(IDC_LEVEL, "40");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("being written by another program; try again"))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ReadAll(path), before);

    // Closing the descriptor drops the lock. The level typed before is still in the form, so the
    // second Apply writes 40 without it being typed again.
    close(other);  // and the next Apply goes through
    prompts.messages.clear();
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(ShownByGame(ReadAll(path), 1).image[478], 40);
}

TEST_F(EditorBatterySave, ALongPathIsShortenedInTheMiddleInTheChooser)
{
    std::string folder = "a-folder-with-a-very-long-name-that-goes-on-and-on";
    std::filesystem::path deep = dir.path();
    // Each folder name is 51 characters long, so four of them with their separators add 208 to the
    // path, well over the 120 that the prompt must stay below.
    for (int i = 0; i < 4; ++i)
        deep /= folder + std::to_string(i);
    std::filesystem::create_directories(deep);
    const auto path = deep / "EarthBound.srm";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(BatteryFixture().bytes.data(), 1, kSrmSize, f);
        std::fclose(f);
    }
    // No answer is queued, so the chooser is cancelled; only the prompt it was given matters here.
    OpenPath(path);
    ASSERT_EQ(prompts.lists.size(), 1);
    const QString prompt = prompts.lists[0].prompt;
    EXPECT_LT(prompt.size(), 120) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QChar(0x2026))) << "an ellipsis in the middle";
    EXPECT_TRUE(prompt.contains("EarthBound.srm")) << "the file's own name is kept";
    EXPECT_TRUE(prompt.startsWith("Which game of /")) << prompt.toStdString();
}

// An Apply stopped at each of its writes in turn, as a crash would stop it:
// the file then holds the writes before that one. The game must find the old
// game or the new one in the slot at every such moment.
TEST_F(EditorBatterySave, NoMomentOfAnApplyLosesTheSlot)
{
    // Four pairs of copies remain after the skip below: good with good, damaged or unsigned, and
    // damaged with good.
    for (const CopyState first : {CopyState::Good, CopyState::Damaged}) {
        for (const CopyState second : {CopyState::Good, CopyState::Damaged, CopyState::Unsigned}) {
            if (first == CopyState::Damaged && second != CopyState::Good)
                continue;  // no sound copy: it cannot be chosen
            BatteryFixture fixture;
            fixture.SetCopy(1, 0, first);
            fixture.SetCopy(1, 1, second);
            // Filled in the first round of each pair and kept for the later ones, since every
            // round starts from the same fixture bytes.
            std::vector<std::vector<std::uint8_t>> games;  // each sound copy's game as it was
            int prefixes = 0;
            // Each round lets one more write through. The loop normally ends at the break, once
            // the failing number is beyond the writes an Apply makes; 60 only bounds it.
            for (int failing = 1; failing < 60; ++failing) {
                SCOPED_TRACE(std::to_string(int(first)) + "/" + std::to_string(int(second)) + " write " +
                             std::to_string(failing));
                // A new editor each round starts from the untouched fixture, so no round builds on
                // a file that an earlier one left half written.
                FaultyEditor editor;
                editor.file.bytes = fixture.bytes;
                app.m_pMainWnd = &editor;
                editor.Create();
                prompts.listAnswers << 0;
                // The name ends like a save state's, but the bytes are a battery save, so the
                // chooser appears and the queued 0 picks slot 1.
                editor.OpenPath("faulty.zst");
                ASSERT_TRUE(editor.HasOpenFile());
                if (games.empty()) {
                    const CopyState states[2] = {first, second};
                    for (int copy = 0; copy < 2; ++copy) {
                        const auto image = fixture.bytes.begin() + BatteryFixture::ImageBase(1, copy);
                        // 1248 bytes is the whole image, the same length as the image ShownByGame
                        // returns, so the two can be compared directly.
                        if (states[copy] == CopyState::Good)
                            games.emplace_back(image, image + 1248);
                    }
                }
                auto* level = qobject_cast<QLineEdit*>(editor.GetDlgItem(IDC_LEVEL));
                level->setText("77");
                qobject_cast<QLineEdit*>(editor.GetDlgItem(IDC_MONEY_ON_HAND))->setText("4321");
                ASSERT_TRUE(editor.UpdateData(true));  // as leaving the fields would
                // Armed only after the file is open and the form is filled, so that the failure
                // falls within the Apply.
                editor.file.failWriteNumber = failing;
                prompts.messages.clear();
                editor.SendCommand(IDC_APPLY_CHANGES);
                // False means that Apply finished before reaching the failing write, so this round
                // must show the complete edit.
                const bool stopped = editor.file.injected;
                const ShownSlot shown = ShownByGame(editor.file.bytes, 1);
                ASSERT_TRUE(shown.game) << "the game lost the slot";
                if (!stopped) {
                    EXPECT_EQ(shown.image[478], 77);
                    EXPECT_TRUE(prompts.messages.isEmpty());
                    break;
                }
                EXPECT_EQ(prompts.messages.size(), 1) << "a stopped Apply says so";
                ++prefixes;
                // An image equal to neither old game has to be the new one. When both copies were
                // sound, either of their games is accepted.
                if (std::find(games.begin(), games.end(), shown.image) == games.end()) {
                    // Only the whole edit may show: the level and the money together.
                    EXPECT_EQ(shown.image[478], 77);
                    // Money is read low byte first: 4321 is 0x10E1, so 0xE1 at 60 and 0x10 at 61.
                    // Checking it with the level rules out a game with only one of the two edits.
                    EXPECT_EQ(shown.image[60] | shown.image[61] << 8, 4321);
                }
                editor.file.failWriteNumber = 0;
            }
            // Guards the test itself: with no stopped rounds, the checks above would have passed
            // without trying a single interruption.
            EXPECT_GE(prefixes, 4);
        }
    }
    // The editors made above are local and gone by now, so the application must point to the
    // fixture's own window again.
    app.m_pMainWnd = dlg.get();
}

TEST_F(EditorBatterySave, AFileOfNoKnownKindIsRefusedWithWhatItLooksLike)
{
    std::vector<std::uint8_t> padded = BatteryFixture().bytes;
    // Adds zeros after the 8192 bytes of a sound save. The size no longer fits, but the start is
    // still recognisable, and the message has to say both things.
    padded.resize(65536);
    const auto path = Open(padded, "padded.srm");
    EXPECT_FALSE(dlg->HasOpenFile());
    ASSERT_EQ(prompts.messages.size(), 1);
    const QString text = prompts.messages[0].text;
    EXPECT_TRUE(text.contains("not a ZSNES save state")) << text.toStdString();
    EXPECT_TRUE(text.contains("starts like a battery save that was padded or wrapped")) << text.toStdString();
    EXPECT_TRUE(prompts.lists.isEmpty());
    EXPECT_EQ(ReadAll(path), padded);
}
