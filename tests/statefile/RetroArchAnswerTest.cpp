// RetroArch's answers as the client takes them: every way an answer can be
// short, long, of another address, not hex, or an error of RetroArch's own.

#include <gtest/gtest.h>

#include "live/RetroArch.h"

TEST(RetroArchAnswers, ReadAnswersAreTakenOnlyWhole)
{
    const struct {
        const char* what;
        std::string answer;
        bool taken;
        const char* error;
    } rows[] = {
        {"whole", "READ_CORE_MEMORY 7e97f5 01 A2 ff\n", true, ""},
        {"too few bytes", "READ_CORE_MEMORY 7e97f5 01 A2\n", false, "answered 2 of the 3 bytes"},
        {"too many bytes", "READ_CORE_MEMORY 7e97f5 01 A2 FF 00\n", false, "answered 4 of the 3 bytes"},
        {"another address", "READ_CORE_MEMORY 7e97f6 01 A2 FF\n", false, "answered something else"},
        {"a longer address", "READ_CORE_MEMORY 7e97f50 01 A2 FF\n", false, "answered something else"},
        {"not hex", "READ_CORE_MEMORY 7e97f5 01 G2 FF\n", false, "holds \"G2\""},
        {"a word too long", "READ_CORE_MEMORY 7e97f5 01A2 FF\n", false, "holds \"01A2\""},
        {"unmapped", "READ_CORE_MEMORY 7e97f5 -1 no descriptor for address\n", false,
         "could not reach the game's memory: no descriptor for address"},
        {"another command", "GET_STATUS PLAYING x,y\n", false, "answered something else"},
        {"empty", "", false, "answered something else"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_EQ(ParseReadAnswer(row.answer, 0x7E97F5, 3, bytes, error), row.taken) << error;
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        if (row.taken) {
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0xA2, 0xFF}));
        }
    }
}

TEST(RetroArchAnswers, WriteAnswersGiveTheirCount)
{
    std::string error;
    EXPECT_EQ(ParseWriteAnswer("WRITE_CORE_MEMORY 7e99ce 5\n", 0x7E99CE, error), 5);
    EXPECT_EQ(ParseWriteAnswer("WRITE_CORE_MEMORY 7e99ce 94208\n", 0x7E99CE, error), 94208) << "told, and then refused by the count";
    EXPECT_EQ(ParseWriteAnswer("WRITE_CORE_MEMORY 7e99ce -1 descriptor data is readonly\n", 0x7E99CE, error), -1);
    EXPECT_NE(error.find("descriptor data is readonly"), std::string::npos);
    EXPECT_EQ(ParseWriteAnswer("WRITE_CORE_MEMORY 7e99ce five\n", 0x7E99CE, error), -1);
    EXPECT_EQ(ParseWriteAnswer("WRITE_CORE_MEMORY 7e99cf 5\n", 0x7E99CE, error), -1);
}

TEST(RetroArchAnswers, AddressesAreHostAndPort)
{
    const struct {
        const char* text;
        bool taken;
        const char* host;
        int port;
    } rows[] = {
        {"", true, "127.0.0.1", 55355},      {"localhost", true, "localhost", 55355},
        {":55400", true, "127.0.0.1", 55400}, {"10.0.0.2:1234", true, "10.0.0.2", 1234},
        {"h:0", false, "", 0},               {"h:65536", false, "", 0},
        {"h:x", false, "", 0},               {"h:", false, "", 0},
        // IPv6 literals, in brackets as in a URL; bare, they are refused with the way to write them.
        {"[::1]:55400", true, "::1", 55400},  {"[fe80::1]", true, "fe80::1", 55355},
        {"::1", false, "", 0},               {"[::1", false, "", 0},
        {"[]:5", false, "", 0},              {"[::1]5", false, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        RetroArchAddress address;
        std::string error;
        EXPECT_EQ(ParseRetroArchAddress(row.text, address, error), row.taken) << error;
        if (row.taken) {
            EXPECT_EQ(address.host, row.host);
            EXPECT_EQ(address.port, row.port);
            // Given back as typed again: the literal in brackets.
            RetroArchAddress again;
            EXPECT_TRUE(ParseRetroArchAddress(address.Text(), again, error)) << address.Text();
            EXPECT_EQ(again.host, address.host);
        }
    }
}
