/*
 * Puts the party writers on streams whose seeks, writes or syncs can be made to fail, and checks
 * which step each result names. Each test first reads the party while the stream still works, then
 * switches a fault on. A refused write must leave the PartyData in memory at its old value, so
 * that it keeps matching the file.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FailingSync.h"
#include "FaultyStream.h"
#include "game/PartyData.h"
#include "io/Platform.h"
#include "StateFixture.h"

TEST(WriterFaults, AFailedSeekIsReportedAndNotMirrored)
{
    FaultyStream file(StateFixture().bytes);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    // Set only after the first read, because reading seeks too, as the last check here shows.
    file.failSeeks = true;

    const IoResult result = party.WriteLevel(file.stream(), 99, 0);
    EXPECT_EQ(result.failed, IoStep::Seek);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(party.members[0].level, 10) << "mirror claims a value the file lacks";
    EXPECT_EQ(ReadPartyData(file.stream(), party).failed, IoStep::Seek);
}

TEST(WriterFaults, AFailedByteWriteIsReportedAndNotMirrored)
{
    // Unbuffered, so the refusal meets the write itself and the step is Write; a buffered stream
    // would report it at Flush.
    FaultyStream file(StateFixture().bytes, /*buffered=*/false);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    file.failWrites = true;

    EXPECT_EQ(party.WriteHP(file.stream(), 500, 3).failed, IoStep::Write);
    EXPECT_EQ(party.members[3].hp, 103);
    const char name[kNameLength] = {'X', 0, 0, 0, 0};
    EXPECT_EQ(WriteNameChars(party, file.stream(), name, 3).failed, IoStep::Write);
    EXPECT_STREQ(party.members[3].name, "Poo");
    EXPECT_EQ(file.bytes, StateFixture().bytes);
}

TEST(WriterFaults, AWriteThatTheFileRefusesIsReportedForItsOwnField)
{
    FaultyStream file(StateFixture().bytes);  // buffered: the refusal comes at a flush
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    file.failWrites = true;

    const IoResult refused = party.WriteGuts(file.stream(), 7, 1);
    EXPECT_EQ(refused.failed, IoStep::Flush) << "the field's own bytes are flushed before it returns";
    EXPECT_EQ(refused.Describe(), "flushing to disk failed: Input/output error");
    EXPECT_EQ(party.members[1].stats[Stat::Guts], StateFixture::KnownParty().members[1].stats[Stat::Guts]);

    // Once the file takes bytes again, the next field is not blamed.
    file.failWrites = false;
    // The refused flush set the stream's error indicator, which stays set until it is cleared.
    std::clearerr(file.stream());
    EXPECT_TRUE(party.WriteLevel(file.stream(), 77, 1));
    // Records are 95 bytes apart, so member 1's level is at 42470 + 95 = 42565.
    EXPECT_EQ(file.bytes[42470 + 95], 77);
}

TEST(WriterFaults, EachFieldReachesTheFileBeforeItsWriterReturns)
{
    FaultyStream file(StateFixture().bytes);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    ASSERT_TRUE(party.WriteExp(file.stream(), 0x01020304, 2));
    // Looks at the bytes behind the stream, not through it, so data still buffered would be
    // missed. Member 2's four bytes start at 42471 + 190 = 42661, low byte 04 first.
    EXPECT_EQ(ReadLittleEndian(file.bytes, 42471 + 95 * 2, 4), 0x01020304u) << "still in the stream's buffer";
}

TEST(WriterFaults, FlushingSyncsTheFileAndReportsAFailedSync)
{
    TempDir dir;
    const auto path = dir.Write("state.zst", StateFixture().bytes);
    std::FILE* stream = std::fopen(path.c_str(), "rb+");
    ASSERT_NE(stream, nullptr);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(stream, party));
    ASSERT_TRUE(party.WriteLevel(stream, 42, 0));

    // The counter is static, so only its increase is compared.
    const int before = FailingSync::calls;
    EXPECT_TRUE(SyncFile(stream));
    EXPECT_EQ(FailingSync::calls, before + 1);

    FailingSync::errorToGive = EIO;
    const IoResult synced = SyncFile(stream);
    // Reset before the checks, since the static error would otherwise fail later syncs too.
    FailingSync::errorToGive = 0;
    EXPECT_EQ(synced.failed, IoStep::Sync);
    EXPECT_EQ(synced.Describe(), "syncing to disk failed: Input/output error");
    std::fclose(stream);
}
