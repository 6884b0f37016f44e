// What a power cut or a crash during `pomander-cli set` on a battery save can
// leave behind. The real program runs under strace, which records every
// write and sync it makes to the file; then every moment of that run is
// replayed onto the original bytes: each prefix of the writes, and, of the
// writes not yet synced, any subset of the 512-byte sectors they touched.
// The game's power-on, as the fixture models it, must then find the old game
// or the new one in the slot, never lose it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "ContainerFixture.h"
#include "StateFixture.h"

namespace {

struct Write {
    long offset;
    std::vector<std::uint8_t> bytes;
};
// The writes between two syncs.
using Interval = std::vector<Write>;

// The bytes of a string as strace -xx gives it: "\x48\x41...".
std::vector<std::uint8_t> QuotedBytes(const std::string& line, std::size_t& at)
{
    std::vector<std::uint8_t> bytes;
    at = line.find('"', at);
    if (at == std::string::npos)
        return bytes;
    for (++at; at + 3 < line.size() && line.compare(at, 2, "\\x") == 0; at += 4)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
    ++at;  // the closing quote
    return bytes;
}

// Runs pomander-cli under strace and reads back what it did to `file`:
// the writes, cut into intervals at each fsync. The last interval is what
// was written after the last sync.
std::vector<Interval> RecordWrites(const std::filesystem::path& file, const std::vector<std::string>& args,
                                   const std::filesystem::path& log, int& exitCode)
{
    // LeakSanitizer cannot work under ptrace: a sanitizer build's leak check is left out here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string command = "ASAN_OPTIONS=" + Quote(std::string(asan ? asan : "") + ":detect_leaks=0") +
                          " timeout 60 strace -o " + Quote(log.string()) +
                          " -e trace=openat,read,write,pwrite64,lseek,fsync,fdatasync,close -xx -s 100000 " +
                          Quote(POMANDER_CLI);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    const std::string wanted = file.string();
    std::ifstream in(log);
    std::vector<Interval> intervals(1);
    int fd = -1;
    long position = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        const std::size_t equals = line.rfind(" = ");
        if (paren == std::string::npos || equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, paren);
        const long result = std::atol(line.c_str() + equals + 3);
        if (name == "openat") {
            std::size_t at = paren;
            const std::vector<std::uint8_t> path = QuotedBytes(line, at);
            if (std::string(path.begin(), path.end()) == wanted && result >= 0)
                fd = static_cast<int>(result), position = 0;
            continue;
        }
        if (fd < 0 || std::atoi(line.c_str() + paren + 1) != fd)
            continue;
        if (name == "lseek") {
            position = result;
        } else if (name == "read") {
            position += std::max(0L, result);
        } else if (name == "write" || name == "pwrite64") {
            std::size_t at = paren;
            std::vector<std::uint8_t> bytes = QuotedBytes(line, at);
            bytes.resize(static_cast<std::size_t>(std::max(0L, result)));
            long where = position;
            if (name == "pwrite64") {
                const std::size_t comma = line.rfind(", ", equals);
                where = std::atol(line.c_str() + comma + 2);
            } else {
                position += result;
            }
            intervals.back().push_back({where, bytes});
        } else if (name == "fsync" || name == "fdatasync") {
            intervals.emplace_back();
        } else if (name == "close") {
            fd = -1;
        }
    }
    return intervals;
}

void Apply(std::vector<std::uint8_t>& bytes, const Write& w)
{
    std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + w.offset);
}

// Every state the disk may hold if the machine stops during the run.
std::vector<std::vector<std::uint8_t>> EveryMoment(const std::vector<std::uint8_t>& original,
                                                   const std::vector<Interval>& intervals)
{
    std::vector<std::vector<std::uint8_t>> moments;
    std::vector<std::uint8_t> synced = original;
    for (const Interval& interval : intervals) {
        std::vector<std::uint8_t> cached = synced;
        std::set<long> sectors;
        for (std::size_t k = 0; k <= interval.size(); ++k) {
            // Of the sectors written so far in this interval, any may have
            // reached the disk and any may not.
            const std::vector<long> touched(sectors.begin(), sectors.end());
            for (unsigned subset = 0; subset < (1u << touched.size()); ++subset) {
                std::vector<std::uint8_t> disk = synced;
                for (std::size_t s = 0; s < touched.size(); ++s) {
                    if (subset & (1u << s)) {
                        const long start = touched[s] * 512;
                        const long end = std::min<long>(start + 512, static_cast<long>(disk.size()));
                        std::copy(cached.begin() + start, cached.begin() + end, disk.begin() + start);
                    }
                }
                moments.push_back(std::move(disk));
            }
            if (k == interval.size())
                break;
            Apply(cached, interval[k]);
            for (long s = interval[k].offset / 512; s <= (interval[k].offset + static_cast<long>(interval[k].bytes.size()) - 1) / 512; ++s)
                sectors.insert(s);
        }
        synced = cached;
    }
    moments.push_back(synced);
    return moments;
}

std::vector<std::uint8_t> ImageOf(const std::vector<std::uint8_t>& save, int slot, int copy)
{
    const long base = BatteryFixture::ImageBase(slot, copy);
    return {save.begin() + base, save.begin() + base + 1248};
}

struct ReplayRow {
    const char* what;
    CopyState first, second;
};

// clang-format off
const ReplayRow kReplayRows[] = {
    {"both sound",               CopyState::Good,     CopyState::Good},
    {"copy 1 bad checksum",      CopyState::Damaged,  CopyState::Good},
    {"copy 2 bad checksum",      CopyState::Good,     CopyState::Damaged},
    {"copy 1 bad signature",     CopyState::Unsigned, CopyState::Good},
    {"copy 2 bad signature",     CopyState::Good,     CopyState::Unsigned},
};
// clang-format on

}  // namespace

TEST(CrashReplay, NoMomentOfASetOnABatterySaveLosesTheSlot)
{
    for (int slot : {1, 2}) {
        for (const ReplayRow& row : kReplayRows) {
            SCOPED_TRACE(std::string(row.what) + ", slot " + std::to_string(slot));
            BatteryFixture fixture;
            fixture.SetCopy(slot, 0, row.first);
            fixture.SetCopy(slot, 1, row.second);
            TempDir dir;
            const auto path = dir.Write("game.srm", fixture.bytes);
            int exitCode = -1;
            const auto intervals = RecordWrites(
                path,
                {"set", path.string(), "--slot", std::to_string(slot), "--member", "1", "level=77", "exp=1234",
                 "hp=10", "maxhp=20", "pp=5", "maxpp=6", "offense=7", "defense=8", "name=Zed", "money=99",
                 "bank=100", "goods[3]=5"},
                dir.path() / "strace.log", exitCode);
            ASSERT_EQ(exitCode, 0);
            const auto final = ReadAll(path);
            ASSERT_GT(intervals.size(), 2u) << "a sync after each copy";
            EXPECT_TRUE(intervals.back().empty()) << "nothing is left unsynced at the end";

            // The games the slot may show: a sound copy's as it was, or a copy's as written.
            std::vector<std::vector<std::uint8_t>> games;
            const CopyState states[2] = {row.first, row.second};
            for (int copy = 0; copy < 2; ++copy) {
                if (states[copy] == CopyState::Good)
                    games.push_back(ImageOf(fixture.bytes, slot, copy));
                games.push_back(ImageOf(final, slot, copy));
            }
            const bool shownBefore = ShownByGame(fixture.bytes, slot).game;
            const ShownSlot end = ShownByGame(final, slot);
            ASSERT_TRUE(end.game);
            EXPECT_EQ(end.image[473 + 95 + 5], 77) << "the game shows the edit";

            int moments = 0, lost = 0;
            for (const auto& disk : EveryMoment(fixture.bytes, intervals)) {
                ++moments;
                const ShownSlot shown = ShownByGame(disk, slot);
                if (!shown.game && !shownBefore)
                    continue;  // the game showed the slot empty before the write began
                if (!shown.game || std::find(games.begin(), games.end(), shown.image) == games.end())
                    ++lost;
            }
            EXPECT_EQ(lost, 0) << "of " << moments << " moments";
            EXPECT_GT(moments, 24);
        }
    }
}

namespace {

// What the game shows in a slot, in a form that two moments can be compared by:
// nothing for an empty slot, else its image.
std::vector<std::uint8_t> Shown(const std::vector<std::uint8_t>& save, int slot)
{
    const ShownSlot shown = ShownByGame(save, slot);
    return shown.game ? shown.image : std::vector<std::uint8_t>{};
}

// The game a slot shows, as a player tells games apart: the money and the
// first member's level (each slot of the fixture has its own), or nothing.
std::vector<std::uint8_t> GameKey(const std::vector<std::uint8_t>& save, int slot)
{
    const ShownSlot shown = ShownByGame(save, slot);
    if (!shown.game)
        return {};
    std::vector<std::uint8_t> key(shown.image.begin() + 60, shown.image.begin() + 64);
    key.push_back(shown.image[478]);
    return key;
}

// pomander-cli's exit code and what it printed.
CliRun RunCli(const std::vector<std::string>& args)
{
    std::string command = Quote(POMANDER_CLI);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    CliRun run{};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::set<std::vector<std::uint8_t>> GamesShown(const std::vector<std::uint8_t>& save)
{
    std::set<std::vector<std::uint8_t>> games;
    for (int slot = 1; slot <= 3; ++slot) {
        if (auto key = GameKey(save, slot); !key.empty())
            games.insert(key);
    }
    return games;
}

}  // namespace

// copy, swap and clear, each run under strace and replayed at every moment,
// from slots whose copies are sound or damaged: each slot must show, whatever
// the moment, what it showed before or what it shows after (or, for a slot a
// swap borrows, one of the two games), never anything else and never nothing
// where it had a game; and every game that the save shows before and after
// is shown by some slot at every moment, or else the doctor names the slot
// that hides it and its repair brings it back.
TEST(CrashReplay, NoMomentOfACopySwapOrClearLosesASlot)
{
    TempDir dir;
    long ramAt = 0;
    const auto state = dir.Write("game.frz", Snes9xStream(WorkRam(), std::string("Removed\0", 8), ramAt));
    const struct {
        const char* what;
        std::vector<std::string> args;  // after the battery save's path, which {} stands for
        bool full;                      // slot 3 holds a game too
        int borrows;                    // the slot a swap may hold a game in meanwhile, or 0
    } rows[] = {
        {"swap 1 and 3", {"swap", "{}", "--slot", "1", "--with", "3"}, false, 2},
        {"swap 1 and 2", {"swap", "{}", "--slot", "1", "--with", "2"}, false, 3},
        {"swap 1 and 2, no slot free", {"swap", "{}", "--slot", "1", "--with", "2"}, true, 0},
        {"clear 2", {"clear", "{}", "--slot", "2"}, false, 0},
        {"copy 1 to 3", {"copy", "{}", "--from-slot", "1", "{}", "--to-slot", "3"}, false, 0},
        {"copy 2 over 1", {"copy", "{}", "--from-slot", "2", "{}", "--to-slot", "1", "--replace"}, false, 0},
        {"a state into 3", {"copy", state.string(), "{}", "--to-slot", "3"}, false, 0},
        {"a state over 2", {"copy", state.string(), "{}", "--to-slot", "2", "--replace"}, false, 0},
    };
    const struct {
        const char* what;
        int slot, copy;
        CopyState state;
    } damage[] = {
        {"all sound", 0, 0, CopyState::Good},
        {"slot 1 copy 1 damaged", 1, 0, CopyState::Damaged},
        {"slot 1 copy 2 damaged", 1, 1, CopyState::Damaged},
        {"slot 1 copy 2 unsigned", 1, 1, CopyState::Unsigned},
        {"slot 2 copy 1 damaged", 2, 0, CopyState::Damaged},
        {"slot 2 copy 2 damaged", 2, 1, CopyState::Damaged},
        {"slot 2 copy 2 unsigned", 2, 1, CopyState::Unsigned},
    };
    int hidden = 0;
    for (const auto& row : rows) {
        for (const auto& d : damage) {
            SCOPED_TRACE(std::string(row.what) + ", " + d.what);
            BatteryFixture fixture;
            if (row.full) {
                fixture.SetCopy(3, 0, CopyState::Good);
                fixture.SetCopy(3, 1, CopyState::Good);
            }
            if (d.slot)
                fixture.SetCopy(d.slot, d.copy, d.state);
            const std::vector<std::uint8_t>& original = fixture.bytes;
            const auto path = dir.Write("game.srm", original);
            std::vector<std::string> args;
            for (const std::string& a : row.args)
                args.push_back(a == "{}" ? path.string() : a);
            args.push_back("--no-backup");
            int exitCode = -1;
            const auto intervals = RecordWrites(path, args, dir.path() / "strace.log", exitCode);
            ASSERT_EQ(exitCode, 0);
            const auto final = ReadAll(path);
            ASSERT_NE(final, fixture.bytes);
            EXPECT_TRUE(intervals.back().empty()) << "nothing is left unsynced at the end";
            // The games that are there before and after must be there throughout.
            std::set<std::vector<std::uint8_t>> kept;
            const auto before = GamesShown(fixture.bytes), after = GamesShown(final);
            std::set_intersection(before.begin(), before.end(), after.begin(), after.end(),
                                  std::inserter(kept, kept.end()));
            int moments = 0, lost = 0, unnamed = 0;
            for (const auto& disk : EveryMoment(fixture.bytes, intervals)) {
                ++moments;
                for (int slot = 1; slot <= 3; ++slot) {
                    const auto shown = Shown(disk, slot);
                    // The slot's game before or after: from either copy (the two
                    // may differ in bytes the party does not use), or empty.
                    bool known = false;
                    for (const std::vector<std::uint8_t>* save : {&original, &final}) {
                        const auto was = Shown(*save, slot);
                        known = known || shown == was ||
                                (!was.empty() && (shown == ImageOf(*save, slot, 0) || shown == ImageOf(*save, slot, 1)));
                    }
                    if (slot == row.borrows) {
                        const auto key = GameKey(disk, slot);
                        known = known || kept.count(key) != 0;
                    }
                    if (!known)
                        ++lost;
                }
                const auto present = GamesShown(disk);
                if (std::includes(present.begin(), present.end(), kept.begin(), kept.end()))
                    continue;
                // A game no slot shows: the doctor must name it, and its repair bring it back.
                ++hidden;
                const auto moment = dir.Write("moment.srm", disk);
                CliRun doctor = RunCli({"doctor", moment.string()});
                EXPECT_EQ(doctor.exitCode, 3) << doctor.out;
                EXPECT_NE(doctor.out.find("the two copies hold different games"), std::string::npos) << doctor.out;
                EXPECT_NE(doctor.out.find("and never copy 2's"), std::string::npos) << doctor.out;
                doctor = RunCli({"doctor", moment.string(), "--repair", "--no-backup"});
                const auto repaired = GamesShown(ReadAll(moment));
                if (!std::includes(repaired.begin(), repaired.end(), kept.begin(), kept.end()))
                    ++unnamed;
            }
            EXPECT_EQ(lost, 0) << "of " << moments << " moments";
            EXPECT_EQ(unnamed, 0) << "moments whose hidden game the doctor's repair did not bring back";
            EXPECT_GT(moments, 4);
        }
    }
    EXPECT_GT(hidden, 0) << "a swap with no slot free hides a game for a moment, which the doctor then finds";
}
