// How the editor window reaches the About box and the help.

#include "AboutBoxDlg.h"
#include "Afx.h"
#include "EditorHarness.h"
#include "ModalWatcher.h"
#include "Resources.h"

namespace {
using EditorAboutHelp = EditorHarness<>;
}

TEST_F(EditorAboutHelp, TheHelpMenusAboutOpensTheAboutBox)
{
    int templateId = 0;
    // The watcher must exist before the command is sent: the box is modal, and pressing OK from
    // the callback is what lets the command return.
    ModalWatcher watcher([&](CDialog& d) {
        templateId = d.TemplateId();
        d.SendCommand(IDOK);
    });
    dlg->SendCommand(ID_HELP_ABOUT);
    EXPECT_EQ(watcher.seen, 1);
    EXPECT_EQ(templateId, IDD_ABOUTBOX);
}

TEST_F(EditorAboutHelp, WithNoProgramForWebPagesTheHelpShowsInAWindowOfItsOwn)
{
    app.m_pszHelpFilePath = QString::fromStdString(dir.Write("pomander.html", {'<', 'p', '>'}).string());
    // With no browser the page is recorded in helpWindows instead of helpPages, and this counts as
    // success, so no message appears.
    prompts.browserAvailable = false;
    dlg->SendCommand(ID_HELP_HELP);
    ASSERT_EQ(prompts.helpWindows.size(), 1);
    EXPECT_EQ(prompts.helpWindows[0].fragment(), "topic-100");
    EXPECT_TRUE(prompts.helpWindows[0].toLocalFile().endsWith("pomander.html"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(EditorAboutHelp, TheSystemMenusAboutEntryNamesThisProgram)
{
    EXPECT_STREQ(FindString(IDS_ABOUTBOX), "&About Pomander...");
}

TEST_F(EditorAboutHelp, OnlySystemCommandsSixteenToThirtyOneOpenTheAboutBox)
{
    // The rows sit on both sides of each limit. 0x10010 keeps only its low 16 bits, 0x0010, which
    // is 16 and so opens the box.
    const struct {
        unsigned id;
        bool opensAbout;
    } rows[] = {
        {15, false}, {16, true}, {17, true}, {31, true}, {32, false},
        {0x10010, true},  // bits above 15 are ignored
        {0xF020, false},  // minimise
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A new watcher for each row starts its count again from zero.
        ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDOK); });
        dlg->OnSysCommand(row.id);
        // Runs the event loop briefly, so that a box opened by a queued event is counted as well.
        QTest::qWait(10);
        EXPECT_EQ(watcher.seen, row.opensAbout ? 1 : 0);
        // The minimise row really changes the window, so it is restored before the next command.
        dlg->showNormal();
    }

    ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDOK); });
    // This comes last because it closes the window that the rows above need.
    dlg->OnSysCommand(0xF060);  // close: the default handling ends the run
    EXPECT_EQ(watcher.seen, 0);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(EditorAboutHelp, HelpAsksTheViewerForTopic100OfTheHelpFile)
{
    const auto page = dir.Write("pomander.html", {'<', 'p', '>'});
    app.m_pszHelpFilePath = QString::fromStdString(page.string());

    dlg->SendCommand(ID_HELP_HELP);
    ASSERT_EQ(prompts.helpPages.size(), 1);
    EXPECT_EQ(prompts.helpPages[0].toLocalFile().toStdString(), page.string());
    EXPECT_EQ(prompts.helpPages[0].fragment(), "topic-100");
}

TEST_F(EditorAboutHelp, AMissingHelpFileIsReported)
{
    // Nothing is written at this path, so the check for the file has to fail before any viewer is
    // asked.
    app.m_pszHelpFilePath = QString::fromStdString((dir.path() / "nowhere.html").string());
    dlg->SendCommand(ID_HELP_HELP);
    EXPECT_TRUE(prompts.helpPages.isEmpty());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("nowhere.html"));
}
