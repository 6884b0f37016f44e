// Draws the program's windows on a fixture state into PNG files, for looking
// at the layout and for the README. Run it through scripts/screenshots.sh.

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <cstdio>
#include <utility>

#include "AboutBoxDlg.h"
#include "BatteryFixture.h"
#include "CWinApp.h"
#include "FakePrompts.h"
#include "GameDlg.h"
#include "GoodsDlg.h"
#include "PartyEditorDlg.h"
#include "ResourceIds.h"
#include "StateFixture.h"

namespace {

// The fake prompts, but for one list chooser: the real one, drawn into a
// file and then closed.
class ShotPrompts : public FakePrompts {
public:
    QString shot;  // the file the next list chooser is drawn into

    int ChooseFromList(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                       const QList<bool>& choosable) override
    {
        if (shot.isEmpty())
            return FakePrompts::ChooseFromList(owner, title, prompt, lines, choosable);
        const QString file = std::exchange(shot, QString());
        QTimer::singleShot(300, [file] {
            if (QWidget* chooser = QApplication::activeModalWidget()) {
                chooser->grab().save(file);
                chooser->close();
            }
        });
        return Prompts::ChooseFromList(owner, title, prompt, lines, choosable);
    }

    bool ShowReport(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                    const QString& action) override
    {
        if (shot.isEmpty())
            return FakePrompts::ShowReport(owner, title, prompt, lines, action);
        const QString file = std::exchange(shot, QString());
        QTimer::singleShot(300, [file] {
            if (QWidget* report = QApplication::activeModalWidget()) {
                report->grab().save(file);
                report->close();
            }
        });
        return Prompts::ShowReport(owner, title, prompt, lines, action);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--dark]\n", argv[0]);
        return 1;
    }
    QApplication qt(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("--dark")) {
        // A dark desktop's palette, as a player with a dark theme sees the windows.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 58));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
        dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        QApplication::setPalette(dark);
    }

    ShotPrompts prompts;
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

    // Party › Check on the same state, whose values are random: what the game could not have made.
    prompts.shot = out + QStringLiteral("/check.png");
    editor.SendCommand(ID_PARTY_CHECK);

    // Ness with a bat, a bracelet and a charm, the first two equipped, and a cookie.
    CGoodsDlg goods(&editor);
    int items[kGoodsSlotCount] = {21, 88, 64, 54};  // Mr. Baseball bat, Cookie, Cheap bracelet, Travel charm
    const std::uint8_t equipment[kEquipmentCount] = {1, 0, 3, 0};
    goods.SetUp("Ness", items);
    goods.SetEquipment(0, equipment);
    goods.Create();
    goods.show();
    QApplication::processEvents();
    goods.grab().save(out + QStringLiteral("/goods.png"));

    // The game's own fields: a named game, a few stored goods, Ness poisoned.
    PartyData named = editor.Party();
    const auto put = [](std::uint8_t* to, const char* text, int size) {
        for (int i = 0; i < size; ++i)
            to[i] = text[i] ? static_cast<std::uint8_t>(text[i] + 0x30) : 0;
    };
    put(named.game.playerName, "Tomo\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24);
    put(named.game.dogName, "King\0\0", 6);
    put(named.game.favouriteFood, "Steak\0", 6);
    const std::uint8_t thing[12] = {0x80, 0x83, 0x79, 0x50, 0x82, 0x9F, 0x93, 0x9B, 0x99, 0x9E, 0x50, 0};
    std::copy(std::begin(thing), std::end(thing), named.game.favouriteThing);
    named.game.textSpeed = 2;
    named.game.sound = 1;
    named.game.flavour = 3;
    const std::uint8_t stored[] = {88, 21, 64, 54, 17};
    std::fill(std::begin(named.game.storedGoods), std::end(named.game.storedGoods), 0);
    std::copy(std::begin(stored), std::end(stored), named.game.storedGoods);
    std::fill(std::begin(named.members[0].afflictions), std::end(named.members[0].afflictions), 0);
    named.members[0].afflictions[0] = 5;
    CGameDlg game(&editor);
    game.SetUp(named, 0);
    game.Create();
    game.show();
    QApplication::processEvents();
    game.grab().save(out + QStringLiteral("/game.png"));

    CAboutBoxDlg about;
    about.Create();
    about.show();
    QApplication::processEvents();
    about.grab().save(out + QStringLiteral("/about.png"));

    // A battery save's slots, as File › Slots lists them.
    prompts.chosenPaths << QString::fromStdString(dir.Write("EarthBound.srm", BatteryFixture().bytes).string());
    prompts.listAnswers << 0;
    editor.SendCommand(ID_FILE_OPEN);
    prompts.shot = out + QStringLiteral("/slots.png");
    editor.SendCommand(ID_FILE_SLOTS);
    return 0;
}
