// Draws the program's windows on a fixture state into PNG files, for looking
// at the layout and for the README. Run it through scripts/screenshots.sh.

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "AboutBoxDlg.h"
#include "CWinApp.h"
#include "FakePrompts.h"
#include "GoodsDlg.h"
#include "PartyEditorDlg.h"
#include "ResourceIds.h"
#include "StateFixture.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 1;
    }
    QApplication qt(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);

    FakePrompts prompts;
    CWinApp app;
    TempDir dir;
    prompts.chosenPaths << QString::fromStdString(dir.Write("demo.zst", StateFixture().bytes).string());

    CPartyEditorDlg editor;
    app.m_pMainWnd = &editor;
    editor.Create();
    editor.show();
    editor.SendCommand(ID_FILE_OPEN);
    QApplication::processEvents();
    editor.grab().save(out + QStringLiteral("/editor.png"));

    CGoodsDlg goods(&editor);
    int items[kGoodsSlotCount];
    for (int k = 0; k < kGoodsSlotCount; ++k)
        items[k] = editor.Party().members[0].goods[k];
    goods.SetUp("Ness", items);
    goods.Create();
    goods.show();
    QApplication::processEvents();
    goods.grab().save(out + QStringLiteral("/goods.png"));

    CAboutBoxDlg about;
    about.Create();
    about.show();
    QApplication::processEvents();
    about.grab().save(out + QStringLiteral("/about.png"));
    return 0;
}
