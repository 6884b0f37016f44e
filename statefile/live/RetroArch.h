#pragma once
// The running game in RetroArch, through its network commands (Settings ›
// Network › Network Commands): a small UDP client that reads and writes the
// game's memory by SNES address. The game keeps its game-state image at
// $7E97F5 and its characters after it, the same bytes every file holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/Layout.h"

struct RetroArchAddress {
    std::string host = "127.0.0.1";
    int port = 55355;

    // "127.0.0.1:55355", "[::1]:55355".
    std::string Text() const
    {
        const bool v6 = host.find(':') != std::string::npos;
        return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
};

// "HOST:PORT", "HOST" or ":PORT", an IPv6 HOST in brackets ("[::1]:55355"); empty for the default. False with `error` when it is none of these.
bool ParseRetroArchAddress(const std::string& text, RetroArchAddress& address, std::string& error);

// Whether the address's host has an address a datagram can be sent to (a
// name that does not resolve does not); false with `error`.
bool AddressResolves(const RetroArchAddress& address, std::string& error);

inline constexpr std::uint32_t kGameImageAddress = 0x7E0000 + kImageInWorkRam;
inline constexpr std::uint32_t kBatteryRamAddress = 0x306000;
inline constexpr std::size_t kBatteryRamSize = 8192;
// The image as the game keeps it: game state, the six characters and the
// event flags (equipment bytes past the goods read up to the flags' fifth byte).
inline constexpr std::size_t kGameMemorySize = 473 + 6 * 95 + 128;

struct RunningGame {
    std::string core;     // "bsnes-mercury"
    std::string content;  // the content's name, as RetroArch gives it
    std::vector<std::uint8_t> memory;  // kGameMemorySize bytes from kGameImageAddress
};

class RetroArchLink {
public:
    explicit RetroArchLink(RetroArchAddress address, int timeoutMs = 1500);
    ~RetroArchLink();
    RetroArchLink(const RetroArchLink&) = delete;
    RetroArchLink& operator=(const RetroArchLink&) = delete;

    const RetroArchAddress& Address() const { return address_; }

    // Asks what runs, reads the game's memory and checks that it is an
    // EarthBound game in progress. Nothing, with `error` said for a user, when not.
    std::optional<RunningGame> Connect(std::string& error);
    // Reads the game's memory again into `game`.
    bool Refresh(RunningGame& game, std::string& error);
    // Writes each run of bytes of `wanted` that differs from `game.memory`,
    // one command per run, checking the count answered; then reads the
    // memory back into `game` and requires it to be `wanted`. A failure
    // says which fields reached the game and which did not, read back where
    // the game still answers.
    bool Write(RunningGame& game, const std::vector<std::uint8_t>& wanted, std::string& error);

    // One command and its one-datagram answer; false with `error` on no answer.
    bool Exchange(const std::string& command, std::string& answer, std::string& error);
    bool ReadMemory(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& bytes, std::string& error);
    // The cartridge's battery RAM, the 8 KiB that RetroArch writes to the
    // content's battery save when the content closes, where the core maps it
    // ($30:6000, as the game reads it). False with `error` where it does not.
    bool ReadBatteryRam(std::vector<std::uint8_t>& bytes, std::string& error);
    // Writes the bytes of `wanted` that differ from `now` (as read) into it,
    // and reads it back: false with `error` unless it holds `wanted`.
    bool WriteBatteryRam(const std::vector<std::uint8_t>& now, const std::vector<std::uint8_t>& wanted,
                         std::string& error);
    // RetroArch's savefile_directory, as it answers GET_CONFIG_PARAM; empty
    // when it keeps battery saves beside the content, or does not say.
    std::string SaveFileDirectory();
    bool WriteMemory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count, std::string& error);

private:
    RetroArchAddress address_;
    int timeoutMs_;
    int socket_ = -1;
    bool answered_ = false;    // whether RetroArch has answered a command
    bool unanswered_ = false;  // whether the last command went unanswered
};

// The parsers of RetroArch's answers, for tests: a READ_CORE_MEMORY answer to
// a read of `count` bytes at `address` (false with `error` for an error
// answer, another address, too few bytes or a byte that is not hex).
bool ParseReadAnswer(const std::string& answer, std::uint32_t address, std::size_t count,
                     std::vector<std::uint8_t>& bytes, std::string& error);
// A WRITE_CORE_MEMORY answer: the count it gives, or -1 with `error`.
long ParseWriteAnswer(const std::string& answer, std::uint32_t address, std::string& error);
