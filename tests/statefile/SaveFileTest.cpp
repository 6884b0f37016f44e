// Opening a save: what kind of file it is and whether it may be written; and
// the one way an edit reaches it: under the file's lock, refused when the
// file at the path, or its size, is no longer the one that was opened.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include "BatteryFixture.h"
#include "ContainerFixture.h"
#include "SaveFile.h"
#include "StateFixture.h"

namespace {

std::vector<std::uint8_t> Padded(std::size_t size)
{
    std::vector<std::uint8_t> bytes = BatteryFixture().bytes;
    bytes.resize(size);
    return bytes;
}

}  // namespace

TEST(SaveFile, EachKindIsKnownAndOnlyKnownKindsAreWritable)
{
    std::vector<std::uint8_t> noSignature = StateFixture().bytes;
    noSignature[0] = 'X';
    BatteryFixture japanese;
    japanese.SetVersion(0x048A);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool refused;
        SaveKind kind;
        bool writable;
        const char* text;  // in the refusal or the warning
    } rows[] = {
        {"a ZSNES state", StateFixture().bytes, false, SaveKind::State, true, ""},
        {"a battery save", BatteryFixture().bytes, false, SaveKind::BatterySave, true, ""},
        {"no signature", noSignature, false, SaveKind::State, false, "not a ZSNES save state"},
        {"a padded battery save", Padded(65536), false, SaveKind::State, false, "starts like a battery save"},
        {"a Japanese battery save", japanese.bytes, true, SaveKind::BatterySave, true, "0x048A"},
        {"too short", Padded(9000), true, SaveKind::State, true, "too short"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::FILE* f = std::fopen(dir.Write("f", row.bytes).string().c_str(), "rb");
        const SaveFileJudgement judged = JudgeSaveFile(f);
        std::fclose(f);
        EXPECT_EQ(judged.refused, row.refused);
        EXPECT_EQ(judged.kind, row.kind);
        if (!row.refused) {
            EXPECT_EQ(judged.writable, row.writable);
        }
        const std::string text = judged.refused ? judged.why : judged.warning;
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        EXPECT_EQ(text.empty(), !row.refused && row.writable);
    }
}

// The file is changed behind the open stream's back in each way, and a write
// is tried: it must be refused and leave every file as it was.
TEST(SaveFile, AWriteChecksThatThePathStillNamesTheOpenFileOfTheSameSize)
{
    // As an emulator or an editor that saves safely does: a new file renamed over the old.
    const auto replaceByRename = [](const std::filesystem::path& p) {
        const auto other = p.parent_path() / "other";
        std::filesystem::copy_file(p, other);
        std::filesystem::rename(other, p);
    };
    const struct {
        const char* what;
        bool battery;
        std::function<void(const std::filesystem::path&)> change;
        IoStep refused;
    } rows[] = {
        {"state replaced by rename", false, replaceByRename, IoStep::Replaced},
        {"state deleted", false, [](const std::filesystem::path& p) { std::filesystem::remove(p); }, IoStep::Replaced},
        {"state truncated", false, [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 50000); },
         IoStep::Resized},
        {"battery save replaced by rename", true, replaceByRename, IoStep::Replaced},
        {"battery save grown", true, [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 9000); },
         IoStep::Resized},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
#ifdef _WIN32
        if (row.refused == IoStep::Replaced)
            continue;  // Windows lets no program rename over, or delete, a file that another holds open
#endif
        TempDir dir;
        const auto bytes = row.battery ? BatteryFixture().bytes : StateFixture().bytes;
        const auto path = dir.Write(row.battery ? "game.srm" : "state.zst", bytes);
        std::FILE* f = OpenSaveStream(path.string().c_str(), true);
        ASSERT_NE(f, nullptr);
        const SaveFileJudgement judged = JudgeSaveFile(f);
        ASSERT_FALSE(judged.refused);
        FileGuard guard(path.string(), judged.identity);
        PartyData party{};
        if (row.battery)
            party.place = judged.save.PlaceOf(1);
        ASSERT_TRUE(ReadPartyData(f, party));

        row.change(path);
        const auto changed = std::filesystem::exists(path) ? ReadAll(path) : std::vector<std::uint8_t>{};
        const IoResult result = WriteToSave(f, party, 1, &guard, [&] { return party.WriteLevel(f, 99, 0); });
        EXPECT_EQ(result.failed, row.refused) << result.Describe();
        std::fclose(f);
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(ReadAll(path), changed) << "the file now at the path";
        }
    }
}

#ifndef _WIN32  // another program's lock, taken with flock
TEST(SaveFile, AWriteIsRefusedWhileAnotherProgramHoldsTheLock)
{
    TempDir dir;
    const auto path = dir.Write("state.zst", StateFixture().bytes);
    const int other = open(path.string().c_str(), O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::FILE* f = OpenSaveStream(path.string().c_str(), true);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(f, party));
    const IoResult busy = WriteToSave(f, party, 0, nullptr, [&] { return party.WriteLevel(f, 99, 0); });
    EXPECT_EQ(busy.failed, IoStep::Busy);
    EXPECT_NE(busy.Describe().find("being written by another program; try again"), std::string::npos);
    EXPECT_EQ(ReadAll(path), StateFixture().bytes);

    close(other);
    EXPECT_TRUE(WriteToSave(f, party, 0, nullptr, [&] { return party.WriteLevel(f, 99, 0); }));
    EXPECT_EQ(ReadAll(path)[42470], 99);
    // The lock is let go after the write: another program may take it now.
    const int again = open(path.string().c_str(), O_RDWR);
    EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
    close(again);
    std::fclose(f);
}
#endif

// Paths are UTF-8 throughout; the platform layer hands them to the system as
// it wants them (wide on Windows).
TEST(SaveFile, APathInAnyLanguageIsOpenedAndWritten)
{
    TempDir dir;
    const std::filesystem::path folder = dir.path() / std::filesystem::path(std::u8string(u8"ネス ü"));
    std::filesystem::create_directory(folder);
    long ramAt = 0;
    const auto state = folder / "EarthBound.000";
    {
        const ByteVector bytes = Gzip(Snes9xStream(WorkRam(), "x", ramAt));
        std::ofstream(state, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::u8string u8 = state.u8string();
    const std::string utf8(u8.begin(), u8.end());
    std::FILE* f = OpenSaveStream(utf8.c_str(), true);
    ASSERT_NE(f, nullptr) << std::strerror(errno);
    SaveFileJudgement judged = JudgeSaveFile(f);
    ASSERT_FALSE(judged.refused) << judged.why;
    FileGuard guard(utf8, judged.identity);
    PartyData party{};
    party.place = judged.StatePlace();
    ASSERT_TRUE(ReadPartyData(judged.PartyStream(f), party));
    const IoResult written =
        WriteEdit(f, judged, &guard, party, 0, [&] { return party.WriteLevel(judged.PartyStream(f), 64, 0); });
    EXPECT_TRUE(written) << written.Describe();
    std::fclose(f);
    EXPECT_EQ(Gunzip(ReadAll(state))[static_cast<std::size_t>(ramAt + 0x97F5 + 478)], 64);
}

#ifndef _WIN32
// A write whole removes its temporary file on SIGINT, SIGTERM and SIGHUP only
// while it writes: afterwards the program's own handlers are back, however
// many files it wrote (a handler left behind would take the next one's
// handler for the program's, and a signal would then never end it).
TEST(SaveFile, AWriteWholeGivesTheSignalsBackWhenItIsDone)
{
    struct sigaction mine {};
    mine.sa_handler = SIG_IGN;
    struct sigaction before[3];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &mine, &before[i]);
    TempDir dir;
    const std::string path = (dir.path() / "new.srm").string();
    std::string backup;
    ASSERT_TRUE(ReplaceFileWith(path, BatteryFixture().bytes, false, backup));  // made new
    ASSERT_TRUE(ReplaceFileWith(path, BatteryFixture(2).bytes, false, backup));  // replaced
    ASSERT_TRUE(ReplaceFileWith(path, BatteryFixture(3).bytes, false, backup));
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        sigaction(signals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << "signal " << signals[i];
        sigaction(signals[i], &before[i], nullptr);
    }
}
#endif
