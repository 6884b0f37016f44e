// Saves that another program changes while pomander-cli writes them. The
// real program runs with a preloaded stand-in for that program, which
// renames another file over the save, rewrites it in place, deletes,
// truncates or grows it at one moment of the write. Whatever the moment,
// pomander-cli must not put its edit over the other program's bytes, must not
// call a write that did not reach the file at the path a success, and must say
// what happened; an edit that changes nothing must touch nothing at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "ContainerFixture.h"
#include "formats/SaveFormats.h"

namespace {

class ChangedFile : public Cli {
protected:
    // The files that hold the party written whole, and the two kinds patched in place.
    struct Writer {
        std::string what;
        std::string name;
        ByteVector file;
        std::vector<std::string> edit;  // the arguments after the path
        bool inPlace;
        int syncs;  // the fsync calls of one edit
    };

    // A writer for each file the program writes, its way from its format's row.
    static std::vector<Writer> Writers()
    {
        std::vector<Writer> writers;
        for (const Sample& s : ProgramSamples()) {
            std::vector<std::string> edit = {"--member", "1", "level=77"};
            if (s.image < 0)
                edit.insert(edit.begin(), {"--slot", "1"});
            // In place, a state is synced once, a slot's two copies once each;
            // a file written whole is synced beside, then its folder.
            const bool inPlace = s.row->home != WayHome::WholeFile;
            writers.push_back({s.what, s.name, s.file, edit, inPlace, s.row->home == WayHome::InPlace ? 1 : 2});
        }
        return writers;
    }

    // Without a backup: the moments counted are those of the write itself.
    CliRun Set(const std::string& path, const Writer& writer, const std::string& environment = "")
    {
        std::vector<std::string> args{"set", path, "--no-backup"};
        args.insert(args.end(), writer.edit.begin(), writer.edit.end());
        return Call(args, environment);
    }

    // The edit run while another program, at `moment`, does `way` to the file
    // at `path` with `theirs` (its own save: the file with other bytes at its end).
    CliRun SetMeddled(const std::string& path, const Writer& writer, const std::string& moment, const std::string& way,
                      ByteVector& theirs)
    {
        theirs = writer.file;
        theirs.back() ^= 0xFF;
        const std::string with = dir.Write("theirs.bin", theirs).string();
        return Set(path, writer,
                   "LD_PRELOAD=" + Quote(POMANDER_MEDDLER) + " ASAN_OPTIONS=verify_asan_link_order=0 POMANDER_TEST_MEDDLE=" +
                       moment + " POMANDER_TEST_MEDDLE_WAY=" + way + " POMANDER_TEST_MEDDLE_PATH=" + Quote(path) +
                       " POMANDER_TEST_MEDDLE_WITH=" + Quote(with));
    }

    // The files in the folder other than those named.
    std::vector<std::string> Others(const std::vector<std::string>& known)
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end())
                left.push_back(name);
        }
        return left;
    }
};

struct Way {
    const char* name;
    const char* said;  // what pomander-cli's refusal names
};

const Way kWays[] = {
    {"replace", "renamed, replaced or deleted"},
    {"rewrite", "changed by another program"},
    {"delete", "renamed or deleted"},
    {"truncate", "size changed"},
    {"grow", "size changed"},
};

}  // namespace

// One case a writer, so that they run side by side.
class AnotherProgram : public ChangedFile, public ::testing::WithParamInterface<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(EachWriter, AnotherProgram, ::testing::Range<std::size_t>(0, ProgramSamples().size()));

TEST_P(AnotherProgram, ChangingTheFileAtAnyMomentOfAWriteIsNeverOverwrittenAndIsSaid)
{
    const std::vector<Writer> writers = Writers();
    // A writer for every way home of every format the program writes (those
    // only an emulator's own cores make are written by their own tests).
    for (const SaveFormatRow& row : SaveFormats()) {
        const auto samples = ProgramSamples();
        EXPECT_TRUE(row.home == WayHome::Refused || std::string(row.name) == "bsnes state" ||
                    std::any_of(samples.begin(), samples.end(), [&row](const Sample& s) { return s.row == &row; }))
            << row.name << " has no writer";
    }
    {
        const Writer& writer = writers[GetParam()];
        // Read and about to write; between the writes of an in-place edit
        // (before its first sync) and after its last sync; a whole file's new
        // bytes written and synced beside it, about to be renamed over it.
        std::vector<std::string> moments{"lock"};
        if (writer.inPlace) {
            moments.push_back("sync:1");
            moments.push_back("synced:" + std::to_string(writer.syncs));
        } else {
            // After the last look at the old file, as the new one takes its place.
            moments.push_back("synced:1");
            moments.push_back("rename");
        }
        for (const std::string& moment : moments) {
            for (const Way& way : kWays) {
                SCOPED_TRACE(writer.what + " at " + moment + ": " + way.name);
                const std::string path = dir.Write(writer.name, writer.file).string();
                ByteVector theirs;
                const CliRun run = SetMeddled(path, writer, moment, way.name, theirs);
                EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
                EXPECT_NE(run.err.find(way.said), std::string::npos) << run.err;
                // Before anything is written, and for a whole file at any moment: nothing was.
                if (moment == "lock" || !writer.inPlace) {
                    EXPECT_NE(run.err.find("Nothing was written"), std::string::npos) << run.err;
                }
                const std::string w = way.name;
                if (w == "delete") {
                    EXPECT_FALSE(std::filesystem::exists(path)) << "no file is made where the other program deleted one";
                } else if (w == "replace" || (w == "rewrite" && moment != "synced:" + std::to_string(writer.syncs))) {
                    EXPECT_EQ(ReadAll(path), theirs) << "the other program's save, untouched";
                } else if (w == "truncate") {
                    EXPECT_EQ(std::filesystem::file_size(path), writer.file.size() / 2) << "not extended again";
                } else if (w == "grow") {
                    EXPECT_EQ(std::filesystem::file_size(path), writer.file.size() + 100);
                }
                EXPECT_EQ(Others({writer.name, "theirs.bin", "stderr.txt"}), std::vector<std::string>{})
                    << "nothing left beside it";
                std::filesystem::remove(path);
            }
        }
    }
}

// A file written whole is known unchanged by its change time where it was
// last changed well before it was read, with no second reading of it: a
// change by another program that keeps its size and puts its time back, at
// any moment, is seen by that time all the same.
TEST_F(ChangedFile, ASettledFileChangedKeepingItsSizeAndTimeIsStillSeen)
{
    std::vector<Writer> whole;
    for (const Writer& w : Writers()) {
        if (!w.inPlace)
            whole.push_back(w);
    }
    ASSERT_FALSE(whole.empty());
    const char* const moments[] = {"lock", "synced:1", "rename"};
    // Each case its own file, all written first, then left to settle.
    std::vector<std::string> paths;
    for (std::size_t w = 0; w < whole.size(); ++w) {
        for (const char* moment : moments)
            paths.push_back(dir.Write(std::to_string(w) + "-" + std::string(moment).substr(0, 4) + "-" + whole[w].name,
                                      whole[w].file).string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2'500));
    std::size_t k = 0;
    for (const Writer& writer : whole) {
        for (const char* moment : moments) {
            const std::string& path = paths[k++];
            SCOPED_TRACE(writer.what + " at " + moment);
            ByteVector theirs;
            const CliRun run = SetMeddled(path, writer, moment, "rewrite-keeping-time", theirs);
            EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
            EXPECT_NE(run.err.find("changed by another program"), std::string::npos) << run.err;
            EXPECT_EQ(ReadAll(path), theirs) << "the other program's save, untouched";
        }
    }
    // Left alone, a settled file is edited.
    const std::string path = dir.Write("alone-" + whole[0].name, whole[0].file).string();
    std::this_thread::sleep_for(std::chrono::milliseconds(2'500));
    const CliRun run = Set(path, whole[0]);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("level: 11 -> 77"), std::string::npos) << run.out;
}

// Another program rewrites a battery save in place just as one of the edit's
// writes is on its way to the file: that write lands in the other program's
// file, and the refusal says exactly which bytes did, and where.
TEST_F(ChangedFile, AWriteThatMeetsAnotherProgramsRewriteSaysWhatWentWhere)
{
    const Writer writer = Writers()[1];
    ASSERT_EQ(writer.what, "battery save");
    int landedSeen = 0;
    for (int flush = 1; flush <= 16; ++flush) {
        SCOPED_TRACE("before fflush " + std::to_string(flush));
        const std::string path = dir.Write(writer.name, writer.file).string();
        ByteVector theirs;
        const CliRun run = SetMeddled(path, writer, "flush:" + std::to_string(flush), "rewrite", theirs);
        const ByteVector after = ReadAll(path);
        if (run.exitCode == 0) {
            // Past the edit's last flush: the other program never came, and the edit is whole.
            EXPECT_GT(flush, 2);
            EXPECT_NE(run.out.find("level: 11 -> 77"), std::string::npos) << run.out;
            break;
        }
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const std::size_t said = run.err.find(" bytes at offset 0x");
        if (said == std::string::npos) {
            EXPECT_EQ(after, theirs) << "nothing of the edit is in their file, as said: " << run.err;
            continue;
        }
        ++landedSeen;
        EXPECT_NE(run.err.find("went into the file as that program left it"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Nothing was written"), std::string::npos) << run.err;
        const std::size_t countAt = run.err.rfind("Pomander's ", said) + 11;
        const long count = std::stol(run.err.substr(countAt, said - countAt));
        const long offset = std::stol(run.err.substr(said + 19, 4), nullptr, 16);
        for (std::size_t b = 0; b < after.size(); ++b) {
            if (static_cast<long>(b) < offset || static_cast<long>(b) >= offset + count) {
                ASSERT_EQ(after[b], theirs[b]) << "byte " << b << " is theirs, outside what was said";
            }
        }
    }
    EXPECT_GT(landedSeen, 0) << "some moment had a write land in the other program's file";
}

TEST_F(ChangedFile, AnEditToTheValuesAlreadyThereTouchesNothing)
{
    // Every sync fails: a run that syncs anything cannot succeed.
    const std::string failingSync = "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) +
                                    " ASAN_OPTIONS=verify_asan_link_order=0 POMANDER_TEST_FSYNC_ERRNO=5";
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.what);
        const std::string path = dir.Write(writer.name, writer.file).string();
        // Member 1's level is 11 in every fixture.
        Writer same = writer;
        same.edit.back() = "level=11";
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        usleep(20'000);  // a write now would give another time stamp
        const CliRun run = Set(path, same, failingSync);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("nothing changed"), std::string::npos) << run.out;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(ReadAll(path), writer.file);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "not written";
        std::filesystem::remove(path);
    }
}

TEST_F(ChangedFile, AFileWithOtherNamesIsNotWrittenWholeButOneWrittenInPlaceKeepsThem)
{
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.what);
        const std::string path = dir.Write(writer.name, writer.file).string();
        const std::string other = (dir.path() / "other-name").string();
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        const CliRun run = Set(path, writer);
        if (writer.inPlace) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadAll(other), ReadAll(path)) << "both names see the edit";
            EXPECT_NE(ReadAll(path), writer.file);
        } else {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find("has 2 names (hard links)"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Nothing was written"), std::string::npos) << run.err;
            EXPECT_EQ(ReadAll(path), writer.file);
            EXPECT_EQ(ReadAll(other), writer.file);
        }
        std::filesystem::remove(path);
        std::filesystem::remove(other);
    }
}

TEST_F(ChangedFile, AFolderThatCannotBeSyncedAfterTheRenameIsSaidWithTheEditInTheFile)
{
    const Sample sample = StateSamples().front();
    const std::string path = dir.Write(sample.name, sample.file).string();
    const CliRun run = Call({"set", path, "--member", "1", "level=77"},
                            "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) +
                                " ASAN_OPTIONS=verify_asan_link_order=0 POMANDER_TEST_DIR_FSYNC_ERRNO=5");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("member 1 level: 11 -> 77"), std::string::npos) << "the edit is said as made: " << run.out;
    EXPECT_NE(run.err.find("written; the folder could not be synced: Input/output error"), std::string::npos)
        << run.err;
    EXPECT_EQ(sample.open(ReadAll(path))[static_cast<std::size_t>(sample.image + kMember1Level)], 77);
}

TEST_F(ChangedFile, AWriteEndedBySignalOrFailedLeavesNoFileOfItsOwn)
{
    const Sample sample = StateSamples().front();
    const std::string preload =
        "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) + " ASAN_OPTIONS=verify_asan_link_order=0 ";
    // Ended as the new file is synced beside the old one: the old one stays, and the new one goes.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string path = dir.Write(sample.name, sample.file).string();
        const CliRun run = Call({"set", path, "--no-backup", "--member", "1", "level=77"},
                                preload + "POMANDER_TEST_SIGNAL_AT_FSYNC=" + std::to_string(signal));
        EXPECT_NE(run.exitCode, 0) << run.out;
        EXPECT_EQ(ReadAll(path), sample.file);
        EXPECT_EQ(Others({sample.name, "stderr.txt"}), std::vector<std::string>{});
    }

    // What such an end left before: a temporary file older than a minute that no program holds is
    // removed by the next write to the same file; a newer one, or one held, is someone's at work.
    const std::string path = dir.Write(sample.name, sample.file).string();
    const std::string name = sample.name;
    const auto aged = [&](const std::string& name, int seconds) {
        const std::string left = dir.Write(name, sample.file).string();
        const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        utimensat(AT_FDCWD, left.c_str(), times, 0);
        return left;
    };
    aged("." + name + ".Ab12Cd", 120);
    aged("." + name + ".Ef34Gh", 10);
    const int held = open(aged("." + name + ".Ij56Kl", 120).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    aged(".other.000.Mn78Op", 120);
    CliRun run = Call({"set", path, "--no-backup", "--member", "1", "level=77"});
    close(held);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> left = Others({sample.name, "stderr.txt"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"." + name + ".Ef34Gh", "." + name + ".Ij56Kl",
                                               ".other.000.Mn78Op"}));
    for (const std::string& name : left)
        std::filesystem::remove(dir.path() / name);

    // A new battery save is made whole or not at all: a full disk leaves no empty file.
    const std::string fresh = (dir.path() / "new.srm").string();
    run = Call({"copy", path, fresh, "--to-slot", "2"}, preload + "POMANDER_TEST_WRITE_ERRNO=28");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(Others({sample.name, "stderr.txt"}), std::vector<std::string>{});
    // Made, it has the user's usual permissions.
    run = Call({"copy", path, fresh, "--to-slot", "2"}, "umask 027;");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(fresh).size(), 8192u);
    EXPECT_EQ(std::filesystem::status(fresh).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(ChangedFile, AnOwnerThatCannotBeKeptIsSaid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file of one user that another may write";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    if (std::system((asNobody + " test -x " + Quote(POMANDER_CLI)).c_str()) != 0)
        GTEST_SKIP() << "the user nobody cannot run " << POMANDER_CLI << " from where it was built";
    // root's file, which the user "nobody" may write, in a folder anyone may write.
    const std::filesystem::path folder = dir.path() / "shared";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const Sample sample = StateSamples().front();
    const std::string path = (folder / sample.name).string();
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.file.data()), static_cast<std::streamsize>(sample.file.size()));
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_read | std::filesystem::perms::others_write);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const CliRun run = Call({"set", path, "--member", "1", "level=77"}, asNobody);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: written; the file now belongs to user 65534 and group 65534, not to user 0"),
              std::string::npos)
        << run.err;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(sample.open(ReadAll(path))[static_cast<std::size_t>(sample.image + kMember1Level)], 77);
}

TEST_F(ChangedFile, ANewBatterySaveWhoseFolderCannotBeSyncedIsSaidWithTheGameInIt)
{
    const std::string from = dir.Write("game.zst", StateFixture().bytes).string();
    const std::string fresh = (dir.path() / "new.srm").string();
    const CliRun run = Call({"copy", from, fresh, "--to-slot", "1"},
                            "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) +
                                " ASAN_OPTIONS=verify_asan_link_order=0 POMANDER_TEST_DIR_FSYNC_ERRNO=5");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("written; the folder could not be synced: Input/output error"), std::string::npos) << run.err;
    EXPECT_TRUE(ShownByGame(ReadAll(fresh), 1).game) << "the game is in the new file";
}
