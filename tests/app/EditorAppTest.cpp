// The application object: the help command that no window handles reaches it.

#include <gtest/gtest.h>

#include <sys/wait.h>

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

// Tests the editor at three depths: its windows, its command-line parser, and the built program
// started from a shell. The first test presses F1 in two windows and reads from FakePrompts which
// help pages were asked for. The second hands argument lists to ParseEditorCommandLine and
// compares the struct it returns. The third runs the program with no display and judges its exit
// status and its joined output. Both command-line tests walk a table, and a trace names the row
// that fails.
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
        // Emptied for each window, so that the count of 1 below is this window's own: F1 acting
        // twice in the editor, once by the window and once by its menu, would give 2.
        prompts.helpPages.clear();
        window->Create();
        window->show();
        window->activateWindow();
        // The key is pressed only once the window is active; if it does not get there, the test
        // ends here and not with a puzzling missing page.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F1);

        ASSERT_EQ(prompts.helpPages.size(), 1);
        EXPECT_EQ(prompts.helpPages[0].toLocalFile(), app.m_pszHelpFilePath);
        EXPECT_FALSE(prompts.helpPages[0].hasFragment());
        window->hide();
    }
    // Locals are destroyed in reverse order, so editor goes before app. The pointer is cleared
    // while its window still exists.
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
        {{"pomander", "--help-all"}, false, 0, "", "-platform NAME", ""},
        {{"pomander", "-platform", "offscreen", "--version"}, false, 0, "", "pomander 1.0.0.1\n", ""},
        {{"pomander", "-style", "fusion", "Mother2.zst"}, true, 0, "Mother2.zst", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        // An option's value must not be taken for the file: in the last row "fusion" belongs to
        // -style, and Mother2.zst alone is left as the path.
        const EditorCommandLine command = ParseEditorCommandLine(row.arguments);
        EXPECT_EQ(command.run, row.run);
        EXPECT_EQ(command.exitCode, row.exitCode);
        EXPECT_EQ(command.path, row.path);
        EXPECT_TRUE(command.output.contains(row.output)) << command.output.toStdString();
        EXPECT_TRUE(command.error.contains(row.error)) << command.error.toStdString();
    }
}

// Without a display, a command line that is refused, or asks for help or the
// version, is answered as in a terminal: the window system is never started.
TEST(EditorCommandLine, IsAnsweredWithoutADisplay)
{
    const struct {
        const char* arguments;
        int exitCode;
        const char* output;  // on stdout and stderr together
    } rows[] = {
        {"a.zst b.zst", 1, "one file at a time"},
        {"--help-all", 0, "[file]"},
        {"-platform offscreen --version", 0, "pomander 1.0.0.1"},
        {"--version >/dev/full", 2, "writing the output failed: No space left on device"},
        // No display and no platform asked for: said so, and what works without one.
        {"-u QT_QPA_PLATFORM", 1, "pomander: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"-u QT_QPA_PLATFORM some.zst", 1, "pomander-cli shows and edits saves without one"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        // "-u NAME" first takes NAME out of the program's environment too.
        std::string arguments = row.arguments, unset;
        if (arguments.rfind("-u ", 0) == 0) {
            // The name starts at 3, after "-u ". In "-u QT_QPA_PLATFORM some.zst" the space is at
            // 18, which gives a name of 15 characters and "some.zst" from 19 on. With no second
            // space the name runs to the end and no arguments are left.
            const auto space = arguments.find(' ', 3);
            unset = " -u " + arguments.substr(3, space - 3);
            arguments = space == std::string::npos ? "" : arguments.substr(space + 1);
        }
        // The xcb platform cannot start without a display, so an answer here shows that it came
        // before the window system was needed.
        const std::string platform = unset.empty() ? " QT_QPA_PLATFORM=xcb" : "";
        // 2>&1 stands before the arguments, so a row's own >/dev/full moves only stdout and the
        // error text still reaches the pipe. The arguments are unquoted, for the shell to split
        // them and act on that redirection.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY" + unset + platform + " '" + POMANDER_PROGRAM +
                                    "' 2>&1 " + arguments;
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[1024];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int status = pclose(pipe);
        // WEXITSTATUS means something only after a normal exit; an abort for want of a display
        // would end by a signal and be reported here.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << output;
        EXPECT_EQ(WEXITSTATUS(status), row.exitCode) << output;
        EXPECT_NE(output.find(row.output), std::string::npos) << output;
    }
}
