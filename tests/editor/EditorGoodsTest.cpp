// The "Goods" command of the editor window: the goods dialog run modally on
// the chosen member, and the slots written when it is applied.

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
