// Other emulators' files through the real editor window: a state held in
// memory is written back whole in its own format, and the editor goes on with
// the new file; a wrapped battery save goes through the slot chooser.

#include "BatteryFixture.h"
#include "ContainerFixture.h"
#include "EditorHarness.h"

namespace {

using EditorFormats = EditorHarness<>;

}  // namespace

TEST_F(EditorFormats, AGzipSnes9xStateIsEditedAndWrittenBackAsGzip)
{
    long ramAt = 0;
    const ByteVector stream = Snes9xStream(WorkRam(), std::string("Removed\0", 8), ramAt);
    const auto path = Open(Gzip(stream), "EarthBound.000");
    ASSERT_TRUE(dlg->HasOpenFile()) << prompts.messages.value(0).text.toStdString();
    EXPECT_EQ(dlg->windowTitle(), "Pomander 1.5 - File Loaded");
    EXPECT_EQ(Text(IDC_NAME), "Ness");

    for (const char* level : {"42", "43"}) {  // twice: the second Apply goes to the new file
        SCOPED_TRACE(level);
        Type(IDC_LEVEL, level);
        Leave(IDC_LEVEL);
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
        ByteVector expected = stream;
        expected[static_cast<std::size_t>(ramAt + 0x97F5 + 478)] = static_cast<std::uint8_t>(std::atoi(level));
        EXPECT_EQ(Gunzip(ReadAll(path)), expected);
        EXPECT_EQ(Text(IDC_LEVEL), level) << "read back from the bytes written";
    }
}

// Every format (the tests' own too), through File, Open and Apply: the file
// written back opens to the bytes it held but the level, its own bytes kept.
TEST_F(EditorFormats, EveryFormatIsOpenedAppliedAndWrittenBackInItsOwnFormat)
{
    for (const Sample& s : EverySample()) {
        SCOPED_TRACE(s.what);
        prompts.messages.clear();
        const bool battery = s.image < 0;
        if (battery)
            prompts.listAnswers << 0;
        const auto path = Open(s.file, s.name);
        ASSERT_TRUE(dlg->HasOpenFile()) << prompts.messages.value(0).text.toStdString();
        ChooseMember(1);
        Type(IDC_LEVEL, "77");
        Leave(IDC_LEVEL);
        QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
        const ByteVector written = ReadAll(path);
        EXPECT_EQ(KeptBytesChanged(s, written), "");
        const ByteVector inner = s.open(written);
        if (battery) {
            EXPECT_EQ(ShownByGame(inner, 1).image[kMember1Level], 77);
        } else {
            ByteVector expected = s.open(s.file);
            expected[static_cast<std::size_t>(s.image + kMember1Level)] = 77;
            EXPECT_EQ(inner, expected);
        }
        dlg->SendCommand(ID_FILE_CLOSE);
    }
}

TEST_F(EditorFormats, AVesBatterySaveGoesThroughTheSlotChooser)
{
    const ByteVector save = BatteryFixture().bytes;
    prompts.listAnswers << 1;
    const auto path = Open(Ves(save), "EarthBound.ves");
    ASSERT_EQ(prompts.lists.size(), 1);
    EXPECT_EQ(prompts.lists[0].lines[1], "Slot 2: Ana, level 21 (Paula, Jeff, Poo)");
    ASSERT_TRUE(dlg->HasOpenFile());
    Type(IDC_LEVEL, "60");
    Leave(IDC_LEVEL);
    QTest::mouseClick(Button(IDC_APPLY_CHANGES), Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.value(0).text.toStdString();
    const ByteVector after = ReadAll(path);
    ASSERT_EQ(after.size(), 8240u);
    const ByteVector inner(after.begin() + 0x30, after.end());
    EXPECT_EQ(ShownByGame(inner, 2).image[478], 60);
    unsigned sum = 0;
    for (std::size_t i = 4; i < after.size(); ++i)
        sum += after[i];
    EXPECT_EQ(after[2] | after[3] << 8, static_cast<int>(sum & 0xFFFF));
}
