#pragma once
// The real RetroArch for tests: Debian's retroarch with the bsnes-mercury
// core, started on a test ROM that this code writes, with its network
// commands on a free port of the loopback, no display and no sound; ended,
// by its process id, when the object goes. A client of the test's own reads
// and writes the game's memory, independently of the program's.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "game/PartyData.h"

class RunningRetroArch {
public:
    // Starts RetroArch in `folder` (with the ROM, or with no content at all)
    // and waits, at most 30 s, until it answers GET_STATUS with PLAYING (or,
    // with no content, at all). Its battery saves go to `folder`/saves; the
    // cartridge has 8 KiB of battery RAM unless told otherwise.
    explicit RunningRetroArch(const std::filesystem::path& folder, bool withContent = true, bool batteryRam = true);
    ~RunningRetroArch();
    RunningRetroArch(const RunningRetroArch&) = delete;
    RunningRetroArch& operator=(const RunningRetroArch&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }  // why it is not ready: its log's end
    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The test's own client: a command and its answer ("" on none).
    std::string Ask(const std::string& command) const;
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t count) const;
    void Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) const;
    // Puts the fixture party's image and characters at $7E97F5, "PSI " included.
    void SeedParty() const;
    // Ends RetroArch now (SIGTERM, then SIGKILL after 5 s), as a user quitting it would.
    void Stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
    std::string problem_;
    std::filesystem::path log_;
};

// The tests' own cartridge: a 64 KiB HiROM image with 8 KiB of battery SRAM
// (or none), whose reset vector leads to SEI; CLC; XCE; BRA *, with a header
// and checksum that emulators accept. No game ROM is used.
std::vector<std::uint8_t> TestCartridge(bool batteryRam = true);

// A free UDP port of the loopback, found by binding to port 0.
int FreeUdpPort();
