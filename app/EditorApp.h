#pragma once

#include "CWinApp.h"

// The application: one modal run of the party editor window.
class CEditorApp : public CWinApp {
public:
    CEditorApp();

    bool InitInstance() override;
    bool OnRoute(Event event, int id) override;

private:
    static const Route<CEditorApp> s_routes[];
};
