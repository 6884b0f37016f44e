#pragma once
// The application object: one per program, constructed before start-up.
// Run() brings up Qt, then calls InitInstance, where the program does its work.

#include <QString>

#include "Routing.h"

class CDialog;
class QWidget;

// The program's name, the caption of its message boxes.
QString AfxGetAppTitle();

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's start-up: makes the Qt application and runs InitInstance.
    // InitInstance returning false ends the program; there is no message loop
    // of the application's own. Returns the process exit code.
    int Run(int& argc, char** argv);
    virtual bool InitInstance();
    // What Run tells Qt about the program once the Qt application exists.
    static void DescribeApplication();

    // Commands no window handles arrive here.
    virtual bool OnRoute(Event event, int id);

    // The default help: the help file's contents.
    void OnHelp();
    // Shows the help file: with HELP_CONTEXT, the topic whose context number is `data`.
    void WinHelp(unsigned data, unsigned command, QWidget* owner = nullptr);

    // Qt draws every control in the platform's own look already.
    void Enable3dControls() {}

    // What Run returns when InitInstance ends the program.
    int m_nExitCode = 0;
    // The window that the program's title and Exit refer to.
    CDialog* m_pMainWnd = nullptr;
    // The help file; by default the program's own name with ".html", found
    // beside the program or in its installed share folder.
    QString m_pszHelpFilePath;

private:
    QString LocateHelpFile() const;
};
