// pomander-cli, run as a user would run it, on fixture files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "ContainerFixture.h"
#include "OddFiles.h"
#include "StateFixture.h"

namespace {

// Gives a copy of the state fixture's bytes with the listed file offsets overwritten. A test
// compares this with the whole file after a write, so a stray byte anywhere else fails it too.
// Offsets count from the start of the file and must lie inside the fixture, since the indexing is
// unchecked. If an offset is listed twice, the later value stands.
std::vector<std::uint8_t> Changed(std::initializer_list<std::pair<long, std::uint8_t>> changes)
{
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    for (const auto& [offset, value] : changes)
        bytes[static_cast<std::size_t>(offset)] = value;
    return bytes;
}

}  // namespace

// Pins the JSON keys and values for one member in the middle of the party. A member's values are
// read at a stride of 95 bytes, so member 2 would show its neighbour's numbers if that stride or
// the start were off.
TEST_F(Cli, ShowJsonGivesTheFixturesValues)
{
    const CliRun run = Call({"show", State(), "--json"});
    // Asserted before parsing: if the run failed, its output would not be JSON, and the parser's
    // exception would hide the message in run.err.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["money"], 1234);
    EXPECT_EQ(j["bank"], 567890);
    // The size is asserted because indexing a const JSON array past its end is undefined, not a
    // test failure.
    ASSERT_EQ(j["members"].size(), 4u);
    const auto& jeff = j["members"][2];
    EXPECT_EQ(jeff["member"], 2);
    EXPECT_EQ(jeff["name"], "Jeff");
    EXPECT_EQ(jeff["level"], 12);
    EXPECT_EQ(jeff["exp"], 3007);
    EXPECT_EQ(jeff["hp"], 102);
    EXPECT_EQ(jeff["maxhp"], 122);
    EXPECT_EQ(jeff["pp"], 32);
    EXPECT_EQ(jeff["maxpp"], 42);
    EXPECT_EQ(jeff["offense"], 40);
    EXPECT_EQ(jeff["vitality"], 45);
    EXPECT_EQ(jeff["luck"], 44);
    ASSERT_EQ(jeff["goods"].size(), 14u);
    EXPECT_EQ(jeff["goods"][0]["id"], 33);
    EXPECT_EQ(jeff["goods"][0]["name"], "Magic fry pan");

    // With --member the array holds just the member asked for, so member 3 is found at index 0.
    // Its own "member" value, not its place in the array, says who it is.
    const CliRun one = Call({"show", State(), "--member", "3", "--json"});
    EXPECT_EQ(nlohmann::json::parse(one.out)["members"][0]["name"], "Poo");
}

TEST_F(Cli, ShowTextIsAlignedForReading)
{
    const CliRun run = Call({"show", State(), "--member", "0"});
    ASSERT_EQ(run.exitCode, 0);
    // One string spans four lines, so it pins their order, the column widths and the line ends
    // together. Changing the padding of one label breaks it.
    EXPECT_NE(run.out.find("Member 0: Ness\n  Level     10\n  Exp.      1007\n  HP        100 / 120\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("     0    1  Franklin badge\n"), std::string::npos) << run.out;
}

// Each row sets fields and names every byte that may differ afterwards. A member's fields lie 95
// bytes apart: level is at 42470 for member 0, so at 42470 + 190 for member 2, and pp of member 3
// is at 42542 + 285. Numbers wider than a byte are little-endian.
TEST_F(Cli, SetWritesExactlyTheFieldsBytes)
{
    const struct {
        std::vector<std::string> args;
        // exp=9999999 is 0x0098967F, hence 7F 96 98 00, and money=65536 is 0x00010000, hence 0 0 1
        // 0: the high bytes are written even when they are 0. Plain letters are stored as ASCII
        // plus 0x30, so "A" (0x41) becomes 0x71. A short name is filled with 0s to its five bytes,
        // or the old name's tail would remain. Goods may be given by number or name: 88 and Cookie
        // write the same byte.
        std::vector<std::uint8_t> expected;
    } rows[] = {
        {{"--member", "2", "level=99"}, Changed({{42470 + 190, 99}})},
        {{"--member", "1", "exp=9999999"}, Changed({{42471 + 95, 0x7F}, {42472 + 95, 0x96}, {42473 + 95, 0x98}, {42474 + 95, 0x00}})},
        {{"--member", "3", "pp=65535"}, Changed({{42542 + 285, 0xFF}, {42543 + 285, 0xFF}})},
        {{"--member", "0", "iq=7", "luck=8"}, Changed({{42492, 7}, {42490, 8}})},
        {{"money=65536"}, Changed({{42052, 0}, {42053, 0}, {42054, 1}, {42055, 0}})},
        {{"bank=1"}, Changed({{42056, 1}, {42057, 0}, {42058, 0}, {42059, 0}})},
        {{"--member", "1", "name=Ab"}, Changed({{42465 + 95, 0x71}, {42466 + 95, 0x92}, {42467 + 95, 0}, {42468 + 95, 0}, {42469 + 95, 0}})},
        {{"--member", "0", "name=A$/=?"}, Changed({{42465, 0x71}, {42466, 0x54}, {42467, 0x5F}, {42468, 0x6D}, {42469, 0x6F}})},
        {{"--member", "0", "name=\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xA3\xCE\xA9"},
         Changed({{42465, 0x8B}, {42466, 0x8C}, {42467, 0x8D}, {42468, 0x8E}, {42469, 0x8F}})},  // αβγΣΩ
        {{"--member", "1", "base.offense=200", "base.luck=3", "base.iq=9"},
         Changed({{42493 + 95, 200}, {42497 + 95, 3}, {42499 + 95, 9}})},
        {{"--member", "2", "goods[0]=88", "goods[13]=Cookie"}, Changed({{42500 + 190, 88}, {42513 + 190, 88}})},
        {{"--member", "2", "goods[5]=Meteotite"}, Changed({{42505 + 190, 186}})},
    };
    for (const auto& row : rows) {
        // State() is called anew for each row, so the file is back to the fixture's bytes and a
        // row's changes do not pile up on those of the row before.
        std::vector<std::string> args = {"set", State()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(row.args.back());
        const CliRun run = Call(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The whole file is compared, not just the field, which is how a write to a neighbouring
        // byte is caught.
        EXPECT_EQ(ReadAll(dir.path() / "state.zst"), row.expected);
    }
}

// A number that is too large is not an error: the nearest limit is written, the run succeeds, and
// the standard error says what was done. Compare the rows of the next test, where a goods number
// of 256 is refused, because clamping it would pick some other item.
TEST_F(Cli, ValuesBeyondTheFormsLimitsAreClampedAndReported)
{
    // The hp value has 23 digits, more than a 64-bit integer can hold, so it shows that an
    // overflow while reading the number is clamped to 65535 and not taken for bad text.
    const CliRun run = Call({"set", State(), "--member", "0", "level=300", "hp=99999999999999999999999"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("level 300 is outside 0 to 255; writing 255"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("writing 65535"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("member 0 level: 10 -> 255"), std::string::npos) << run.out;
    // Level is one byte, so its limit is 255; hp is two bytes, so 65535 is written as FF FF.
    EXPECT_EQ(ReadAll(dir.path() / "state.zst"), Changed({{42470, 255}, {42536, 0xFF}, {42537, 0xFF}}));
}

// The arguments are checked as a whole before the file is touched. Most rows put a good level=5 in
// front of the bad argument: a program that wrote each assignment as it read it would leave level
// 5 in the file and fail the byte comparison. Exit code 1 marks a fault in the command line.
TEST_F(Cli, ABadArgumentWritesNothingAtAll)
{
    const struct {
        std::vector<std::string> args;
        // A part of the expected message, chosen so that each refusal is told apart from the
        // others. A name shared by several items is refused with their numbers, since the choice
        // is the user's. The backslash is refused though ASCII plus 0x30 would give a byte,
        // because that byte, 0x8C, is the font's β. An unprintable character such as U+001B is
        // named by its code only, so the error text cannot act on the terminal.
        const char* message;
    } rows[] = {
        {{"--member", "0", "level=5", "goods[1]=Lucky sandwich"}, "ids 226, 227, 228, 229, 230, 231"},
        {{"--member", "0", "level=5", "goods[14]=1"}, "no goods slot 14"},
        {{"--member", "0", "level=5", "goods[1]=256"}, "not between 0 and 255"},
        {{"--member", "0", "level=5", "goods[1]=Nonsense"}, "no item is named"},
        {{"--member", "0", "level=5", "speed=fast"}, "needs a whole number"},
        {{"--member", "0", "level=+-123456789012345678901234567890"}, "needs a whole number"},
        {{"--member", "0", "hp=+-5"}, "needs a whole number"},
        {{"--member", "0", "level=5", "name=Pauline"}, "longer than 5"},
        {{"--member", "0", "level=5", "name=\xE4\xB8\xAD"}, "has \u201C\xE4\xB8\xAD\u201D (U+4E2D), which the game does not draw"},
        {{"--member", "0", "level=5", "name=Zo\xC3\xAB"}, "has \u201C\xC3\xAB\u201D (U+00EB), which the game does not draw"},
        {{"--member", "0", "level=5", "name=a\"b"}, "which the game does not draw"},
        {{"--member", "0", "level=5", "name=a\\b"}, "which the game does not draw"},
        {{"--member", "0", "level=5", "name=Ne#s"}, "has \u201C#\u201D (U+0023), which the game does not draw"},
        {{"--member", "0", "level=5", "name=\x1b[2J"}, "has U+001B, which"},
        {{"--member", "0", "level=5", "name=\xC2\xA4Z"}, "has more \xC2\xA4 than the name as read"},
        {{"--member", "0", "level=5", "base.charm=1"}, "unknown field"},
        {{"--member", "0", "level=5", "base.luck=lots"}, "needs a whole number"},
        {{"--member", "0", "level=5", "charm=1"}, "unknown field"},
        {{"level=5"}, "give --member"},
        {{"--member", "4", "level=5"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        std::vector<std::string> args = {"set", State()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = Call(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // Compared with a fresh fixture: not even the valid assignment before the bad one may have
        // reached the file.
        EXPECT_EQ(ReadAll(dir.path() / "state.zst"), StateFixture().bytes);
    }
}

// Exit code 2 is for files that cannot be used, against 1 for bad arguments. The kinds differ in
// strictness: a file that is too short or cannot be read is refused outright, while an unknown one
// that is long enough can still be shown.
TEST_F(Cli, RefusesFilesThatCannotHoldAPartyAndWarnsOnAStrangeHeader)
{
    std::vector<std::uint8_t> shortFile = StateFixture().bytes;
    // The last offset left is 42827, the first of the two bytes of member 3's pp (42542 + 285), so
    // the party is cut off in the middle of a number.
    shortFile.resize(42828);
    CliRun run = Call({"set", dir.Write("short.zst", shortFile).string(), "money=1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("only 42828 bytes long"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(dir.path() / "short.zst"), shortFile);

    run = Call({"show", (dir.path() / "missing.zst").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;

    // A folder can be named like a file but holds no bytes to read, so it must end in the same
    // exit code as a file that is not there.
    run = Call({"show", dir.path().string()});
    EXPECT_EQ(run.exitCode, 2);

    // A file of no kind Pomander knows may be shown, with a warning, but is
    // not written: a padded battery save would get a state's offsets.
    std::vector<std::uint8_t> odd = StateFixture().bytes;
    // One changed byte in the header is enough to make the kind unknown, while the party's bytes
    // further on stay as they were and can still be shown.
    odd[0] = 'X';
    std::vector<std::uint8_t> padded = BatteryFixture().bytes;
    // The four members end at 42465 + 4 * 95 = 42845, so at 65536 bytes the length check passes
    // and only the check of the file's kind stands between the save and a write at the wrong
    // offsets.
    padded.resize(65536);
    for (const auto& [name, bytes] : {std::pair{"odd.zst", odd}, std::pair{"padded.srm", padded}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, bytes).string();
        run = Call({"show", path});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
        run = Call({"set", path, "money=1"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("refusing to write"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("not a ZSNES save state"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(path), bytes);
    }
    // After the loop, run still holds its last call, the set on padded.srm. Moving this line or
    // reordering the pairs would test the wrong file.
    EXPECT_NE(run.err.find("starts like a battery save"), std::string::npos) << run.err;
}

// Help that was asked for is a success with exit code 0; a call with no arguments or with an
// unknown subcommand is an error with exit code 1.
TEST_F(Cli, VersionAndHelp)
{
    CliRun run = Call({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "pomander-cli 1.0.0.1\n");
    run = Call({"set", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("goods[0..13]"), std::string::npos);
    run = Call({});
    EXPECT_EQ(run.exitCode, 1);
    run = Call({"sho", State()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("unknown subcommand \"sho\""), std::string::npos) << run.err;
}

// On Linux every write to /dev/full fails for want of space. Short output usually sits in a buffer
// until it is flushed, so a program that does not check the flush would lose its output and still
// report success. Each kind of output is tried, help and version included.
TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", State()},
                                                 std::vector<std::string>{"show", State(), "--json"},
                                                 std::vector<std::string>{"set", State(), "money=7"},
                                                 std::vector<std::string>{"--help"},
                                                 std::vector<std::string>{"set", "--help"},
                                                 std::vector<std::string>{"--version"}}) {
        SCOPED_TRACE(args.back());
        // The third argument of Call is where standard output goes; the standard error is still
        // captured, so the complaint can be read.
        const CliRun run = Call(args, "", "/dev/full");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("writing the output failed: No space left on device"), std::string::npos) << run.err;
    }
}

TEST_F(Cli, SetSyncsTheFileAndReportsAFailedSync)
{
    // The stand-in fsync is preloaded; the sanitizers' runtime then comes second, which is fine here.
    const std::string preload = "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) + " ASAN_OPTIONS=verify_asan_link_order=0";
    // Without the errno variable the preloaded library must let the set succeed. This shows that a
    // failure in the second call comes from the sync error and not from the preload itself.
    CliRun run = Call({"set", State(), "money=7"}, preload);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // 5 is EIO on Linux, which is where the text "Input/output error" comes from. A failed sync
    // means the data may not have reached the disk, so the run must not report success.
    run = Call({"set", State(), "money=8"}, preload + " POMANDER_TEST_FSYNC_ERRNO=5");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("syncing to disk failed: Input/output error"), std::string::npos) << run.err;
}

// A save file may hold any bytes in its names, and show prints them. Bytes are turned into
// characters by the game's font, and what has no character there is printed as ¤ instead of being
// passed through.
TEST_F(Cli, ANameReadFromAFileCannotSteerTheTerminal)
{
    StateFixture fixture;
    fixture.Put(42465, 0x1B, 1);         // bytes a terminal takes for controls, which draw glyphs of the font,
    fixture.Put(42466, 0x07, 1);
    fixture.Put(42467, 0x1B + 0x30, 1);  // what an ESC would be by the plain rule,
    fixture.Put(42468, 0x22, 1);         // and a window tile
    const CliRun run = Call({"show", State(fixture.bytes), "--member", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The four bytes in order: 0x1B is drawn as k, 0x07 as W, and 0x4B and 0x52 less 0x30 would be
    // ESC and a double quote... but neither is drawn, so the last two come out as ¤ (C2 A4 in
    // UTF-8). The same sign typed into a name stands for such a byte, which is why set refuses
    // more of them than the name holds.
    EXPECT_NE(run.out.find("Member 0: kW\xC2\xA4\xC2\xA4"), std::string::npos) << run.out;
    // Looks through the whole output, not just the name, for a raw control byte.
    for (const char control : {'\x1b', '\x07'})
        EXPECT_EQ(run.out.find(control), std::string::npos);
}

// A statistic is kept twice, as the shown value and as its base, at different offsets. For member
// 0 the shown offense is 20 and the base 15, so the two cannot be mixed up without a test failing.
TEST_F(Cli, BaseStatisticsAreShownBesideTheShownOnes)
{
    CliRun run = Call({"show", State(), "--member", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  Offense   20   base 15\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  Luck      24   base 19\n"), std::string::npos) << run.out;

    run = Call({"show", State(), "--member", "2", "--json"});
    const auto base = nlohmann::json::parse(run.out)["members"][0]["base"];
    EXPECT_EQ(base["offense"], 35);
    EXPECT_EQ(base["luck"], 39);
    EXPECT_EQ(base["iq"], 41);

    run = Call({"set", State(), "--member", "2", "base.vitality=99"});
    EXPECT_NE(run.out.find("member 2 base.vitality: 40 -> 99"), std::string::npos) << run.out;
    // Only the base byte may change: 42498 + 190 for member 2. Setting a base statistic by hand
    // leaves the shown vitality as it was, unlike the equipment edits further down, which
    // recompute what they affect.
    EXPECT_EQ(ReadAll(dir.path() / "state.zst"), Changed({{42498 + 190, 99}}));
}

// Both show and set are run on each odd file, and each row says whether they should work or be
// refused, and why. Whatever the outcome, no byte of the file may change.
TEST_F(Cli, EachOddFileIsRefusedClearlyOrWorksNormally)
{
    for (const OddFile& row : OddFiles()) {
        SCOPED_TRACE(row.what);
        // A fresh folder for each row, so that a link, a folder or a file without permissions made
        // by one row cannot get in the way of the next.
        TempDir scratch;
        const auto path = row.make(scratch);
        // Some rows may make something that is not a regular file, whose bytes cannot be read and
        // compared, so the comparison is kept for regular files.
        const bool regular = std::filesystem::is_regular_file(path);
        const auto before = regular ? ReadAll(path) : std::vector<std::uint8_t>{};

        const CliRun show = Call({"show", path.string(), "--member", "0"});
        // Setting level to the 10 it already holds runs the writing path while leaving the bytes
        // equal, so the one check at the end of the loop serves files that work as well as those
        // that are refused.
        const CliRun set = Call({"set", path.string(), "--member", "0", "level=10"});  // the value it holds
        for (const CliRun& run : {show, set}) {
            if (row.outcome == OddFile::Works) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
            } else {
                EXPECT_EQ(run.exitCode, 2);
                // Reading a directory opens, and is then refused as not a regular file.
                const bool refusedAfterOpening = row.outcome == OddFile::CannotOpen &&
                                                 run.err.find("not a regular file") != std::string::npos;
                EXPECT_TRUE(run.err.find(row.reason) != std::string::npos || refusedAfterOpening) << run.err;
            }
        }
        if (row.outcome == OddFile::Works) {
            EXPECT_NE(show.out.find("Member 0: Ness"), std::string::npos);
        }
        if (regular) {
            EXPECT_EQ(ReadAll(path), before) << "no byte may change";
        }
    }
}

// Without --slot, show lists the three slots; with it, one slot is shown as a party, like a state.
// In the fixture's calls slots count from 1 but copies from 0, while the messages count both from
// 1: SetCopy(1, 0) damages what the output calls copy 1.
TEST_F(Cli, ShowListsABatterySavesSlotsAndShowsOne)
{
    BatteryFixture fixture;
    fixture.SetCopy(1, 0, CopyState::Damaged);  // still a game: its second copy is good
    const std::string save = dir.Write("game.srm", fixture.bytes).string();
    CliRun run = Call({"show", save});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The text is compared whole, so an extra warning or a missing line would fail. The damage is
    // reported beside the game, because the game can still be had from copy 2.
    EXPECT_EQ(run.out, "Slot 1: Ness, level 11 (Paula, Jeff, Poo) - copy 1 is damaged: the game restores it from copy 2\n"
                       "Slot 2: Ana, level 21 (Paula, Jeff, Poo)\n"
                       "Slot 3: empty\n");

    run = Call({"show", save, "--json"});
    const auto slots = nlohmann::json::parse(run.out);
    EXPECT_EQ(slots["version"], 0x0493);
    // The JSON array counts from 0, so index 1 is slot 2 and index 2 the empty slot 3.
    EXPECT_EQ(slots["slots"][1]["names"][0], "Ana");
    EXPECT_EQ(slots["slots"][2]["state"], "empty");

    run = Call({"show", save, "--slot", "2", "--member", "0", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto party = nlohmann::json::parse(run.out);
    EXPECT_EQ(party["slot"], 2);
    EXPECT_EQ(party["money"], 2007);
    EXPECT_EQ(party["members"][0]["name"], "Ana");
    EXPECT_EQ(party["members"][0]["level"], 21);

    run = Call({"show", save, "--slot", "1", "--member", "0"});
    EXPECT_NE(run.out.find("Slot 1\nMoney on hand  1007\n"), std::string::npos) << run.out;
    // Copy 1 of this slot is damaged, so the level of 11 has to come from copy 2.
    EXPECT_NE(run.out.find("Level     11\n"), std::string::npos) << "read from the good copy\n" << run.out;
    // Showing a save with a damaged copy must not mend it on the way: that is left to the doctor.
    EXPECT_EQ(ReadAll(save), fixture.bytes);
}

// A battery save keeps each slot twice, each copy with its own seal. Writing one copy, or writing
// both without renewing the seals, would leave a slot whose copies disagree or fail their checks.
// The member's level and the party's money are set in one run, so both must be in place before the
// sealing.
TEST_F(Cli, SetWritesBothCopiesOfASlotAndSealsThem)
{
    const BatteryFixture fixture;
    const std::string save = dir.Write("game.srm", fixture.bytes).string();
    const CliRun run = Call({"set", save, "--slot", "2", "--member", "1", "level=50", "money=321"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 1 level: 11 -> 50"), std::string::npos) << run.out;

    BatteryFixture after;
    after.bytes = ReadAll(save);
    std::vector<std::uint8_t> expected = fixture.bytes;
    for (int copy = 0; copy < 2; ++copy) {
        // The image holds the same layout as a state: level is at 478 in it, as 42470 - 41992 =
        // 478, and member 1 lies 95 further on. Money is at 60, as 42052 - 41992 = 60.
        const long image = BatteryFixture::ImageBase(2, copy);
        expected[static_cast<std::size_t>(image + 478 + 95)] = 50;
        PutLittleEndian(expected, image + 60, 321, 4);
        // The seal is checked by the fixture against the bytes read back. Only after that are the
        // seal words taken over into the expected bytes, so copying them hides no wrong seal, and
        // the final comparison covers everything else.
        EXPECT_TRUE(after.SealMatches(2, copy)) << copy;
        // The seal words are the only other bytes that change.
        for (long b = 28; b < 32; ++b)
            expected[static_cast<std::size_t>(BatteryFixture::BlockStart(2, copy) + b)] =
                after.bytes[static_cast<std::size_t>(BatteryFixture::BlockStart(2, copy) + b)];
    }
    EXPECT_EQ(after.bytes, expected);
}

// Two programs writing one battery save at once would each seal a copy from
// bytes the other is changing. The file's lock lets one through at a time:
// the other is refused, says why, and writes nothing.
TEST_F(Cli, AWriterIsRefusedWhileAnotherHoldsTheFile)
{
    const BatteryFixture fixture;
    const std::string save = dir.Write("game.srm", fixture.bytes).string();
    {
        // A flock lock belongs to the open file, not to the user or the path, so the program,
        // opening the save for itself, meets this lock even though the test started it.
        const int fd = open(save.c_str(), O_RDWR);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const CliRun run = Call({"set", save, "--slot", "1", "--member", "0", "level=50"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("is being written by another program; try again"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(save), fixture.bytes);
        // Closing the descriptor lets the lock go; if it stayed open, every writer in the rounds
        // below would be refused.
        close(fd);
    }

    // Pairs of writers started together: each lands whole or is refused whole.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The values change with the round, for example level=33 and money=503 in round 3, so a
        // value left over from an earlier round cannot pass for one written now.
        const std::string level = "level=" + std::to_string(30 + round), money = "money=" + std::to_string(500 + round);
        // The paths are put in single quotes because popen hands the line to a shell. Both
        // commands write the same slot but different fields, so that both results can be seen if
        // both writers get through.
        const std::string command = std::string("'") + POMANDER_CLI + "' set '" + save + "' --slot 2 --member 0 ";
        // Both are started before either is read or waited for, which lets them overlap. The pipe
        // carries standard output only, so 2>&1 is needed for the refusal to be seen.
        FILE* first = popen((command + level + " 2>&1").c_str(), "r");
        FILE* second = popen((command + money + " 2>&1").c_str(), "r");
        std::string output[2];
        FILE* pipes[2] = {first, second};
        bool landed[2] = {};
        for (int i = 0; i < 2; ++i) {
            char buffer[512];
            // The output is read to its end before pclose waits, so a child cannot block on a full
            // pipe while the test waits for it.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipes[i])) > 0;)
                output[i].append(buffer, n);
            const int status = pclose(pipes[i]);
            // pclose gives a wait status, not an exit code. A writer killed by a signal does not
            // count as having landed, and then has to explain itself below like one that was
            // refused.
            landed[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Refused whole: while the other held the lock, or, having read the
            // file before the other wrote it, because it changed since.
            if (!landed[i]) {
                EXPECT_TRUE(output[i].find("being written by another program") != std::string::npos ||
                            output[i].find("was changed by another program since it was opened") != std::string::npos)
                    << output[i];
            }
        }
        BatteryFixture after;
        after.bytes = ReadAll(save);
        for (int copy = 0; copy < 2; ++copy) {
            // Holds whichever writer won, and also if both or neither landed: the slot is never
            // left with a seal that does not fit its bytes.
            EXPECT_TRUE(after.SealMatches(2, copy)) << "copy " << copy;
            const long image = BatteryFixture::ImageBase(2, copy);
            // If one writer finishes before the other opens the file, both land, and then both
            // values must be there: the later one must not have written back the old value of the
            // other's field.
            if (landed[0]) {
                EXPECT_EQ(after.bytes[static_cast<std::size_t>(image + 478)], 30 + round) << "copy " << copy;
            }
            if (landed[1]) {
                EXPECT_EQ(ReadLittleEndian(after.bytes, image + 60, 4), 500u + round) << "copy " << copy;
            }
        }
    }
}

// Tells two kinds of refusal apart. An option that does not fit the kind of file, is needed but
// not given, or is given twice ends in exit code 1; a slot or a save with nothing usable in it
// ends in 2. For a given-twice option, the last one does not quietly win.
TEST_F(Cli, SlotsAreForBatterySavesAndMustHoldAGame)
{
    BatteryFixture damaged;
    // With both copies bad there is none to fall back on, unlike the listing test above, where one
    // good copy keeps the slot usable.
    damaged.SetCopy(2, 0, CopyState::Damaged);
    damaged.SetCopy(2, 1, CopyState::Damaged);
    BatteryFixture japanese;
    japanese.SetVersion(0x048A);
    const struct {
        std::vector<std::uint8_t> file;
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } rows[] = {
        {StateFixture().bytes, "state.zst", {"show", "--slot", "1"}, 1, "has no slots"},
        {StateFixture().bytes, "state.zst", {"set", "--slot", "1", "money=1"}, 1, "is a ZSNES state, which has no slots"},
        {StateSamples()[0].file, "game.000", {"show", "--slot", "1"}, 1,
         "is a Snes9x state, version 12, gzip, which has no slots"},
        {BatteryFixture().bytes, "game.srm", {"set", "money=1"}, 1, "give --slot 1 to 3"},
        {BatteryFixture().bytes, "game.srm", {"show", "--member", "1"}, 1, "give --slot 1 to 3 with --member"},
        {BatteryFixture().bytes, "game.srm", {"show", "--slot", "1", "--slot", "2"}, 1, "--slot is given twice"},
        {BatteryFixture().bytes, "game.srm", {"set", "--slot", "1", "--member", "0", "--member", "1", "level=2"}, 1,
         "--member is given twice"},
        {StateFixture().bytes, "state.zst", {"set", "--no-backup", "--no-backup", "money=1"}, 1,
         "--no-backup is given twice"},
        {StateFixture().bytes, "state.zst", {"show", "--json", "--json"}, 1, "--json is given twice"},
        {BatteryFixture().bytes, "game.srm", {"doctor", "--repair", "--repair"}, 1, "--repair is given twice"},
        {BatteryFixture().bytes, "game.srm", {"set", "--slot", "4", "money=1"}, 1, ""},
        {BatteryFixture().bytes, "game.srm", {"set", "--slot", "3", "money=1"}, 2, "slot 3 of"},
        {BatteryFixture().bytes, "game.srm", {"show", "--slot", "3"}, 2, "is empty"},
        {damaged.bytes, "game.srm", {"set", "--slot", "2", "money=1"}, 2, "neither of its two copies is sound"},
        {japanese.bytes, "game.srm", {"show"}, 2, "0x048A, the Japanese edition's"},
        {japanese.bytes, "game.srm", {"set", "--slot", "1", "money=1"}, 2, "0x048A"},
    };
    for (const auto& row : rows) {
        const std::string path = dir.Write(row.name, row.file).string();
        // The tables hold the subcommand first and the options after it; the path is put in
        // between, as a user would type it.
        std::vector<std::string> args = {row.args[0], path};
        args.insert(args.end(), row.args.begin() + 1, row.args.end());
        // The inner brackets make a std::string first; two plain C strings cannot be added.
        SCOPED_TRACE(row.name + (" " + row.args.back()));
        const CliRun run = Call(args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // Checked for the show rows too: a refusal leaves the file as it was, whatever the
        // subcommand.
        EXPECT_EQ(ReadAll(path), row.file);
    }
}

// Goods edits and equip edits are tied together: taking away what is worn takes it off, and the
// statistics that depend on it are computed again. Goods are indexed from 0 in goods[0], but
// equipment names a position from 1, with 0 for nothing worn.
TEST_F(Cli, EquipmentIsShownAndKeptTrueByGoodsAndEquipEdits)
{
    // Member 0 holds Mr. Baseball bat (strength 38, special 1) at goods position
    // 1, equipped; a Cookie at 2 and the Sword of kings (Poo's only) at 3.
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    // The state must agree with itself for the later checks to hold: goods 21, 88 and 35 in the
    // first three places, the weapon position 1 at 42514, the base offense 30 at 42493, and the
    // shown offense 68 at 42486, which is 30 + 38 for the bat.
    const std::pair<long, std::uint8_t> puts[] = {
        {42500, 21}, {42501, 88}, {42502, 35}, {42514, 1}, {42515, 0}, {42516, 0}, {42517, 0},
        {42493, 30}, {42486, 68}, {42496, 10}, {42553, 2}, {42489, 12}, {42546, 1},
    };
    for (const auto& [offset, value] : puts)
        bytes[static_cast<std::size_t>(offset)] = value;
    const std::string state = State(bytes);

    CliRun run = Call({"show", state, "--member", "0", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto shown = nlohmann::json::parse(run.out)["members"][0];
    EXPECT_EQ(shown["equipment"]["weapon"]["position"], 1);
    EXPECT_EQ(shown["equipment"]["weapon"]["name"], "Mr. Baseball bat");
    // An empty equipment slot is still listed, with position 0.
    EXPECT_EQ(shown["equipment"]["body"]["position"], 0);
    EXPECT_EQ(shown["miss_rate"], 1);
    run = Call({"show", state, "--member", "0"});
    EXPECT_NE(run.out.find("weapon  1 (Mr. Baseball bat - [21])"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Mr. Baseball bat  (equipped)"), std::string::npos) << run.out;

    // Each row breaks one rule: the item is no equipment, is not for this member, belongs in
    // another slot, or its position is past the 14 goods. All are faults in the command, so the
    // exit code is 1 and the file stays as it was.
    const struct {
        const char* assignment;
        const char* message;
    } refused[] = {
        {"equip.weapon=2", "not equipment"},
        {"equip.weapon=3", "member 0 cannot use"},
        {"equip.body=1", "goes in the weapon slot, not body"},
        {"equip.weapon=15", "takes a goods position, 1 to 14"},
        {"equip.hat=1", "unknown field"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.assignment);
        run = Call({"set", state, "--member", "0", row.assignment});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(state), bytes);
    }

    // goods[0] is position 1, where the equipped bat lies. Overwriting it must also clear the
    // weapon, or the weapon would point at a Cookie.
    run = Call({"set", state, "--member", "0", "goods[0]=Cookie"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 0 weapon unequipped"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("member 0 offense: 68 -> 30 (recomputed)"), std::string::npos) << run.out;
    // Four bytes follow from one assignment: the item becomes 88, the weapon position 0, the
    // offense 68 - 38 = 30, and the miss rate, which came with the bat, goes from 1 to 0.
    std::vector<std::uint8_t> expected = bytes;
    expected[42500] = 88;
    expected[42514] = 0;
    expected[42486] = 30;
    expected[42546] = 0;
    EXPECT_EQ(ReadAll(state), expected);

    // The bat comes back at index 3, which is position 4. The equip edit has to see the goods edit
    // given before it in the same run, or it would judge the item that lay there earlier.
    run = Call({"set", state, "--member", "0", "goods[3]=21", "equip.weapon=4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // expected is carried on from the first edit, so goods[0] must still be the Cookie.
    expected[42503] = 21;
    expected[42514] = 4;
    expected[42486] = 68;
    expected[42546] = 1;
    EXPECT_EQ(ReadAll(state), expected);
}

// Whether something changed is judged by the bytes, not by the assignment: the weapon position
// stays 1, yet the recompute changes another byte, and that has to be reported.
TEST_F(Cli, AnEditWhoseRecomputeChangesBytesIsNeverNothingChanged)
{
    // Member 0 has Mr. Baseball bat (strength 38) equipped from goods position
    // 1 and a base offense of 30, but an offense of 50 that the game would not
    // have: equipping what is equipped already recomputes it to 68.
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    for (const auto& [offset, value] : {std::pair<long, std::uint8_t>{42500, 21}, {42514, 1}, {42515, 0}, {42516, 0},
                                        {42517, 0}, {42493, 30}, {42486, 50}, {42546, 1}})
        bytes[static_cast<std::size_t>(offset)] = value;
    const std::string state = State(bytes);
    CliRun run = Call({"set", state, "--member", "0", "equip.weapon=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 0 offense: 50 -> 68 (recomputed)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("nothing changed"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(state)[42486], 68);

    // Again: now every byte is what the game would have.
    run = Call({"set", state, "--member", "0", "equip.weapon=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output is compared whole, so there is no recompute line and no backup line either: with
    // nothing to write, no backup is made.
    EXPECT_EQ(run.out, "nothing changed\n");
}

// Follows one file through its backups: made before each write, listed newest first, limited to
// 30, put back, and required unless --no-backup is given. Member 0's level at 42470 serves as a
// mark that tells which moment a backup holds.
TEST_F(Cli, EveryWriteIsBackedUpFirstAndABackupCanBePutBack)
{
    const std::string folder = (dir.path() / "backups").string();
    const std::string env = "POMANDER_BACKUP_DIR=" + Quote(folder);
    const std::vector<std::uint8_t> original = StateFixture().bytes;
    const std::string state = State(original);

    CliRun run = Call({"set", state, "--member", "0", "level=50"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t said = run.out.find("backup: " + folder + "/state.zst.");
    ASSERT_NE(said, std::string::npos) << run.out;
    // Cuts the path out of the line: 8 is the length of "backup: ", and the path ends at the next
    // line break.
    const std::string first = run.out.substr(said + 8, run.out.find('\n', said) - said - 8);
    EXPECT_EQ(ReadAll(first), original) << "the file as it was before the write";

    // The same second, again and again: a counter tells them apart, and the 30 newest stay.
    for (int level = 51; level <= 81; ++level) {
        run = Call({"set", state, "--member", "0", "level=" + std::to_string(level)}, env);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    run = Call({"backups", state}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 30u) << run.out;
    // The path is the last column, after the last double space of the line, so the folder's own
    // path must not contain one.
    const std::string newest = lines.front().substr(lines.front().rfind("  ") + 2);
    EXPECT_EQ(ReadAll(newest)[42470], 80) << "the newest first: the file before the last set";
    EXPECT_NE(lines.front().find(std::to_string(original.size())), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(" UTC  "), std::string::npos) << lines.front();
    // The oldest backup is copied out of the folder first. The restore below makes a backup of its
    // own, the 31st, and with that the oldest in the folder, the one with level 51, is dropped.
    const std::string oldest = dir.Write("oldest.bak", ReadAll(lines.back().substr(lines.back().rfind("  ") + 2))).string();

    // Put the newest back: the file is backed up first, then replaced whole.
    run = Call({"restore", newest, state}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Level 80 was in the file before the last set, which wrote 81; the 81 is what the restore has
    // just backed up.
    EXPECT_EQ(ReadAll(state)[42470], 80);
    EXPECT_NE(run.out.find("restored " + state), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("backup: "), std::string::npos) << "the file as it was, backed up: " << run.out;
    EXPECT_FALSE(std::filesystem::exists(first)) << "the oldest let go";
    // Into a file that is no longer there.
    std::filesystem::remove(state);
    run = Call({"restore", oldest, state}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(state), ReadAll(oldest));
    EXPECT_EQ(ReadAll(state)[42470], 51) << "the file before the second set";

    // A backup that cannot be made stops the write; --no-backup writes without one.
    const std::string nowhere = "POMANDER_BACKUP_DIR=/dev/null/backups";
    run = Call({"set", state, "--member", "0", "level=90"}, nowhere);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("its backup could not be made first"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("give --no-backup"), std::string::npos) << run.err;
    // The failed backup came before the write, so the level put back above is still there.
    EXPECT_EQ(ReadAll(state)[42470], 51);
    run = Call({"set", state, "--member", "0", "level=90", "--no-backup"}, nowhere);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(state)[42470], 90);
    // No backup line may be printed when none was made.
    EXPECT_EQ(run.out.find("backup:"), std::string::npos) << run.out;
}

// Two files of one name in two folders keep their own backups; a backup is
// put back only over the same kind of save; a backup folder or a backup that
// is no such thing is said for what it is.
TEST_F(Cli, BackupsAreKeptByFolderAndPutBackOnlyOverTheirKind)
{
    const std::string folder = (dir.path() / "backups").string();
    const std::string env = "POMANDER_BACKUP_DIR=" + Quote(folder);
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    const BatteryFixture battery;
    const std::string a = dir.Write("a/t.srm", battery.bytes).string(), b = dir.Write("b/t.srm", battery.bytes).string();
    ASSERT_EQ(Call({"set", b, "--slot", "1", "--member", "0", "level=5"}, env).exitCode, 0);
    // 32 writes, two more than are kept, all made after b's only backup. That one is the oldest
    // here, and would be the first to go if both files shared one list.
    for (int level = 40; level < 72; ++level)
        ASSERT_EQ(Call({"set", a, "--slot", "1", "--member", "0", "level=" + std::to_string(level)}, env).exitCode, 0);
    CliRun run = Call({"backups", b}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "b's only backup is still there: " << run.out;
    // The output is one line. The path starts 2 characters after the last double space and stops
    // before the line break, hence size - position - 3.
    const std::string onlyOfB = run.out.substr(run.out.rfind("  ") + 2, run.out.size() - run.out.rfind("  ") - 3);
    EXPECT_EQ(ReadAll(onlyOfB), battery.bytes);
    run = Call({"backups", a}, env);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 30) << run.out;
    EXPECT_EQ(run.out.find(onlyOfB), std::string::npos) << "a's list holds a's own only";
    run = Call({"backups"}, env);
    // The path is made canonical for the comparison, because the temporary folder may itself be
    // reached through a link and the program prints the real one.
    EXPECT_NE(run.out.find("(of " + std::filesystem::weakly_canonical(dir.path() / "b").string() + "/t.srm)"),
              std::string::npos)
        << "every backup says whose it is: " << run.out;
    // One made before backups were kept by folder is listed with each file of its name.
    dir.Write("backups/t.srm.20200101-000000.bak", battery.bytes);
    run = Call({"backups", b}, env);
    EXPECT_NE(run.out.find("t.srm.20200101-000000.bak  (made before backups were kept by folder"), std::string::npos)
        << run.out;

    // Put back only over the same kind of save.
    const std::string state = State();
    // The kind is judged by content, not by the name: the backups here end in all sorts of ways.
    // The junk is 300000 bytes long, so it cannot be turned away merely for being too short to
    // hold a party.
    const struct {
        const char* what;
        std::string backup;
        std::string into;
        const char* said;
    } refusals[] = {
        {"a battery save over a state", onlyOfB, state, "is a battery save, and"},
        {"a state over a battery save", state, b, "is a ZSNES state, and"},
        {"an empty file", dir.Write("empty.bak", {}).string(), b, "is no save Pomander knows"},
        {"random bytes", dir.Write("junk.bak", std::vector<std::uint8_t>(300000, 0x41)).string(), state,
         "is no save Pomander knows"},
        {"a folder", (dir.path() / "a").string(), b, "is a folder, a pipe or a device, not a backup"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.what);
        // Read for each row, since the targets are files of different kinds.
        const std::vector<std::uint8_t> before = ReadAll(row.into);
        run = Call({"restore", row.backup, row.into}, env);
        EXPECT_EQ(run.exitCode, 2) << run.out;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Nothing was written"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(row.into), before);
    }
    // --force lifts the check of the kind, so a battery save ends up in a file with a state's
    // name.
    run = Call({"restore", onlyOfB, state, "--force"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(state), battery.bytes) << "--force puts it back all the same";

    // A backup folder that is a link to nowhere.
    const std::filesystem::path dangling = dir.path() / "gone";
    // The link itself exists but its target does not, so creating the folder fails in a way that a
    // plain message would not explain; the error has to name the target.
    std::filesystem::create_symlink(dir.path() / "nowhere", dangling);
    run = Call({"set", b, "--slot", "1", "--member", "0", "level=6"}, "POMANDER_BACKUP_DIR=" + Quote(dangling.string()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("is a link to " + (dir.path() / "nowhere").string() + ", which does not exist"),
              std::string::npos)
        << run.err;
}

// Each row damages a fresh save in one way and runs the doctor twice, first only reporting, then
// with --repair. Exit code 3 means the game would lose something, 0 that it would not. A repair is
// made only where the right bytes are certain: with both copies damaged nothing is written and the
// code stays 3.
TEST_F(Cli, TheDoctorSaysWhatTheGameWillDoAndMakesOnlyTheSureRepairs)
{
    const struct {
        const char* what;
        std::function<void(BatteryFixture&)> damage;
        // Damage and loss are not the same. A damaged copy 2 gives 0, as the game itself restores
        // it from copy 1, and yet it is repaired. A broken signature on copy 1 gives 3, though
        // copy 2 is good, since the game never looks at it then.
        int exitBefore;
        const char* said;    // in the report before
        int exitAfter;       // after --repair
        bool written;        // whether --repair writes
    } rows[] = {
        {"sound", [](BatteryFixture&) {}, 0, "slot 1: both copies sound: the game shows Ness, level 11 (Paula", 0, false},
        {"copy 2 damaged", [](BatteryFixture& f) { f.SetCopy(1, 1, CopyState::Damaged); }, 0,
         "slot 1: copy 2 fails its checksums: the game restores it from copy 1, and loses nothing; repair: copy 1 over copy 2",
         0, true},
        {"copy 1 unsigned", [](BatteryFixture& f) { f.SetCopy(2, 0, CopyState::Unsigned); }, 3,
         "slot 2: copy 1's signature is damaged, its checksums pass: the game erases copy 1 and shows the slot empty: "
         "copy 2's game is never shown; repair: rewrite the signature of copy 1", 0, true},
        {"a wrong version word", [](BatteryFixture& f) { f.SetVersion(0x1234); }, 3,
         "save: version word 0x1234: the game wipes all 8 KiB; repair: write the US game's version word 0x0493", 0, true},
        {"both copies damaged",
         [](BatteryFixture& f) {
             f.SetCopy(1, 0, CopyState::Damaged);
             f.SetCopy(1, 1, CopyState::Damaged);
         },
         3, "slot 1: both copies fail their checksums: the game erases the slot and says it was corrupted; nothing sure",
         3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        BatteryFixture fixture;
        row.damage(fixture);
        const std::string srm = dir.Write("game.srm", fixture.bytes).string();
        CliRun run = Call({"doctor", srm});
        EXPECT_EQ(run.exitCode, row.exitBefore) << run.out << run.err;
        EXPECT_NE(run.out.find(row.said), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(srm), fixture.bytes) << "nothing written without --repair";
        const auto json = nlohmann::json::parse(Call({"doctor", srm, "--json"}).out);
        // The JSON says the same as the exit code. The number of findings does not depend on the
        // damage: sound parts are listed as well.
        EXPECT_EQ(json["loses"], row.exitBefore == 3);
        EXPECT_EQ(json["findings"].size(), 4u);

        run = Call({"doctor", srm, "--repair"});
        EXPECT_EQ(run.exitCode, row.exitAfter) << run.out << run.err;
        const auto after = ReadAll(srm);
        // Ties the promise to the bytes: a sound save is not rewritten, nor is one with no sure
        // repair.
        EXPECT_EQ(after != fixture.bytes, row.written);
        if (row.written) {
            EXPECT_NE(run.out.find("repaired "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("backup: "), std::string::npos) << run.out;
            for (int slot : {1, 2})
                EXPECT_TRUE(ShownByGame(after, slot).game) << "the game shows slot " << slot << " after the repair";
            BatteryFixture repaired;
            repaired.bytes = after;
            for (int slot : {1, 2}) {
                EXPECT_TRUE(repaired.SealMatches(slot, 0));
                EXPECT_TRUE(repaired.SealMatches(slot, 1));
            }
        }
    }
}

// What is no battery save of the US game is said as such and never
// "repaired"; copies the game erases quietly are said so, and lose nothing
// where no copy held a signed game.
TEST_F(Cli, TheDoctorTellsANonSaveFromOneAndWhatTheGameErasesQuietly)
{
    std::vector<std::uint8_t> random(8192);
    // A simple generator with a fixed start, so each run gets the same bytes and a failure can be
    // repeated. The unsigned product wraps at 32 bits, and the top byte is used because the low
    // bits of such a generator repeat after a few steps.
    std::uint32_t seed = 99;
    for (std::uint8_t& b : random) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    BatteryFixture japanese, prototype, unsignedCopies, zeroCopies, damagedAndUnsigned;
    japanese.SetVersion(0x048A);
    prototype.SetVersion(0x0492);
    // Slot 3's copies without their signature, and with no game's checksums either.
    for (int c = 0; c < 2; ++c) {
        // The whole block of 0x500 bytes is filled, which removes the signature and the checksums
        // together. Taking only the signature would leave a copy that could be repaired, as in the
        // test above.
        std::fill_n(unsignedCopies.bytes.begin() + BatteryFixture::BlockStart(3, c), 0x500, 0x5A);
        std::fill_n(zeroCopies.bytes.begin() + BatteryFixture::BlockStart(3, c), 0x500, 0x00);
    }
    // Slot 2: copy 1 a signed game with a bad seal, copy 2 unsigned junk.
    damagedAndUnsigned.SetCopy(2, 0, CopyState::Damaged);
    std::fill_n(damagedAndUnsigned.bytes.begin() + BatteryFixture::BlockStart(2, 1), 0x500, 0x5A);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int exit;
        const char* said;  // in what it prints
        // Says where the text is expected: a refusal of the file goes to the standard error, a
        // finding about a save to the standard output.
        const char* stream;
    } rows[] = {
        {"random bytes", random, 2, "is not a battery save of this game; nothing was written", "err"},
        {"the Japanese edition's", japanese.bytes, 2, "a battery save of the Japanese edition (version word 0x048A)", "err"},
        {"the prototype's", prototype.bytes, 2, "its version word made 0x0493 would not make it a save of the US game", "err"},
        {"blank, 0x00", std::vector<std::uint8_t>(8192, 0x00), 0, "save: blank (every byte 0x00, as an emulator makes one): "
         "the game formats it when switched on and shows three empty slots", "out"},
        {"blank, 0xFF", std::vector<std::uint8_t>(8192, 0xFF), 0, "blank (every byte 0xFF", "out"},
        {"unsigned copies", unsignedCopies.bytes, 0, "slot 3: both copies unsigned or blank: the game erases both and "
         "shows the slot empty, with no message", "out"},
        {"all-zero copies", zeroCopies.bytes, 0, "slot 3: both copies unsigned or blank", "out"},
        {"a damaged game beside an unsigned copy", damagedAndUnsigned.bytes, 3,
         "slot 2: copy 1 fails its checksums, copy 2 has no signature: the game erases both and shows the slot empty", "out"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string srm = dir.Write("game.srm", row.bytes).string();
        // The same answer is expected with and without --repair, so asking for a repair cannot
        // turn a refusal into a write.
        for (const bool repair : {false, true}) {
            const CliRun run = repair ? Call({"doctor", srm, "--repair"}) : Call({"doctor", srm});
            EXPECT_EQ(run.exitCode, row.exit) << run.out << run.err;
            const std::string& text = std::string(row.stream) == "err" ? run.err : run.out;
            EXPECT_NE(text.find(row.said), std::string::npos) << run.out << run.err;
            // A file that is not a US save also has a wrong version word. It must not be given the
            // wiped-save finding on top of its own, as that would suggest that a new version word
            // could help.
            EXPECT_EQ(run.out.find("wipes all 8 KiB"), std::string::npos) << "one thing said, not two: " << run.out;
            EXPECT_EQ(ReadAll(srm), row.bytes) << "nothing is repaired";
        }
    }
}

// An emulator makes a battery save blank before the game first saves; the
// game formats it at power-on, so a game goes into it as into a new file.
TEST_F(Cli, ABlankBatterySaveTakesAGameAsANewOneDoes)
{
    const std::string state = State();
    for (const std::uint8_t fill : {0x00, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(fill));
        const std::string srm = dir.Write("blank.srm", std::vector<std::uint8_t>(8192, fill)).string();
        const CliRun run = Call({"copy", state, srm, "--to-slot", "2"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        BatteryFixture made;
        made.bytes = ReadAll(srm);
        ASSERT_EQ(made.bytes.size(), 8192u);
        // The version word is in the last two of the 8192 bytes, low byte first. The shift binds
        // tighter than the |, so this is 0x93 | 0x04 << 8 = 0x0493.
        EXPECT_EQ(made.bytes[0x1FFE] | made.bytes[0x1FFF] << 8, 0x0493);
        EXPECT_TRUE(made.SealMatches(2, 0) && made.SealMatches(2, 1));
        EXPECT_TRUE(ShownByGame(made.bytes, 2).game);
        EXPECT_FALSE(ShownByGame(made.bytes, 1).game);
        EXPECT_FALSE(ShownByGame(made.bytes, 3).game);
        // PowerOn gives the bytes as they would be after the game is switched on. If they are
        // equal, the formatting, the other two slots included, is already what the game would make
        // of it.
        EXPECT_EQ(made.bytes, PowerOn(made.bytes)) << "nothing left for the game's power-on to change";
    }
    // A save of another version, not blank, is still refused.
    BatteryFixture other;
    // A wrong version word in a file that is not blank may mean another program's data, so the
    // copy is refused here and names the word, where a blank file would be formatted.
    other.SetVersion(0x1234);
    const std::string srm = dir.Write("other.srm", other.bytes).string();
    const CliRun run = Call({"copy", state, srm, "--to-slot", "3"});
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.err.find("0x1234"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(srm), other.bytes);
}

// The game saves only on foot: a state taken on a ladder, stairs or a bicycle
// is copied with a warning. The game reads its walking style as a 16-bit word.
TEST_F(Cli, ACopyFromAStateTakenWhereTheGameCouldNotSaveIsWarnedOf)
{
    const struct {
        std::uint32_t walking;
        // The larger values are there to catch a check of one byte only. 0x0100 and 0x0A00 have a
        // low byte of 0, and 0x0A0A has one of 10, so each would pass for an allowed style if the
        // high byte were dropped.
        bool warned;
    } rows[] = {{0, false}, {10, false}, {7, true}, {3, true}, {0x0100, true}, {0x0A00, true}, {0x0A0A, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.walking);
        StateFixture fixture;
        fixture.Put(41992 + 142, row.walking, 2);
        const std::string srm = (dir.path() / "walk.srm").string();
        // The file is removed before each row, so the slot is free each time and the game from the
        // row before is not in the way.
        std::filesystem::remove(srm);
        const CliRun run = Call({"copy", State(fixture.bytes), srm, "--to-slot", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Compares whether the warning is there with whether it should be, so an unwanted warning
        // for 0 or 10 fails just as a lacking one does.
        EXPECT_EQ(run.err.find("its walking style " + std::to_string(row.walking) + " is not 0 or 10") !=
                      std::string::npos,
                  row.warned)
            << run.err;
    }
}

// A slot that holds no game the game would load is not copied over a good one.
TEST_F(Cli, ASlotWithNoGameTheGameWouldLoadIsNotCopied)
{
    BatteryFixture battery;
    battery.SetCopy(3, 0, CopyState::Damaged);
    battery.SetCopy(3, 1, CopyState::Damaged);
    battery.SetCopy(2, 0, CopyState::Unsigned);  // shown empty, its game in copy 2
    const std::string srm = dir.Write("game.srm", battery.bytes).string();
    for (const char* from : {"3", "2"}) {
        SCOPED_TRACE(from);
        // Source and target are the same save, which shows that --from-slot goes with the first
        // file and --to-slot with the second. --replace is given so that the game in slot 1 cannot
        // be the reason for the refusal.
        const CliRun run = Call({"copy", srm, "--from-slot", from, srm, "--to-slot", "1", "--replace"});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.err.find(std::string("slot ") + from + " holds no game the game would load"), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadAll(srm), battery.bytes);
    }
}

// A report must work on a file the user may read but not write. Root is not held back by file
// permissions, so the program is run as another user, which in turn only root can arrange.
TEST_F(Cli, TheDoctorOnlyReadsWhatItDoesNotRepair)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file that another user may read and not write";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // The user needs to reach the program through every folder above it as well as to run it.
    // Where that is not so, the test is skipped, since its failure would say nothing about the
    // doctor.
    if (std::system((asNobody + " test -x " + Quote(POMANDER_CLI)).c_str()) != 0)
        GTEST_SKIP() << "the user nobody cannot run " << POMANDER_CLI << " from where it was built";
    const std::filesystem::path folder = dir.path() / "readable";
    std::filesystem::create_directory(folder);
    // The user must be able to pass through both folders. With the folders open to all, the mode
    // of the save itself is what decides the outcome.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const BatteryFixture fixture;
    const std::string srm = (folder / "game.srm").string();
    // The stream is a temporary, so it is closed, and its bytes written out, at the end of this
    // statement, before the mode is set and the program reads the file.
    std::ofstream(srm, std::ios::binary)
        .write(reinterpret_cast<const char*>(fixture.bytes.data()), static_cast<std::streamsize>(fixture.bytes.size()));
    std::filesystem::permissions(srm, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    CliRun run = Call({"doctor", srm}, asNobody);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("the game would lose nothing"), std::string::npos) << run.out;
    // The save is sound and there is nothing to repair, but --repair opens the file for writing
    // all the same and fails there.
    run = Call({"doctor", srm, "--repair"}, asNobody);
    EXPECT_EQ(run.exitCode, 2) << "a repair needs the file for writing: " << run.err;
    EXPECT_EQ(ReadAll(srm), fixture.bytes);
}

// The game's own fields, set from the command line and read back from the
// file's bytes at the offsets the game keeps them at (the image at 41,992 in a
// ZSNES state; both copies of a battery slot, sealed).
TEST_F(Cli, TheGamesOwnFieldsAreWrittenAsTheGameKeepsThem)
{
    struct Check {
        long offset;  // in the image
        std::vector<std::uint8_t> bytes;
    };
    // Encodes plain text as the game stores it, each character plus 0x30, with 0s up to the given
    // size. A space becomes 0x50. The text must not be longer than the size, as the writes are
    // unchecked.
    auto text = [](const char* s, std::size_t size) {
        std::vector<std::uint8_t> out(size, 0);
        for (std::size_t i = 0; s[i]; ++i)
            out[i] = static_cast<std::uint8_t>(s[i] + 0x30);
        return out;
    };
    // The eight bytes from offset 52: the four letters, the space 0x50, then three 0s. A name of
    // six letters gets no space, so the space is written only when there is room by the game's
    // rule.
    std::vector<std::uint8_t> thing;  // after the frame ("PSI "), which is kept as it is
    for (std::uint8_t b : text("Rock", 4))
        thing.push_back(b);
    thing.insert(thing.end(), {0x50, 0, 0, 0});  // the space after the name, 0s to the end
    // The player's name is kept twice, at full length at 12 and in a 12-byte form at 0. The two
    // differ: the space of "Ann Bee" is 0x50 in the first, but in the second it is the byte of
    // "K", 0x4B + 0x30 = 0x7B.
    std::vector<std::uint8_t> shortName = text("AnnKBee", 12);
    const struct {
        std::vector<std::string> args;
        // The bytes expected after all assignments of a row. The stored goods are packed after
        // each step: Cookie gives 88; place 7 is beyond the end, so 17 lands next, 88 17; place 0
        // set to 0 closes the gap, 17; then place 1 takes 88, giving 17 88 0. Packing once at the
        // end would give 88 17.
        std::vector<Check> checks;
    } rows[] = {
        {{"player=Ann Bee"}, {{12, text("Ann Bee", 24)}, {0, shortName}}},
        // The name entry's pass: "!" at the end gives its pair 82 71.
        {{"player=Hi!"}, {{12, text("Hi!", 24)}, {0, {0x78, 0x99, 0x82, 0x71, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {{"thing=Rockin"}, {{52, {0x82, 0x9F, 0x93, 0x9B, 0x99, 0x9E, 0, 0}}}},  // six letters: no space after
        {{"dog=King", "food=Steak"}, {{36, text("King", 6)}, {42, text("Steak", 6)}}},
        {{"thing=Rock"}, {{52, thing}}},
        {{"text_speed=slow", "sound=1", "flavour=peanut"}, {{193, {3}}, {194, {1}}, {472, {5}}}},
        {{"stored[0]=Cookie", "stored[7]=17", "stored[0]=0", "stored[1]=88"}, {{86, {17, 88, 0}}}},
        {{"--member", "2", "affliction[0]=poisoned", "affliction[6]=4"},
         {{473 + 95 * 2 + 14, {5}}, {473 + 95 * 2 + 20, {4}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front());
        for (const bool battery : {false, true}) {
            SCOPED_TRACE(battery ? "battery slot 2" : "ZSNES state");
            // The delivery service holding nothing, so that the list's packing shows.
            BatteryFixture slots;
            StateFixture state;
            for (int copy = 0; copy < 2; ++copy) {
                std::fill_n(slots.bytes.begin() + BatteryFixture::ImageBase(2, copy) + 86, 36, 0);
                // The cleared goods are among the bytes the seal covers, so each copy is sealed
                // again; otherwise the slot would count as damaged before the set began.
                slots.Seal(2, copy);
            }
            std::fill_n(state.bytes.begin() + 41'992 + 86, 36, 0);
            const std::vector<std::uint8_t> before = battery ? slots.bytes : state.bytes;
            const std::string path = dir.Write(battery ? "game.srm" : "s.zst", before).string();
            std::vector<std::string> args = {"set", path};
            if (battery)
                args.insert(args.end(), {"--slot", "2"});
            args.insert(args.end(), row.args.begin(), row.args.end());
            const CliRun run = Call(args);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::vector<std::uint8_t> after = ReadAll(path);
            std::vector<std::uint8_t> expected = before;
            // A state has one image and no seal, a battery slot two of each, and the fields must
            // be the same in both copies.
            for (int copy = 0; copy < (battery ? 2 : 1); ++copy) {
                const long image = battery ? BatteryFixture::ImageBase(2, copy) : 41'992;
                for (const Check& c : row.checks)
                    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + image + c.offset);
                if (battery) {
                    BatteryFixture sealed;
                    sealed.bytes = after;
                    EXPECT_TRUE(sealed.SealMatches(2, copy));
                    // The seal words were just checked against the bytes read back, so they may be
                    // taken over and the comparison below is left with the fields alone.
                    for (long b = 28; b < 32; ++b)
                        expected[static_cast<std::size_t>(BatteryFixture::BlockStart(2, copy) + b)] =
                            after[static_cast<std::size_t>(BatteryFixture::BlockStart(2, copy) + b)];
                }
            }
            // Asserted because the loop below uses one index for both, and would run past the end
            // of the shorter one.
            ASSERT_EQ(after.size(), expected.size());
            // Compared byte by byte so that a failure names the offset; as int, because a byte
            // would be printed as a character.
            for (std::size_t b = 0; b < after.size(); ++b)
                EXPECT_EQ(int(after[b]), int(expected[b])) << "byte " << b << ": only the fields' bytes change";
        }
    }
}

TEST_F(Cli, TheGamesOwnFieldsAreShownAndTheirBadValuesRefused)
{
    StateFixture fixture;
    std::fill_n(fixture.bytes.begin() + 41'992 + 86, 36, 0);  // nothing stored
    const std::string path = dir.Write("s.zst", fixture.bytes).string();
    // One run sets fields of the save and a field of a member together; --member applies only to
    // the names that belong to a member.
    ASSERT_EQ(Call({"set", path, "dog=Rex", "stored[0]=Cookie", "--member", "1", "affliction[0]=cold"}).exitCode, 0);
    const auto j = nlohmann::json::parse(Call({"show", path, "--json"}).out);
    EXPECT_EQ(j["dog"], "Rex");
    // Only places that hold something are listed, so one stored item gives one entry out of the 36
    // places.
    ASSERT_EQ(j["stored"].size(), 1u);
    EXPECT_EQ(j["stored"][0]["name"], "Cookie");
    EXPECT_EQ(j["members"][1]["afflictions"][0]["name"], "cold");
    EXPECT_EQ(j["members"][1]["afflictions"][0]["value"], 7);
    const std::string shown = Call({"show", path}).out;
    EXPECT_NE(shown.find("Dog            Rex"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Afflicted 0: cold"), std::string::npos) << shown;

    // The reference is the file after the set above, not the fixture. The stored Cookie in it
    // matters to one of the rows.
    const std::vector<std::uint8_t> held = ReadAll(path);
    const struct {
        std::vector<std::string> args;
        // The row that fills places 1 to 35 is refused because place 0 already holds the Cookie:
        // 35 more make 36 goods, one above the limit, though each place is valid by itself. The
        // values an affliction group takes depend on the group, so 2 is refused for group 4.
        const char* error;
    } rows[] = {
        {{"dog=Doggyyy"}, "longer than 6"},
        {{"player=" + std::string(25, 'a')}, "longer than 24"},
        {{"thing=Rockin!"}, "longer than 6"},
        {{"food=St\xF0\x9F\x98\x80"}, "(U+1F600), which the game does not draw"},
        {{"text_speed=0"}, "text_speed takes 1 fast, 2 medium, 3 slow"},
        {{"flavour=lemon"}, "flavour takes 1 plain"},
        {{"stored[36]=1"}, "places are 0 to 35"},
        {{"stored[0]=254"}, "past the game's items"},
        {{"stored[1]=1", "stored[2]=2", "stored[3]=3", "stored[4]=4", "stored[5]=5", "stored[6]=6", "stored[7]=7",
          "stored[8]=8", "stored[9]=9", "stored[10]=10", "stored[11]=11", "stored[12]=12", "stored[13]=13",
          "stored[14]=14", "stored[15]=15", "stored[16]=16", "stored[17]=17", "stored[18]=18", "stored[19]=19",
          "stored[20]=20", "stored[21]=21", "stored[22]=22", "stored[23]=23", "stored[24]=24", "stored[25]=25",
          "stored[26]=26", "stored[27]=27", "stored[28]=28", "stored[29]=29", "stored[30]=30", "stored[31]=31",
          "stored[32]=32", "stored[33]=33", "stored[34]=34", "stored[35]=35"},
         "the delivery service holds at most 35 goods"},
        {{"--member", "0", "affliction[7]=1"}, "groups are 0 to 6"},
        {{"--member", "0", "affliction[4]=2"}, "group 4 (concentration) takes 0 none, 1"},
        {{"affliction[0]=1"}, "--member"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        std::vector<std::string> args = {"set", path};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = Call(args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(path), held) << "nothing was written";
    }
}

// Taking a member out of unconsciousness revives them: the game never leaves
// a conscious member at HP 0.
TEST_F(Cli, ARevivedMemberHasHpAboveZero)
{
    StateFixture fixture;
    // The offsets are the image's start, the first member's record at 473 in it, and the field: 14
    // is affliction group 0, and 71 is hp, at 42536 as in the tests above.
    fixture.Put(41'992 + 473 + 14, 1, 1);   // member 0 unconscious
    fixture.Put(41'992 + 473 + 71, 0, 2);   // at HP 0
    const std::string path = dir.Write("s.zst", fixture.bytes).string();
    const CliRun run = Call({"set", path, "--member", "0", "affliction[0]=none"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 0 hp: 0 -> 1 (revived"), std::string::npos) << run.out;
    const auto bytes = ReadAll(path);
    EXPECT_EQ(bytes[41'992 + 473 + 14], 0);
    // Both bytes of hp are joined, low byte first, so a stray high byte would fail as well as a
    // wrong low one.
    EXPECT_EQ(bytes[41'992 + 473 + 71] | bytes[41'992 + 473 + 72] << 8, 1);
}
