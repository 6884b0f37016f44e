// Odd files, bad input and failing writes, through the real editor window:
// each ends in a clear refusal or in normal work, and no byte is written
// anywhere it should not be.

#include <sys/stat.h>

#include <fstream>

#include <QClipboard>

#include "ContainerFixture.h"
#include "EditorHarness.h"
#include "game/Edits.h"
#include "GoodsDlg.h"
#include "ModalWatcher.h"
#include "OddFiles.h"

namespace {

using EditorOddFiles = EditorHarness<>;

}  // namespace

TEST_F(EditorOddFiles, EachOddFileIsRefusedClearlyOrWorksNormally)
{
    for (const OddFile& row : OddFiles()) {
        SCOPED_TRACE(row.what);
        TempDir scratch;
        const auto path = row.make(scratch);
        const bool regular = std::filesystem::is_regular_file(path);
        const auto before = regular ? ReadAll(path) : std::vector<std::uint8_t>{};
        prompts.messages.clear();
        dlg->SendCommand(ID_FILE_CLOSE);

        OpenPath(path);
        EXPECT_EQ(dlg->HasOpenFile(), row.outcome == OddFile::Works);
        // A path that cannot be opened, or is no save state, is refused with its reason.
        ASSERT_EQ(prompts.messages.size(), row.outcome == OddFile::Works ? 0 : 1);
        if (row.outcome != OddFile::Works) {
            EXPECT_TRUE(prompts.messages[0].text.contains(row.reason)) << prompts.messages[0].text.toStdString();
        }
        if (row.outcome == OddFile::Works) {
            EXPECT_EQ(Text(IDC_NAME), "Ness");
            dlg->SendCommand(IDC_APPLY_CHANGES);  // rewrites the same values
            EXPECT_TRUE(prompts.messages.isEmpty());
        }
        dlg->SendCommand(ID_FILE_CLOSE);
        if (regular) {
            EXPECT_EQ(ReadAll(path), before) << "no byte may change";
        }
    }
}

TEST_F(EditorOddFiles, AFileTruncatedWhileOpenIsNotExtendedByApply)
{
    const auto path = Open(StateFixture().bytes);
    std::filesystem::resize_file(path, 1000);
    // The window hears of it, says so once, and keeps the form (No).
    QTRY_COMPARE(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("was changed by another program since it was opened"))
        << prompts.messages[0].text.toStdString();

    Type(IDC_LEVEL, "50");
    Leave(IDC_LEVEL);
    dlg->SendCommand(IDC_APPLY_CHANGES);
    ASSERT_EQ(prompts.messages.size(), 2);
    EXPECT_TRUE(prompts.messages[1].text.startsWith("Nothing was written to"));
    EXPECT_TRUE(prompts.messages[1].text.contains("only 1000 bytes"));

    ModalWatcher watcher([](CDialog& d) { d.SendCommand(IDC_GOODS_APPLY); });
    dlg->SendCommand(IDC_GOODS);
    EXPECT_EQ(prompts.messages.size(), 3) << "goods are refused the same way";
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

TEST_F(EditorOddFiles, AFileMovedOrReplacedWhileOpenIsNotWrittenBehindTheUsersBack)
{
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        const char* reason;
    } rows[] = {
        {"deleted", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, "no longer there"},
        {"renamed", [](const std::filesystem::path& p) { std::filesystem::rename(p, p.string() + ".old"); }, "no longer there"},
        {"replaced", [](const std::filesystem::path& p) {
             const auto fresh = p.string() + ".new";
             std::ofstream(fresh, std::ios::binary).write(reinterpret_cast<const char*>(StateFixture(9).bytes.data()), kZsnesStateSize);
             std::filesystem::rename(fresh, p);
         }, "Another file has taken its place"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prompts.messages.clear();
        const auto path = Open(StateFixture().bytes, std::string(row.what) + ".zst");
        row.change(path);
        dlg->SendCommand(IDC_APPLY_CHANGES);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.contains(row.reason)) << prompts.messages[0].text.toStdString();
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(ReadAll(path), StateFixture(9).bytes);
        }
        if (std::filesystem::exists(path.string() + ".old")) {
            EXPECT_EQ(ReadAll(path.string() + ".old"), StateFixture().bytes);
        }
        dlg->SendCommand(ID_FILE_CLOSE);
    }
}

TEST_F(EditorOddFiles, BadInputAtTheFormNeverBreaksALimit)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes);
    const int fields[] = {IDC_MONEY_IN_BANK, IDC_DEFENSE, IDC_EXP,           IDC_GUTS,    IDC_HP,
                          IDC_MAX_HP,        IDC_IQ,      IDC_LEVEL,         IDC_LUCK,    IDC_MONEY_ON_HAND,
                          IDC_OFFENSE,       IDC_PP,      IDC_MAX_PP,        IDC_SPEED,   IDC_VITALITY};
    auto paste = [&](int id, const QString& text) {
        QApplication::clipboard()->setText(text);
        Edit(id)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Edit(id), Qt::Key_V, Qt::ControlModifier);
    };
    for (int id : fields) {
        SCOPED_TRACE(id);
        const QString before = Text(id);
        Type(id, "");
        Leave(id);
        EXPECT_EQ(Text(id), before) << "an emptied field gets its value back";
        Type(id, "");
        for (const char* junk : {"abc", "-1", "1e5", " 7", "\xEF\xBC\x99"})  // the last: a full-width 9
            paste(id, QString::fromUtf8(junk));
        EXPECT_EQ(Text(id), "");
        paste(id, QString(30, u'9'));
        Leave(id);
    }
    Type(IDC_NAME, "");
    paste(IDC_NAME, QString::fromUtf8("\xF0\x9F\x8D\x8A"));  // an emoji: refused
    paste(IDC_NAME, "Ness and friends");                       // cut to five
    Leave(IDC_NAME);
    EXPECT_EQ(prompts.messages.size(), std::size(fields)) << "one report per emptied field";

    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);

    StateFixture expected;
    PartyData party = StateFixture::KnownParty();
    party.moneyOnHand = 99'999;
    party.moneyInBank = 9'999'999;
    MemberData& m = party.members[0];
    std::memcpy(m.name, "Ness ", 6);
    m.level = 255;
    m.exp = 9'999'999;
    m.hp = m.maxHp = m.pp = m.maxPp = 65'535;
    std::fill(std::begin(m.stats), std::end(m.stats), 255);
    expected.Place(party);
    EXPECT_EQ(ReadAll(path), expected.bytes);
}

namespace {

// Whether the form shows member 0 as the file holds it.
void ExpectFormShowsTheFile(const CPartyEditorDlg& dlg, const std::vector<std::uint8_t>& file)
{
    const struct {
        int id;
        long offset;
        int width;
    } fields[] = {{IDC_LEVEL, 42470, 1}, {IDC_HP, 42536, 2}, {IDC_LUCK, 42490, 1}, {IDC_MONEY_ON_HAND, 42052, 4}};
    for (const auto& f : fields) {
        EXPECT_EQ(dlg.GetDlgItemText(f.id).toUInt(), ReadLittleEndian(file, f.offset, f.width)) << "field " << f.id;
    }
}

}  // namespace

enum FaultKind { Seek, Write, Flush };

// One case for each kind of failure, in Apply and in the goods dialog.
class EditorFaults : public ::testing::TestWithParam<std::tuple<FaultKind, bool>> {};

INSTANTIATE_TEST_SUITE_P(ApplyAndGoods, EditorFaults,
                         ::testing::Combine(::testing::Values(Seek, Write, Flush), ::testing::Bool()));

TEST_P(EditorFaults, EverySeekWriteAndFlushThatFailsIsReported)
{
    const auto [kind, goods] = GetParam();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << (goods ? " goods" : " apply") << " failure " << n);
        FakePrompts prompts;
        CWinApp app;
        FaultyEditor dlg(kind != Write);  // unbuffered, a write fails at the byte write
        app.m_pMainWnd = &dlg;
        dlg.Create();
        prompts.chosenPaths << "faulty.zst";
        dlg.SendCommand(ID_FILE_OPEN);
        ASSERT_TRUE(dlg.HasOpenFile());

        (kind == Seek ? dlg.file.failSeekNumber : dlg.file.failWriteNumber) = n;
        if (goods) {
            ModalWatcher watcher([](CDialog& d) {
                for (int k = 0; k < kGoodsSlotCount; ++k)
                    dynamic_cast<CGoodsDlg&>(d).SlotList(k).SetCurSel(200 + k);
                d.SendCommand(IDC_GOODS_APPLY);
            });
            dlg.SendCommand(IDC_GOODS);
        } else {
            for (int id : {IDC_LEVEL, IDC_HP, IDC_LUCK, IDC_MONEY_ON_HAND})
                dlg.SetDlgItemText(id, "99");
            dlg.UpdateData(true);
            dlg.SendCommand(IDC_APPLY_CHANGES);
        }
        // The stream library retries some of its own seeks, so a failure may
        // also be absorbed; then every byte must have reached the file.
        const bool injected = dlg.file.injected;
        dlg.file.failSeekNumber = dlg.file.failWriteNumber = 0;
        ASSERT_LE(prompts.messages.size(), 1);
        const bool reported = !prompts.messages.isEmpty();
        if (!injected) {
            EXPECT_FALSE(reported);
        }
        // A refusal before any write keeps the edits in the form, and the file as it was.
        const bool refused = reported && prompts.messages[0].text.startsWith("Nothing was written");
        if (reported) {
            EXPECT_TRUE(refused || prompts.messages[0].text.startsWith("The changes could not be written") ||
                        prompts.messages[0].text.startsWith("The party could not be read"))
                << prompts.messages[0].text.toStdString();
        } else {
            const long offset = goods ? 42500 + 13 : 42470;
            EXPECT_EQ(dlg.file.bytes[offset], goods ? 213 : 99) << "a failure went unreported";
        }
        if (refused) {
            EXPECT_EQ(dlg.file.bytes, StateFixture().bytes);
            if (!goods) {
                EXPECT_EQ(dlg.GetDlgItemText(IDC_LEVEL), "99");
            }
        } else if (goods) {
            for (int k = 0; k < kGoodsSlotCount; ++k)
                EXPECT_EQ(dlg.Party().members[0].goods[k], dlg.file.bytes[42500 + k]) << "slot " << k;
        } else {
            ExpectFormShowsTheFile(dlg, dlg.file.bytes);
        }
        if (!injected)
            break;  // every call has had its turn to fail
        ASSERT_LT(n, 200);
    }
}

// An emulator saving the open file, as it does without a word to Pomander:
// the window says so at once; opening it again shows the emulator's save, and
// an Apply that was refused for it can be made to the file as it is now.
TEST_F(EditorOddFiles, AFileAnotherProgramSavesIsSaidAndOpenedAgainOnlyWhenAsked)
{
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "a Snes9x state, written whole" : "a ZSNES state, patched in place");
        prompts.messages.clear();
        const Sample sample = StateSamples().front();
        auto emulatorSaves = [&](const std::filesystem::path& path, int money) {
            if (gzip) {
                ByteVector inner = sample.open(sample.file);
                PutLittleEndian(inner, sample.image + 60, money, 4);
                const ByteVector file = Gzip(inner);
                std::ofstream(path, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            } else {
                ByteVector bytes = ReadAll(path);
                PutLittleEndian(bytes, 42052, money, 4);
                std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        };
        auto moneyIn = [&](const std::filesystem::path& path) {
            const ByteVector inner = gzip ? sample.open(ReadAll(path)) : ReadAll(path);
            return ReadLittleEndian(inner, gzip ? sample.image + 60 : 42052, 4);
        };
        const auto path = gzip ? Open(sample.file, sample.name) : Open(StateFixture().bytes);

        // Its own Apply is not taken for another program's change.
        Type(IDC_LEVEL, "50");
        Leave(IDC_LEVEL);
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        QTest::qWait(200);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();

        // The emulator saves; the window says so, and No keeps the form.
        emulatorSaves(path, 4321);
        QTRY_COMPARE(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.contains("was changed by another program since it was opened"))
            << prompts.messages[0].text.toStdString();
        EXPECT_NE(Text(IDC_MONEY_ON_HAND), "4321");

        // Apply writes nothing over the emulator's save, and offers to apply to it: Yes.
        Type(IDC_MONEY_ON_HAND, "777");
        Leave(IDC_MONEY_ON_HAND);
        prompts.yesNoAnswers = {IDYES};
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        ASSERT_GE(prompts.messages.size(), 2);
        EXPECT_TRUE(prompts.messages[1].text.startsWith("Nothing was written to")) << prompts.messages[1].text.toStdString();
        EXPECT_TRUE(prompts.messages[1].text.contains("apply what you changed (On hand) to what it holds now"))
            << prompts.messages[1].text.toStdString();
        // The file is opened again and what was typed applied to it; the rest is the emulator's.
        const int emulatorsLevel = (gzip ? sample.open(ReadAll(path)) : ReadAll(path))[
            static_cast<std::size_t>((gzip ? sample.image : 41992) + 478)];
        QTRY_COMPARE(moneyIn(path), 777u);
        EXPECT_EQ(Text(IDC_MONEY_ON_HAND), "777");
        EXPECT_EQ(Text(IDC_LEVEL), QString::number(emulatorsLevel)) << "the emulator's level, not the form's";

        // Another save, and Yes to the window's offer: the form shows it.
        const int said = static_cast<int>(prompts.messages.size());
        prompts.yesNoAnswers = {IDYES};
        emulatorSaves(path, 1234);
        QTRY_COMPARE(static_cast<int>(prompts.messages.size()), said + 1);
        QTRY_COMPARE(Text(IDC_MONEY_ON_HAND), QStringLiteral("1234"));
        EXPECT_EQ(moneyIn(path), 1234u) << "opening it again writes nothing";
        dlg->SendCommand(ID_FILE_CLOSE);
    }
}

// The open file deleted by another program: the window offers to put its
// newest backup back and open it, or closes it.
TEST_F(EditorOddFiles, AFileDeletedWhileOpenIsPutBackFromItsBackupOrClosed)
{
    const StateFixture fixture;
    const auto path = Open(fixture.bytes, "gone.zst");
    Type(IDC_LEVEL, "44");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);  // the file is backed up first
    ASSERT_EQ(ReadAll(path)[42470], 44);

    prompts.messages.clear();
    prompts.yesNoAnswers = {IDYES};
    std::filesystem::remove(path);
    QTRY_COMPARE(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("was renamed or deleted by another program"));
    EXPECT_TRUE(prompts.messages[0].text.contains("Put back its newest backup")) << prompts.messages[0].text.toStdString();
    QTRY_VERIFY(std::filesystem::exists(path));
    EXPECT_EQ(ReadAll(path), fixture.bytes) << "the newest backup, made before the first Apply";
    QTRY_COMPARE(Text(IDC_LEVEL), QString::number(fixture.bytes[42470]));
    EXPECT_TRUE(dlg->HasOpenFile());

    // No: the file is closed.
    prompts.messages.clear();
    prompts.yesNoAnswers = {IDNO};
    std::filesystem::remove(path);
    QTRY_COMPARE(prompts.messages.size(), 1);
    QTRY_VERIFY(!dlg->HasOpenFile());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The file gone, with no backup, while the goods dialog is open: it is closed,
// and the dialog's Apply then writes nothing and says why.
TEST_F(EditorOddFiles, ADialogOpenWhileItsFileIsClosedWritesNothingAndSaysWhy)
{
    const auto path = Open(StateFixture().bytes, "gone.zst");
    bool closedMeanwhile = false;
    ModalWatcher watcher([&](CDialog& d) {
        std::filesystem::remove(path);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->HasOpenFile(), 5000);
        closedMeanwhile = true;
        d.SendCommand(IDC_GOODS_APPLY);
    });
    dlg->SendCommand(IDC_GOODS);
    EXPECT_TRUE(closedMeanwhile);
    ASSERT_EQ(prompts.messages.size(), 2);
    EXPECT_TRUE(prompts.messages[0].text.contains("it has no backup to put back")) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[1].text, "Nothing was written: the file was closed meanwhile.");
    EXPECT_FALSE(std::filesystem::exists(path));
}
