/*
 * Seeds the generator as the box is built, then routes a click on its picture to a handler that
 * draws a message, with clock and generator both called through s_chance's replaceable pointers.
 */
#include "AboutBoxDlg.h"

#include <cstdlib>
#include <iterator>

#include <QWidget>

#include "Afx.h"
#include "ResourceIds.h"

CAboutBoxDlg::Chance CAboutBoxDlg::s_chance = {
    [] { return std::time(nullptr); },
    [](unsigned seed) { std::srand(seed); },
    [] { return std::rand(); },
};

const Route<CAboutBoxDlg> CAboutBoxDlg::s_routes[] = {
    {Event::Command, IDC_ABOUT_PICTURE, &CAboutBoxDlg::OnPictureClicked},
};

CAboutBoxDlg::CAboutBoxDlg(QWidget* parent) : CDialog(IDD_ABOUTBOX, parent)
{
    s_chance.seed(static_cast<unsigned>(s_chance.now()));
}

bool CAboutBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetDlgItem(IDC_ABOUT_PICTURE)->setAccessibleName(QStringLiteral("Pomander's picture"));
    GetDlgItem(IDC_ABOUT_PICTURE)->setAccessibleDescription(QStringLiteral("Click it for a message."));
    return true;
}

bool CAboutBoxDlg::OnRoute(Event event, int id)
{
    // CDialog is asked only when Dispatch returns false.
    return Dispatch(this, s_routes, event, id) || CDialog::OnRoute(event, id);
}

void CAboutBoxDlg::OnPictureClicked()
{
    // rand() is never negative, so the remainder indexes the five messages: a draw of 7 gives 2,
    // the third.
    const int index = s_chance.draw() % static_cast<int>(std::size(kMessages));
    MessageBox(QString::fromLatin1(kMessages[index]), QStringLiteral("Boing!"), MB_OK);
}

void ShowPartyEditorHelp(CDialog& window)
{
    window.WinHelp(kHelpTopicPartyEditor, HELP_CONTEXT);
}
