// The containers' readers and builder on files made here: lengths that no
// state has (2^31 and more, which a 32-bit offset would wrap), layers larger
// than any state, and a file built again that is not what was meant.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "ContainerFixture.h"
#include "formats/Containers.h"
#include "formats/SaveFormats.h"
#include "SaveFile.h"
#include "StateFixture.h"

namespace {

void PutU32(ByteVector& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

ByteVector Text(const char* text)
{
    return ByteVector(text, text + std::strlen(text));
}

}  // namespace

TEST(Containers, LengthsOfTwoGigabytesAndMoreAreRefusedNotFollowed)
{
    long ramAt = 0;
    const ByteVector snes9x = Snes9xStream(WorkRam(), "x", ramAt);
    long coreAt = 0;
    const ByteVector raState = RaState(snes9x, coreAt);
    ByteVector entries;
    long entryAt = 0, prefix = 0;
    const ByteVector mesen = MesenState(WorkRam(), entries, entryAt, prefix);

    struct Row {
        const char* what;
        ByteVector file;
    };
    std::vector<Row> rows;
    for (const std::uint32_t length : {0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        // A Snes9x block whose length is given in binary after "--".
        ByteVector block = Text("#!s9xsnp:0012\nNAM:--");
        for (int shift = 24; shift >= 0; shift -= 8)
            block.push_back(static_cast<std::uint8_t>(length >> shift));
        block.push_back(':');
        block.resize(block.size() + 64, 0);
        rows.push_back({"a Snes9x block", block});
        // A RASTATE block before MEM.
        ByteVector ra = raState;
        PutU32(ra, 12, length);
        rows.push_back({"a RASTATE block", ra});
        // An RZIP chunk, and an RZIP size past the limit.
        ByteVector rzip = Rzip(snes9x, 65536);
        PutU32(rzip, 20, length);
        rows.push_back({"an RZIP chunk", rzip});
        ByteVector total = Rzip(snes9x, 65536);
        PutU32(total, 16, length);
        rows.push_back({"an RZIP size's high word", total});
        // Mesen's frame, ROM name, and entries' sizes.
        ByteVector frame = mesen;
        PutU32(frame, 15 + 16, length);
        rows.push_back({"a Mesen frame", frame});
        ByteVector packed = mesen;
        PutU32(packed, static_cast<std::size_t>(prefix + 5), length);
        rows.push_back({"Mesen's packed size", packed});
        ByteVector size = mesen;
        PutU32(size, static_cast<std::size_t>(prefix + 1), length);
        rows.push_back({"Mesen's entries' size", size});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        EXPECT_FALSE(OpenContainer(row.file, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Containers, NoLayerIsBelievedPastThirtyTwoMebibytes)
{
    const std::size_t limit = 32u << 20;
    for (const std::size_t size : {limit - 4096, limit + 4096}) {
        SCOPED_TRACE(size);
        // A stream of zeros compresses to almost nothing: only its inflated size can refuse it.
        const ByteVector gzip = Gzip(ByteVector(size, 0));
        std::string error;
        EXPECT_FALSE(OpenContainer(gzip, error));
        if (size > limit) {
            EXPECT_NE(error.find("more than the 32 MiB"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("not a Snes9x stream"), std::string::npos) << "read whole, and then judged: " << error;
        }
    }
    std::string error;
    EXPECT_FALSE(OpenContainer(ByteVector(limit + 1, 0), error));
    EXPECT_NE(error.find("larger than the 32 MiB"), std::string::npos) << error;
}

TEST(Containers, AFileBuiltAgainIsOpenedAndComparedWithWhatWasMeant)
{
    for (const Sample& s : EverySample()) {
        if (!s.row->open)
            continue;  // a ZSNES state, a bare battery save: patched in place, never built
        SCOPED_TRACE(s.what);
        std::string error;
        auto opened = OpenContainer(s.file, error);
        ASSERT_TRUE(opened) << error;
        const std::size_t at = opened->battery ? 0x500 * 2 + 100 : opened->imageBase + 478 + 95;
        opened->inner[at] ^= 0x55;  // an edit
        const auto built = BuildContainer(*opened, error);
        ASSERT_TRUE(built) << error;
        EXPECT_EQ(CheckBuiltContainer(*opened, *built), "");

        // What a faulty builder might make instead: each is caught.
        ByteVector shorter = *built;
        shorter.resize(shorter.size() - 1);
        EXPECT_NE(CheckBuiltContainer(*opened, shorter), "") << "a file cut short";
        ByteVector stale = *built;
        stale.resize(0);
        EXPECT_NE(CheckBuiltContainer(*opened, stale), "") << "an empty file";
        auto unedited = *opened;
        unedited.inner[at] ^= 0x55;
        const auto old = BuildContainer(unedited, error);
        ASSERT_TRUE(old);
        EXPECT_NE(CheckBuiltContainer(*opened, *old), "") << "the bytes before the edit";
        // The format's own bytes, kept as they were (not in a compressed
        // layer): the built file holds them, and a builder that changed any
        // of them (the first and the last of each range) is caught.
        EXPECT_EQ(KeptBytesChanged(s, *built), "");
        for (const auto& [from, to] : s.kept) {
            for (const long i : {from, to - 1}) {
                ByteVector wrapper = *built;
                wrapper[static_cast<std::size_t>(i)] ^= 0x01;
                EXPECT_NE(CheckBuiltContainer(*opened, wrapper), "") << "the format's own byte " << i << " changed";
            }
        }
        if (!s.compressed) {
            EXPECT_EQ(built->size(), s.file.size()) << "nothing compressed: the same size";
        }
    }
}

// Every row of the list of formats that writes files has a file the tests
// make from the format's own description, opened by that row; a new row
// without one fails here.
TEST(Containers, EveryFormatThatWritesHasASampleOpenedByItsRow)
{
    const std::vector<Sample> samples = EverySample();
    // Made only by an emulator's own cores, which the tests of that emulator run.
    const std::map<std::string, std::string> madeElsewhere = {
        {"bsnes state", "BsnesMercury.* (tests/cli/BsnesTest.cpp), from the three real cores"}};
    for (const SaveFormatRow& row : SaveFormats()) {
        SCOPED_TRACE(row.name);
        if (row.home == WayHome::Refused || madeElsewhere.count(row.name))
            continue;
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&row](const Sample& s) { return s.row == &row; }))
            << "no sample of this format";
    }
    const TempDir dir;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        const auto path = dir.Write(s.name, s.file);
        std::FILE* f = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        const SaveFileJudgement judged = JudgeSaveFile(f);
        std::fclose(f);
        EXPECT_FALSE(judged.refused) << judged.why;
        EXPECT_EQ(judged.row, s.row) << "opened as " << (judged.row ? judged.row->name : "nothing");
        EXPECT_EQ(judged.format, s.format);
    }
}
