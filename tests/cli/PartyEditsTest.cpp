// The command line's model, in process: assignments, names shown on a
// terminal, and edits applied to a stream that can fail.

#include <gtest/gtest.h>

#include <sstream>

#ifndef _WIN32
#include "FaultyStream.h"
#endif
#include "PartyEdits.h"
#include "StateFixture.h"

// Runs the command line's edit functions in process. ParseAssignment turns key=value text into a
// PartyEdit, ShownName and ShownText turn stored text into terminal text, and ApplyEdits writes
// parsed edits to a stream and prints what changed. The last test chains these: it parses three
// edits, reads a party from a FaultyStream, then applies the edits while one chosen write fails.
TEST(Assignments, NumbersTakeOneSignAtMost)
{
    const struct {
        const char* assignment;
        bool accepted;
        long long value;
    } rows[] = {
        {"level=5", true, 5},
        {"level=+5", true, 5},
        {"level=-5", true, 0},  // clamped to the lower limit
        {"level=007", true, 7},
        {"level=99999999999999999999999", true, 255},
        {"level=-99999999999999999999999", true, 0},
        {"level=+-5", false, 0},
        {"level=+-123456789012345678901234567890", false, 0},
        {"level=-+5", false, 0},
        {"level=++5", false, 0},
        {"level=--5", false, 0},
        {"level=+", false, 0},
        {"level=-", false, 0},
        {"level=", false, 0},
        {"level= 5", false, 0},
        {"level=5 ", false, 0},
        {"goods[0]=+-1", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.assignment);
        PartyEdit edit;
        const auto error = ParseAssignment(row.assignment, edit);
        EXPECT_EQ(!error, row.accepted) << error.value_or("");
        // The value means something only on accepted rows; the 0 on a rejected row is a filler.
        // Accepted numbers too long for any integer type end at a limit, 255 or 0, instead of
        // wrapping.
        if (row.accepted) {
            EXPECT_EQ(edit.value, row.value);
        }
    }
}

TEST(Assignments, NamesAndMessagesAreShownWithControlCharactersEscaped)
{
    const struct {
        std::string name;  // 8-bit, as names are kept
        std::string shown;
    } names[] = {
        {"Ness", "Ness"},
        {"\xE1\xD9", "\xCE\xB1\xCE\xA9"},  // αΩ
        {"A\xA4", "A\xC2\xA4"},             // the placeholder
        {"\x1b[2J", "\\x1b[2J"},
        {"a\x7f", "a\\x7f"},
        {"\x9b", "\\xc2\\x9b"},            // a C1 control, as UTF-8
    };
    // The name becomes UTF-8 before its control characters are escaped, which is why the single
    // byte 9b comes out as two escapes, c2 and 9b.
    for (const auto& row : names) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(ShownName(row.name), row.shown);
    }
    const struct {
        std::string text;  // UTF-8, or not quite
        std::string shown;
    } texts[] = {
        {"/tmp/Zo\xC3\xAB.srm", "/tmp/Zo\xC3\xAB.srm"},
        {"\xE3\x83\x8D\xE3\x82\xB9", "\xE3\x83\x8D\xE3\x82\xB9"},  // ネス
        {"bell\a", "bell\\x07"},
        {"bad \xFF byte", "bad \\xff byte"},
        {"cut \xE3\x83", "cut \\xe3\\x83"},
    };
    // Whole UTF-8 sequences pass unchanged. A stray byte, or each byte of a sequence cut short, is
    // escaped singly, so the text around it stays readable.
    for (const auto& row : texts) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(ShownText(row.text), row.shown);
    }
}

#ifndef _WIN32  // FaultyStream is a glibc cookie stream
TEST(Assignments, AFailedWriteNamesItsOwnEditAndOnlyWrittenEditsArePrinted)
{
    std::vector<PartyEdit> edits;
    for (const char* text : {"level=50", "hp=300", "luck=9"}) {
        PartyEdit edit;
        ASSERT_FALSE(ParseAssignment(text, edit));
        edits.push_back(edit);
    }
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        // A fresh stream each round keeps the old values at 11 and 101, whatever the round before
        // wrote.
        FaultyStream file(StateFixture().bytes);
        PartyData party{};
        ASSERT_TRUE(ReadPartyData(file.stream(), party));
        file.failWriteNumber = failing;  // each field is one block, flushed by one write

        std::ostringstream out;
        const EditsApplied applied = ApplyEdits(party, file.stream(), edits, 1, out);
        EXPECT_EQ(applied.result.failed, IoStep::Flush);
        // Writes count from 1 and edits from 0: when write 2 fails, the key is that of edits[1],
        // hp, and one edit has been changed and printed.
        EXPECT_EQ(applied.failedKey, edits[static_cast<std::size_t>(failing - 1)].key);
        EXPECT_EQ(applied.changed, failing - 1);

        // Two lines are enough: luck is the last edit, and in round 3 it is the one that fails.
        const std::string expected[] = {"member 1 level: 11 -> 50\n", "member 1 hp: 101 -> 300\n"};
        std::string printed;
        for (int i = 0; i < failing - 1; ++i)
            printed += expected[i];
        EXPECT_EQ(out.str(), printed);
    }
}
#endif
