// The editor connected to the game running in the real RetroArch: Connect,
// Apply, Goods, Refresh and Close, every byte around the party read by the
// test's own client.

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include "EditorHarness.h"
#include "GoodsDlg.h"
#include "ModalWatcher.h"
#include "RetroArchFixture.h"

namespace {

using EditorRetroArch = EditorHarness<>;

constexpr std::uint32_t kAround = 0x7E9000;
constexpr std::size_t kAroundSize = 0x1000;
constexpr std::size_t kImageAt = 0x7E97F5 - kAround;

}  // namespace

TEST_F(EditorRetroArch, ConnectApplyGoodsRefreshAndClose)
{
    RunningRetroArch retroarch(dir.path());
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    retroarch.SeedParty();
    const auto before = retroarch.Read(kAround, kAroundSize);

    prompts.textAnswers << QString::fromStdString(retroarch.Address());
    QTest::keyClick(dlg.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].second, "127.0.0.1:55355") << "the default offered";
    ASSERT_TRUE(dlg->HasOpenFile()) << prompts.messages.value(0).text.toStdString();
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - RetroArch: test");
    EXPECT_EQ(Text(IDC_NAME), "Ness");
    EXPECT_EQ(Text(IDC_MONEY_ON_HAND), "1234");

    ChooseMember(2);
    Type(IDC_LEVEL, "42");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
    {
        // Only while the goods dialog runs: another dialog later is not this watcher's.
        ModalWatcher watcher([](CDialog& d) {
            dynamic_cast<CGoodsDlg&>(d).SlotList(5).SetCurSel(88);
            d.SendCommand(IDC_GOODS_APPLY);
        });
        dlg->SendCommand(IDC_GOODS);
    }
    std::vector<std::uint8_t> expected = before;
    expected[kImageAt + 473 + 190 + 5] = 42;
    expected[kImageAt + 473 + 190 + 35 + 5] = 88;
    EXPECT_EQ(retroarch.Read(kAround, kAroundSize), expected) << "only the level and the goods slot changed";
    dlg->activateWindow();  // back from the goods dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));

    // The game changes its own memory: Refresh shows it.
    retroarch.Write(0x7E97F5 + 60, {0xE7, 0x03, 0, 0});  // 999 on hand
    QTest::keyClick(dlg.get(), Qt::Key_F5);
    EXPECT_EQ(Text(IDC_MONEY_ON_HAND), "999");

    // RetroArch quits: an Apply says so and the form keeps what was typed.
    retroarch.Stop();
    Type(IDC_LEVEL, "50");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("could not be written to the game in RetroArch"))
        << prompts.messages[0].text.toStdString();
    // It answered before: it stopped answering, and what reached it is not known.
    EXPECT_TRUE(prompts.messages[0].text.contains("stopped answering")) << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(prompts.messages[0].text.contains("Whether any of the edit reached the game is not known"))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(Text(IDC_LEVEL), "50");

    // Edit > Game's Apply, RetroArch gone: the dialog stays open with what was typed, as the message says.
    prompts.messages.clear();
    int applies = 0;
    QString afterFailure;
    bool stillOpen = false;
    ModalWatcher game([&](CDialog& d) {
        auto* dog = qobject_cast<QLineEdit*>(d.GetDlgItem(IDC_DOG_NAME));
        dog->setText("Rex");
        d.SendCommand(IDC_GAME_APPLY);
        ++applies;
        stillOpen = d.isVisible();
        afterFailure = dog->text();
        d.SendCommand(IDC_GAME_CANCEL);
    });
    dlg->SendCommand(ID_EDIT_GAME);
    EXPECT_EQ(applies, 1);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("The form keeps what you typed")) << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(stillOpen) << "the dialog is not closed by a failed Apply";
    EXPECT_EQ(afterFailure, "Rex");

    dlg->SendCommand(ID_FILE_CLOSE);
    EXPECT_FALSE(dlg->HasOpenFile());
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - No File Loaded");
}

TEST_F(EditorRetroArch, AConnectThatFindsNoGameSaysWhyAndKeepsWhatIsOpen)
{
    const auto state = Open(StateFixture().bytes);
    RunningRetroArch retroarch(dir.path() / "rom");  // the test ROM as it starts: no game in progress
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    const int quiet = FreeUdpPort();
    const struct {
        std::string address;
        const char* reason;
    } rows[] = {
        {"127.0.0.1:" + std::to_string(quiet), "turn on Settings \u203A Network \u203A Network Commands"},
        {retroarch.Address(), "holds no EarthBound game in progress"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        prompts.messages.clear();
        prompts.textAnswers << QString::fromStdString(row.address);
        dlg->SendCommand(ID_FILE_CONNECT);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromUtf8(row.reason))) << prompts.messages[0].text.toStdString();
        EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded") << "the state stays open";
    }
    // Not an address: the dialog stays open, the reason under the field, until
    // a good one is typed or it is cancelled.
    prompts.messages.clear();
    prompts.textAnswers << QStringLiteral("127.0.0.1:70000") << QStringLiteral("::1")
                        << QStringLiteral("no-such-host.invalid:55355");
    dlg->SendCommand(ID_FILE_CONNECT);  // each refused in the dialog, then cancelled
    EXPECT_TRUE(prompts.messages.isEmpty()) << "no message after the dialog";
    ASSERT_EQ(prompts.refusedText.size(), 3);
    EXPECT_TRUE(prompts.refusedText[2].second.contains("\u201Cno-such-host.invalid:55355\u201D cannot be reached: no "
                                                       "address for no-such-host.invalid"))
        << prompts.refusedText[2].second.toStdString();
    EXPECT_TRUE(prompts.refusedText[0].second.contains("\u201C127.0.0.1:70000\u201D is not an address"))
        << prompts.refusedText[0].second.toStdString();
    EXPECT_TRUE(prompts.refusedText[1].second.contains("[::1]")) << prompts.refusedText[1].second.toStdString();
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");
}

// The real dialog: a bad address keeps it open with the reason under the
// field and the text as typed; Cancel then closes it.
TEST_F(EditorRetroArch, TheAddressDialogKeepsABadAddressAndSaysWhyUnderIt)
{
    QString reason, kept, described;
    bool stillOpen = false, whole = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        field->selectAll();
        QTest::keyClicks(field, "localhost:99999");
        QTest::keyClick(field, Qt::Key_Return);
        stillOpen = dialog->isVisible();
        kept = field->text();
        reason = dialog->findChild<QLabel*>(QStringLiteral("reason"))->text();
        described = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description);
        const QLabel* prompt = dialog->findChild<QLabel*>();
        whole = prompt->height() >= prompt->heightForWidth(prompt->width()) &&
                dialog->height() >= dialog->sizeHint().height();
        dialog->reject();
    });
    const QString answer = Prompts().AskText(nullptr, "Connect to RetroArch", "The address:", "127.0.0.1:55355",
                                             [](const QString& typed) {
                                                 RetroArchAddress address;
                                                 std::string error;
                                                 return ParseRetroArchAddress(typed.toStdString(), address, error)
                                                            ? QString()
                                                            : QString::fromStdString(error);
                                             });
    EXPECT_TRUE(answer.isNull()) << "cancelled";
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "localhost:99999");
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(described, reason) << "the reason is the field's description for a screen reader";
    EXPECT_TRUE(whole) << "the prompt and the reason are shown whole";
}
