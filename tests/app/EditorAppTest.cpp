// The application object: the help command that no window handles reaches it.

#include <gtest/gtest.h>

#include <QTest>

#include "Afx.h"
#include "CDialog.h"
#include "EditorApp.h"
#include "FakePrompts.h"
#include "ResourceIds.h"
#include "StateFixture.h"

TEST(EditorApp, F1OpensTheHelpFileAtItsTop)
{
    FakePrompts prompts;
    CEditorApp app;
    TempDir dir;
    app.m_pszHelpFilePath = QString::fromStdString(dir.Write("pomander.html", {'<', 'p', '>'}).string());

    CDialog window(IDD_ABOUTBOX);
    window.Create();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);

    ASSERT_EQ(prompts.helpPages.size(), 1);
    EXPECT_EQ(prompts.helpPages[0].toLocalFile(), app.m_pszHelpFilePath);
    EXPECT_FALSE(prompts.helpPages[0].hasFragment());
}
