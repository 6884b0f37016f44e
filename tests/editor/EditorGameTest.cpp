// Edit › Game: the game's own fields and the member's afflictions, typed and
// chosen in the dialog as a user would, and read back from the file's bytes
// at the offsets the game keeps them at.

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QScreen>

#include <set>
#include <QLineEdit>

#include "EditorHarness.h"
#include "GameDlg.h"
#include "ModalWatcher.h"

namespace {

using EditorGame = EditorHarness<>;

constexpr long kImage = 41'992;  // the image in a ZSNES state

void TypeInto(CDialog& d, int id, const QString& text)
{
    TypeInto(static_cast<QLineEdit*>(d.GetDlgItem(id)), text);
}

// Cancels the dialog when the checks end, however they end: an assertion that
// returns early leaves no dialog running for the rest of the suite.
struct CancelAtEnd {
    CDialog& d;
    ~CancelAtEnd() { d.SendCommand(IDC_GAME_CANCEL); }
};

std::vector<std::uint8_t> Encoded(const char* s, std::size_t size)
{
    std::vector<std::uint8_t> out(size, 0);
    for (std::size_t i = 0; s[i]; ++i)
        out[i] = static_cast<std::uint8_t>(s[i] + 0x30);
    return out;
}

std::vector<std::uint8_t> At(const std::vector<std::uint8_t>& bytes, long offset, std::size_t size)
{
    return {bytes.begin() + kImage + offset, bytes.begin() + kImage + offset + static_cast<long>(size)};
}

}  // namespace

TEST_F(EditorGame, TheGameDialogWritesWhatWasTypedAndChosenAndNothingElse)
{
    StateFixture fixture;
    std::fill_n(fixture.bytes.begin() + kImage + 86, 36, 0);
    fixture.Put(kImage + 86, 88, 1);           // stored: a Cookie, then nothing
    fixture.Put(kImage + 473 + 95 + 14, 1, 1);  // member 1 unconscious
    fixture.Put(kImage + 473 + 95 + 15, 2, 1);  // and possessed
    fixture.Put(kImage + 473 + 95 + 71, 0, 2);  // at HP 0
    const auto path = Open(fixture.bytes);
    ChooseMember(1);

    ModalWatcher watcher([](CDialog& d) {
        auto& game = dynamic_cast<CGameDlg&>(d);
        EXPECT_EQ(d.focusWidget(), d.GetDlgItem(IDC_PLAYER_NAME)) << "the dialog opens on the player's name";
        TypeInto(d, IDC_PLAYER_NAME, "Ann Bee");
        TypeInto(d, IDC_DOG_NAME, "Rex");
        TypeInto(d, IDC_THING, "Rock");
        game.SettingList(0).SetCurSel(2);   // text speed 3, slow
        game.SettingList(2).SetCurSel(1);   // flavour 2, mint
        game.StoredList(1).SetCurSel(17);   // a second item
        game.StoredList(0).SetCurSel(0);    // the Cookie taken out: the rest move up
        game.StoredList(5).SetCurSel(21);   // a place past the end: packed after the others
        QTest::mouseClick(static_cast<QPushButton*>(d.GetDlgItem(IDC_CURE)), Qt::LeftButton);
        d.SendCommand(IDC_GAME_APPLY);
    });
    dlg->SendCommand(ID_EDIT_GAME);

    const auto bytes = ReadAll(path);
    EXPECT_EQ(At(bytes, 12, 24), Encoded("Ann Bee", 24));
    EXPECT_EQ(At(bytes, 0, 12), Encoded("AnnKBee", 12)) << "the short form: spaces as K";
    EXPECT_EQ(At(bytes, 36, 6), Encoded("Rex", 6));
    EXPECT_EQ(At(bytes, 48, 4), At(fixture.bytes, 48, 4)) << "the frame kept";
    std::vector<std::uint8_t> thing = Encoded("Rock", 4);
    thing.insert(thing.end(), {0x50, 0, 0, 0});
    EXPECT_EQ(At(bytes, 52, 8), thing);
    EXPECT_EQ(bytes[kImage + 193], 3);
    EXPECT_EQ(bytes[kImage + 472], 2);
    std::vector<std::uint8_t> stored(36, 0);
    stored[0] = 17;
    stored[1] = 21;
    EXPECT_EQ(At(bytes, 86, 36), stored) << "packed as the game keeps them";
    EXPECT_EQ(At(bytes, 473 + 95 + 14, 7), std::vector<std::uint8_t>(7, 0)) << "cured";
    EXPECT_EQ(bytes[kImage + 473 + 95 + 71], 1) << "revived with HP 1";
    EXPECT_EQ(Text(IDC_HP), "1");
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("conscious again, with HP 1"));

    // Everything else as it was: the food, the sound, the other members.
    for (long b = 0; b < 1171; ++b) {
        const bool edited = (b < 42 && b >= 0) || (b >= 48 && b < 122) || b == 193 || b == 472 ||
                            (b >= 473 + 95 + 14 && b < 473 + 95 + 21) || (b >= 473 + 95 + 71 && b < 473 + 95 + 73);
        if (!edited) {
            EXPECT_EQ(bytes[static_cast<std::size_t>(kImage + b)], fixture.bytes[static_cast<std::size_t>(kImage + b)])
                << "image byte " << b;
        }
    }
}

TEST_F(EditorGame, ATextTheGameCannotHoldIsRefusedAsItIsTyped)
{
    const auto path = Open(StateFixture().bytes);
    int runs = 0;
    ModalWatcher watcher([&runs](CDialog& d) {
        ++runs;
        TypeInto(d, IDC_DOG_NAME, "Doggies");  // the seventh letter is refused as it is typed
        EXPECT_EQ(static_cast<QLineEdit*>(d.GetDlgItem(IDC_DOG_NAME))->text(), "Doggie");
        TypeInto(d, IDC_FOOD, QString::fromUtf8("St\U0001F600"));
        EXPECT_EQ(static_cast<QLineEdit*>(d.GetDlgItem(IDC_FOOD))->text(), "St");
        d.SendCommand(IDC_GAME_CANCEL);
    });
    dlg->SendCommand(ID_EDIT_GAME);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ReadAll(path), StateFixture().bytes) << "cancelled: nothing written";
}

// What a screen reader reads of the Game dialog: each name field by its label
// (a buddy, with a mnemonic), each list by its own name with the entry shown
// as its value, its entries to browse and an action that opens them.
TEST_F(EditorGame, EveryControlOfTheGameDialogIsNamedAndItsListsBrowsable)
{
    Open(StateFixture().bytes);
    ModalWatcher watcher([](CDialog& d) {
        auto& game = dynamic_cast<CGameDlg&>(d);
        const CancelAtEnd cancel{d};
        const struct {
            int id;
            const char* name;
            const char* label;
        } fields[] = {
            {IDC_PLAYER_NAME, "Player's name", "&Player:"},
            {IDC_DOG_NAME, "Dog's name", "&Dog:"},
            {IDC_FOOD, "Favourite food", "F&ood:"},
            {IDC_THING, "Favourite thing", "&Thing:"},
        };
        for (const auto& f : fields) {
            SCOPED_TRACE(f.name);
            QAccessibleInterface* field = QAccessible::queryAccessibleInterface(d.GetDlgItem(f.id));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(QAccessible::Name), f.name);
            const auto labels = field->relations(QAccessible::Label);  // the objects that label it
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0].first->text(QAccessible::Name), QString(f.label).remove('&'));
        }
        for (CComboBox* list : {&game.SettingList(0), &game.StoredList(0), &game.AfflictionList(0)}) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(list->widget());
            ASSERT_NE(box, nullptr);
            SCOPED_TRACE(box->text(QAccessible::Name).toStdString());
            EXPECT_FALSE(box->text(QAccessible::Name).isEmpty());
            EXPECT_NE(box->text(QAccessible::Name), list->widget()->currentText()) << "named, not by its entry";
            EXPECT_EQ(box->text(QAccessible::Value), list->widget()->currentText());
            ASSERT_EQ(box->childCount(), 1);
            QAccessibleInterface* entries = box->child(0);
            ASSERT_NE(entries, nullptr);
            QAccessibleTableInterface* table = entries->tableInterface();
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->rowCount(), list->widget()->count()) << "every entry there to browse";
            QAccessibleActionInterface* actions = box->actionInterface();
            ASSERT_NE(actions, nullptr);
            EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
            EXPECT_TRUE(box->state().expandable && box->state().collapsed);
        }
    });
    dlg->SendCommand(ID_EDIT_GAME);
    EXPECT_EQ(watcher.seen, 1);
}

// The dialog fits the screen (the offscreen screen here is 800x600, smaller
// than the dialog: it scrolls), its buttons are the platform's, and Tab goes
// through it in the order it is laid out.
TEST_F(EditorGame, TheGameDialogFitsTheScreenAndTabsInTheOrderItIsLaidOut)
{
    Open(StateFixture().bytes);
    ModalWatcher watcher([](CDialog& d) {
        auto& game = dynamic_cast<CGameDlg&>(d);
        const CancelAtEnd cancel{d};
        const QRect screen = d.screen()->availableGeometry();
        EXPECT_LE(d.frameGeometry().width(), screen.width());
        EXPECT_LE(d.frameGeometry().height(), screen.height());
        EXPECT_NE(qobject_cast<QDialogButtonBox*>(d.GetDlgItem(IDC_GAME_APPLY)->parentWidget()), nullptr)
            << "Apply and Cancel in the platform's order and roles";

        std::vector<QWidget*> order = {d.GetDlgItem(IDC_PLAYER_NAME), d.GetDlgItem(IDC_DOG_NAME), d.GetDlgItem(IDC_FOOD),
                                       d.GetDlgItem(IDC_THING)};
        for (int k = 0; k < 3; ++k)
            order.push_back(game.SettingList(k).widget());
        for (int g = 0; g < kAfflictionGroupCount; ++g)
            order.push_back(game.AfflictionList(g).widget());
        order.push_back(d.GetDlgItem(IDC_CURE));
        for (int p = 0; p < kStoredGoodsCount; ++p)
            order.push_back(game.StoredList(p).widget());
        order[0]->setFocus(Qt::TabFocusReason);
        for (std::size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), order[i]) << "Tab " << i;
        }
        // Then the two buttons, the last of them visible once it has the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Tab);
        QWidget* second = QApplication::focusWidget();
        const std::set<QWidget*> buttons{first, second};
        EXPECT_EQ(buttons, (std::set<QWidget*>{d.GetDlgItem(IDC_GAME_APPLY), d.GetDlgItem(IDC_GAME_CANCEL)}));
        EXPECT_LT(first->mapToGlobal(QPoint()).x(), second->mapToGlobal(QPoint()).x()) << "left to right";
        EXPECT_FALSE(second->visibleRegion().isEmpty()) << "scrolled into view";
    });
    dlg->SendCommand(ID_EDIT_GAME);
    EXPECT_EQ(watcher.seen, 1);
}
