// The editor window's commands: open, close, exit, member choice and apply,
// through the real window and real files.

#include <sys/stat.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

#include "EditorHarness.h"
#include "Afx.h"
#include "FailingSync.h"
#include "ModalWatcher.h"

namespace {

using EditorCommands = EditorHarness<>;

// The fixture as the file should be after an apply that changed only `changes`.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::initializer_list<std::pair<long, std::uint8_t>> changes)
{
    // `bytes` is the function's own copy, so the caller's fixture stays as it was. Offsets are not
    // checked against its size, so each must lie inside the file.
    for (const auto& [offset, value] : changes)
        bytes[static_cast<std::size_t>(offset)] = value;
    return bytes;
}

}  // namespace

// Sends the Open command with no path queued, so the chooser comes back cancelled and what remains
// to check is the set of options it was given.
TEST_F(EditorCommands, TheChooserShowsSaveStatesBatterySavesAndAllFiles)
{
    dlg->SendCommand(ID_FILE_OPEN);
    ASSERT_EQ(prompts.chooserOptions.size(), 1);
    const FileChooserOptions& options = prompts.chooserOptions[0];
    EXPECT_EQ(options.nameFilters,
              "Save States (ZSNES, Snes9x, RetroArch, Mesen) (*.zs? *.[0-9][0-9][0-9] *.frz *.oops *.undo *.state "
              "*.state[0-9]* *.state.auto *.mss);;Battery Saves (*.srm *.sav *.ves) (*.srm *.sav *.ves);;All Files (*.*) (*)");
    // Every name an emulator gives its states, as the chooser matches them, and no other.
    const QString states = options.nameFilters.section(u'(', 2, 2).section(u')', 0, 0);
    auto listed = [&](const QString& name) {
        // The expression Qt builds from a wildcard is anchored at both ends, so "*.state" does not
        // match "EarthBound.stated", and "*.state[0-9]*" does not either because it wants a digit
        // after "state".
        for (const QString& pattern : states.split(u' '))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    for (const char* name : {"EarthBound.state", "EarthBound.state1", "EarthBound.state9", "EarthBound.state10",
                             "EarthBound.state123", "EarthBound.state.auto", "EarthBound.000", "Mother2.zst",
                             "Mother2.zs7", "EarthBound_1.mss"})
        EXPECT_TRUE(listed(QString::fromLatin1(name))) << name;
    for (const char* name : {"EarthBound.srm", "EarthBound.sfc", "EarthBound.stated"})
        EXPECT_FALSE(listed(QString::fromLatin1(name))) << name;
    EXPECT_EQ(options.defaultSuffix, "zst");
    EXPECT_EQ(options.initialName, "");
    EXPECT_FALSE(options.mustExist);
}

// Follows one edit all the way: typing, leaving the field, Apply, then the bytes on disk, the form
// and the party in memory. Comparing the whole file also shows that no byte beside the level
// moved.
TEST_F(EditorCommands, EditApplyAndReadBackEndToEnd)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    ChooseMember(2);
    Type(IDC_LEVEL, "99");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    // Member records lie 95 bytes apart and member 0's level is at 42470, so member 2's level is
    // at 42470 + 190 = 42660.
    EXPECT_EQ(ReadAll(path), With(fixture.bytes, {{42470 + 95 * 2, 99}}));
    EXPECT_EQ(Text(IDC_LEVEL), "99");
    EXPECT_EQ(Members()->currentIndex(), 2);
    EXPECT_EQ(dlg->Party().members[2].level, 99);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// A name takes five bytes. Letters are stored as their ASCII code plus 0x30, so "A" (0x41) becomes
// 0x71 and "b" (0x62) becomes 0x92, and the three places left over must be zero rather than
// remains of the longer old name.
TEST_F(EditorCommands, ApplyWritesTheNameInGameTextPaddedWithZeros)
{
    const auto path = Open(StateFixture().bytes);
    ChooseMember(1);
    Type(IDC_NAME, "Ab");
    Leave(IDC_NAME);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    const auto bytes = ReadAll(path);
    // Member 0's name starts at 42465, so member 1's starts at 42560 and ends just before the
    // level at 42565.
    const long offset = 42465 + 95;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + 5),
              (std::vector<std::uint8_t>{0x71, 0x92, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Members()->itemText(1), "Ab");
}

// Each row types a name, checks what the field let through, then applies it and reads the five
// stored bytes. Refused characters drop out while the rest of the typing goes on, so "a\"b`\\"
// still gives "ab".
TEST_F(EditorCommands, TheNameFieldTakesOnlyTheGamesAlphabet)
{
    const auto path = Open(StateFixture().bytes);
    // The plain 0x30 offset cannot decide alone what is allowed: "[", "\\" and "_" would come out
    // as 0x8B, 0x8C and 0x8F, which are the bytes of α, β and Ω. They have to be refused, or the
    // file would hold a different letter from the one typed.
    const struct {
        QString typed;
        QString shown;
        std::vector<std::uint8_t> stored;
        const char* refusal;  // named beside the field, for the last character refused
    } rows[] = {
        {QString::fromUtf8("Zo\u00eb"), "Zo", {0x8A, 0x9F, 0, 0, 0}, "\u00eb"},  // the game has no ë
        {"a\"b`\\", "ab", {0x91, 0x92, 0, 0, 0}, "\u201c\\\u201d"},                       // nor these three
        {"A&[#_", "A", {0x71, 0, 0, 0, 0}, "\u201c_\u201d"},                               // no glyph known
        {"Ab$<?", "Ab$<?", {0x71, 0x92, 0x54, 0x6C, 0x6F}, nullptr},
        {QString::fromUtf8("N\u03b1\u03b2\u03a3\u03a9"), QString::fromUtf8("N\u03b1\u03b2\u03a3\u03a9"),
         {0x7E, 0x8B, 0x8C, 0x8E, 0x8F}, nullptr},                              // the PSI letters
        {QString::fromUtf8("\u00a4Z"), "Z", {0x8A, 0, 0, 0, 0}, "cannot be typed"},  // no byte for it to stand for
        // An emoji, two UTF-16 units, named whole and by its code point.
        {QString::fromUtf8("N\U0001F600"), "N", {0x7E, 0, 0, 0, 0}, "\u201c\U0001F600\u201d (U+1F600) cannot be typed here."},
    };
    // The rows share one open file, and each Apply replaces the name stored by the row before.
    // When the row with ¤ is reached, the name last stored holds no placeholder, so the typed ¤
    // has no byte to take over and is refused.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        QToolTip::hideText();
        Type(IDC_NAME, row.typed);
        EXPECT_EQ(Text(IDC_NAME), row.shown);
        // Rows without a refusal text make no claim about the tooltip.
        if (row.refusal) {
            EXPECT_TRUE(QToolTip::text().contains(QString::fromUtf8(row.refusal))) << QToolTip::text().toStdString();
        }
        Leave(IDC_NAME);
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        const auto bytes = ReadAll(path);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42465, bytes.begin() + 42470), row.stored);
    }
}

// The k-th ¤ of an edited name keeps the byte of the k-th ¤ of the name as
// read, wherever the edit moved it; a ¤ beyond those is refused.
TEST_F(EditorCommands, EachPlaceholderKeepsItsOwnByteWhereverTheEditMovesIt)
{
    // Byte 0x22 has no character in the field's alphabet and is shown as ¤. The edits move that ¤
    // from index 1 to index 0, to index 2, or leave it in place, and 0x22 has to move with it.
    StateFixture fixture;
    const std::uint8_t name[] = {0x71, 0x22, 0x72, 0x00, 0x00};  // "A", a window tile, "B"
    for (int c = 0; c < 5; ++c)
        fixture.Put(42465 + c, name[c], 1);
    const struct {
        const char* what;
        std::function<void(QLineEdit*)> edit;
        std::vector<std::uint8_t> stored;
    } rows[] = {
        {"delete the A", [](QLineEdit* e) { e->home(false); QTest::keyClick(e, Qt::Key_Delete); }, {0x22, 0x72, 0, 0, 0}},
        {"a letter in front", [](QLineEdit* e) { e->home(false); QTest::keyClick(e, 'x'); }, {0xA8, 0x71, 0x22, 0x72, 0}},
        {"a second placeholder", [](QLineEdit* e) { e->end(false); QTest::keyClicks(e, QString::fromUtf8("\u00a4")); },
         {0x71, 0x22, 0x72, 0, 0}},
    };
    // The file is written afresh and reopened for each row, so each edit starts from "A¤B" and not
    // from the result of the row before.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = Open(fixture.bytes);
        EXPECT_EQ(Text(IDC_NAME), QString::fromUtf8("A\u00a4B"));
        QLineEdit* edit = Edit(IDC_NAME);
        // A line edit that gains focus by Tab selects its whole text. The edits therefore begin
        // with home(false) or end(false), which drop the selection; without that the first key
        // would replace the complete name, placeholder included.
        edit->setFocus(Qt::TabFocusReason);
        row.edit(edit);
        Leave(IDC_NAME);
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty());
        const auto bytes = ReadAll(path);
        // In the last row the second ¤ is refused, as the name was read with just one, so the
        // stored bytes equal the original ones.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42465, bytes.begin() + 42470), row.stored);
    }
}

// The zero at index 2 ends the name on screen, yet bytes 0x92 and 0x05 follow it in the file. As
// long as the name is not edited, applying another field must leave all five bytes alone;
// rebuilding them from the displayed "A¤" would lose the last two.
TEST_F(EditorCommands, ANameWithBytesTheAlphabetLacksIsKeptByteForByteUntilEdited)
{
    StateFixture fixture;
    const std::uint8_t name[] = {0x71, 0x22, 0x00, 0x92, 0x05};  // "A", a window tile, end, stray bytes
    for (int c = 0; c < 5; ++c)
        fixture.Put(42465 + 95 + c, name[c], 1);
    const auto path = Open(fixture.bytes);
    ChooseMember(1);
    EXPECT_EQ(Text(IDC_NAME), QString::fromUtf8("A\u00a4"));
    EXPECT_EQ(Members()->itemText(1), QString::fromUtf8("A\u00a4"));

    // An edit to another field of the same member makes Apply write this member's record while the
    // name itself is untouched.
    Type(IDC_LEVEL, "60");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    auto bytes = ReadAll(path);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42465 + 95, bytes.begin() + 42470 + 95),
              std::vector<std::uint8_t>(name, name + 5));
    EXPECT_EQ(bytes[42470 + 95], 60);

    Edit(IDC_NAME)->setFocus(Qt::TabFocusReason);
    // Clears the selection that the Tab focus made, so that "z" is appended and does not replace
    // the name.
    Edit(IDC_NAME)->end(false);
    QTest::keyClicks(Edit(IDC_NAME), "z");
    Leave(IDC_NAME);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    bytes = ReadAll(path);
    // Once edited, the name is built anew: 0x22 stays behind the ¤, "z" becomes 0xAA, and the rest
    // is filled with zeros, so the stray 0x92 and 0x05 are gone.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42465 + 95, bytes.begin() + 42470 + 95),
              (std::vector<std::uint8_t>{0x71, 0x22, 0xAA, 0x00, 0x00}))
        << "an edited name keeps the byte behind its placeholder";
}

// Money belongs to the party and not to a member, so an edit made while member 3 is chosen must
// reach the same offsets as with any other member.
TEST_F(EditorCommands, ApplyWritesTheMoneyWhicheverMemberIsChosen)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    ChooseMember(3);
    Type(IDC_MONEY_ON_HAND, "777");
    Leave(IDC_MONEY_ON_HAND);
    Type(IDC_MONEY_IN_BANK, "65536");
    Leave(IDC_MONEY_IN_BANK);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    // Both amounts are four bytes, lowest byte first. 777 is 0x309, stored as 09 03 00 00 from
    // 42052, and 65536 is 0x10000, stored as 00 00 01 00 from 42056. The second value shows that
    // the upper half is written too.
    EXPECT_EQ(ReadAll(path), With(fixture.bytes, {{42052, 0x09}, {42053, 0x03}, {42054, 0}, {42055, 0},
                                                  {42056, 0}, {42057, 0}, {42058, 0x01}, {42059, 0}}));
}

// There is no Leave before the key press: Enter itself has to take over the typed text, clamp it
// and apply it. The level is a single byte, so 300 becomes 255; storing its low byte would give 44
// instead.
TEST_F(EditorCommands, EnterInAFieldAppliesTheTypedValueClamped)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    Type(IDC_LEVEL, "300");
    QTest::keyClick(Edit(IDC_LEVEL), Qt::Key_Return);

    EXPECT_EQ(ReadAll(path), With(fixture.bytes, {{42470, 255}}));
    EXPECT_EQ(Text(IDC_LEVEL), "255");
    EXPECT_TRUE(dlg->isVisible()) << "Enter must not end the program";
}

// Opening closes the present file only after a path has been chosen, so a cancelled chooser must
// leave the file, the chosen member and the title as they were. Member 1 is chosen first because a
// form that was reloaded would fall back to member 0.
TEST_F(EditorCommands, ACancelledChooserKeepsTheOpenFile)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    ChooseMember(1);

    dlg->SendCommand(ID_FILE_OPEN);  // no path chosen: cancelled
    EXPECT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Members()->currentIndex(), 1);
    EXPECT_EQ(Text(IDC_NAME), "Paula");
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");

    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(ReadAll(path), fixture.bytes) << "the old file is still the one open";
}

// Both paths fail for reasons that do not depend on permissions: one is a directory, the other
// lies in a directory that does not exist. After each failure the first file must still be open
// and shown.
TEST_F(EditorCommands, APathThatCannotBeOpenedForUpdateIsReportedAndChangesNothing)
{
    const auto path = Open(StateFixture().bytes);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } rows[] = {
        {dir.path(), "Is a directory"},
        {dir.path() / "missing" / "state.zst", "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        // Cleared for each row so that the count of 1 belongs to this path alone.
        prompts.messages.clear();
        OpenPath(row.path);
        ASSERT_EQ(prompts.messages.size(), 1);
        const QString text = prompts.messages[0].text;
        EXPECT_TRUE(text.startsWith(QString::fromStdString(row.path.string()) + " cannot be opened")) << text.toStdString();
        EXPECT_TRUE(text.contains(row.reason)) << text.toStdString();
        EXPECT_EQ(prompts.messages[0].caption, "Pomander");
        EXPECT_TRUE(dlg->HasOpenFile());
        EXPECT_EQ(Text(IDC_NAME), "Ness");
    }
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(ReadAll(path), StateFixture().bytes) << "the first file is still the one open";
}

// The refusal comes from the size and must leave the earlier file in place. With records 95 bytes
// apart from 42465, the slot of member 3 begins at 42750 and runs to 42845, so a file of 42828
// bytes ends inside it.
TEST_F(EditorCommands, AFileTooShortForAPartyIsRefusedWithAReason)
{
    Open(StateFixture().bytes, "good.zst");
    std::vector<std::uint8_t> shortFile = StateFixture().bytes;
    shortFile.resize(42828);
    const auto path = Open(shortFile, "short.zst");

    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromStdString(path.string())));
    EXPECT_TRUE(prompts.messages[0].text.contains("42828 bytes"));
    EXPECT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Text(IDC_NAME), "Ness");
    EXPECT_EQ(ReadAll(path).size(), 42828u) << "a refused file is never written";
}

// Member 3 is chosen before the second file is opened, so a selection carried over from the first
// file would be noticed. The changed name tells the second file's member 0 from the first's.
TEST_F(EditorCommands, OpeningANewFileClosesTheOldAndShowsItsMemberZero)
{
    Open(StateFixture().bytes, "first.zst");
    ChooseMember(3);
    StateFixture second;
    second.PutName(0, "Zed");
    Open(second.bytes, "second.zst");
    EXPECT_EQ(Members()->currentIndex(), 0);
    EXPECT_EQ(Text(IDC_NAME), "Zed");
}

// Commands are sent straight to the window, so the handlers themselves must cope with having no
// file, whatever state the buttons are in.
TEST_F(EditorCommands, CloseShowsTheEmptyFormAndApplyThenDoesNothing)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    dlg->SendCommand(ID_FILE_CLOSE);
    EXPECT_FALSE(dlg->HasOpenFile());
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - No File Loaded");
    EXPECT_EQ(Members()->count(), 0);
    EXPECT_FALSE(Edit(IDC_LEVEL)->isEnabled());

    dlg->SendCommand(IDC_APPLY_CHANGES);
    // This has to return without opening the goods dialog, as nothing here is set up to answer
    // one.
    dlg->SendCommand(IDC_GOODS);
    dlg->SendCommand(ID_FILE_CLOSE);  // with nothing open it only refreshes
    EXPECT_EQ(ReadAll(path), fixture.bytes);
}

// Apply has already stored the typed value, so Exit finds nothing pending and closes without a
// question. Guts is at 42489, 19 bytes after the level.
TEST_F(EditorCommands, ExitClosesTheFileWithEverythingAppliedInIt)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    Type(IDC_GUTS, "200");
    Leave(IDC_GUTS);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    dlg->SendCommand(ID_FILE_EXIT);
    EXPECT_FALSE(dlg->HasOpenFile());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(ReadAll(path), With(fixture.bytes, {{42489, 200}}));
}

TEST_F(EditorCommands, EscapeEndsTheRunWithoutTouchingTheFile)
{
    // With nothing typed, at once.
    const StateFixture fixture;
    auto path = Open(fixture.bytes);
    QTest::keyClick(Edit(IDC_LEVEL), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(ReadAll(path), fixture.bytes);
}

// Typed and not applied: Escape, File > Exit (Ctrl+Q) and the close box ask
// first; Cancel keeps the form as typed, Discard closes without a write,
// Apply writes and closes.
TEST_F(EditorCommands, ClosingWithTypedChangesAsksFirst)
{
    const StateFixture fixture;
    // Each way takes the window as a parameter, so it acts on the one that is current when it is
    // called, after ReopenWindow.
    const struct {
        const char* what;
        std::function<void(CPartyEditorDlg&)> close;
    } ways[] = {
        {"Escape", [](CPartyEditorDlg& d) { QTest::keyClick(d.GetDlgItem(IDC_LEVEL), Qt::Key_Escape); }},
        {"File > Exit", [](CPartyEditorDlg& d) { d.SendCommand(ID_FILE_EXIT); }},
        {"the close box", [](CPartyEditorDlg& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // IDYES stands for Apply, IDNO for Discard and IDCANCEL for staying in the window.
        for (const int answer : {IDCANCEL, IDNO, IDYES}) {
            SCOPED_TRACE(answer);
            // Two of the three answers close the window, so each pass needs a fresh one.
            ReopenWindow();
            const auto path = Open(fixture.bytes);
            // The field is not left before closing: text still being typed counts as a pending
            // change as well.
            Type(IDC_LEVEL, "99");
            prompts.messages.clear();
            prompts.yesNoAnswers = {answer};
            way.close(*dlg);
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(prompts.messages[0].text.startsWith("Apply the changes to state.zst before closing?"))
                << prompts.messages[0].text.toStdString();
            EXPECT_TRUE(prompts.messages[0].text.contains("Typed and not yet applied: Level."));
            // The low four bits of a message box type select its set of buttons; the mask removes
            // the icon and other flags above them.
            EXPECT_EQ(prompts.messages[0].type & 0x0F, MB_APPLYDISCARDCANCEL);
            EXPECT_EQ(dlg->isVisible(), answer == IDCANCEL);
            // Only Apply brings 99 into the file; after Cancel and Discard the level byte is still
            // the fixture's.
            EXPECT_EQ(ReadAll(path)[42470], answer == IDYES ? 99 : fixture.bytes[42470]);
            if (answer == IDCANCEL) {
                EXPECT_EQ(Text(IDC_LEVEL), "99") << "the form as typed";
            }
        }
    }
}

namespace {

using EditorOnAFailingFile = EditorHarness<FaultyEditor>;

}  // namespace

// `openError` makes the open fail outright, in contrast to `updateError` further down, which still
// lets the file be opened for reading. The name "Ness" shows that the form stayed with the first
// file.
TEST_F(EditorOnAFailingFile, AFileOpenRefusedBySystemIsReportedWithItsReason)
{
    const auto first = Open(StateFixture().bytes);
    dlg->openError = EACCES;  // as for a user without write permission, or a read-only mount
    const auto second = dir.Write("locked.zst", StateFixture(5).bytes);
    OpenPath(second);

    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromStdString(second.string())));
    EXPECT_TRUE(prompts.messages[0].text.contains("Permission denied"));
    EXPECT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Text(IDC_NAME), "Ness");

    prompts.messages.clear();
    // `openError` is still set here, so a cancelled chooser must not lead to an attempt to open,
    // or a message would appear.
    dlg->SendCommand(ID_FILE_OPEN);  // the chooser cancelled: nothing is said
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// The party of the new file has to be read before the old file is given up. Here that reading
// fails after the open has succeeded, so the old file, its title and even the typed 12 must
// survive.
TEST_F(EditorOnAFailingFile, AFileWhosePartyCannotBeReadIsRefusedAndTheOpenFileKept)
{
    StateFixture a;
    // The fixture's own level is 10, so 77 tells the first file from the faulty one, whose bytes
    // are the plain fixture's.
    a.Put(42470, 77, 1);  // member 0's level
    const auto first = Open(a.bytes);
    Type(IDC_LEVEL, "12");
    Leave(IDC_LEVEL);

    // "faulty.zst" is served by `dlg->file`, whose content is held in `bytes`. The switch
    // therefore has no effect on the real file that is open.
    dlg->file.failReads = true;
    OpenPath("faulty.zst");
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("faulty.zst cannot be opened as a save state"));
    EXPECT_TRUE(prompts.messages[0].text.contains("could not be read: reading failed: Input/output error"))
        << prompts.messages[0].text.toStdString();

    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");
    EXPECT_EQ(Text(IDC_LEVEL), "12") << "the open file's form is kept as it was";
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(ReadAll(first)[42470], 12) << "Apply writes to the file that stayed open";
    EXPECT_EQ(dlg->file.bytes, StateFixture().bytes) << "nothing reaches the refused file";
}

// A file that may not be written (a read-only mount, no write permission)
// opens to be looked at: the title says so, and nothing offers to write it.
TEST_F(EditorOnAFailingFile, AFileThatMayNotBeWrittenOpensReadOnly)
{
    // Both errors count as "may not be written" and must give the same read-only state; the window
    // is reused, so each pass closes its file and resets the error.
    for (const int error : {EROFS, EACCES}) {
        SCOPED_TRACE(error);
        dlg->updateError = error;
        const StateFixture fixture;
        const auto path = dir.Write("locked.zst", fixture.bytes);
        OpenPath(path);
        ASSERT_TRUE(dlg->HasOpenFile());
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
        EXPECT_TRUE(dlg->IsReadOnly());
        EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded (read-only)");
        EXPECT_EQ(Text(IDC_NAME), "Ness");
        EXPECT_FALSE(Button(IDC_APPLY_CHANGES)->isEnabled());
        EXPECT_TRUE(Button(IDC_APPLY_CHANGES)->toolTip().contains("is open read-only"));
        // Enter presses no Apply, and the goods dialog's Apply writes nothing either.
        Type(IDC_LEVEL, "60");
        QTest::keyClick(Edit(IDC_LEVEL), Qt::Key_Return);
        // The watcher must exist before the goods command is sent, because a modal dialog does not
        // return control to this test until it ends.
        ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDC_GOODS_APPLY); });
        dlg->SendCommand(IDC_GOODS);
        ASSERT_FALSE(prompts.messages.isEmpty());
        EXPECT_TRUE(prompts.messages.back().text.contains("is open read-only")) << prompts.messages.back().text.toStdString();
        EXPECT_EQ(ReadAll(path), fixture.bytes);
        prompts.messages.clear();
        dlg->SendCommand(ID_FILE_CLOSE);
        EXPECT_TRUE(Button(IDC_APPLY_CHANGES)->isEnabled()) << "the empty form, as before"; 
        dlg->updateError = 0;
    }
}

// The three commands that give up an open file must each report a failing close, exactly once. The
// failure does not hold the command back: Close and Exit end with no file open, and Open goes on
// to the next file.
TEST_F(EditorOnAFailingFile, AFailedCloseIsReported)
{
    for (int command : {ID_FILE_CLOSE, ID_FILE_OPEN, ID_FILE_EXIT}) {
        SCOPED_TRACE(command);
        prompts.messages.clear();
        FaultyEditor editor;
        // The local editor stands in as the main window during its pass.
        app.m_pMainWnd = &editor;
        editor.Create();
        prompts.chosenPaths << "faulty.zst";
        editor.SendCommand(ID_FILE_OPEN);
        ASSERT_TRUE(editor.HasOpenFile());

        // Set after the opening, so the failure meets the close that the command under test brings
        // about.
        editor.file.failClose = true;
        if (command == ID_FILE_OPEN)
            prompts.chosenPaths << QString::fromStdString(dir.Write("next.zst", StateFixture().bytes).string());
        editor.SendCommand(command);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.startsWith("faulty.zst could not be closed: Input/output error"))
            << prompts.messages[0].text.toStdString();
        EXPECT_EQ(editor.HasOpenFile(), command == ID_FILE_OPEN);
        // Put back before `editor` is destroyed at the end of the pass, as the application would
        // otherwise keep a pointer to a window that is gone.
        app.m_pMainWnd = dlg.get();
    }
}

// After a failed write the form is normally refreshed from the file, and the message says so. When
// that reading fails as well, the message must drop the claim and report the second failure.
TEST_F(EditorOnAFailingFile, AFailedReadBackAfterAFailedWriteIsNotCalledTheFilesContent)
{
    OpenPath("faulty.zst");
    Type(IDC_LEVEL, "99");
    Leave(IDC_LEVEL);
    dlg->file.failWrites = true;
    // Reading may fail only from here on, because opening the file had to read its party.
    dlg->file.failReads = true;
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    ASSERT_EQ(prompts.messages.size(), 1);
    const QString text = prompts.messages[0].text;
    EXPECT_TRUE(text.startsWith("The changes could not be written to faulty.zst")) << text.toStdString();
    EXPECT_FALSE(text.contains("The form shows what the file holds now")) << text.toStdString();
    EXPECT_TRUE(text.contains("Reading the file back failed too")) << text.toStdString();
}

TEST_F(EditorCommands, ApplySyncsTheFileToTheDiskAndReportsAFailedSync)
{
    const auto path = Open(StateFixture().bytes);
    Type(IDC_LEVEL, "55");
    Leave(IDC_LEVEL);
    // The counter is shared by the whole process, so the test compares against its value at this
    // point and not against zero.
    const int before = FailingSync::calls;
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(FailingSync::calls, before + 2) << "the backup made before the first write, and the file";
    EXPECT_TRUE(prompts.messages.isEmpty());

    // The same values again change nothing, and nothing is written or synced.
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(FailingSync::calls, before + 2);
    EXPECT_TRUE(prompts.messages.isEmpty());

    Type(IDC_LEVEL, "56");
    Leave(IDC_LEVEL);
    // The sync fails after the bytes have been written. The user gets the error, but the file
    // already holds 56, as the last check shows.
    FailingSync::errorToGive = EIO;
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    // Reset before the first assertion, since a failing ASSERT leaves the test at once and the
    // error would then reach later tests.
    FailingSync::errorToGive = 0;
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("syncing to disk failed: Input/output error"))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ReadAll(path)[42470], 56);
}

// A failed Apply reads the file back, so the edit 99 gives way to the stored level 10. Keeping 99
// on screen would suggest that it had been saved.
TEST_F(EditorOnAFailingFile, ApplyReportsTheFailureAndShowsWhatTheFileHolds)
{
    OpenPath("faulty.zst");
    ASSERT_TRUE(dlg->HasOpenFile());
    Type(IDC_LEVEL, "99");
    Leave(IDC_LEVEL);

    dlg->file.failWrites = true;
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("The changes could not be written to faulty.zst"));
    EXPECT_TRUE(prompts.messages[0].text.contains("Input/output error"));
    EXPECT_EQ(Text(IDC_LEVEL), "10") << "the form must show the file, not the edit";
    EXPECT_EQ(dlg->file.bytes, StateFixture().bytes);
}

// α β γ Σ Ω, which few keyboards type, are on the name field's context menu:
// chosen there, each goes in where the cursor is and reaches the file.
TEST_F(EditorCommands, ThePsiLettersAreOnTheNameFieldsContextMenu)
{
    const auto path = Open(StateFixture().bytes);
    QLineEdit* name = Edit(IDC_NAME);
    Type(IDC_NAME, "Ne");
    QStringList offered;
    // Queued before the menu is asked for, because the menu may run its own event loop inside
    // sendEvent. The callback then runs while the popup is open, picks a letter and closes it, so
    // the test can go on.
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->menu() && action->text() == "Insert PSI Letter") {
                for (QAction* letter : action->menu()->actions())
                    offered << letter->text();
                // The letters are listed as α, β, γ, Σ, Ω, which puts Ω at index 4.
                action->menu()->actions().at(4)->trigger();  // Ω
            }
        }
        menu->close();
    });
    QContextMenuEvent ask(QContextMenuEvent::Keyboard, QPoint(2, 2), name->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(name, &ask);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    EXPECT_EQ(offered, QStringList({"\u03b1", "\u03b2", "\u03b3", "\u03a3", "\u03a9"}));
    EXPECT_EQ(name->text(), QString::fromUtf8("Ne\u03a9"));
    // Back from the menu, the window and the field have the focus again, as
    // the desktop gives it back.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    name->setFocus();
    Leave(IDC_NAME);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    const auto bytes = ReadAll(path);
    // "N" and "e" are stored as 0x7E and 0x95 by the 0x30 offset, and Ω as its own byte 0x8F,
    // behind them where the cursor stood after typing.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42465, bytes.begin() + 42468),
              (std::vector<std::uint8_t>{0x7E, 0x95, 0x8F}));
}
