// pomander-cli against the game running in the real RetroArch: every byte of
// work RAM around the party read by the test's own client, before and after.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "RetroArchFixture.h"

namespace {

// Drives the command line against a running RetroArch and checks the outcome through a client that
// does not share the command's own reading. The usual order is to start RetroArch, require Ready,
// seed a party, take the bytes before, run the command, then compare with bytes worked out by
// hand. The tests cover showing and setting values, the ways a connection or command line can
// fail, and copying the running game into a battery save slot.
class LiveGame : public Cli {};

constexpr std::uint32_t kAround = 0x7E9000;  // from well before the image to well after the characters
constexpr std::size_t kAroundSize = 0x1000;
// 0x7F5, or 2037 bytes into the window, so a stray write on either side of the image also shows up
// in the comparison.
constexpr std::size_t kImageAt = 0x7E97F5 - kAround;

}  // namespace

TEST_F(LiveGame, ShowAndSetReadAndWriteTheRunningGamesParty)
{
    RunningRetroArch retroarch(dir.path());
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    retroarch.SeedParty();
    const auto before = retroarch.Read(kAround, kAroundSize);
    // The size must be right before going on: the expected bytes are indexed by fixed offsets
    // below, and two empty reads would compare equal.
    ASSERT_EQ(before.size(), kAroundSize);

    CliRun run = Call({"show", "--retroarch=" + retroarch.Address(), "--member", "1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto shown = nlohmann::json::parse(run.out);
    EXPECT_EQ(shown["source"], "retroarch");
    EXPECT_EQ(shown["core"], "bsnes-mercury");
    EXPECT_EQ(shown["content"], "test");
    EXPECT_EQ(shown["members"][0]["name"], "Paula");
    EXPECT_EQ(shown["money"], 1234);

    run = Call({"set", "--retroarch=" + retroarch.Address(), "--member", "1", "level=77", "name=Zed", "goods[3]=88",
                "money=5000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 1 level: 11 -> 77"), std::string::npos) << run.out;

    // Starting from the bytes read before, only the edited fields are replaced, so a change
    // anywhere else in the window fails the comparison.
    std::vector<std::uint8_t> expected = before;
    // Character records are 95 bytes each and start 473 bytes into the image; member 1 is the
    // second record, at 2037 + 473 + 95 = 2605.
    const std::size_t member1 = kImageAt + 473 + 95;
    expected[member1 + 5] = 77;
    // Each letter is stored as its ASCII code plus 0x30: Z is 0x5A, giving 0x8A. The zeros matter
    // too, since they clear the last letters of the longer name Paula.
    const std::uint8_t zed[5] = {0x8A, 0x95, 0x94, 0, 0};
    std::copy(std::begin(zed), std::end(zed), expected.begin() + static_cast<long>(member1));
    expected[member1 + 35 + 3] = 88;
    // Money is four bytes, low byte first: 5000 is 0x1388, so 0x88, 0x13, 0, 0.
    expected[kImageAt + 60] = 5000 & 0xFF;
    expected[kImageAt + 61] = 5000 >> 8;
    expected[kImageAt + 62] = expected[kImageAt + 63] = 0;
    EXPECT_EQ(retroarch.Read(kAround, kAroundSize), expected) << "only the edited fields changed";

    // The game's own fields reach the running game the same way.
    run = Call({"set", "--retroarch=" + retroarch.Address(), "dog=Rex", "flavour=mint", "--member", "2",
                "affliction[0]=cold"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::uint8_t rex[6] = {0x82, 0x95, 0xA8, 0, 0, 0};
    // The expected bytes still carry the first command's edits, so this also shows that the second
    // command leaves those in place.
    std::copy(std::begin(rex), std::end(rex), expected.begin() + static_cast<long>(kImageAt + 36));
    expected[kImageAt + 472] = 2;
    // Member 2's record begins two records after the first, and its first affliction byte is 14
    // bytes in; cold is stored as 7.
    expected[kImageAt + 473 + 95 * 2 + 14] = 7;
    EXPECT_EQ(retroarch.Read(kAround, kAroundSize), expected) << "only the dog, the flavour and the affliction changed";
}

TEST_F(LiveGame, EachWayOfFailingIsToldTruly)
{
    // Nothing listening.
    const int quiet = FreeUdpPort();
    CliRun run = Call({"show", "--retroarch=127.0.0.1:" + std::to_string(quiet)});
    // Exit code 2 goes with a RetroArch that cannot supply a game; the mistakes in the command
    // line at the end of this test give 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("RetroArch does not answer on 127.0.0.1:" + std::to_string(quiet) +
                           ": turn on Settings \u203A Network \u203A Network Commands"),
              std::string::npos)
        << run.err;

    // A game that is no EarthBound game in progress: the test ROM as it starts.
    {
        RunningRetroArch retroarch(dir.path() / "rom", true);
        ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
        // 1043 bytes are the 473 before the characters plus six records of 95. No party is seeded
        // here, so the image holds whatever the ROM leaves at its start.
        const auto before = retroarch.Read(0x7E97F5, 1043);
        run = Call({"set", "--retroarch=" + retroarch.Address(), "--member", "0", "level=5"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("(test, on bsnes-mercury) holds no EarthBound game in progress"), std::string::npos)
            << run.err;
        EXPECT_EQ(retroarch.Read(0x7E97F5, 1043), before) << "nothing written";

        // RetroArch quits: the next command is told it does not answer.
        retroarch.Stop();
        // The address is the one that answered a moment ago, so only the quitting can account for
        // the failure.
        run = Call({"show", "--retroarch=" + retroarch.Address()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("RetroArch does not answer"), std::string::npos) << run.err;
    }

    // RetroArch with no game loaded.
    RunningRetroArch empty(dir.path() / "none", false);
    ASSERT_TRUE(empty.Ready()) << empty.Problem();
    run = Call({"show", "--retroarch=" + empty.Address()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("RetroArch has no game running (it says CONTENTLESS)"), std::string::npos) << run.err;

    // 99999 is above 65535, the highest UDP port, so it is refused as a bad argument and not
    // reported as a silent RetroArch.
    run = Call({"show", "--retroarch=127.0.0.1:99999"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is not a port"), std::string::npos) << run.err;
    run = Call({"show", "state.zst", "--retroarch"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("give FILE or --retroarch, not both"), std::string::npos) << run.err;
}

TEST_F(LiveGame, TheRunningGameGoesIntoABatterySlotAsTheGameSavesIt)
{
    RunningRetroArch retroarch(dir.path());
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    retroarch.SeedParty();
    std::vector<std::uint8_t> wanted = retroarch.Read(0x7E97F5, 1171);
    const std::vector<std::uint8_t> timer = retroarch.Read(0x7E0000 + kFrameCounterAt, 4);
    ASSERT_EQ(wanted.size(), 1171u);
    ASSERT_EQ(timer.size(), 4u);
    std::copy(timer.begin(), timer.end(), wanted.begin() + 468);

    const std::string srm = (dir.path() / "game.srm").string();
    const CliRun run = Call({"copy", "--retroarch=" + retroarch.Address(), srm, "--to-slot", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Slot 3: Ness, level"), std::string::npos) << run.out;
    const ShownSlot shown = ShownByGame(ReadAll(srm), 3);
    ASSERT_TRUE(shown.game);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), shown.image.begin()))
        << "the game state, the frame counter for its play time, the characters and the flags";

    // Into an existing battery save, over a game: only with --replace.
    const BatteryFixture existing;
    const std::string old = dir.Write("old.srm", existing.bytes).string();
    CliRun refused = Call({"copy", "--retroarch=" + retroarch.Address(), old, "--to-slot", "2"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(ReadAll(old), existing.bytes);
    const CliRun replaced = Call({"copy", "--retroarch=" + retroarch.Address(), old, "--to-slot", "2", "--replace"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    const ShownSlot over = ShownByGame(ReadAll(old), 2);
    ASSERT_TRUE(over.game);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), over.image.begin()));
}

// RetroArch writes the running game's battery RAM over the content's battery
// save when the content closes: a game copied into that file goes into the
// battery RAM too, where the core lets it, and is refused where it does not.
TEST_F(LiveGame, ACopyIntoTheRunningContentsBatterySaveGoesIntoItsBatteryRamOrIsRefused)
{
    RunningRetroArch retroarch(dir.path() / "with");
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    retroarch.SeedParty();
    const std::string srm = (dir.path() / "with" / "saves" / "test.srm").string();
    const auto batteryRam = [&] {
        std::vector<std::uint8_t> ram;
        for (std::uint32_t at = 0; at < 8192; at += 512) {
            const std::vector<std::uint8_t> piece = retroarch.Read(0x306000 + at, 512);
            ram.insert(ram.end(), piece.begin(), piece.end());
        }
        return ram;
    };

    CliRun run = Call({"copy", "--retroarch=" + retroarch.Address(), srm, "--to-slot", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("and into the running game's battery RAM"), std::string::npos) << run.out;
    EXPECT_EQ(batteryRam(), ReadAll(srm)) << "a battery RAM the game had not formatted takes the new file";

    // Again into slot 3, over a file that has fallen behind the battery RAM: the
    // battery RAM keeps its own slots, and the file gets the same slot.
    retroarch.Write(0x306000, std::vector<std::uint8_t>(0x500, 0));  // slot 1's first copy, in the battery RAM only
    run = Call({"copy", "--retroarch=" + retroarch.Address(), srm, "--to-slot", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> ram = batteryRam();
    EXPECT_TRUE(std::all_of(ram.begin(), ram.begin() + 0x500, [](std::uint8_t b) { return b == 0; }))
        << "the battery RAM's own slot 1 is kept";
    EXPECT_TRUE(ShownByGame(ram, 3).game);

    // When the content closes, RetroArch writes the battery RAM to the file, and the slots stay.
    retroarch.Stop();
    const std::vector<std::uint8_t> closed = ReadAll(srm);
    EXPECT_EQ(closed, ram);
    EXPECT_TRUE(ShownByGame(closed, 2).game);
    EXPECT_TRUE(ShownByGame(closed, 3).game);

    // A cartridge whose battery RAM the core does not map: nothing is written.
    RunningRetroArch without(dir.path() / "without", true, false);
    ASSERT_TRUE(without.Ready()) << without.Problem();
    without.SeedParty();
    const std::string other = (dir.path() / "without" / "saves" / "test.srm").string();
    run = Call({"copy", "--retroarch=" + without.Address(), other, "--to-slot", "1"});
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.err.find("the core does not let Pomander reach that RAM"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Close the content in RetroArch first, or copy into another file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(other));
    // Any other file takes the game as before.
    run = Call({"copy", "--retroarch=" + without.Address(), (dir.path() / "elsewhere.srm").string(), "--to-slot", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}
