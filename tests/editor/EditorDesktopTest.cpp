// The editor as a desktop program: files dropped on it or named at start,
// the standard shortcuts, names for screen readers, labels in line.

#include <QAccessible>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>

#include "EditorHarness.h"

namespace {

using EditorDesktop = EditorHarness<>;

// Drops local files on the window as a file manager would.
void Drop(QWidget& window, const QList<QUrl>& urls)
{
    // The events keep just a pointer to this object, so it has to outlive both sendEvent calls.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // A desktop delivers no drop to a window that refused the drag on entry. Sending one
    // regardless would test a path that cannot occur.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

}  // namespace

// Goes through one good file, one too short, two at once and an address that is not a local file.
// The short one is refused with a message and leaves the first open; the last two are ignored
// without a word.
TEST_F(EditorDesktop, AFileDroppedOnTheWindowOpensAsIfChosen)
{
    const auto state = dir.Write("dropped.zst", StateFixture().bytes);
    Drop(*dlg, {QUrl::fromLocalFile(QString::fromStdString(state.string()))});
    EXPECT_TRUE(dlg->HasOpenFile());
    EXPECT_EQ(Text(IDC_NAME), "Ness");

    std::vector<std::uint8_t> shortFile = StateFixture().bytes;
    shortFile.resize(100);
    const auto refused = dir.Write("short.zst", shortFile);
    Drop(*dlg, {QUrl::fromLocalFile(QString::fromStdString(refused.string()))});
    ASSERT_EQ(prompts.messages.size(), 1) << "the same checks as File, Open";
    EXPECT_TRUE(prompts.messages[0].text.contains("only 100 bytes"));
    EXPECT_TRUE(dlg->HasOpenFile());

    prompts.messages.clear();
    // Closed first, so that HasOpenFile below can be true only if one of the following drops
    // opened something.
    dlg->SendCommand(ID_FILE_CLOSE);
    Drop(*dlg, {QUrl::fromLocalFile(QString::fromStdString(state.string())),
                QUrl::fromLocalFile(QString::fromStdString(state.string()))});
    EXPECT_FALSE(dlg->HasOpenFile()) << "two files at once open neither";
    Drop(*dlg, {QUrl(QStringLiteral("https://example.org/state.zst"))});
    EXPECT_FALSE(dlg->HasOpenFile());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// OpenAtStart merely notes the path. Creating the window must not open it yet, so that a message
// about a bad file would have a visible window to belong to; showing it and letting the event loop
// run does.
TEST_F(EditorDesktop, AFileNamedAtStartOpensOnceTheWindowIsUp)
{
    CPartyEditorDlg editor;
    app.m_pMainWnd = &editor;
    editor.OpenAtStart(QString::fromStdString(dir.Write("start.zst", StateFixture().bytes).string()));
    editor.Create();
    EXPECT_FALSE(editor.HasOpenFile());
    editor.show();
    // Runs the event loop until the file is open or the time limit passes, as the opening does not
    // happen inside show().
    QTRY_VERIFY(editor.HasOpenFile());
    EXPECT_EQ(editor.GetDlgItemText(IDC_NAME), "Ness");
    EXPECT_EQ(editor.windowTitle(), "Pomander 1.5 - File Loaded");
    // The local editor is destroyed when the test returns, so the application must point to the
    // harness's window again.
    app.m_pMainWnd = dlg.get();
}

// Collects each menu entry as text=shortcut, so the expected list fixes the order, the mnemonics
// and the keys together. An entry without a shortcut ends in "=".
TEST_F(EditorDesktop, TheMenusShowTheStandardShortcutsAndAnswerThem)
{
    QStringList shown;
    for (QAction* menu : dlg->findChild<QMenuBar*>()->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (!item->isSeparator())
                shown << item->text() + u'=' + item->shortcut().toString();
        }
    }
    // Help carries F1 as part of its text, after a tab, and has no shortcut of its own. A real
    // shortcut there would catch the key before the general help could.
    EXPECT_EQ(shown, (QStringList{"&Open=Ctrl+O", "Connect to &RetroArch...=Ctrl+R", "Re&fresh=F5",
                                  "Copy Game to &Battery Save...=", "S&lots...=", "Bac&kups...=", "&Close=Ctrl+W",
                                  "E&xit=Ctrl+Q", "&Goods...=", "G&ame...=Ctrl+G", "&Heal=", "&Revive=",
                                  "Level &Up To...=", "&Max Out=", "Make &Legal=", "&Check...=Ctrl+K", "&Help\tF1=",
                                  "&About="}));

    // Gives the help command a file that exists, so that it has a page to show.
    app.m_pszHelpFilePath = QString::fromStdString(dir.Write("pomander.html", {'<', 'p', '>'}).string());
    QTest::keyClick(dlg.get(), Qt::Key_O, Qt::ControlModifier);
    // The shortcut reached the Open command; no path is queued, so the chooser counts as
    // cancelled.
    EXPECT_EQ(prompts.chooserOptions.size(), 1);
    // F1 is the general help, which the application object answers (tested
    // with it); Help, Help gives the window's own topic.
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_TRUE(prompts.helpPages.isEmpty());
    dlg->SendCommand(ID_HELP_HELP);
    ASSERT_EQ(prompts.helpPages.size(), 1);
    EXPECT_EQ(prompts.helpPages[0].fragment(), "topic-100");
}

// Alt gives the keyboard to the menu bar: the focus comes back to the field,
// so leaving it for the menu bar asks nothing, even of an emptied field.
TEST_F(EditorDesktop, TheMenuBarTakesTheKeyboardFromAnEmptiedField)
{
    Open(StateFixture().bytes);
    Type(IDC_LEVEL, "");
    // The event is built by hand because the reason is what matters here: MenuBarFocusReason marks
    // a loss of focus that is only temporary, so the empty field must not be checked yet.
    QFocusEvent leave(QEvent::FocusOut, Qt::MenuBarFocusReason);
    QApplication::sendEvent(Edit(IDC_LEVEL), &leave);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
}

// The names are the label texts with their colons. The two maximum fields have names without one,
// which fits fields that have no label of their own.
TEST_F(EditorDesktop, EveryFieldIsNamedForScreenReadersByItsLabel)
{
    const struct {
        int id;
        const char* name;
    } rows[] = {
        {IDC_MEMBER_LIST, "Member:"}, {IDC_NAME, "Name:"},        {IDC_HP, "HP:"},
        {IDC_MAX_HP, "Maximum HP"},   {IDC_PP, "PP:"},            {IDC_MAX_PP, "Maximum PP"},
        {IDC_EXP, "Exp.:"},           {IDC_LEVEL, "Level:"},      {IDC_OFFENSE, "Offense:"},
        {IDC_DEFENSE, "Defense:"},    {IDC_SPEED, "Speed:"},      {IDC_GUTS, "Guts:"},
        {IDC_VITALITY, "Vitality:"},  {IDC_IQ, "IQ:"},            {IDC_LUCK, "Luck:"},
        {IDC_MONEY_ON_HAND, "On hand:"}, {IDC_MONEY_IN_BANK, "ATM:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Qt keeps and owns the returned interface, so the test does not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dlg->GetDlgItem(row.id));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), row.name);
    }
}

TEST_F(EditorDesktop, EachLabelSharesItsFieldsCentre)
{
    const QRect name = dlg->GetDlgItem(IDC_NAME)->geometry();
    int checked = 0;
    for (QLabel* label : dlg->ClientArea()->findChildren<QLabel*>()) {
        if (!label->buddy())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect field = label->buddy()->geometry();
        // 2 * top + height is twice the centre, which avoids losing half pixels to integer
        // division. A label at top 10 with height 13 gives 33, a field at top 8 with height 18
        // gives 34; a difference of up to 2 means at most one pixel.
        EXPECT_LE(std::abs(2 * label->geometry().top() + label->height() - (2 * field.top() + field.height())), 2);
        ++checked;
    }
    // Without this count the test would pass even if no label had a buddy and the loop checked
    // nothing.
    EXPECT_EQ(checked, 15);
    EXPECT_EQ(dlg->GetDlgItem(IDC_NAME)->geometry(), name) << "fields keep their rectangles";
}
