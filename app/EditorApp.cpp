#include "EditorApp.h"

#include "Afx.h"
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
    AfxEnableControlContainer();
    Enable3dControls();

    CPartyEditorDlg dlg;
    m_pMainWnd = &dlg;  // before the run: initialisation already sets the main window's title
    dlg.DoModal();
    m_pMainWnd = nullptr;

    // The window has closed: end the program instead of entering a message loop.
    return false;
}

bool CEditorApp::OnRoute(Event event, int id)
{
    return Dispatch(this, s_routes, event, id) || CWinApp::OnRoute(event, id);
}
