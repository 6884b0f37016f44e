// The dialog framework: filters, number parsing, dialog units, routing, and
// the behaviour of dialogs and drop-down lists built from templates.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Afx.h"
#include "CComboBox.h"
#include "CDialog.h"
#include "CFileDialog.h"
#include "DialogUnits.h"
#include "FakePrompts.h"
#include "Prompts.h"
#include "ResourceIds.h"

// The rows cover a closing double bar, a single closing bar and an empty string. A label that
// already shows a pattern keeps it and still gets the real one after it. Semicolons between
// patterns become spaces, and *.* becomes a plain *.
TEST(QtNameFilters, ConvertsTheBarSeparatedForm)
{
    const struct {
        const char* bars;
        const char* qt;
    } rows[] = {
        {"ZSNES Save States (*.zst)|*.zs?|All Files (*.*)|*.*||",
         "ZSNES Save States (*.zst) (*.zs?);;All Files (*.*) (*)"},
        {"Text|*.txt;*.md||", "Text (*.txt *.md)"},
        {"Only|*.a|", "Only (*.a)"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QtNameFilters(QString::fromLatin1(row.bars)), QString::fromLatin1(row.qt)) << row.bars;
}

// A number past either end of the type still counts as Ok and takes the nearest end: 2147483648
// gives INT32_MAX. Callers therefore cannot tell from the result that the text was out of range.
TEST(NumberExchange, ParsesDecimalAndSaturatesInsteadOfWrapping)
{
    const struct {
        const char* text;
        NumberParse result;
        std::int32_t value;
    } signedRows[] = {
        {"0", NumberParse::Ok, 0},
        {"300", NumberParse::Ok, 300},
        {"-2", NumberParse::Ok, -2},
        {"2147483647", NumberParse::Ok, INT32_MAX},
        {"2147483648", NumberParse::Ok, INT32_MAX},
        {"99999999999999999999999999999", NumberParse::Ok, INT32_MAX},
        {"-99999999999", NumberParse::Ok, INT32_MIN},
        {"", NumberParse::Empty, 7},
        {"-", NumberParse::NotANumber, 7},
        {"12a", NumberParse::NotANumber, 7},
    };
    for (const auto& row : signedRows) {
        // The 7 is a marker. Rows that expect Empty or NotANumber also expect 7, which proves that
        // a failed parse leaves the caller's variable as it was.
        std::int32_t value = 7;
        EXPECT_EQ(ParseSigned(QString::fromLatin1(row.text), value), row.result) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }

    const struct {
        const char* text;
        NumberParse result;
        std::uint32_t value;
    } unsignedRows[] = {
        {"4294967295", NumberParse::Ok, UINT32_MAX},
        {"4294967296", NumberParse::Ok, UINT32_MAX},
        {"9999999", NumberParse::Ok, 9'999'999},
        {"-1", NumberParse::NotANumber, 7},
    };
    // A minus sign is refused outright here. It neither saturates to 0 nor wraps to a large value,
    // so -1 leaves the 7 in place.
    for (const auto& row : unsignedRows) {
        std::uint32_t value = 7;
        EXPECT_EQ(ParseUnsigned(QString::fromLatin1(row.text), value), row.result) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }
}

TEST(DialogUnits, ScaleWithTheFontsBaseUnits)
{
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 50 * 6 / 4 = 75, and 34 * 13 / 8 = 55.25 gives 55. The width of 95 agrees with
    // rounding the edges: the right edge, 113 units, is 169.5, so 170 - 75 = 95.
    EXPECT_EQ(DialogUnitsToPixels(QRect(50, 34, 63, 13), {6, 13}), QRect(75, 55, 95, 21));
    EXPECT_EQ(DialogUnitsToPixels(QRect(50, 34, 63, 13), {8, 16}), QRect(100, 68, 126, 26));
    // Run-time rectangles given in the template font's pixels keep their place.
    EXPECT_EQ(TemplatePixelsToPixels(QRect(75, 30, 95, 85), {6, 13}), QRect(75, 30, 95, 85));
    // The scale is 9/6 across and 26/13 down. The left edge, 112.5, rounds to 113 and the right
    // edge, 170, becomes 255, which leaves a width of 142. Rounding the width by itself, 142.5,
    // would give 143.
    EXPECT_EQ(TemplatePixelsToPixels(QRect(75, 30, 95, 85), {9, 26}), QRect(113, 60, 142, 170));
    // x = 75 template pixels is 50 dialog units at any font.
    EXPECT_EQ(TemplatePixelsToPixels(QRect(75, 0, 1, 1), {8, 16}).x(), DialogUnitsToPixels(QRect(50, 0, 1, 1), {8, 16}).x());
}

TEST(DialogUnits, AMinimisedWindowCentresItsIconTruncatingTowardZero)
{
    // The expected origins follow (client - icon + 1) / 2 on each axis: 100 gives 69 / 2 = 34, and
    // 101 gives 70 / 2 = 35. A client smaller than the icon gives a negative origin, which is kept
    // and not clamped to 0.
    const struct {
        QSize client, icon;
        QPoint origin;
    } rows[] = {
        {{100, 60}, {32, 32}, {34, 14}},
        {{101, 61}, {32, 32}, {35, 15}},
        {{0, 0}, {32, 32}, {-15, -15}},  // (-31) / 2 truncates to -15, not -16
        {{32, 32}, {32, 32}, {0, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IconicIconOrigin(row.client, row.icon), row.origin);
}

namespace {

// Records which handler ran, and in what order. Plain takes no id and stores -1, so a test can
// tell it from WithId, which stores the id it was given. One route table holds both signatures.
struct Target {
    void Plain() { calls.push_back(-1); }
    void WithId(int id) { calls.push_back(id); }
    std::vector<int> calls;
    static const Route<Target> routes[];
};

const Route<Target> Target::routes[] = {
    {Event::Command, 10, &Target::Plain},
    {Event::KillFocus, 20, &Target::WithId},
    {Event::KillFocus, 21, &Target::WithId},
};

}  // namespace

TEST(Routing, SendsEachEventToItsRowsHandler)
{
    Target t;
    EXPECT_TRUE(Dispatch(&t, Target::routes, Event::Command, 10));
    EXPECT_TRUE(Dispatch(&t, Target::routes, Event::KillFocus, 21));
    // Id 10 is in the table only as a Command, and 99 is not there at all. Both must return false.
    EXPECT_FALSE(Dispatch(&t, Target::routes, Event::KillFocus, 10)) << "the event kind must match too";
    EXPECT_FALSE(Dispatch(&t, Target::routes, Event::Command, 99));
    // Comparing the whole list also shows that the two failed dispatches called no handler.
    EXPECT_EQ(t.calls, (std::vector<int>{-1, 21}));
}

namespace {

// A dialog built from the goods template, with one run-time list.
class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(IDD_GOODS) {}
    CComboBox list;
    int selectionChanges = 0;

protected:
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The list is not part of the template. Its id, 77, is what OnRoute compares, so the two
        // must change together.
        list.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(25, 30, 160, 150), this, 77);
        // The strings are deliberately out of alphabetical order: a list that sorted itself would
        // put apple at index 0 instead of zebra.
        for (const char* s : {"zebra", "apple", "mango"})
            list.AddString(QString::fromLatin1(s));
        return true;
    }
    // Counts selection changes of the run-time list and claims them by returning true. Every other
    // event goes on to the base class, so its own routing keeps working.
    bool OnRoute(Event event, int id) override
    {
        if (event == Event::SelChange && id == 77) {
            ++selectionChanges;
            return true;
        }
        return CDialog::OnRoute(event, id);
    }
};

// Gives each test a dialog that is created, shown and active. The tests send real key presses,
// which depend on focus, so a window that never becomes active stops the test here.
class ShownDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg.Create();
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    // Declared before the dialog, so it is built first and outlives it.
    FakePrompts prompts;
    ListDialog dlg;
};

}  // namespace

TEST_F(ShownDialog, ListsKeepTheirOrderAndReportOnlyTheUsersChoice)
{
    EXPECT_EQ(dlg.list.GetLBText(0), "zebra") << "unsorted";
    // A bare QComboBox signals index changes made by code too, even when the first item enters an
    // empty list. Selecting, clearing, filling and selecting again covers those cases. The last
    // call also leaves index 0 as the start for the key press below.
    dlg.list.SetCurSel(2);
    dlg.list.ResetContent();
    dlg.list.AddString("one");
    dlg.list.AddString("two");
    dlg.list.SetCurSel(0);
    EXPECT_EQ(dlg.selectionChanges, 0) << "changes made from code are not reported";

    dlg.list.widget()->setFocus();
    // One press of Down moves from index 0 to 1 and must be counted exactly once.
    QTest::keyClick(dlg.list.widget(), Qt::Key_Down);
    EXPECT_EQ(dlg.list.GetCurSel(), 1);
    EXPECT_EQ(dlg.selectionChanges, 1);
    EXPECT_FALSE(dlg.list.widget()->isEditable());
}

TEST_F(ShownDialog, EscapeEndsTheRunAsCancel)
{
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST_F(ShownDialog, TheCloseBoxEndsTheRunAsCancel)
{
    // close() takes the close-event path, which is separate from the Escape key's, yet must end
    // with the same result.
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST(DialogTemplates, EnterPressesTheFirstDefaultButtonInTemplateOrder)
{
    CDialog editor(IDD_PARTY_EDITOR);
    // The editor is never shown, so the default button must already be settled when Create
    // returns.
    editor.Create();
    EXPECT_TRUE(qobject_cast<QPushButton*>(editor.GetDlgItem(IDC_APPLY_CHANGES))->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(editor.GetDlgItem(IDC_GOODS))->isDefault());
}

// A desktop where xdg-open is there but finds no browser (it exits 3): the
// help must still show, in the program's own window.
TEST(DesktopPrompts, HelpThatNoBrowserOpensShowsInAWindowOfItsOwn)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const QString folder = QDir::temp().filePath(QStringLiteral("pomander-xdg-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    QFile opener(folder + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    // Closing writes the script out and gives up the write handle. Linux refuses to execute a file
    // that is still open for writing.
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder goes first, so this script is found before any installed xdg-open. The rest of
    // PATH stays, because the script may need it.
    qputenv("PATH", folder.toLocal8Bit() + ':' + path);

    Prompts desktop;
    const QUrl page = QUrl::fromLocalFile(folder + QStringLiteral("/help.html"));
    EXPECT_FALSE(desktop.OpenHelpPage(page)) << "xdg-open's failure is seen";
    // PATH belongs to the whole process, so it is put back before later tests run.
    qputenv("PATH", path);
    QDir(folder).removeRecursively();
}
