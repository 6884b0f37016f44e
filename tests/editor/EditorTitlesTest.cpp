// The titles that the desktop shows for each window: exactly the program's
// own, with nothing added by the platform.

#include <qpa/qplatformwindow.h>

#include "AboutBoxDlg.h"
#include "EditorHarness.h"
#include "GoodsDlg.h"
#include "ModalWatcher.h"

namespace {

// What the X11 platform puts in a window's _NET_WM_NAME for a window title:
// it appends the application's display name, when there is one, with " — ".
struct DesktopTitle : QPlatformWindow {
    static QString Of(const QWidget& window)
    {
        return formatWindowTitle(window.windowTitle(), QStringLiteral(" \u2014 "));
    }
};

// The editor as the program runs it: Qt told about the program first.
class EditorTitles : public EditorHarness<> {
protected:
    void SetUp() override
    {
        CWinApp::DescribeApplication();
        EditorHarness<>::SetUp();
    }
};

}  // namespace

TEST_F(EditorTitles, EveryWindowCarriesExactlyItsOwnTitle)
{
    EXPECT_EQ(DesktopTitle::Of(*dlg), "Pomander 1.5 - No File Loaded");
    Open(StateFixture().bytes);
    EXPECT_EQ(DesktopTitle::Of(*dlg), "Pomander 1.5 - File Loaded");

    QStringList seen;
    ModalWatcher watcher([&](CDialog& d) {
        seen << DesktopTitle::Of(d);
        d.SendCommand(IDCANCEL);
    });
    dlg->SendCommand(IDC_GOODS);
    dlg->SendCommand(ID_HELP_ABOUT);
    EXPECT_EQ(seen, (QStringList{"Ness's Goods", "About"}));
}

TEST_F(EditorTitles, TheAboutBoxBelongsToTheEditorWindow)
{
    QWidget* owner = nullptr;
    ModalWatcher watcher([&](CDialog& d) {
        owner = d.parentWidget();
        d.SendCommand(IDCANCEL);
    });
    dlg->SendCommand(ID_HELP_ABOUT);
    EXPECT_EQ(owner, dlg.get());
}
