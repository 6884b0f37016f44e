// check and the presets, run as a user runs them, on a ZSNES state, a battery
// slot and the game running in RetroArch: the bytes read back here by the
// record's own offsets, the battery slot's copies both sealed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "RetroArchFixture.h"
#include "StateFixture.h"

namespace {

class Presets : public Cli {};

constexpr long kRecord = 473, kStride = 95;

long long Get(const std::vector<std::uint8_t>& bytes, long at, int width)
{
    long long value = 0;
    for (int b = 0; b < width; ++b)
        value |= static_cast<long long>(bytes[static_cast<std::size_t>(at + b)]) << (8 * b);
    return value;
}

// Ness at level 99 as the game's level-ups make him at best (the tops of its
// windows): offense, defense, speed, guts, vitality, IQ, luck, at +28 on in
// the record's order (offense, defense, speed, guts, luck, vitality, IQ).
constexpr int kNessBestAt99[7] = {179, 51, 42, 70, 61, 51, 51};
constexpr long long kNessExpAt99 = 8'071'613;

// The member's HP and PP on the meters and their targets at the maxima, no affliction.
void ExpectHealed(const std::vector<std::uint8_t>& bytes, long record)
{
    const long long maxHp = Get(bytes, record + 10, 2), maxPp = Get(bytes, record + 12, 2);
    EXPECT_EQ(Get(bytes, record + 69, 2), maxHp);
    EXPECT_EQ(Get(bytes, record + 71, 2), maxHp);
    EXPECT_EQ(Get(bytes, record + 75, 2), maxPp);
    EXPECT_EQ(Get(bytes, record + 77, 2), maxPp);
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ(bytes[static_cast<std::size_t>(record + 14 + g)], 0) << "affliction group " << g;
}

}  // namespace

TEST_F(Presets, CheckSaysWhatTheGameCouldNotMakeAndLegalAndMaxMakeWhatItCould)
{
    StateFixture fixture;  // every byte of the party random, but for the known values
    for (int i = 0; i < 6; ++i)
        fixture.bytes[kStateImageBase + 122 + i] = static_cast<std::uint8_t>(i < 4 ? i + 1 : 0);
    const std::string state = State(fixture.bytes);

    CliRun run = Call({"check", state});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.out.find("member 2 (Jeff) maxpp 42: the game allows 0 (Jeff never gains PP)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" values the game could not have made\n"), std::string::npos) << run.out;
    run = Call({"check", state, "--json", "--member", "2"});
    EXPECT_EQ(run.exitCode, 4);
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["members"].size(), 1u);
    EXPECT_EQ(json["members"][0]["character"], "Jeff");
    EXPECT_GT(json["faults"].get<int>(), 0);

    run = Call({"preset", state, "legal"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 2 maxpp: 42 -> 0"), std::string::npos) << run.out;
    run = Call({"check", state});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("\nthe game could have made every value\n"), std::string::npos) << run.out;

    const std::vector<std::uint8_t> legal = ReadAll(state);
    run = Call({"preset", state, "max", "--member", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("member 0 level: "), std::string::npos) << run.out;
    const std::vector<std::uint8_t> maxed = ReadAll(state);
    const long ness = kStateImageBase + kRecord;
    EXPECT_EQ(maxed[ness + 5], 99);
    EXPECT_EQ(Get(maxed, ness + 6, 4), std::max(kNessExpAt99, Get(legal, ness + 6, 4)));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(maxed[ness + 28 + k], kNessBestAt99[k]) << "base statistic " << k;
    ExpectHealed(maxed, ness);
    // Only Ness's record changed.
    for (std::size_t i = 0; i < maxed.size(); ++i) {
        if (static_cast<long>(i) < ness || static_cast<long>(i) >= ness + kStride) {
            ASSERT_EQ(maxed[i], legal[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(Call({"check", state}).exitCode, 0);

    // level=N draws from the seed it prints, and never lowers a level.
    run = Call({"preset", state, "level=40", "--member", "1", "--seed", "77"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("seed 77 (give --seed 77", 0), 0u) << run.out;
    EXPECT_EQ(ReadAll(state)[kStateImageBase + kRecord + kStride + 5], 40);
    EXPECT_EQ(Call({"check", state}).exitCode, 0);
    const std::vector<std::uint8_t> at40 = ReadAll(state);
    run = Call({"preset", state, "level=30", "--member", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Paula is at level 40 already, and the game never lowers a level; nothing was written"),
              std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(state), at40);
    EXPECT_EQ(Call({"preset", state, "level=100"}).exitCode, 1);
    EXPECT_EQ(Call({"preset", state, "cheat"}).exitCode, 1);
    EXPECT_EQ(ReadAll(state), at40);
}

TEST_F(Presets, HealInABatterySlotSealsBothCopies)
{
    BatteryFixture fixture;
    for (int copy = 0; copy < 2; ++copy) {  // all four in the party
        for (int i = 0; i < 6; ++i)
            fixture.bytes[static_cast<std::size_t>(BatteryFixture::ImageBase(1, copy) + 122 + i)] =
                static_cast<std::uint8_t>(i < 4 ? i + 1 : 0);
        fixture.Seal(1, copy);
    }
    const std::string save = dir.Write("EarthBound.srm", fixture.bytes).string();
    CliRun run = Call({"preset", save, "--slot", "1", "heal"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> after = ReadAll(save);
    BatteryFixture written;
    written.bytes = after;
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_TRUE(written.SealMatches(1, copy)) << "copy " << copy;
        for (int m = 0; m < 4; ++m)
            ExpectHealed(after, BatteryFixture::ImageBase(1, copy) + kRecord + kStride * m);
    }
    // The other slots are as they were, and the game loads the slot healed.
    for (long i = BatteryFixture::BlockStart(2, 0); i < static_cast<long>(after.size()); ++i)
        ASSERT_EQ(after[static_cast<std::size_t>(i)], fixture.bytes[static_cast<std::size_t>(i)]) << "byte " << i;
    EXPECT_EQ(PowerOn(after), after);
}

TEST_F(Presets, HealReachesTheRunningGame)
{
    RunningRetroArch retroarch(dir.path());
    ASSERT_TRUE(retroarch.Ready()) << retroarch.Problem();
    retroarch.SeedParty();
    constexpr std::uint32_t kImage = 0x7E97F5;
    const auto before = retroarch.Read(kImage, 1043);
    CliRun run = Call({"preset", "--retroarch=" + retroarch.Address(), "heal", "--member", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto after = retroarch.Read(kImage, 1043);
    const long paula = kRecord + kStride;
    ExpectHealed(after, paula);
    for (long i = 0; i < 1043; ++i) {
        const bool meters = (i >= paula + 69 && i < paula + 73) || (i >= paula + 75 && i < paula + 79);
        const bool afflictions = i >= paula + 14 && i < paula + 21;
        if (!meters && !afflictions) {
            ASSERT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << "byte " << i;
        }
    }
}

// Each preset in each place the party can be: a ZSNES state, a battery slot
// (both copies), the running game. The party is made legal first; after each
// preset the bytes are read here and check passes.
TEST_F(Presets, EveryPresetInEveryPlaceIsWrittenAsTheGameWouldHaveIt)
{
    enum class Place { State, Slot, Live };
    for (const Place place : {Place::State, Place::Slot, Place::Live}) {
        SCOPED_TRACE(place == Place::State ? "ZSNES state" : place == Place::Slot ? "battery slot" : "running game");
        std::unique_ptr<RunningRetroArch> retroarch;
        std::vector<std::string> where;  // what names the party on the command line
        std::string save;
        // All four in the party (the running game's list is empty: every record is taken as met).
        const auto inParty = [](std::vector<std::uint8_t>& bytes, long image) {
            for (int i = 0; i < 6; ++i)
                bytes[static_cast<std::size_t>(image + 122 + i)] = static_cast<std::uint8_t>(i < 4 ? i + 1 : 0);
        };
        if (place == Place::State) {
            StateFixture state;
            inParty(state.bytes, kStateImageBase);
            save = State(state.bytes);
            where = {save};
        } else if (place == Place::Slot) {
            BatteryFixture battery;
            for (int copy = 0; copy < 2; ++copy) {
                inParty(battery.bytes, BatteryFixture::ImageBase(1, copy));
                battery.Seal(1, copy);
            }
            save = dir.Write("EarthBound.srm", battery.bytes).string();
            where = {save, "--slot", "1"};
        } else {
            retroarch = std::make_unique<RunningRetroArch>(dir.path());
            ASSERT_TRUE(retroarch->Ready()) << retroarch->Problem();
            retroarch->SeedParty();
            where = {"--retroarch=" + retroarch->Address()};
        }
        std::vector<std::uint8_t> lastCopy;  // a slot's copy 1 as the last look found it
        // The image as the game would load it: for a slot, copy 1's, after
        // checking that both copies hold it and are sealed.
        const auto image = [&]() -> std::vector<std::uint8_t> {
            if (place == Place::Live)
                return retroarch->Read(0x7E97F5, 1043);
            const std::vector<std::uint8_t> bytes = ReadAll(save);
            long base = kStateImageBase;
            if (place == Place::Slot) {
                BatteryFixture written;
                written.bytes = bytes;
                EXPECT_TRUE(written.SealMatches(1, 0) && written.SealMatches(1, 1)) << "both copies sealed";
                base = BatteryFixture::ImageBase(1, 0);
                const long other = BatteryFixture::ImageBase(1, 1);
                // What the preset wrote is in both copies (the fixture's copies differ elsewhere).
                for (long i = 0; i < 1043; ++i) {
                    const auto at = static_cast<std::size_t>(base + i);
                    if (!lastCopy.empty() && bytes[at] != lastCopy[static_cast<std::size_t>(i)]) {
                        EXPECT_EQ(bytes[static_cast<std::size_t>(other + i)], bytes[at]) << "image byte " << i;
                    }
                }
                lastCopy.assign(bytes.begin() + base, bytes.begin() + base + 1043);
            }
            return {bytes.begin() + base, bytes.begin() + base + 1043};
        };
        const auto run = [&](std::vector<std::string> args) {
            std::vector<std::string> command = {args[0]};
            command.insert(command.end(), where.begin(), where.end());
            command.insert(command.end(), args.begin() + 1, args.end());
            const CliRun done = Call(command);
            EXPECT_EQ(done.exitCode, 0) << args[1] << ": " << done.err;
            std::vector<std::string> check = {"check"};
            check.insert(check.end(), where.begin(), where.end());
            const CliRun checked = Call(check);
            EXPECT_EQ(checked.exitCode, 0) << "after " << args[1] << ":\n" << checked.out;
            return image();
        };
        const auto record = [](int member) { return kRecord + kStride * member; };

        (void)image();  // as it was
        run({"preset", "legal"});
        std::vector<std::uint8_t> now = run({"preset", "heal"});
        for (int m = 0; m < 4; ++m)
            ExpectHealed(now, record(m));

        std::vector<std::uint8_t> before = now;
        now = run({"preset", "revive", "--member", "2"});
        for (int g = 0; g < 7; ++g)
            EXPECT_EQ(now[static_cast<std::size_t>(record(2) + 14 + g)], 0);
        EXPECT_GE(Get(now, record(2) + 71, 2), 1);

        before = now;
        now = run({"preset", "level=50", "--member", "0", "--seed", "5"});
        EXPECT_EQ(now[static_cast<std::size_t>(record(0) + 5)], 50);
        EXPECT_GE(Get(now, record(0) + 6, 4), 657'774) << "Ness's threshold for level 50";
        // Ness at 50: offense 88-90, defense 25-27, speed 21-22, guts 35-36, luck 30-32, vitality 25-27, IQ 25-27.
        const int lower[7] = {88, 25, 21, 35, 30, 25, 25}, upper[7] = {90, 27, 22, 36, 32, 27, 27};
        for (int k = 0; k < 7; ++k) {
            EXPECT_GE(now[static_cast<std::size_t>(record(0) + 28 + k)], lower[k]) << k;
            EXPECT_LE(now[static_cast<std::size_t>(record(0) + 28 + k)], upper[k]) << k;
        }
        for (long i = 0; i < 1043; ++i) {
            if (i < record(0) || i >= record(0) + kStride) {
                ASSERT_EQ(now[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << "byte " << i;
            }
        }

        now = run({"preset", "max", "--member", "1"});
        EXPECT_EQ(now[static_cast<std::size_t>(record(1) + 5)], 99);
        EXPECT_GE(Get(now, record(1) + 6, 4), 9'216'700) << "Paula's threshold for level 99";
        const int paulaBest[7] = {120, 32, 80, 51, 51, 22, 70};  // the tops of her windows at 99, in the record's order
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(now[static_cast<std::size_t>(record(1) + 28 + k)], paulaBest[k]) << k;
        ExpectHealed(now, record(1));
    }
}
