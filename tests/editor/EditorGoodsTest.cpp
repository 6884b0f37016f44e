// The "Goods" command of the editor window: the goods dialog run modally on
// the chosen member, and the slots written when it is applied.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>

#include "EditorHarness.h"
#include "GoodsDlg.h"
#include "ModalWatcher.h"

namespace {

using EditorGoods = EditorHarness<>;

std::vector<std::uint8_t> GoodsBytes(const std::vector<std::uint8_t>& file, int member)
{
    const auto first = file.begin() + 42500 + 95 * member;
    return {first, first + kGoodsSlotCount};
}

}  // namespace

TEST_F(EditorGoods, ApplyWritesAllFourteenSlotsOfTheChosenMember)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    ChooseMember(2);

    QString title;
    ModalWatcher watcher([&](CDialog& d) {
        auto& goods = dynamic_cast<CGoodsDlg&>(d);
        title = goods.windowTitle();
        goods.SlotList(0).SetCurSel(88);
        goods.SlotList(13).SetCurSel(255);
        QTest::mouseClick(qobject_cast<QPushButton*>(goods.GetDlgItem(IDC_GOODS_APPLY)), Qt::LeftButton);
    });
    QTest::mouseClick(Button(IDC_GOODS), Qt::LeftButton);

    EXPECT_EQ(watcher.seen, 1);
    EXPECT_EQ(title, "Jeff's Goods");
    std::vector<std::uint8_t> expected = fixture.bytes;
    expected[42500 + 190] = 88;
    expected[42500 + 190 + 13] = 255;
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(Text(IDC_NAME), "Jeff") << "the form is left as it was";
}

TEST_F(EditorGoods, ApplyWithNoChangeRewritesTheSameBytes)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDC_GOODS_APPLY); });
    dlg->SendCommand(IDC_GOODS);
    EXPECT_EQ(watcher.seen, 1);
    EXPECT_EQ(ReadAll(path), fixture.bytes);
}

TEST_F(EditorGoods, ReopeningShowsTheItemsJustWrittenWithoutARead)
{
    const auto path = Open(StateFixture().bytes);
    {
        ModalWatcher watcher([](CDialog& d) {
            dynamic_cast<CGoodsDlg&>(d).SlotList(7).SetCurSel(200);
            d.SendCommand(IDC_GOODS_APPLY);
        });
        dlg->SendCommand(IDC_GOODS);
    }
    // Change the file behind the editor's back: a re-read would show 1.
    StateFixture changed;
    changed.Put(42500 + 7, 1, 1);
    dir.Write("state.zst", changed.bytes);

    int shown = -1;
    ModalWatcher watcher([&](CDialog& d) {
        shown = dynamic_cast<CGoodsDlg&>(d).SlotList(7).GetCurSel();
        d.SendCommand(IDC_GOODS_CANCEL);
    });
    dlg->SendCommand(IDC_GOODS);
    EXPECT_EQ(shown, 200);
}

TEST_F(EditorGoods, CancelEscapeAndTheCloseBoxWriteNothing)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    const std::function<void(CDialog&)> ends[] = {
        [](CDialog& d) { d.SendCommand(IDC_GOODS_CANCEL); },
        [](CDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CDialog& d) { d.close(); },
    };
    for (const auto& end : ends) {
        ModalWatcher watcher([&](CDialog& d) {
            dynamic_cast<CGoodsDlg&>(d).SlotList(0).SetCurSel(42);
            end(d);
        });
        dlg->SendCommand(IDC_GOODS);
        EXPECT_EQ(watcher.seen, 1);
    }
    EXPECT_EQ(ReadAll(path), fixture.bytes);
    EXPECT_EQ(dlg->Party().members[0].goods[0], fixture.bytes[42500]);
}

TEST_F(EditorGoods, WithNoFileOpenNothingHappens)
{
    ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDC_GOODS_CANCEL); });
    dlg->SendCommand(IDC_GOODS);
    QTest::qWait(20);
    EXPECT_EQ(watcher.seen, 0);
}

namespace {

using EditorGoodsOnAFailingFile = EditorHarness<FaultyEditor>;

}  // namespace

TEST_F(EditorGoodsOnAFailingFile, AFailedWriteIsReportedAndTheMirrorKeepsTheFilesItems)
{
    OpenPath("faulty.zst");
    dlg->file.failWrites = true;
    ModalWatcher watcher([](CDialog& d) {
        dynamic_cast<CGoodsDlg&>(d).SlotList(2).SetCurSel(99);
        d.SendCommand(IDC_GOODS_APPLY);
    });
    dlg->SendCommand(IDC_GOODS);

    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("The changes could not be written to faulty.zst"));
    EXPECT_EQ(GoodsBytes(dlg->file.bytes, 0), GoodsBytes(StateFixture().bytes, 0));
    EXPECT_EQ(dlg->Party().members[0].goods[2], StateFixture().bytes[42502]) << "mirror claims an unwritten item";
}

// Replacing the equipped weapon with a Cookie: the game would keep showing the
// Cookie as equipped and count it as the weapon at its next recompute. The
// editor unequips the position and recomputes what the weapon gave.
TEST_F(EditorGoods, ReplacingAnEquippedItemUnequipsItAndSaysSo)
{
    StateFixture fixture;
    fixture.Put(42500, 21, 1);  // goods position 1: Mr. Baseball bat (strength 38, special 1)
    fixture.Put(42514, 1, 1);   // equipped as the weapon
    fixture.Put(42493, 30, 1);  // base offense
    fixture.Put(42486, 68, 1);  // offense, 30 + 38
    fixture.Put(42496, 10, 1);  // base guts
    fixture.Put(42553, 2, 1);   // boosted guts
    fixture.Put(42489, 12, 1);  // guts
    fixture.Put(42546, 1, 1);   // miss rate
    for (long e = 42515; e <= 42517; ++e)
        fixture.Put(e, 0, 1);   // nothing else equipped
    const auto path = Open(fixture.bytes);
    ASSERT_EQ(Text(IDC_OFFENSE), "68");

    ModalWatcher watcher([](CDialog& d) {
        dynamic_cast<CGoodsDlg&>(d).SlotList(0).SetCurSel(88);  // Cookie
        d.SendCommand(IDC_GOODS_APPLY);
    });
    dlg->SendCommand(IDC_GOODS);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        "Ness's equipment changed:\nWeapon: none, was Mr. Baseball bat (goods slot 1): its slot now holds Cookie\n"
        "Offense 68 -> 30\nMiss rate 1 -> 0"))
        << prompts.messages[0].text.toStdString();

    std::vector<std::uint8_t> expected = fixture.bytes;
    expected[42500] = 88;
    expected[42514] = 0;   // unequipped
    expected[42486] = 30;  // offense: the base alone
    expected[42546] = 0;   // miss rate: no weapon's special
    EXPECT_EQ(ReadAll(path), expected) << "guts stays 10 + 2: the bat's EP is 0";
    EXPECT_EQ(Text(IDC_OFFENSE), "30") << "the form shows what the next Apply will keep";

    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_EQ(ReadAll(path)[42486], 30);
}

// The equipment column: each slot's box says whether and as what it is
// equipped; ticking equipment the member may use moves that kind to it (one
// slot per kind); Apply writes the equipment byte and what the game's equip
// routines recompute, and says so. Each list and box is named by its place
// for assistive technology, the list's item being its value; the tab order
// runs through the slots before Apply and Cancel.
TEST_F(EditorGoods, TheEquipmentColumnEquipsAsTheGameAllowsAndRecomputes)
{
    StateFixture fixture;
    fixture.Put(42500, 21, 1);  // goods position 1: Mr. Baseball bat (strength 38, special 1)
    fixture.Put(42501, 17, 1);  // 2: Cracked bat (strength 4, special 1)
    fixture.Put(42502, 88, 1);  // 3: Cookie, which is no equipment
    fixture.Put(42503, 35, 1);  // 4: Sword of kings, which only Poo can use
    fixture.Put(42514, 1, 1);   // weapon: position 1
    for (long e = 42515; e <= 42517; ++e)
        fixture.Put(e, 0, 1);   // nothing else equipped
    fixture.Put(42493, 30, 1);  // base offense
    fixture.Put(42486, 68, 1);  // offense, 30 + 38
    const auto path = Open(fixture.bytes);

    ModalWatcher watcher([](CDialog& d) {
        auto& goods = dynamic_cast<CGoodsDlg&>(d);
        EXPECT_TRUE(goods.EquipBox(0)->isChecked());
        EXPECT_EQ(goods.EquipBox(0)->text(), "Weapon");
        EXPECT_TRUE(goods.EquipBox(1)->isEnabled());
        EXPECT_FALSE(goods.EquipBox(1)->isChecked());
        EXPECT_FALSE(goods.EquipBox(2)->isEnabled()) << "a Cookie is no equipment";
        EXPECT_FALSE(goods.EquipBox(3)->isEnabled()) << "Ness cannot use the Sword of kings";

        for (int k : {0, 13}) {
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(goods.SlotList(k).widget());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Goods slot %1").arg(k + 1));
            EXPECT_EQ(list->text(QAccessible::Value), goods.SlotList(k).widget()->currentText());
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(goods.EquipBox(k));
            EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Equip slot %1").arg(k + 1));
        }

        // Tab from the first slot: each list, then its box where it may be
        // ticked, then Apply and Cancel.
        EXPECT_EQ(QApplication::focusWidget(), goods.SlotList(0).widget()) << "the first slot has the focus";
        std::vector<QWidget*> order;
        for (int k = 0; k < kGoodsSlotCount; ++k) {
            if (k > 0)
                order.push_back(goods.SlotList(k).widget());
            if (goods.EquipBox(k)->isEnabled())
                order.push_back(goods.EquipBox(k));
        }
        order.push_back(goods.GetDlgItem(IDC_GOODS_APPLY));
        order.push_back(goods.GetDlgItem(IDC_GOODS_CANCEL));
        for (std::size_t i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Tab " << i + 1;
        }

        QTest::mouseClick(goods.EquipBox(1), Qt::LeftButton);
        EXPECT_TRUE(goods.EquipBox(1)->isChecked());
        EXPECT_FALSE(goods.EquipBox(0)->isChecked()) << "one weapon at a time";
        EXPECT_TRUE(goods.EquipBox(0)->isEnabled()) << "the other bat may be equipped again";
        d.SendCommand(IDC_GOODS_APPLY);
    });
    dlg->SendCommand(IDC_GOODS);

    const auto bytes = ReadAll(path);
    EXPECT_EQ(bytes[42514], 2) << "the weapon is goods position 2";
    EXPECT_EQ(bytes[42486], 34) << "offense 30 + the cracked bat's 4";
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains(
        "Weapon: Cracked bat (goods slot 2), was Mr. Baseball bat (goods slot 1)\nOffense 68 -> 34"))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(Text(IDC_OFFENSE), "34");
}
