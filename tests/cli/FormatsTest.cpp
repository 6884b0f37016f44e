// Every emulator's files through the real pomander-cli: each format is made
// here from its description, shown, edited, and taken apart again by this
// test's own means (zlib directly), so that every byte but the edited one
// can be compared with what was there before.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <zlib.h>
#include <functional>

#include "BatteryFixture.h"
#include "CliHarness.h"
#include "ContainerFixture.h"

namespace {

// Adds nothing to Cli. The class is there because gtest names the suite after it, and each TEST_F
// below runs in a fresh object of it.
class Formats : public Cli {};

}  // namespace

// For each sample, the state is shown, one level is set, and the file is opened again with the
// sample's own open function. The comparison is made on opened bytes, not on the file as stored,
// because a wrapper that is packed again need not give the same packed bytes.
TEST_F(Formats, EachStateIsShownEditedAndWrittenBackInItsOwnFormat)
{
    for (const Sample& s : StateSamples()) {
        SCOPED_TRACE(s.what);
        const std::string path = dir.Write(s.name, s.file).string();
        // With --member 1 the members array holds the one member asked for, so Paula is looked for
        // at index 0 and not at index 1.
        CliRun run = Call({"show", path, "--member", "1", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto shown = nlohmann::json::parse(run.out);
        EXPECT_EQ(shown["format"], s.format);
        EXPECT_EQ(shown["members"][0]["name"], "Paula");
        run = Call({"show", path});
        // rfind with start position 0 can match at the very beginning only, so this asks whether
        // the output starts with the format's name on a line of its own.
        EXPECT_EQ(run.out.rfind(std::string(s.format) + "\n", 0), 0u) << run.out;

        run = Call({"set", path, "--member", "1", "level=77"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("member 1 level: 11 -> 77"), std::string::npos) << run.out;
        const ByteVector after = ReadAll(path);
        ByteVector expected = s.open(s.file);
        // s.image is the offset of the game-state image within the opened bytes, not within the
        // file, so it may be used on the result of s.open only.
        expected[static_cast<std::size_t>(s.image + kMember1Level)] = 77;
        EXPECT_EQ(s.open(after), expected) << "every byte but the level as it was, once opened";
        EXPECT_EQ(nlohmann::json::parse(Call({"show", path, "--member", "1", "--json"}).out)["members"][0]["level"], 77);
    }
}

// A battery save keeps each slot as two sealed copies, so an edit is right only if both copies of
// slot 1 carry a matching seal afterwards. The inner save is taken out with s.open and given to
// the same checks that a bare save would get.
TEST_F(Formats, EachWrappedBatterySaveIsJudgedAndSealedAsABareOne)
{
    for (const Sample& s : BatterySamples()) {
        SCOPED_TRACE(s.what);
        const std::string path = dir.Write(s.name, s.file).string();
        CliRun run = Call({"show", path, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)["format"], s.format);
        EXPECT_EQ(nlohmann::json::parse(run.out)["slots"][0]["state"], "game");

        run = Call({"set", path, "--slot", "1", "--member", "1", "level=77"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ByteVector after = ReadAll(path);
        // A compressed wrapper may change length when its contents change. One that stores the
        // save as it is must keep its exact size.
        if (!s.compressed) {
            ASSERT_EQ(after.size(), s.file.size());
        }
        // The fixture's own bytes are replaced by those just written, so that SealMatches judges
        // the program's output and not the fixture's.
        BatteryFixture written;
        written.bytes = s.open(after);
        EXPECT_TRUE(written.SealMatches(1, 0));
        EXPECT_TRUE(written.SealMatches(1, 1));
        const ShownSlot game = ShownByGame(written.bytes, 1);
        ASSERT_TRUE(game.game);
        EXPECT_EQ(game.image[kMember1Level], 77);
        const ByteVector before = s.open(s.file);
        for (long i = 0x1400; i < 8192; ++i)
            ASSERT_EQ(written.bytes[i], before[i]) << "slots 2 and 3, byte " << i;
        // The wrapper's own bytes as they were; what it makes anew (the .ves
        // checksum) true of the file written.
        EXPECT_EQ(KeptBytesChanged(s, after), "");
        // Not every sample sets this function. Calling an empty std::function would throw, hence
        // the test before it.
        if (s.selfCheck) {
            EXPECT_EQ(s.selfCheck(after), "");
        }
    }
}

// Each row is one broken or unusual file with a piece of the message it must give. Both show and
// set must print that reason, and the file must be byte for byte the same after the refused edit.
TEST_F(Formats, DamagedOrForeignContainersAreRefusedWithTheirReason)
{
    const ByteVector ram = WorkRam();
    // The builders report offsets through these variables. This test reads none of them, so it
    // does not matter that later calls overwrite ramAt.
    long ramAt = 0, coreAt = 0, entryAt = 0, prefix = 0;
    const ByteVector stream = Snes9xStream(ram, "x", ramAt);
    ByteVector badCrc = Gzip(stream);
    // A gzip file ends with four bytes of CRC-32 and four of length, so the eighth byte from the
    // end is the first of the CRC. The compressed data itself stays valid, and the checksum alone
    // is wrong.
    badCrc[badCrc.size() - 8] ^= 0xFF;
    ByteVector cut = Rzip(stream, 65536);
    // The last chunk still announces its full length, which now reaches beyond the bytes that are
    // left.
    cut.resize(cut.size() - 100);
    ByteVector liar = Rzip(stream);
    // Byte 12 is the lowest byte of the total size in the RZIP header. The sum is cut to 8 bits,
    // so 200 would become 44, but adding 100 gives a different value whatever was there.
    liar[12] = static_cast<std::uint8_t>(liar[12] + 100);
    const ByteVector smallRam = Snes9xStream(ByteVector(1000, 1), "x", ramAt);
    // The four zeros after BST1 are a serializer version of 0, and the rest is filler to give the
    // core data some length.
    ByteVector bsnes = {'B', 'S', 'T', '1', 0, 0, 0, 0};
    bsnes.resize(5000, 3);
    const ByteVector bsnesState = RaState(bsnes, coreAt);
    ByteVector entries;
    ByteVector oldMesen = MesenState(ram, entries, entryAt, prefix);
    // The format version is a little-endian number at offset 7. Writing its low byte is enough to
    // turn it into 2.
    oldMesen[7] = 2;
    ByteVector badVes = Ves(BatteryFixture().bytes);
    // One bit is flipped after the file was built, so the checksum stored in it no longer agrees
    // with its contents.
    badVes[100] ^= 1;
    ByteVector noGameRam = ram;
    // The favourite thing lies 48 bytes into the image, and its first byte is changed from 80 to
    // 00. The container stays sound, so show still succeeds with a warning, while set refuses to
    // write.
    noGameRam[0x97F5 + 48] = 0;
    const ByteVector noGame = Snes9xStream(noGameRam, "x", ramAt);
    const struct {
        const char* what;
        ByteVector file;
        const char* reason;
        int showCode;  // show's exit code: 0 where it shows with a warning
    } rows[] = {
        {"a gzip CRC that is wrong", badCrc, "its gzip data cannot be read", 2},
        {"an RZIP chunk cut short", cut, "runs past its end", 2},
        {"an RZIP size that lies", liar, "bytes its header gives", 2},
        {"a RAM block of the wrong size", smallRam, "its RAM block is 1000 bytes", 2},
        {"bsnes's core data of no known version", bsnesState, "it begins BST1, serializer version", 2},
        {"Mesen 2's format 2", oldMesen, "format version is 2", 2},
        {"a .ves whose checksum is wrong", badVes, ".ves checksum", 2},
        {"no game in progress", noGame, "holds no EarthBound game in progress: the game-state image of a game that has been named begins its favourite thing with \"PSI \" (80 83 79 50), and this one with 00 83 79 50", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row is written under the same name, even the .ves and the Mesen 2 file, so the
        // expected reasons have to come from the contents and not from the extension.
        const std::string path = dir.Write("odd.state", row.file).string();
        CliRun run = Call({"show", path});
        EXPECT_EQ(run.exitCode, row.showCode) << run.err;
        EXPECT_NE(run.err.find(row.reason), std::string::npos) << run.err;
        run = Call({"set", path, "--member", "0", "level=5"});
        // The edit is refused for every row, including the one that show accepts with a warning.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(row.reason), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(path), row.file);
    }
}

// The whole-file write: beside the old file, with its permissions, through a
// symbolic link to its target; a failed sync of the new file leaves the old
// one as it was and nothing beside it.
TEST_F(Formats, AWholeFileIsReplacedOnlyOnceTheNewOneIsOnTheDisk)
{
    long ramAt = 0;
    const ByteVector file = Gzip(Snes9xStream(WorkRam(), "x", ramAt));
    // The save has a folder to itself and the link is made outside it, so that counting the
    // folder's entries shows at once whether a temporary file was left.
    const auto folder = dir.path() / "saves";
    std::filesystem::create_directory(folder);
    const auto path = folder / "EarthBound.000";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    // mkstemp creates its file with mode 0600. Finding 0640 after the edit therefore shows that
    // the old file's permissions were carried over to the new one.
    chmod(path.c_str(), 0640);
    const auto link = dir.path() / "link.000";
    std::filesystem::create_symlink(path, link);

    // Each step failing in turn, through stand-ins preloaded (before the
    // sanitizers' runtime, which is fine here).
    const struct {
        const char* variable;
        const char* message;
    } steps[] = {
        {"POMANDER_TEST_MKSTEMP_ERRNO=28", "creating the new file beside it failed: No space left on device"},
        {"POMANDER_TEST_WRITE_ERRNO=28", "writing failed: No space left on device"},
        {"POMANDER_TEST_FSYNC_ERRNO=5", "syncing to disk failed: Input/output error"},
        {"POMANDER_TEST_RENAME_ERRNO=1", "putting the new file in the old one's place failed: Operation not permitted"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.variable);
        // The second argument goes in front of the command in the shell, so these settings reach
        // that one run only. AddressSanitizer normally stops a program when another library is
        // loaded before its runtime, and verify_asan_link_order=0 turns that check off.
        const CliRun run = Call({"set", link.string(), "--member", "0", "level=42"},
                                "LD_PRELOAD=" + Quote(POMANDER_FAILING_SYNC) + " ASAN_OPTIONS=verify_asan_link_order=0 " +
                                    step.variable);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(step.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(path), file);
        // directory_iterator leaves out "." and "..", so the count is 1 when the save is the
        // folder's sole entry.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << "no new file left beside it";
    }

    const CliRun run = Call({"set", link.string(), "--member", "0", "level=42"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Renaming the new file over the link's own name would have turned the link into a plain file,
    // so the program has to resolve the target first.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is kept, its target replaced";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // ramAt is where work RAM starts in the unpacked stream, kImage is where the image starts in
    // that RAM, and 478 is member 0's level within the image.
    EXPECT_EQ(Gunzip(ReadAll(path))[static_cast<std::size_t>(ramAt + kImage + 478)], 42);
}

namespace {

// The most memory (resident, KiB) a run of pomander-cli took.
[[maybe_unused]] long PeakKiB(const std::vector<std::string>& args)
{
    const pid_t child = fork();
    if (child == 0) {
        // execv wants an array of non-const char pointers with the program first and a null
        // pointer last. The strings stay owned by POMANDER_CLI and args, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(POMANDER_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(POMANDER_CLI, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process, and 127 makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace

// One case a format, so that they run side by side.
class LargeState : public Cli, public ::testing::WithParamInterface<int> {};

// The end of Range is exclusive, so the cases are 0 to 4. Each number picks both a file name and a
// branch of the switch below, so a new format needs all three places changed.
INSTANTIATE_TEST_SUITE_P(EachFormat, LargeState, ::testing::Range(0, 5));

TEST_P(LargeState, AnEditNeedsAboutTwiceItsSizeInMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory would be counted";
#else
    // A Snes9x stream of 30 MiB: a block of bytes that do not compress after its work RAM.
    const std::size_t padding = 30u << 20;
    // Set by the builder to the place in the stream where the padding starts. The Mesen case
    // copies the stream from there to its end.
    std::size_t from = 0;
    ByteVector stream = LargeSnes9xStream(padding, from);
    long coreAt = 0;
    const char* names[] = {"big.frz", "big.000", "big.state1", "big.state", "big.mss"};
    ByteVector file;
    // The limit is reckoned from the unpacked size, so it stays the same for the plain, gzip and
    // RZIP forms of the stream. The Mesen case sets its own size below.
    std::size_t size = stream.size();
    switch (GetParam()) {
    case 0: file = stream; break;                              // Snes9x, plain
    case 1: file = Gzip(stream); break;                        // Snes9x, gzip
    case 2: file = RaState(stream, coreAt); break;             // RetroArch, plain RASTATE
    case 3: file = Rzip(RaState(stream, coreAt), 65536); break;  // RetroArch, RZIP around RASTATE
    default: {
        // Mesen 2, its entries uncompressed (it loads compressed ones under 10 MiB only),
        // the same bytes in an entry of their own after its work RAM.
        ByteVector entries;
        long entryAt = 0, prefix = 0;
        const ByteVector mesen = MesenState(WorkRam(), entries, entryAt, prefix);
        // An entry is its key, a zero byte, a four-byte little-endian length and then the data.
        // Here the length of 30 MiB, 0x01E00000, is written as 00 00 E0 01.
        const std::string key = "ppu.big";
        entries.insert(entries.end(), key.begin(), key.end());
        entries.push_back(0);
        for (int shift = 0; shift < 32; shift += 8)
            entries.push_back(static_cast<std::uint8_t>(padding >> shift));
        entries.insert(entries.end(), stream.begin() + static_cast<long>(from), stream.end());
        // prefix is the offset of the compression flag. All before it is kept, the flag becomes 0,
        // and the entries follow directly, without the two size fields that a compressed file has.
        file.assign(mesen.begin(), mesen.begin() + prefix);
        file.push_back(0);
        file.insert(file.end(), entries.begin(), entries.end());
        size = entries.size();
        break;
    }
    }
    const std::string path = dir.Write(names[GetParam()], file).string();
    // The buffers are given back before PeakKiB forks. A forked child starts with the test's
    // memory, and Linux keeps that resident size in the child's peak even across exec, so large
    // buffers held here would raise both readings and hide the difference between them.
    file.clear();
    file.shrink_to_fit();
    stream.clear();
    stream.shrink_to_fit();
    // What the program takes for its code, libraries and start-up alone. It is subtracted below so
    // that the limit applies to the edit.
    const long idle = PeakKiB({"--version"});
    const double kib = static_cast<double>(size) / 1024;
    const long peak = PeakKiB({"set", path, "--member", "1", "level=77"});
    ASSERT_GT(peak, 0) << "the edit did not succeed";
    EXPECT_LE(static_cast<double>(peak - idle), 2.1 * kib) << peak << " KiB for " << kib << " KiB";
#endif
}

// Runs show and set on a small state and on the same state grown to 2 GiB, and asks for almost
// equal peaks. A program that read the whole file could not pass.
TEST_F(Formats, AZsnesStateIsReadOnlyWhereItsImageIsWhateverItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory would be counted";
#else
    // The same state, and then grown to 2 GiB by a hole at its end: a file
    // no program would read whole without noticing.
    const std::string small = State();
    // Read before any command runs, because the loop below edits the small state as well as the
    // large one.
    const ByteVector before = ReadAll(small);
    const std::string large = (dir.path() / "large.zst").string();
    std::filesystem::copy_file(small, large);
    // Extending a file this way leaves a hole that reads as zeros and normally takes no disk
    // space. The new length, 2147483648, is also one more than a signed 32-bit offset can hold.
    std::filesystem::resize_file(large, 2ull << 30);

    // The first word is the command and the rest go after the path and member, which gives "set
    // <path> --member 1 --no-backup level=61". Without --no-backup the edit would also have to
    // copy a 2 GiB file.
    for (const auto& args : std::vector<std::vector<std::string>>{{"show"}, {"set", "--no-backup", "level=61"}}) {
        SCOPED_TRACE(args[0]);
        auto with = [&](const std::string& path) {
            std::vector<std::string> call{args[0], path, "--member", "1"};
            call.insert(call.end(), args.begin() + 1, args.end());
            return PeakKiB(call);
        };
        const long forSmall = with(small), forLarge = with(large);
        ASSERT_GT(forSmall, 0);
        ASSERT_GT(forLarge, 0) << "the large state was not taken";
        // The files differ by nearly 2 GiB, yet the two peaks may differ by less than 1 MiB.
        EXPECT_LT(forLarge - forSmall, 1024) << forSmall << " KiB, then " << forLarge << " KiB";
    }
    // The large state's edit went where its level is, and nowhere else.
    EXPECT_EQ(std::filesystem::file_size(large), 2ull << 30);
    std::ifstream in(large, std::ios::binary);
    // Only as many bytes as the small state has are read back, since the remainder is the hole.
    // Its length is covered by the file size check above.
    ByteVector head(before.size());
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    ByteVector wanted = before;
    // 41992 is where the image starts in a ZSNES state, and the edited level is counted from
    // there.
    wanted[41992 + kMember1Level] = 61;
    EXPECT_EQ(head, wanted);

    // Where memory runs short, the program says so and ends as a failure to open.
    ByteVector unknown(30u << 20, 0x5A);
    const std::string junk = dir.Write("junk.bin", unknown).string();
    const CliRun run = Call({"show", junk}, "ulimit -v 24000;");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("not enough memory to open " + junk), std::string::npos) << run.err;
#endif
}

// Copies the game out of each kind of state, first into a save that does not exist yet and then
// into one whose slot 1 is taken. The block expected is put together here from the opened state,
// so the program's result is compared with a separate reckoning.
TEST_F(Formats, AGameFromEveryStateGoesIntoABatterySlotAsTheGameSavesIt)
{
    std::vector<Sample> samples = StateSamples();
    // The plain ZSNES state is added by hand to the other samples. It has no wrapper, so its open
    // function returns the bytes unchanged.
    samples.push_back({"ZSNES", "game.zst", StateFixture().bytes, [](const ByteVector& b) { return b; }, 41992,
                       "ZSNES state"});
    const BatteryFixture existing;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        const std::string from = dir.Write(s.name, s.file).string();
        const ByteVector inner = s.open(s.file);
        // s.image already includes the image's place in work RAM. Taking kImage away gives the
        // start of that RAM, which is needed to find the live frame counter outside the image.
        const std::size_t image = static_cast<std::size_t>(s.image), ram = image - kImage;
        // What a slot must hold: image 0-467, the live frame counter, image 472 on.
        ByteVector wanted(inner.begin() + static_cast<long>(image), inner.begin() + static_cast<long>(image) + 1171);
        // The counter is four bytes and replaces 468 to 471 of the image. The game's running value
        // is in work RAM, and the copy inside the image may be older.
        std::copy(inner.begin() + static_cast<long>(ram) + kFrameCounterAt,
                  inner.begin() + static_cast<long>(ram) + kFrameCounterAt + 4,
                  wanted.begin() + 468);

        // Into a new battery save.
        const std::string fresh = (dir.path() / "new.srm").string();
        // Every sample uses the same name. Without this, the second one would find the save made
        // by the first and no longer test the making of a new file.
        std::filesystem::remove(fresh);
        CliRun run = Call({"copy", from, fresh, "--to-slot", "2"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Slot 2: Ness, level"), std::string::npos) << run.out;
        BatteryFixture made;
        made.bytes = ReadAll(fresh);
        ASSERT_EQ(made.bytes.size(), 8192u);
        // The last two bytes of the save, low byte first: 93 at 0x1FFE and 04 at 0x1FFF.
        EXPECT_EQ(made.bytes[0x1FFE] | made.bytes[0x1FFF] << 8, 0x0493);
        EXPECT_TRUE(made.SealMatches(2, 0));
        EXPECT_TRUE(made.SealMatches(2, 1));
        ShownSlot shown = ShownByGame(made.bytes, 2);
        ASSERT_TRUE(shown.game);
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), shown.image.begin()));
        EXPECT_TRUE(std::all_of(shown.image.begin() + 1171, shown.image.end(), [](std::uint8_t b) { return b == 0; }))
            << "the padding of a new block is zero";
        // The slots not copied to must hold no game, yet each still begins with the 20-character
        // signature, so a new save is laid out as three proper slots and not just one.
        for (int slot : {1, 3}) {
            EXPECT_FALSE(ShownByGame(made.bytes, slot).game);
            EXPECT_EQ(std::memcmp(made.bytes.data() + BatteryFixture::BlockStart(slot, 0), "HAL Laboratory, inc.", 20), 0);
        }

        // Into an existing one: an empty slot at once, a game's only with --replace.
        const std::string srm = dir.Write("game.srm", existing.bytes).string();
        run = Call({"copy", from, srm, "--to-slot", "1"});
        // Exit code 1 is for a request turned down because of what the slot holds, whereas files
        // that cannot be used give 2. The message has to name both the game in the way and the
        // option that allows it.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(srm + ": slot 1 holds Ness, level"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--replace"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(srm), existing.bytes);
        run = Call({"copy", from, srm, "--to-slot", "1", "--replace"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        BatteryFixture after;
        after.bytes = ReadAll(srm);
        shown = ShownByGame(after.bytes, 1);
        ASSERT_TRUE(shown.game);
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), shown.image.begin()));
        for (int copy = 0; copy < 2; ++copy) {
            EXPECT_TRUE(after.SealMatches(1, copy));
            // A block is 0x500 bytes: 32 of header, 1171 of image and 77 of padding, and 32 + 1171
            // + 77 = 1280. An existing block keeps the padding it had, unlike a new one, where it
            // is zero.
            const long padding = BatteryFixture::BlockStart(1, copy) + 32 + 1171;
            EXPECT_TRUE(std::equal(after.bytes.begin() + padding, after.bytes.begin() + padding + 77,
                                   existing.bytes.begin() + padding))
                << "the padding kept, copy " << copy;
        }
        EXPECT_TRUE(std::equal(after.bytes.begin() + 0xA00, after.bytes.end(), existing.bytes.begin() + 0xA00))
            << "slots 2 and 3 as they were";
        EXPECT_NE(run.out.find("backup: "), std::string::npos) << "the battery save backed up first";
    }
}

// The steps build on each other. The swap moves slot 1's game to slot 3 and leaves slot 1 empty,
// the copy brings it back to slot 1, and the clear then empties slot 3. Changing their order
// changes which slots are occupied and so which commands are refused.
TEST_F(Formats, SlotsAreCopiedSwappedAndClearedAsTheFileMenuDoes)
{
    const BatteryFixture fixture;
    const ByteVector& was = fixture.bytes;
    const std::string srm = dir.Write("game.srm", was).string();
    // A slot is two blocks of 0x500 bytes, 0xA00 in all, and slots are numbered from 1. Slot 2 is
    // therefore bytes 0xA00 to 0x13FF. Comparing whole slots covers headers and padding as well as
    // the game.
    auto slotBytes = [](const ByteVector& save, int slot) {
        return ByteVector(save.begin() + (slot - 1) * 0xA00, save.begin() + slot * 0xA00);
    };
    CliRun run = Call({"swap", srm, "--slot", "1", "--with", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Slot 1: empty\nSlot 2: Ana"), std::string::npos) << run.out;
    ByteVector now = ReadAll(srm);
    EXPECT_EQ(slotBytes(now, 1), slotBytes(was, 3));
    EXPECT_EQ(slotBytes(now, 3), slotBytes(was, 1));
    EXPECT_EQ(slotBytes(now, 2), slotBytes(was, 2));

    run = Call({"copy", srm, "--from-slot", "3", srm, "--to-slot", "2"});
    EXPECT_EQ(run.exitCode, 1) << "slot 2 holds a game";
    // Slot 1 is empty since the swap, so no --replace is needed. Slot 3 holds what was slot 1,
    // which is why the result can be compared with the original slot 1.
    run = Call({"copy", srm, "--from-slot", "3", srm, "--to-slot", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    now = ReadAll(srm);
    EXPECT_EQ(slotBytes(now, 1), slotBytes(was, 1)) << "raw, both copies";
    // Source and target are the same slot, which is refused too.
    run = Call({"copy", srm, "--from-slot", "1", srm, "--to-slot", "1"});
    EXPECT_EQ(run.exitCode, 1);

    run = Call({"clear", srm, "--slot", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Slot 3: empty"), std::string::npos) << run.out;
    now = ReadAll(srm);
    for (int copy = 0; copy < 2; ++copy) {
        // Both copies are checked over their full 0x500 bytes: the signature stays and all after
        // it is zero, so a cleared slot keeps no seal and no trace of the old game.
        const auto block = now.begin() + BatteryFixture::BlockStart(3, copy);
        EXPECT_TRUE(std::equal(block, block + 20, "HAL Laboratory, inc."));
        EXPECT_TRUE(std::all_of(block + 20, block + 0x500, [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_FALSE(ShownByGame(now, 3).game);

    // Not a battery save: nothing written.
    const std::string state = dir.Write("state.zst", StateFixture().bytes).string();
    run = Call({"clear", state, "--slot", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("not a battery save"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(state), StateFixture().bytes);
}

// Puts one game into slot 3 of a battery save in each wrapper, then opens the wrapper again to
// check the game and the two slots before it.
TEST_F(Formats, AGameGoesIntoABatterySaveInEveryWrapper)
{
    const std::string from = dir.Write("game.zst", StateFixture().bytes).string();
    for (const Sample& s : BatterySamples()) {
        SCOPED_TRACE(s.what);
        const std::string to = dir.Write(s.name, s.file).string();
        const CliRun run = Call({"copy", from, to, "--to-slot", "3"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ByteVector after = ReadAll(to);
        const ByteVector save = s.open(after);
        const ShownSlot shown = ShownByGame(save, 3);
        ASSERT_TRUE(shown.game);
        // The comparison stops at byte 468 because the frame counter starts there. A copy takes
        // that from live work RAM, so it need not equal the image.
        EXPECT_TRUE(std::equal(shown.image.begin(), shown.image.begin() + 468, StateFixture().bytes.begin() + 41992));
        const ByteVector before = s.open(s.file);
        EXPECT_TRUE(std::equal(save.begin(), save.begin() + 0x1400, before.begin())) << "slots 1 and 2 as they were";
        EXPECT_NE(nlohmann::json::parse(Call({"show", to, "--json"}).out)["format"], nullptr);
    }
}

TEST_F(Formats, AGameOfTheJapaneseEditionIsNotPutInABatterySave)
{
    // A Mesen 2 state names its ROM: here the Japanese edition's.
    const Sample mesen = StateSamples().back();
    ByteVector file = mesen.file;
    // Both names are 20 characters long, so one can be written over the other in place without
    // moving anything or changing a stored length.
    const std::string us = "EarthBound (USA).sfc", japanese = "Mother 2 (Japan).sfc";
    const auto at = std::search(file.begin(), file.end(), us.begin(), us.end());
    ASSERT_NE(at, file.end());
    std::copy(japanese.begin(), japanese.end(), at);
    const std::string from = dir.Write("Mother2_1.mss", file).string();
    const std::string to = (dir.path() / "new.srm").string();
    const CliRun run = Call({"copy", from, to, "--to-slot", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("the Japanese edition (Mother 2 (Japan).sfc)"), std::string::npos) << run.err;
    // The refusal must come before the target is created, or an empty or half-made save would be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(to));
}

// Builds just enough of each header to be recognised, with filler after it. For show and set alike
// the program must name the kind, exit with 2 and leave the file alone.
TEST_F(Formats, KindsPomanderDoesNotEditAreSaidForWhatTheyAreNeverReadAsZsnes)
{
    // bsnes-mercury's header (its serializer version at 4, its profile at 584), of a profile it has not.
    ByteVector turbo(297876, 0x5A);
    // 0x1B is serializer version 27. The explicit lengths in these copies are needed because the
    // strings contain zero bytes, at which a C string would end.
    std::copy_n("BST1\x1B\0\0\0", 8, turbo.begin());
    std::copy_n("Turbo\0\0\0\0\0\0\0\0\0\0\0", 16, turbo.begin() + 584);
    // Another serializer version of that line.
    ByteVector older = turbo;
    // The profile is still Turbo, but the message expected for this file is about the version, so
    // the version has to be judged before the profile is.
    older[4] = 26;
    // bsnes v115's (its size at 4, "115.1" at 8) whose size field is not its length.
    ByteVector v115(290423, 0x5A);
    // The size field at offset 4 is left as filler: four bytes of 5A read as 1515870810, the
    // number in the message expected below.
    std::copy_n("BST1", 4, v115.begin());
    std::copy_n("115.1\0\0\0\0\0\0\0\0\0\0\0", 16, v115.begin() + 8);
    // ares: a flag, then its version string.
    ByteVector ares(290000, 0);
    std::copy_n("BST1\x01v146", 9, ares.begin());
    ByteVector zip(300000, 0);
    std::copy_n("PK\x03\x04", 4, zip.begin());
    const struct {
        const char* name;
        ByteVector file;
        const char* said;
    } rows[] = {
        {"turbo.state", turbo, "a bsnes-mercury state of the profile \"Turbo\""},
        {"older.state", older, "it begins BST1, serializer version 26"},
        {"v115.state", v115, "a bsnes v115 state whose size field (1515870810) is not its length (290423)"},
        {"ares.state", ares, "it begins BST1, version v146"},
        {"EarthBound.zip", zip, "it is a ZIP archive: take the save out of it first"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Write(row.name, row.file).string();
        for (const char* command : {"show", "set"}) {
            std::vector<std::string> args{command, path};
            if (std::string(command) == "set")
                args.push_back("money=1");
            const CliRun run = Call(args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
            // The exit code alone would not show that no values were printed before the refusal,
            // so the output is searched too.
            EXPECT_EQ(run.out.find("Money"), std::string::npos) << "nothing read at a ZSNES state's offsets";
        }
        EXPECT_EQ(ReadAll(path), row.file);
    }
}

namespace {

// Reads four bytes, lowest first. The top byte is made unsigned before its shift, since 0x80 or
// more shifted by 24 does not fit a signed int. The caller must make sure that at + 3 is inside
// the vector.
std::uint32_t Le32(const ByteVector& b, long at)
{
    return static_cast<std::uint32_t>(b[static_cast<std::size_t>(at)] | b[static_cast<std::size_t>(at) + 1] << 8 |
                                      b[static_cast<std::size_t>(at) + 2] << 16) |
           static_cast<std::uint32_t>(b[static_cast<std::size_t>(at) + 3]) << 24;
}

// Writes value over four existing bytes, lowest first, so 0x00A00000 becomes 00 00 A0 00. It does
// not grow the vector: the four bytes must already be there.
void PutLe32(ByteVector& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Files as their emulators' own loaders read them: Mesen 2's format 3 (a hash
// after its format version) and its uncompressed entries (no size fields),
// gzip of several members or with bytes after them, RZIP with bytes after its
// chunks. Each is shown, edited, and written back in the same form.
TEST_F(Formats, EachFileIsReadAsItsEmulatorReadsItAndWrittenBackInTheSameForm)
{
    const ByteVector ram = WorkRam();
    ByteVector entries;
    long entryAt = 0, prefix = 0;
    const ByteVector mesen = MesenState(ram, entries, entryAt, prefix);
    // Format 3: the same, with 40 characters of hash after the format version.
    ByteVector format3 = mesen;
    // The version fills offsets 7 to 10, so the hash goes in at 11, and all that follows moves up
    // by 40 bytes.
    PutLe32(format3, 7, 3);
    const std::string hash(40, 'a');
    format3.insert(format3.begin() + 11, hash.begin(), hash.end());
    // Uncompressed: the flag 0, then the entries to the end of the file.
    ByteVector flat(mesen.begin(), mesen.begin() + prefix);
    flat.push_back(0);
    flat.insert(flat.end(), entries.begin(), entries.end());
    long ramAt = 0;
    // The length 8 is given so that the zero byte after "Removed" becomes part of the string.
    // Without it the string would end before that byte.
    const ByteVector stream = Snes9xStream(ram, std::string("Removed\0", 8), ramAt);
    const std::size_t half = stream.size() / 2;
    // The stream is cut in two and each half is packed as a gzip file of its own. Put end to end
    // they are still one valid gzip file, whose members unpack to the whole stream.
    ByteVector members = Gzip(ByteVector(stream.begin(), stream.begin() + static_cast<long>(half)));
    const ByteVector second = Gzip(ByteVector(stream.begin() + static_cast<long>(half), stream.end()));
    members.insert(members.end(), second.begin(), second.end());
    // These are 20 characters, the count that the gzip and RZIP descriptions below must report.
    const std::string junk = "saved by a front end";
    ByteVector trailing = Gzip(stream);
    trailing.insert(trailing.end(), junk.begin(), junk.end());
    ByteVector rzipAfter = Rzip(stream, 65536);
    rzipAfter.insert(rzipAfter.end(), junk.begin(), junk.end());

    const std::size_t mesenImage = static_cast<std::size_t>(entryAt + kImage), snesImage = static_cast<std::size_t>(ramAt + kImage);
    const struct {
        const char* what;
        const char* name;
        ByteVector file;
        const char* format;
        // For format 3 the flag is at prefix + 40, the unpacked size at 1 after it, the packed
        // size at 5 and the data at 9. The two-member file is recognised by comparison and stands
        // for the stream it was made from, since what the program writes back is a single member.
        std::function<ByteVector(const ByteVector&)> inner;  // the party's bytes, as this test takes them apart
        std::size_t image;
        // Asked of the file after the edit: whether the hash, the uncompressed flag and length,
        // the gzip signature or the trailing bytes are still where the original had them.
        std::function<bool(const ByteVector&)> sameForm;
    } rows[] = {
        {"Mesen 2 format 3", "a_1.mss", format3, "Mesen 2 state, format 3",
         [&](const ByteVector& f) { return Unzlib(f.data() + prefix + 40 + 9, Le32(f, prefix + 40 + 5), Le32(f, prefix + 40 + 1)); },
         mesenImage, [&](const ByteVector& f) { return std::equal(hash.begin(), hash.end(), f.begin() + 11); }},
        {"Mesen 2 uncompressed", "b_1.mss", flat, "Mesen 2 state, format 4, uncompressed",
         [&](const ByteVector& f) { return ByteVector(f.begin() + prefix + 1, f.end()); }, mesenImage,
         [&](const ByteVector& f) { return f.size() == flat.size() && f[static_cast<std::size_t>(prefix)] == 0; }},
        {"gzip of two members", "c.000", members, "gzip (2 members, written back as one)",
         [&](const ByteVector& f) { return f == members ? stream : Gunzip(f); }, snesImage,
         [](const ByteVector& f) { return f[0] == 0x1F && f[1] == 0x8B; }},
        {"gzip with bytes after it", "d.000", trailing, "(20 bytes after its data, kept)",
         [&](const ByteVector& f) { return Gunzip(ByteVector(f.begin(), f.end() - static_cast<long>(junk.size()))); },
         snesImage, [&](const ByteVector& f) { return std::equal(junk.begin(), junk.end(), f.end() - static_cast<long>(junk.size())); }},
        {"RZIP with bytes after it", "e.state", rzipAfter, "RZIP (20 bytes after its data, kept)",
         [&](const ByteVector& f) { return Unrzip(ByteVector(f.begin(), f.end() - static_cast<long>(junk.size()))); },
         snesImage, [&](const ByteVector& f) { return std::equal(junk.begin(), junk.end(), f.end() - static_cast<long>(junk.size())); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.Write(row.name, row.file).string();
        CliRun run = Call({"show", path, "--member", "1", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto shown = nlohmann::json::parse(run.out);
        // A search and not an equality, because some rows give only the part of the description
        // that matters to them.
        EXPECT_NE(shown["format"].get<std::string>().find(row.format), std::string::npos) << shown["format"];
        EXPECT_EQ(shown["members"][0]["name"], "Paula");
        run = Call({"set", path, "--member", "1", "level=77"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ByteVector after = ReadAll(path);
        EXPECT_TRUE(row.sameForm(after)) << "written back in the form it came in";
        ByteVector expected = row.inner(row.file);
        expected[row.image + kMember1Level] = 77;
        EXPECT_EQ(row.inner(after), expected) << "every byte but the level as it was";
    }

    // Mesen's own limits: compressed entries load only while both their size and
    // their packed size are under 10 MiB; uncompressed ones load at any length.
    constexpr std::size_t kLimit = 10u << 20;
    auto withPadding = [&](std::size_t total, bool randomPad, bool compressed) {
        // A padding entry before the others brings the entries to `total` bytes.
        const std::size_t pad = total - entries.size() - 4 - 4;
        ByteVector padded{'p', 'a', 'd', 0, 0, 0, 0, 0};  // its key, then its length
        PutLe32(padded, 4, static_cast<std::uint32_t>(pad));
        padded.resize(8 + pad, 0x33);
        // Repeated 33 bytes pack down to very little, so only the unpacked size is near the limit.
        // Random bytes hardly pack at all, which brings the packed size up to it instead.
        if (randomPad)
            std::copy_n(Random(pad, 77).begin(), pad, padded.begin() + 8);
        padded.insert(padded.end(), entries.begin(), entries.end());
        ByteVector file(mesen.begin(), mesen.begin() + prefix);
        file.push_back(compressed ? 1 : 0);
        if (!compressed) {
            file.insert(file.end(), padded.begin(), padded.end());
            return file;
        }
        const ByteVector packed = Zlib(padded);
        // Makes room for the two size fields after the flag: the unpacked size at prefix + 1 and
        // the packed size at prefix + 5. The packed entries then start at prefix + 9.
        file.resize(file.size() + 8);
        PutLe32(file, prefix + 1, static_cast<std::uint32_t>(padded.size()));
        PutLe32(file, prefix + 5, static_cast<std::uint32_t>(packed.size()));
        file.insert(file.end(), packed.begin(), packed.end());
        return file;
    };
    const struct {
        const char* what;
        ByteVector file;
        const char* refusal;  // nullptr: it opens and takes an edit
    } limits[] = {
        {"uncompressed, 12 MiB", withPadding(12u << 20, false, false), nullptr},
        {"compressed, 1 byte under 10 MiB", withPadding(kLimit - 1, false, true), nullptr},
        {"compressed, 10 MiB inflated", withPadding(kLimit, false, true), "bytes when inflated, and Mesen loads fewer than 10 MiB"},
        {"compressed, 10 MiB packed", withPadding(kLimit - 16, true, true), "bytes, and Mesen loads fewer than 10 MiB"},
    };
    for (const auto& row : limits) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.Write("limit.mss", row.file).string();
        const CliRun run = Call({"set", path, "--no-backup", "--member", "1", "level=77"});
        if (!row.refusal) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        // Checks the test's own file first. How large random data becomes when packed is up to
        // zlib, so a refused row must be shown to have one of its sizes at 10 MiB or more.
        ASSERT_GE(Le32(row.file, prefix + 5) >= kLimit || Le32(row.file, prefix + 1) >= kLimit, true);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(row.refusal), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(path), row.file);
    }
}

// A Mesen state is compressed again as Mesen compresses it, at zlib's level 1.
TEST_F(Formats, AMesenStateIsCompressedAgainAsMesenDoes)
{
    ByteVector entries;
    long entryAt = 0, prefix = 0;
    const ByteVector mesen = MesenState(WorkRam(), entries, entryAt, prefix);
    const std::string path = dir.Write("game_1.mss", mesen).string();
    ASSERT_EQ(Call({"set", path, "--no-backup", "--member", "1", "level=77"}).exitCode, 0);
    const ByteVector after = ReadAll(path);
    const auto at = static_cast<std::size_t>(prefix);
    const std::uint32_t size = Le32(after, prefix + 1), packed = Le32(after, prefix + 5);
    // The stored sizes come from the file the program wrote, so this also shows that they agree
    // with the data behind them.
    const ByteVector inner = Unzlib(after.data() + at + 9, packed, size);
    ASSERT_EQ(inner.size(), entries.size());
    // On the way in, bound is the room available, and compress2 changes it to the length used. The
    // buffer is then cut to that length, or the comparison would include unused bytes.
    uLongf bound = compressBound(static_cast<uLong>(inner.size()));
    ByteVector levelOne(bound);
    ASSERT_EQ(compress2(levelOne.data(), &bound, inner.data(), static_cast<uLong>(inner.size()), 1), Z_OK);
    levelOne.resize(bound);
    // What is packed here is the edited contents, not the original ones, since the changed level
    // alters the packed bytes too. Equal results mean that the same level was used.
    EXPECT_EQ(ByteVector(after.begin() + static_cast<long>(at) + 9, after.begin() + static_cast<long>(at + 9 + packed)),
              levelOne);
}
