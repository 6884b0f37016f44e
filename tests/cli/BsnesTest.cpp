// bsnes-mercury's states as its real cores (Debian's three profiles) make
// and load them: a small libretro host runs each core on the tests' own
// cartridge with a known party in its work RAM and serializes it; Pomander
// edits the state, bare and in a RASTATE and an RZIP the test builds; the
// host loads the edited core data back into the same core, whose work RAM
// must then hold the edit and nothing else changed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliHarness.h"
#include "ContainerFixture.h"
#include "RetroArchFixture.h"

namespace {

class BsnesMercury : public Cli, public ::testing::WithParamInterface<const char*> {
protected:
    // The host, bounded in time; false (with what it said) when the core refused.
    bool Host(const std::string& mode, const std::string& state, const std::string& wram)
    {
        const std::string core = std::string(POMANDER_LIBRETRO_DIR) + "/bsnes_mercury_" + GetParam() + "_libretro.so";
        // The cores keep a few allocations to the end, which a sanitizer build's leak check would call ours.
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 timeout 60 " + Quote(POMANDER_LIBRETRO_HOST) + " " + Quote(core) + " " +
                                    Quote(rom) + " " + mode + " " + Quote(state) + " " + Quote(wram) + " 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string rom;
};

INSTANTIATE_TEST_SUITE_P(EachProfile, BsnesMercury, ::testing::Values("accuracy", "balanced", "performance"));

}  // namespace

TEST_P(BsnesMercury, AStateIsShownEditedAndLoadedBackByTheCore)
{
    rom = dir.Write("test.sfc", TestCartridge()).string();
    const ByteVector wram = WorkRam();
    const std::string wramFile = dir.Write("wram.bin", wram).string();
    const std::string made = (dir.path() / "made.state").string();
    ASSERT_TRUE(Host("make", made, wramFile)) << "the core made no state";
    const ByteVector core = ReadAll(made);
    ASSERT_EQ(std::string(core.begin(), core.begin() + 4), "BST1");

    long coreAt = 0;
    const ByteVector raState = RaState(core, coreAt);
    const struct {
        const char* what;
        const char* name;
        ByteVector file;
        std::function<ByteVector(const ByteVector&)> coreOf;
    } rows[] = {
        {"bare", "EarthBound.state", core, [](const ByteVector& f) { return f; }},
        {"in a RASTATE", "EarthBound.state1", raState,
         [&](const ByteVector& f) { return ByteVector(f.begin() + coreAt, f.begin() + coreAt + static_cast<long>(core.size())); }},
        {"in an RZIP", "EarthBound.state2", Rzip(raState, 65536),
         [&](const ByteVector& f) {
             const ByteVector inner = Unrzip(f);
             return ByteVector(inner.begin() + coreAt, inner.begin() + coreAt + static_cast<long>(core.size()));
         }},
        {"bare in an RZIP", "EarthBound.state3", Rzip(core, 65536), [](const ByteVector& f) { return Unrzip(f); }},
    };
    std::string profile = GetParam();
    profile[0] = static_cast<char>(profile[0] - 'a' + 'A');
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.Write(row.name, row.file).string();
        CliRun run = Call({"show", path, "--member", "1", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto shown = nlohmann::json::parse(run.out);
        EXPECT_NE(shown["format"].get<std::string>().find("bsnes-mercury state (" + profile + ", serializer version 27)"),
                  std::string::npos)
            << shown["format"];
        EXPECT_EQ(shown["members"][0]["name"], "Paula");

        run = Call({"set", path, "--member", "1", "level=77"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ByteVector edited = row.coreOf(ReadAll(path));
        ASSERT_EQ(edited.size(), core.size()) << "the length kept";
        const std::string editedFile = dir.Write("edited.state", edited).string();
        const std::string loaded = (dir.path() / "loaded.bin").string();
        ASSERT_TRUE(Host("load", editedFile, loaded)) << "the core refused the edited state";
        ByteVector expected = wram;
        expected[static_cast<std::size_t>(kImage + kMember1Level)] = 77;
        EXPECT_EQ(ReadAll(loaded), expected) << "the core's work RAM holds the edit and nothing else changed";
    }
}

// bsnes v115's core is not in Debian and is not built here: its states are
// made from its layout as measured on that core's states: "BST1", the state's own
// length, "115.1", and the work RAM at 8,836 of 290,423 bytes.
TEST_F(Cli, ABsnesV115StateMadeFromItsLayoutIsShownAndEditedInPlace)
{
    ByteVector state(290423, 0xA5);
    std::copy_n("BST1", 4, state.begin());
    for (int i = 0; i < 4; ++i)
        state[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(state.size() >> (8 * i));
    std::copy_n("115.1\0\0\0\0\0\0\0\0\0\0\0", 16, state.begin() + 8);
    const ByteVector wram = WorkRam();
    std::copy(wram.begin(), wram.end(), state.begin() + 8836);
    long coreAt = 0;
    for (const auto& [name, file] : {std::pair<std::string, ByteVector>{"v115.state", state},
                                     std::pair<std::string, ByteVector>{"v115.state1", RaState(state, coreAt)}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, file).string();
        CliRun run = Call({"show", path, "--member", "1", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto shown = nlohmann::json::parse(run.out);
        EXPECT_NE(shown["format"].get<std::string>().find("bsnes v115 state"), std::string::npos) << shown["format"];
        EXPECT_EQ(shown["members"][0]["name"], "Paula");
        run = Call({"set", path, "--member", "1", "level=77"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ByteVector expected = file;
        expected[static_cast<std::size_t>((name == "v115.state" ? 0 : coreAt) + 8836 + kImage + kMember1Level)] = 77;
        EXPECT_EQ(ReadAll(path), expected) << "the level alone, the length kept";
    }
}
