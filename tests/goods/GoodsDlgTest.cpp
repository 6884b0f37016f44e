// The goods dialog on its own: its lists, its title, and how it ends.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "Afx.h"
#include "FakePrompts.h"
#include "GoodsDlg.h"
#include "game/ItemCatalog.h"
#include "ResourceIds.h"

namespace {

// The prompts member is declared ahead of the dialog, so it is constructed first and outlives the
// dialog when a test ends.
class GoodsDialog : public ::testing::Test {
protected:
    // Gives slot k the item 10 + k, except the two end slots, and waits until the window is
    // active, because the tests that follow send it keys and clicks. A failed wait ends only this
    // helper, not the test that called it.
    void Show(const std::string& name = "Paula")
    {
        int items[kGoodsSlotCount];
        for (int k = 0; k < kGoodsSlotCount; ++k)
            items[k] = 10 + k;
        // The lowest and highest ids go to the first and last slots, so both ends of the lists get
        // selected.
        items[0] = 0;
        items[13] = 255;
        dlg.SetUp(name, items);
        dlg.Create();
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    // Gives null when the control is not a push button.
    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(dlg.GetDlgItem(id)); }

    FakePrompts prompts;
    CGoodsDlg dlg{nullptr};
};

}  // namespace

TEST_F(GoodsDialog, EachSlotListsAllItemsInIdOrderAndSelectsItsItem)
{
    Show();
    EXPECT_EQ(dlg.windowTitle(), "Paula's Goods");
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        SCOPED_TRACE(k);
        CComboBox& list = dlg.SlotList(k);
        // One entry for each id, in id order, makes a list's index the item id itself: slot 5 was
        // given 15, so its selection is 15.
        ASSERT_EQ(list.GetCount(), 256);
        EXPECT_EQ(list.GetLBText(88).toStdString(), "Cookie - [88]");
        EXPECT_EQ(list.GetLBText(255).toStdString(), " - [255]");
        EXPECT_FALSE(list.widget()->isEditable());
    }
    EXPECT_EQ(dlg.SlotList(0).GetCurSel(), 0);
    EXPECT_EQ(dlg.SlotList(0).widget()->currentText(), "Null - [0]");
    EXPECT_EQ(dlg.SlotList(5).GetCurSel(), 15);
    EXPECT_EQ(dlg.SlotList(13).GetCurSel(), 255);
}

TEST_F(GoodsDialog, ListsStandInsideTheGroupBoxInTwoColumnsOfSeven)
{
    Show();
    QGroupBox* box = dlg.ClientArea()->findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        SCOPED_TRACE(k);
        const QRect r = dlg.SlotList(k).widget()->geometry();
        EXPECT_TRUE(box->geometry().contains(r));
        // With two lists to a row, slot k - 2 stands directly above slot k; slots 0 and 1 have
        // nothing above them.
        if (k >= 2) {
            EXPECT_GT(r.top(), dlg.SlotList(k - 2).widget()->geometry().bottom()) << "rows must not overlap";
        }
        // Odd slots form the right column: slot 5 must share its top with slot 4 and start past
        // its right edge.
        if (k % 2 == 1) {
            EXPECT_EQ(r.top(), dlg.SlotList(k - 1).widget()->geometry().top());
            EXPECT_GT(r.left(), dlg.SlotList(k - 1).widget()->geometry().right());
        }
    }
}

TEST_F(GoodsDialog, ApplyStoresTheSelectionsAndEndsWithOk)
{
    Show();
    dlg.SlotList(0).SetCurSel(88);
    dlg.SlotList(13).SetCurSel(1);
    QTest::mouseClick(Button(IDC_GOODS_APPLY), Qt::LeftButton);

    EXPECT_TRUE(dlg.Applied());
    EXPECT_EQ(dlg.result(), IDOK);
    int items[kGoodsSlotCount];
    dlg.CopySelections(items);
    EXPECT_EQ(items[0], 88);
    // Slot 1 was not touched, so it still gives the 10 + 1 it was set up with.
    EXPECT_EQ(items[1], 11);
    EXPECT_EQ(items[13], 1);
}

TEST_F(GoodsDialog, EnterWithNoListDroppedDownApplies)
{
    Show();
    dlg.SlotList(4).widget()->setFocus();
    // The key goes to the focused list, not to the Apply button.
    QTest::keyClick(dlg.SlotList(4).widget(), Qt::Key_Return);
    EXPECT_TRUE(dlg.Applied());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(GoodsDialog, CancelEscapeAndTheCloseBoxLeaveTheFlagClear)
{
    // The Cancel button ends the dialog with 0, while Escape and the close box end it with
    // IDCANCEL, so a caller has to tell an apply by Applied() or IDOK.
    const struct {
        const char* how;
        std::function<void(CGoodsDlg&)> end;
        int result;
    } rows[] = {
        {"Cancel", [](CGoodsDlg& d) { QTest::mouseClick(qobject_cast<QPushButton*>(d.GetDlgItem(IDC_GOODS_CANCEL)), Qt::LeftButton); }, 0},
        {"Escape", [](CGoodsDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](CGoodsDlg& d) { d.close(); }, IDCANCEL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        // Each ending closes its dialog, so every row gets a new one.
        CGoodsDlg goods(nullptr);
        int items[kGoodsSlotCount] = {};
        goods.SetUp("Jeff", items);
        goods.Create();
        goods.show();
        // A selection is changed first, so that there is an edit to be abandoned.
        goods.SlotList(3).SetCurSel(9);
        row.end(goods);
        EXPECT_FALSE(goods.isVisible());
        EXPECT_FALSE(goods.Applied());
        EXPECT_EQ(goods.result(), row.result);
    }
}

TEST_F(GoodsDialog, AMemberWithAnEmptyNameGivesABareTitle)
{
    Show("");
    EXPECT_EQ(dlg.windowTitle(), "'s Goods");
}
