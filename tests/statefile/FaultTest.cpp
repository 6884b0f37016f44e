#include <gtest/gtest.h>

#include "FaultyStream.h"
#include "PartyData.h"
#include "StateFixture.h"

TEST(WriterFaults, AFailedSeekIsReportedAndNotMirrored)
{
    FaultyStream file(StateFixture().bytes);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    file.failSeeks = true;

    const IoResult result = party.WriteLevel(file.stream(), 99, 0);
    EXPECT_EQ(result.failed, IoStep::Seek);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(party.members[0].level, 10) << "mirror claims a value the file lacks";
    EXPECT_EQ(ReadPartyData(file.stream(), party).failed, IoStep::Seek);
}

TEST(WriterFaults, AFailedByteWriteIsReportedAndNotMirrored)
{
    FaultyStream file(StateFixture().bytes, /*buffered=*/false);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    file.failWrites = true;

    EXPECT_EQ(party.WriteHP(file.stream(), 500, 3).failed, IoStep::Write);
    EXPECT_EQ(party.members[3].hp, 103);
    const char name[kNameLength] = {'X', 0, 0, 0, 0};
    EXPECT_EQ(party.WriteName(file.stream(), name, 3).failed, IoStep::Write);
    EXPECT_STREQ(party.members[3].name, "Poo");
    EXPECT_EQ(file.bytes, StateFixture().bytes);
}

TEST(WriterFaults, ABufferedWriteThatTheFileRefusesShowsAtTheFlush)
{
    FaultyStream file(StateFixture().bytes);
    PartyData party{};
    ASSERT_TRUE(ReadPartyData(file.stream(), party));
    file.failWrites = true;

    ASSERT_TRUE(party.WriteGuts(file.stream(), 7, 1)) << "the byte is only buffered";
    const IoResult flushed = FlushStateFile(file.stream());
    EXPECT_EQ(flushed.failed, IoStep::Flush);
    EXPECT_EQ(flushed.Describe(), "flushing to disk failed: Input/output error");

    // Each later flush is refused too, so no write is ever taken for done.
    ASSERT_TRUE(party.WriteGuts(file.stream(), 8, 1));
    EXPECT_EQ(FlushStateFile(file.stream()).failed, IoStep::Flush);
    EXPECT_EQ(file.bytes, StateFixture().bytes);
}
