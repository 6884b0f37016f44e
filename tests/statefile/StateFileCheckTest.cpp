/*
 * Checks that an open stream is accepted as a save state only if it is a regular file long enough
 * to hold the party data and, when a path is given too, only while that path still leads to the
 * same file. CheckPath opens, checks and closes for the tests that need nothing more. The last
 * test keeps its stream open instead, while it renames the file and puts another in its place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "formats/StateFileCheck.h"
#include "StateFixture.h"

namespace {

// A failed open is recorded as a test failure, but the calling test goes on with a default
// StateFileCheck, since ADD_FAILURE does not stop it.
StateFileCheck CheckPath(const std::filesystem::path& path, const char* mode)
{
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    const StateFileCheck check = CheckStateFile(f);
    std::fclose(f);
    return check;
}

}  // namespace

TEST(StateFileCheck, AcceptsOnlyRegularFilesThatHoldEveryByteTouched)
{
    struct Row {
        std::size_t size;
        StateFileProblem expected;
    };
    const Row rows[] = {
        {0, StateFileProblem::TooShort},
        {42'828, StateFileProblem::TooShort},
        {42'841, StateFileProblem::TooShort},  // one byte short of member 3's last boost
        {42'842, StateFileProblem::None},
        {kZsnesStateSize, StateFileProblem::None},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<std::uint8_t> bytes = StateFixture().bytes;
        bytes.resize(row.size);
        const StateFileCheck check = CheckPath(dir.Write("s.zst", bytes), "rb+");
        EXPECT_EQ(check.problem, row.expected);
        // The size is reported for refused files too; Describe puts it in its message.
        EXPECT_EQ(check.size, static_cast<long long>(row.size));
    }
}

TEST(StateFileCheck, RefusesADirectoryAndAFifo)
{
    TempDir dir;
    EXPECT_EQ(CheckPath(dir.path(), "rb").problem, StateFileProblem::NotRegularFile);

    const auto fifo = dir.path() / "pipe.zst";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for update does not wait for a writer, and the check never reads.
    EXPECT_EQ(CheckPath(fifo, "rb+").problem, StateFileProblem::NotRegularFile);
}

TEST(StateFileCheck, DescribesTheReason)
{
    EXPECT_EQ((StateFileCheck{StateFileProblem::TooShort, 100}).Describe(),
              "It is only 100 bytes long, too short to hold a party: a save state has at least 42842 bytes.");
    EXPECT_EQ((StateFileCheck{StateFileProblem::NotRegularFile, 0}).Describe(), "It is not a regular file.");
}

TEST(StateFileCheck, NoticesWhenThePathNoLongerNamesTheOpenFile)
{
    TempDir dir;
    const auto path = dir.Write("s.zst", StateFixture().bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CheckStateFile(f, path.c_str()).problem, StateFileProblem::None);

    std::filesystem::rename(path, dir.path() / "renamed.zst");
    // The stream follows the file and not its name, so f stays usable here while the old path
    // leads nowhere.
    EXPECT_EQ(CheckStateFile(f, path.c_str()).problem, StateFileProblem::Moved);

    dir.Write("s.zst", StateFixture().bytes);  // a new file under the old name
    // The bytes are the same but the file is another: identity decides, not content.
    EXPECT_EQ(CheckStateFile(f, path.c_str()).problem, StateFileProblem::Replaced);
    EXPECT_EQ(CheckStateFile(f).problem, StateFileProblem::None) << "without a path only the stream is checked";
    std::fclose(f);

    const auto link = dir.path() / "link.zst";
    std::filesystem::create_symlink(dir.path() / "renamed.zst", link);
    f = std::fopen(link.c_str(), "rb+");
    EXPECT_EQ(CheckStateFile(f, link.c_str()).problem, StateFileProblem::None) << "a link leads to the same file";
    std::fclose(f);
}
