// The application object: the help command that no window handles reaches it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "Afx.h"
#include "CDialog.h"
#include "CWinApp.h"
#include "CommandLine.h"
#include "EditorApp.h"
#include "FakePrompts.h"
#include "PartyEditorDlg.h"
#include "ResourceIds.h"
#include "StateFixture.h"

TEST(EditorApp, F1OpensTheHelpFileAtItsTopInEveryWindow)
{
    FakePrompts prompts;
    CEditorApp app;
    TempDir dir;
    app.m_pszHelpFilePath = QString::fromStdString(dir.Write("pomander.html", {'<', 'p', '>'}).string());

    CDialog about(IDD_ABOUTBOX);
    CPartyEditorDlg editor;  // whose Help menu names F1 too
    app.m_pMainWnd = &editor;
    for (CDialog* window : {static_cast<CDialog*>(&about), static_cast<CDialog*>(&editor)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        prompts.helpPages.clear();
        window->Create();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F1);

        ASSERT_EQ(prompts.helpPages.size(), 1);
        EXPECT_EQ(prompts.helpPages[0].toLocalFile(), app.m_pszHelpFilePath);
        EXPECT_FALSE(prompts.helpPages[0].hasFragment());
        window->hide();
    }
    app.m_pMainWnd = nullptr;
}

TEST(EditorCommandLine, OneFileAtMostHelpAndVersion)
{
    QCoreApplication::setApplicationName(QStringLiteral("pomander"));
    CWinApp::DescribeApplication();
    const struct {
        QStringList arguments;
        bool run;
        int exitCode;
        const char* path;
        const char* output;  // a text the output holds
        const char* error;   // a text the error holds
    } rows[] = {
        {{"pomander"}, true, 0, "", "", ""},
        {{"pomander", "Mother2.zst"}, true, 0, "Mother2.zst", "", ""},
        {{"pomander", "--", "-odd name.zst"}, true, 0, "-odd name.zst", "", ""},
        {{"pomander", "a.zst", "b.zst"}, false, 1, "", "", "one file at a time"},
        {{"pomander", "--frobnicate"}, false, 1, "", "", "Unknown option 'frobnicate'"},
        {{"pomander", "--version"}, false, 0, "", "pomander 1.0.0.1\n", ""},
        {{"pomander", "--help"}, false, 0, "", "[file]", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const EditorCommandLine command = ParseEditorCommandLine(row.arguments);
        EXPECT_EQ(command.run, row.run);
        EXPECT_EQ(command.exitCode, row.exitCode);
        EXPECT_EQ(command.path, row.path);
        EXPECT_TRUE(command.output.contains(row.output)) << command.output.toStdString();
        EXPECT_TRUE(command.error.contains(row.error)) << command.error.toStdString();
    }
}
