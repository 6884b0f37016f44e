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
