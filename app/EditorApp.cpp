#include "EditorApp.h"

#include <cstdio>

#include <QCoreApplication>

#include "Afx.h"
#include "CommandLine.h"
#include "PartyEditorDlg.h"

const Route<CEditorApp> CEditorApp::s_routes[] = {
    {Event::Command, ID_HELP, &CWinApp::OnHelp},
};

CEditorApp::CEditorApp()
{
    Enable3dControls();
}

bool CEditorApp::InitInstance()
{
    const EditorCommandLine command = ParseEditorCommandLine(QCoreApplication::arguments());
    if (!command.run) {
        std::fputs(command.output.toLocal8Bit().constData(), stdout);
        std::fputs(command.error.toLocal8Bit().constData(), stderr);
        m_nExitCode = command.exitCode;
        return false;  // no window
    }

    AfxEnableControlContainer();
    Enable3dControls();

    CPartyEditorDlg dlg;
    m_pMainWnd = &dlg;  // before the run: initialisation already sets the main window's title
    dlg.OpenAtStart(command.path);
    dlg.DoModal();
    m_pMainWnd = nullptr;

    // The window has closed: end the program instead of entering a message loop.
    return false;
}

bool CEditorApp::OnRoute(Event event, int id)
{
    return Dispatch(this, s_routes, event, id) || CWinApp::OnRoute(event, id);
}
