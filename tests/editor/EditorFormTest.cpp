// The editor window's form: its two display states, the field limits, the
// data exchange and the layout.

#include <QAbstractItemView>
#include <QClipboard>

#include "EditorHarness.h"
#include "Resources.h"

namespace {

// Drives the party editor window as a user would and compares what its fields then show. Each test
// gets a window of its own from the harness; most write a fixture state to a file, open it through
// the File, Open command, and type with key events. Leaving a field with Tab is what triggers the
// limits and the empty-field report, so the tests must type first, then leave, then read the text.
// One test calls the data exchange directly, and the last ones compare control geometry with
// dialog units and the client area.
const int kNumberFields[] = {IDC_MONEY_IN_BANK, IDC_DEFENSE, IDC_EXP,    IDC_GUTS, IDC_HP,    IDC_MAX_HP,
                             IDC_IQ,            IDC_LEVEL,   IDC_LUCK,   IDC_MONEY_ON_HAND,   IDC_OFFENSE,
                             IDC_PP,            IDC_MAX_PP,  IDC_SPEED,  IDC_VITALITY};

using EditorForm = EditorHarness<>;

}  // namespace

TEST_F(EditorForm, StartsWithNoFileLoaded)
{
    for (int id : kNumberFields) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Edit(id)->isEnabled());
        EXPECT_EQ(Text(id), "0");
    }
    EXPECT_FALSE(Edit(IDC_NAME)->isEnabled());
    EXPECT_EQ(Text(IDC_NAME), "");
    EXPECT_EQ(Members()->count(), 0);
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - No File Loaded");
    // Unlike the fields, the two buttons stay enabled with no file open, so their commands can
    // arrive in that state.
    EXPECT_TRUE(Button(IDC_APPLY_CHANGES)->isEnabled());
    EXPECT_TRUE(Button(IDC_GOODS)->isEnabled());
}

TEST_F(EditorForm, OpeningAStateShowsMemberZeroAndTheFourNames)
{
    // Starting from another control proves that opening moves the focus. The name field is
    // disabled until then, and Qt gives no focus to a disabled widget, so the form has to enable
    // it first.
    Button(IDC_APPLY_CHANGES)->setFocus();  // where a click left it
    Open(StateFixture().bytes);
    EXPECT_EQ(dlg->focusWidget(), Edit(IDC_NAME)) << "a save just opened is edited from its name";

    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");
    ASSERT_EQ(Members()->count(), 4);
    EXPECT_EQ(Members()->itemText(0), "Ness");
    EXPECT_EQ(Members()->itemText(1), "Paula");
    EXPECT_EQ(Members()->itemText(2), "Jeff");
    EXPECT_EQ(Members()->itemText(3), "Poo");
    EXPECT_EQ(Members()->currentIndex(), 0);

    const struct {
        int id;
        const char* shown;
    } rows[] = {
        {IDC_NAME, "Ness"}, {IDC_LEVEL, "10"},   {IDC_EXP, "1007"},   {IDC_HP, "100"},
        {IDC_MAX_HP, "120"}, {IDC_PP, "30"},      {IDC_MAX_PP, "40"},  {IDC_OFFENSE, "20"},
        {IDC_DEFENSE, "21"}, {IDC_SPEED, "22"},   {IDC_GUTS, "23"},    {IDC_LUCK, "24"},
        {IDC_VITALITY, "25"}, {IDC_IQ, "26"},     {IDC_MONEY_ON_HAND, "1234"}, {IDC_MONEY_IN_BANK, "567890"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(Edit(row.id)->isEnabled());
        EXPECT_EQ(Text(row.id), row.shown);
    }
}

TEST_F(EditorForm, ChoosingAMemberShowsItAsReadFromTheFileAndDropsEdits)
{
    Open(StateFixture().bytes);
    Type(IDC_LEVEL, "77");
    Leave(IDC_LEVEL);
    ASSERT_EQ(Text(IDC_LEVEL), "77");

    // The list is walked with the Down key, so member 1 is selected on the way to member 2.
    ChooseMember(2);
    EXPECT_EQ(Text(IDC_NAME), "Jeff");
    EXPECT_EQ(Text(IDC_LEVEL), "12");
    EXPECT_EQ(Text(IDC_LUCK), "44");  // stats of member 2 start at 40: luck is the fifth

    ChooseMember(0);
    EXPECT_EQ(Text(IDC_LEVEL), "10") << "the unapplied 77 must be gone";
}

// ChooseMember cannot test this: its loops send no key when the index already matches. The popup
// has to be used instead.
TEST_F(EditorForm, ChoosingTheMemberAlreadyShownKeepsTheTypedEdits)
{
    Open(StateFixture().bytes);
    ChooseMember(1);
    Type(IDC_LEVEL, "77");
    Leave(IDC_LEVEL);

    // Drop the list down and take the entry already chosen, with the mouse's
    // or the keyboard's Enter.
    QComboBox* list = Members();
    list->showPopup();
    // Accepting the current entry makes QComboBox emit activated although the index does not
    // change. A form that reloaded on each activation would lose the 77 here.
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(Text(IDC_LEVEL), "77") << "choosing the same member is no change of member";
}

TEST_F(EditorForm, LeavingAFileWithAnEmptiedFieldAsksNothing)
{
    for (int command : {ID_FILE_CLOSE, ID_FILE_OPEN}) {
        SCOPED_TRACE(command);
        Open(StateFixture().bytes);
        prompts.messages.clear();
        Type(IDC_HP, "");  // focused and empty
        // The path must be queued before the command is sent, because the fake prompt answers from
        // this list. Closing needs no path.
        if (command == ID_FILE_OPEN)
            prompts.chosenPaths << QString::fromStdString(dir.Write("other.zst", StateFixture(3).bytes).string());
        dlg->SendCommand(command);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
        EXPECT_EQ(dlg->HasOpenFile(), command == ID_FILE_OPEN);
        // The emptied text is discarded on both ways out: the newly opened file shows its own 100,
        // and the closed form goes back to 0.
        EXPECT_EQ(Text(IDC_HP), command == ID_FILE_OPEN ? "100" : "0");
        dlg->SendCommand(ID_FILE_CLOSE);
    }
}

TEST_F(EditorForm, LeavingAFieldClampsItToItsLimits)
{
    StateFixture fixture;
    fixture.Put(42052, static_cast<std::uint32_t>(-2), 4);  // money on hand reads as -2
    Open(fixture.bytes);
    // Limits do not apply on loading: the four bytes are read as a signed number and shown
    // unchanged, even below zero.
    ASSERT_EQ(Text(IDC_MONEY_ON_HAND), "-2");

    const struct {
        int id;
        QString typed;
        const char* shown;
    } rows[] = {
        {IDC_LEVEL, "300", "255"},
        {IDC_LEVEL, "255", "255"},
        {IDC_HP, "12345678901234567890", "65535"},
        {IDC_MAX_PP, "65536", "65535"},
        {IDC_MONEY_ON_HAND, "100000", "99999"},
        {IDC_MONEY_IN_BANK, "10000000", "9999999"},
        {IDC_EXP, "99999999999", "9999999"},
        {IDC_EXP, "0", "0"},
        {IDC_IQ, "007", "7"},
    };
    // All rows run in one window, each replacing the text before it. The 20-digit entry is beyond
    // a signed 64-bit integer and must still end at the upper limit, 65535, and "007" shows that
    // leaving rewrites even a value within its limits as a plain number.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        Type(row.id, row.typed);
        Leave(row.id);
        EXPECT_EQ(Text(row.id), row.shown);
    }
}

TEST_F(EditorForm, ANegativeValueFromTheFileBecomesZeroOnLeavingTheField)
{
    StateFixture fixture;
    fixture.Put(42056, 0x80000000u, 4);  // money in the bank reads as -2147483648
    Open(fixture.bytes);
    // Nothing is typed: taking the focus and giving it up is enough to clamp the value. The field
    // must hold the focus first, or there would be no leaving.
    Edit(IDC_MONEY_IN_BANK)->setFocus(Qt::TabFocusReason);
    Leave(IDC_MONEY_IN_BANK);
    EXPECT_EQ(Text(IDC_MONEY_IN_BANK), "0");
}

TEST_F(EditorForm, DigitFieldsRefuseAnythingButDigits)
{
    Open(StateFixture().bytes);
    // Each key is judged alone, so a refused one leaves the digits around it: 1, 2 and 3 stay,
    // while the letter, the minus and the space are dropped. Pasting differs, being refused as a
    // whole.
    Type(IDC_SPEED, "1a-2 3");
    EXPECT_EQ(Text(IDC_SPEED), "123");
}

TEST_F(EditorForm, PastedTextMustFitTheField)
{
    Open(StateFixture().bytes);
    const struct {
        int id;
        QString pasted;
        QString shown;
    } rows[] = {
        {IDC_NAME, "Bjornsson", "Bjorn"},                     // cut to five
        {IDC_NAME, QString::fromUtf8("Bj\u00f6rn"), ""},      // not in the game's alphabet: refused whole
        {IDC_NAME, QString::fromUtf8("A\u4e2d"), ""},          // no 8-bit code: refused whole
        {IDC_NAME, QString::fromUtf8("\U0001F600"), ""},
        {IDC_SPEED, "12a", ""},                                 // not all digits: refused whole
        {IDC_SPEED, "-5", ""},
        {IDC_EXP, "123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pasted.toStdString());
        // Emptying the field first means that an empty result shows the paste was refused, not
        // that older text survived.
        Type(row.id, "");
        QApplication::clipboard()->setText(row.pasted);
        QTest::keyClick(Edit(row.id), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(row.id), row.shown);
    }
}

TEST_F(EditorForm, ATakeInStopsAtTheFirstBadEntry)
{
    Open(StateFixture().bytes);
    // In exchange order: bank, defense, experience, guts, ...
    Edit(IDC_MONEY_IN_BANK)->setText("5");
    // Setting the text directly sends no keys and moves no focus, so nothing is clamped or
    // reported before the exchange runs.
    Edit(IDC_DEFENSE)->setText("6");
    Edit(IDC_EXP)->setText("");  // bad: not a number
    Edit(IDC_GUTS)->setText("7");
    Edit(IDC_VITALITY)->setText("8");

    // Entries are taken one by one with no rollback. The 5 and 6 ahead of the bad entry are kept,
    // while experience and the fields after it keep their held values, so the 7 and 8 are lost
    // when the form is refreshed. Only one message appears.
    EXPECT_FALSE(dlg->UpdateData(true));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].owner, dlg.get());
    EXPECT_EQ(prompts.messages[0].text, "Please enter a whole number.");

    dlg->UpdateData(false);  // shows the held values
    EXPECT_EQ(Text(IDC_MONEY_IN_BANK), "5");
    EXPECT_EQ(Text(IDC_DEFENSE), "6");
    EXPECT_EQ(Text(IDC_EXP), "1007");
    EXPECT_EQ(Text(IDC_GUTS), "23");
    EXPECT_EQ(Text(IDC_VITALITY), "25");
}

TEST_F(EditorForm, AnEmptiedFieldIsReportedAndGetsItsValueBack)
{
    Open(StateFixture().bytes);
    Type(IDC_HP, "");
    // An empty field has no number to clamp, so the held 100 is put back after the report.
    Leave(IDC_HP);
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(Text(IDC_HP), "100");
}

TEST_F(EditorForm, KeyboardOrderIsTemplateOrderThenTheMemberList)
{
    QList<int> expected;
    for (const ControlTemplate& c : FindDialogTemplate(IDD_PARTY_EDITOR)->controls) {
        if (c.kind == ControlKind::Edit || c.kind == ControlKind::PushButton)
            expected << c.id;
    }
    expected << IDC_MEMBER_LIST;

    Open(StateFixture().bytes);  // enables the fields
    QList<int> order;
    QWidget* w = Edit(IDC_NAME);
    w->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < expected.size(); ++i) {
        // The focus is recorded before Tab is pressed, so the first entry is the name field itself
        // and the last Tab goes unrecorded.
        order << dlg->GetDlgCtrlID(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(EditorForm, ControlsSitAtTheirDialogUnits)
{
    const DialogBaseUnits base = dlg->BaseUnits();
    // Rounds to the nearest pixel, halves upward. With a base width of 6, 63 units give (378 + 2)
    // / 4 = 95, where the exact value is 94.5.
    auto px = [&](int du, int unit, int per) { return (du * unit + per / 2) / per; };
    const struct {
        int id, x, y, cx, cy;
    } rows[] = {
        {IDC_NAME, 50, 34, 63, 13},
        {IDC_LUCK, 158, 114, 25, 13},
        {IDC_MONEY_IN_BANK, 240, 34, 41, 13},
        {IDC_APPLY_CHANGES, 226, 118, 64, 15},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const QRect g = dlg->GetDlgItem(row.id)->geometry();
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height. Position and size are rounded separately, so a right edge may differ by a
        // pixel from one converted as a whole.
        EXPECT_EQ(g, QRect(px(row.x, base.cx, 4), px(row.y, base.cy, 8), px(row.cx, base.cx, 4), px(row.cy, base.cy, 8)));
    }
    // The member list stands in the column of the fields below it.
    EXPECT_NEAR(Members()->x(), Edit(IDC_NAME)->x(), 1);
    // QRect's bottom is the last row inside the rectangle, so a list that ends directly above the
    // name field still passes.
    EXPECT_LT(Members()->geometry().bottom(), Edit(IDC_NAME)->y());
}

TEST_F(EditorForm, EveryControlLiesInsideTheWindow)
{
    const QRect client = dlg->ClientArea()->rect();
    // Only direct children are compared, because a widget's geometry is relative to its parent; a
    // nested widget's would not be in client area coordinates.
    for (QWidget* child : dlg->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(child->metaObject()->className());
        EXPECT_TRUE(client.contains(child->geometry())) << child->geometry().x() << "," << child->geometry().y();
    }
}
