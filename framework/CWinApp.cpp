/*
 * Registers the one application object in a file-wide pointer, from which AfxGetApp and
 * AfxGetMainWnd answer, and runs the program's start-up. Run creates the Qt application, describes
 * it, and enters the event loop only if InitInstance agrees. Help requests come together in
 * WinHelp, which finds the page and hands it to Prompts.
 */
#include "CWinApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Afx.h"
#include "CDialog.h"
#include "Prompts.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {
CWinApp* g_app = nullptr;

}  // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CDialog* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // An object constructed later may have taken the registration over; it must stay registered.
    if (g_app == this)
        g_app = nullptr;
}

int CWinApp::Run(int& argc, char** argv)
{
    // Must exist before InitInstance, since Qt allows no widget without it. It is local, so
    // widgets must be gone by the time Run returns.
    QApplication qt(argc, argv);
    DescribeApplication();
    if (!InitInstance())
        return m_nExitCode;
    // On this path the exit code comes from the event loop and m_nExitCode is not used.
    return QApplication::exec();
}

void CWinApp::DescribeApplication()
{
    // No application display name: Qt would append it to every window title
    // the desktop shows. Message boxes take it as their caption instead.
    QApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
    QApplication::setDesktopFileName(QApplication::applicationName());
}

bool CWinApp::InitInstance()
{
    return true;
}

bool CWinApp::OnRoute(Event, int)
{
    return false;
}

QString AfxGetAppTitle()
{
    const char* title = FindString(IDS_APP_TITLE);
    return title ? QString::fromLatin1(title) : QApplication::applicationName();
}

void CWinApp::OnHelp()
{
    WinHelp(0, HELP_FINDER, m_pMainWnd);
}

QString CWinApp::LocateHelpFile() const
{
    // Drops the last suffix alone: a program file "tool.v2.exe" looks for "tool.v2.html".
    const QString name = QFileInfo(QApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".html");
    const QDir programDir(QApplication::applicationDirPath());
    const QString candidates[] = {
        programDir.filePath(name),
        programDir.filePath(QStringLiteral("../share/") + QApplication::applicationName() + u'/' + name),
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return QFileInfo(path).absoluteFilePath();
    }
    // With no candidate found, the path beside the program is still returned, so that WinHelp's
    // warning can name a place.
    return programDir.filePath(name);
}

void CWinApp::WinHelp(unsigned data, unsigned command, QWidget* owner)
{
    const QString file = m_pszHelpFilePath.isEmpty() ? LocateHelpFile() : m_pszHelpFilePath;
    if (!QFileInfo::exists(file)) {
        Prompts::Current().MessageBox(owner, QStringLiteral("The help file %1 could not be found.").arg(QDir::toNativeSeparators(file)),
                                      AfxGetAppTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    QUrl page = QUrl::fromLocalFile(file);
    // The topic becomes the page's anchor: data 12 opens the page at "#topic-12". Other commands
    // open it at the top.
    if (command == HELP_CONTEXT)
        page.setFragment(QStringLiteral("topic-%1").arg(data));
    // A minimal desktop may have no program for web pages: then the help
    // shows in a window of the program's own.
    if (!Prompts::Current().OpenHelpPage(page))
        Prompts::Current().ShowHelpWindow(owner, page);
}
