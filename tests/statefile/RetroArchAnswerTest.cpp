// RetroArch's answers as the client takes them: every way an answer can be
// short, long, of another address, not hex, or an error of RetroArch's own.

#include <gtest/gtest.h>

#include "live/RetroArch.h"

// Each row is tried as the answer to one and the same request, 3 bytes at 0x7E97F5. The address
// has to match as a complete word: 7e97f50 begins with the right digits and is still another
// address. Likewise 01A2 is refused and not split into two bytes.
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
            // These are 01, A2 and the lower-case ff of the answer: hex digits are taken in either
            // case.
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0xA2, 0xFF}));
        }
    }
}

// The parser hands back the count RetroArch names without judging it, so comparing it with the
// bytes sent is left to the caller. -1 stands alike for a refusal, a count that is not a number
// and an answer about another address.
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
    // A missing part falls back to its default: localhost alone gets port 55355, and :55400 alone
    // gets 127.0.0.1. The refused ports 0 and 65536 lie one step outside the usable range. [::1]5
    // is refused because the port after a bracket needs its colon.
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
            // Text() has to put the brackets back: host holds ::1 without them, and ::1 typed bare
            // is refused, so an address printed that way could not be entered again.
            EXPECT_TRUE(ParseRetroArchAddress(address.Text(), again, error)) << address.Text();
            EXPECT_EQ(again.host, address.host);
        }
    }
}

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// RetroArch's network commands as its answers read, on a port of this
// machine, for what the real emulator cannot be made to do on demand: refuse
// the n-th write of an edit. Every other command is answered as RetroArch does.
class AnsweringPort {
public:
    // refusedWrite counts from 1. Index 0 of memory_ is the byte at kGameImageAddress, and
    // everything but the four bytes set below starts as zero.
    explicit AnsweringPort(int refusedWrite) : refused_(refusedWrite), memory_(kGameMemorySize, 0)
    {
        memory_[48] = 0x80, memory_[49] = 0x83, memory_[50] = 0x79, memory_[51] = 0x50;  // "PSI "
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        // sin_port stays 0, which lets the system choose a free port. The choice is known only
        // after bind, and getsockname then writes it into at.
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        // Started last, because Serve uses the socket at once. The thread holds this, so the
        // object must stay where it is until the destructor has joined it.
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends the loop, join waits until Serve has seen it, about one 50
    // ms poll at most, and only then is the socket closed, when no thread uses it any more.
    ~AnsweringPort()
    {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    int Port() const { return port_; }
    // Serve changes this vector from its own thread without a lock, so read it only while no
    // command is under way, as after Write has returned.
    const std::vector<std::uint8_t>& Memory() const { return memory_; }

private:
    void Serve()
    {
        int writes = 0;
        // A pass that answers a command counts as much as one that waits in vain, so one port
        // makes no more than 200 polls in its life.
        for (int waited = 0; !stop_ && waited < 200; ++waited) {  // at most 10 s
            pollfd ready{socket_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char buffer[4096];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            std::istringstream in(std::string(buffer, static_cast<std::size_t>(n)));
            std::string command, address;
            in >> command >> address;
            std::string answer;
            if (command == "GET_STATUS") {
                answer = "GET_STATUS PLAYING super_nes,EarthBound,crc32=12345678\n";
            } else if (command == "READ_CORE_MEMORY") {
                std::size_t count = 0;
                in >> count;
                // The address arrives as hex and becomes an index: kGameImageAddress + 60 gives
                // memory_[60]. The count of a read is decimal, while the bytes of a write below
                // are hex.
                const std::size_t at = std::stoul(address, nullptr, 16) - kGameImageAddress;
                answer = command + " " + address;
                for (std::size_t i = 0; i < count; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, " %02X", memory_[at + i]);
                    answer += hex;
                }
                answer += "\n";
            } else if (command == "WRITE_CORE_MEMORY") {
                const std::size_t at = std::stoul(address, nullptr, 16) - kGameImageAddress;
                std::size_t count = 0;
                std::vector<std::uint8_t> bytes;
                for (std::string byte; in >> byte;)
                    bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
                // Refused writes are counted too, so refused_ = 2 lets the first write through,
                // refuses the second and would take a third. A refused write stores nothing.
                if (++writes == refused_) {
                    answer = command + " " + address + " -1 descriptor data is readonly\n";
                } else {
                    for (const std::uint8_t b : bytes)
                        memory_[at + count++] = b;
                    answer = command + " " + address + " " + std::to_string(count) + "\n";
                }
            }
            ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int refused_;
    std::vector<std::uint8_t> memory_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// The rows expect Write to send the three fields one by one in the order of their offsets, 60, 478
// and 544, and to stop at the first refusal: with the second refused the HP does not arrive
// either, though the port would have taken a third write.
TEST(RetroArchAnswers, AWriteRefusedPartWaySaysWhichFieldsReachedTheGame)
{
    const struct {
        int refused;
        const char* said;
    } rows[] = {
        {1, "None of the edit reached the game"},
        {2, "Reached the game: money on hand; did not: member 0's level, member 0's HP"},
        {3, "Reached the game: money on hand, member 0's level; did not: member 0's HP"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.refused);
        AnsweringPort retroarch(row.refused);
        RetroArchAddress address;
        address.port = retroarch.Port();
        RetroArchLink link(address);
        std::string error;
        auto game = link.Connect(error);
        ASSERT_TRUE(game) << error;
        std::vector<std::uint8_t> wanted = game->memory;
        wanted[60] = 0x99;   // money on hand
        wanted[478] = 50;    // member 0's level
        wanted[544] = 0x77;  // member 0's HP
        EXPECT_FALSE(link.Write(*game, wanted, error));
        EXPECT_NE(error.find("descriptor data is readonly"), std::string::npos) << error;
        EXPECT_NE(error.find(row.said), std::string::npos) << error;
        // Even after a failure game->memory has to follow the game and not the wish: with the
        // second write refused it has 0x99 at 60 and still 0 at 478 and 544.
        EXPECT_EQ(game->memory, retroarch.Memory()) << "what the game holds, read back";
    }
}
#endif
