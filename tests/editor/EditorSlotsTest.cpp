// The editor's File › Copy Game to Battery Save, Slots and Backups, through
// their choosers and questions, on files made in the test and decoded
// back with the test fixture's own model of the game's power-on.

#include <gtest/gtest.h>

#include <QListWidget>

#include "Afx.h"
#include "BatteryFixture.h"
#include "EditorHarness.h"
#include "ResourceIds.h"

namespace {

// Drives the editor's copy, slot and backup commands with scripted answers, then compares the
// files on disk byte for byte with the fixtures they came from. Answers are queued before the
// command that asks for them, because the command runs through its choosers and questions before
// it returns. List answers count from zero, while slots are numbered from one in messages and
// helpers. A declined question must leave the file as it was, and after a swap or a restore the
// form must show what the file now holds.
class EditorSlots : public EditorHarness<> {};

struct ShownListLines {
    QStringList lines;
    QList<bool> choosable;
};

// Slots count from 1 and take 0xA00 (2560) bytes each, so slot 2 is bytes 2560 to 5119. Nothing is
// checked here: the save must hold at least slot * 0xA00 bytes.
std::vector<std::uint8_t> SlotBytes(const std::vector<std::uint8_t>& save, int slot)
{
    return {save.begin() + (slot - 1) * 0xA00, save.begin() + slot * 0xA00};
}

}  // namespace

TEST_F(EditorSlots, AStatesGameGoesIntoANewOrAnExistingBatterySaveAskingBeforeItReplacesOne)
{
    const StateFixture state;
    Open(state.bytes);
    ASSERT_TRUE(dlg->HasOpenFile());

    const auto fresh = dir.path() / "new.srm";
    prompts.chosenPaths << QString::fromStdString(fresh.string());
    prompts.listAnswers << 1;
    dlg->SendCommand(ID_FILE_COPY_GAME);
    ASSERT_FALSE(prompts.chooserOptions.isEmpty());
    EXPECT_TRUE(prompts.chooserOptions.last().forSaving) << "a chooser that takes a new name, Save-style";
    EXPECT_EQ(prompts.chooserOptions.last().title, "Copy the Game to a Battery Save");
    ASSERT_EQ(prompts.lists.size(), 1);
    EXPECT_EQ(prompts.lists[0].lines, (QStringList{"Slot 1: empty", "Slot 2: empty", "Slot 3: empty"}));
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.messages.last().text.contains("The game is in slot 2 of")) << prompts.messages.last().text.toStdString();
    EXPECT_TRUE(prompts.messages.last().text.contains("Slot 2: Ness, level")) << prompts.messages.last().text.toStdString();
    const ShownSlot shown = ShownByGame(ReadAll(fresh), 2);
    ASSERT_TRUE(shown.game);
    EXPECT_TRUE(std::equal(shown.image.begin(), shown.image.begin() + 468, state.bytes.begin() + 41992));

    // Over a game: asked first; No writes nothing, Yes replaces it.
    const BatteryFixture battery;
    const auto srm = dir.Write("game.srm", battery.bytes);
    prompts.messages.clear();
    prompts.chosenPaths << QString::fromStdString(srm.string());
    prompts.listAnswers << 0;
    prompts.yesNoAnswers << IDNO;
    dlg->SendCommand(ID_FILE_COPY_GAME);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("holds Ness, level 11 (Paula, Jeff, Poo).\n\nReplace that game with this one?"))
        << prompts.messages[0].text.toStdString();
    EXPECT_NE(prompts.messages[0].type & MB_DEFBUTTON2, 0u) << "No is the default";
    EXPECT_EQ(ReadAll(srm), battery.bytes);
    prompts.chosenPaths << QString::fromStdString(srm.string());
    prompts.listAnswers << 0;
    prompts.yesNoAnswers << IDYES;
    dlg->SendCommand(ID_FILE_COPY_GAME);
    const auto after = ReadAll(srm);
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.messages.last().text.contains("The game is in slot 1 of")) << prompts.messages.last().text.toStdString();
    ASSERT_TRUE(ShownByGame(after, 1).game);
    const auto image = ShownByGame(after, 1).image;
    const auto differs = std::mismatch(image.begin(), image.begin() + 468, state.bytes.begin() + 41992);
    EXPECT_EQ(differs.first - image.begin(), 468) << "the image as the state holds it";
    EXPECT_EQ(SlotBytes(after, 2), SlotBytes(battery.bytes, 2));
    EXPECT_TRUE(prompts.messages.last().text.contains("Its backup:")) << prompts.messages.last().text.toStdString();
}

TEST_F(EditorSlots, ASlotIsSwappedAfterAskingAndTheFormShowsTheSlotAsItIsNow)
{
    const BatteryFixture battery;
    prompts.listAnswers << 0;  // slot 1, when the file opens
    const auto srm = Open(battery.bytes, "game.srm");
    ASSERT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Text(IDC_NAME), "Ness");

    // Swap slot 1 with slot 3 (empty); then slot 1 holds no game: slot 3 is chosen to go on.
    prompts.listAnswers << 1 << 1 << 2;
    prompts.yesNoAnswers << IDYES;
    dlg->SendCommand(ID_FILE_SLOTS);
    ASSERT_GE(prompts.lists.size(), 3);
    // The first list was the slot chooser shown when the file opened, so the actions are in the
    // second.
    EXPECT_TRUE(prompts.lists[1].prompt.contains("Slot 1: Ness, level 11")) << prompts.lists[1].prompt.toStdString();
    EXPECT_EQ(prompts.lists[1].lines.value(1), "Swap slot 1 with...");
    const auto after = ReadAll(srm);
    EXPECT_EQ(SlotBytes(after, 1), SlotBytes(battery.bytes, 3));
    EXPECT_EQ(SlotBytes(after, 3), SlotBytes(battery.bytes, 1));
    ASSERT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Text(IDC_NAME), "Ness") << "slot 3 now, with slot 1's game";

    // Clear, asked and declined: nothing written.
    prompts.listAnswers << 0;  // the first action listed
    prompts.yesNoAnswers << IDNO;
    dlg->SendCommand(ID_FILE_SLOTS);
    // Compared with the bytes read after the swap, not with the fixture, which the swap has
    // already made out of date.
    EXPECT_EQ(ReadAll(srm), after);
}

TEST_F(EditorSlots, ABackupOfTheFileIsPutBackAndTheFileOpenedAgain)
{
    const StateFixture state;
    const auto path = Open(state.bytes);
    // Cleared so that the count below covers the backups command alone.
    prompts.messages.clear();
    dlg->SendCommand(ID_FILE_BACKUPS);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("has no backups yet")) << prompts.messages[0].text.toStdString();

    Type(IDC_LEVEL, "55");
    Leave(IDC_LEVEL);
    // This Apply creates the backup that is put back below; before it there was none to list.
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    ASSERT_EQ(ReadAll(path)[42470], 55);

    prompts.listAnswers << 0;
    prompts.yesNoAnswers << IDYES;
    dlg->SendCommand(ID_FILE_BACKUPS);
    EXPECT_EQ(ReadAll(path), state.bytes) << "the file as it was before the Apply";
    ASSERT_TRUE(dlg->HasOpenFile());
    // The form showed 55 until now, so the old level proves that the file was read again after the
    // restore.
    EXPECT_EQ(Text(IDC_LEVEL), QString::number(state.bytes[42470]));
}

// Each action writes only what its question names: a repair of slot 1 leaves
// slot 2's damage for its own repair. A slot that holds no game the game would
// load is not offered for copying, and a copy over a game asks with No first.
TEST_F(EditorSlots, EachSlotActionWritesOnlyWhatItsQuestionNames)
{
    BatteryFixture battery;
    battery.SetCopy(1, 1, CopyState::Damaged);
    battery.SetCopy(2, 0, CopyState::Unsigned);
    prompts.listAnswers << 0;
    const auto srm = Open(battery.bytes, "game.srm");
    ASSERT_TRUE(dlg->HasOpenFile());

    prompts.listAnswers << 0;  // the first action: slot 1's repair
    prompts.yesNoAnswers << IDYES;
    dlg->SendCommand(ID_FILE_SLOTS);
    ASSERT_GE(prompts.lists.size(), 2);
    const QStringList lines = prompts.lists[1].lines;
    ASSERT_TRUE(lines.value(0).startsWith("Repair slot 1: copy 1 over copy 2")) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.value(1).startsWith("Repair slot 2: rewrite the signature of copy 1"));
    const auto after = ReadAll(srm);
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 0xA00, after.end()),
              std::vector<std::uint8_t>(battery.bytes.begin() + 0xA00, battery.bytes.end()))
        << "slot 2 and the rest as they were";
    BatteryFixture repaired;
    repaired.bytes = after;
    EXPECT_TRUE(repaired.SealMatches(1, 1));

    // Slot 3 is empty, slot 2 shows empty (its copy 1 unsigned): neither is offered to copy.
    prompts.lists.clear();
    dlg->SendCommand(ID_FILE_SLOTS);  // cancelled at the list
    ASSERT_EQ(prompts.lists.size(), 1);
    const ShownListLines actions{prompts.lists[0].lines, prompts.lists[0].choosable};
    int copy2 = -1;
    for (int i = 0; i < actions.lines.size(); ++i) {
        if (actions.lines[i].startsWith("Copy slot 2 to...: "))
            copy2 = i;
    }
    ASSERT_GE(copy2, 0) << actions.lines.join("|").toStdString();
    EXPECT_FALSE(actions.choosable[copy2]);
    EXPECT_TRUE(actions.lines[copy2].contains("slot 2 holds no game the game would load"));
    EXPECT_FALSE(actions.lines.join("|").contains("Copy slot 3"));

    // Slot 1 over slot 2's hidden game: asked, No the default, and declined.
    const int copy1 = static_cast<int>(actions.lines.indexOf("Copy slot 1 to..."));
    ASSERT_GE(copy1, 0);
    prompts.messages.clear();
    prompts.listAnswers << copy1 << 0;  // then the first other slot, slot 2
    prompts.yesNoAnswers << IDNO;
    dlg->SendCommand(ID_FILE_SLOTS);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("Copy slot 1 (Ness, level 11")) << prompts.messages[0].text.toStdString();
    EXPECT_NE(prompts.messages[0].type & MB_DEFBUTTON2, 0u) << "No is the default";
    EXPECT_EQ(ReadAll(srm), after);
}
