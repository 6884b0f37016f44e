/*
 * Builds a small cartridge image, starts a real RetroArch process and talks to it over UDP on the
 * loopback address, so that tests can read and write the memory of a running core. The constructor
 * writes the ROM and a configuration into the given folder, spawns the program and polls it until
 * it answers; on failure it leaves a reason in `problem_` instead. Read, Write and the start-up
 * poll all go through Ask, which opens a new socket for each command. Stop ends the process and
 * reaps it, and `pid_` is -1 whenever there is no child left to end.
 */
#include "RetroArchFixture.h"

#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "StateFixture.h"

extern char** environ;

namespace {

std::vector<std::uint8_t> TestRomBytes(bool batteryRam)
{
    std::vector<std::uint8_t> rom(0x10000, 0);
    const char title[] = "POMANDER TEST        ";
    // Exactly 21 characters, padded with spaces; the array's closing NUL is left out, as it would
    // spill into the next header byte.
    std::copy(title, title + 21, rom.begin() + 0xFFC0);
    rom[0xFFD5] = 0x31;  // HiROM, fast
    rom[0xFFD6] = batteryRam ? 0x02 : 0x00;  // ROM, RAM, battery; or ROM only
    rom[0xFFD7] = 0x06;                      // 64 KiB
    rom[0xFFD8] = batteryRam ? 0x03 : 0x00;  // 8 KiB of SRAM, or none
    rom[0xFFD9] = 0x01;
    rom[0xFFDA] = 0x33;
    const std::uint8_t code[] = {0x78, 0x18, 0xFB, 0x80, 0xFE};
    std::copy(std::begin(code), std::end(code), rom.begin() + 0x8000);
    // Each vector is stored low byte first, so 0x00, 0x80 means 0x8000, where the code was just
    // copied.
    for (long vector : {0xFFFC, 0xFFEA, 0xFFFA}) {
        rom[vector] = 0x00;
        rom[vector + 1] = 0x80;
    }
    // The checksum covers its own four bytes, so they need values whose sum will not change. A
    // 16-bit number and its complement always add up to 0x1FE by bytes: 0x1234 gives 34 + 12 + CB
    // + ED, the same as FF + FF + 00 + 00 here.
    rom[0xFFDC] = rom[0xFFDD] = 0xFF;
    rom[0xFFDE] = rom[0xFFDF] = 0x00;
    unsigned sum = 0;
    for (std::uint8_t b : rom)
        sum += b;
    sum &= 0xFFFF;
    rom[0xFFDE] = static_cast<std::uint8_t>(sum);
    rom[0xFFDF] = static_cast<std::uint8_t>(sum >> 8);
    rom[0xFFDC] = static_cast<std::uint8_t>(~sum);
    rom[0xFFDD] = static_cast<std::uint8_t>(~sum >> 8);
    return rom;
}

std::string Tail(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 1500 ? all.substr(all.size() - 1500) : all;
}

}  // namespace

std::vector<std::uint8_t> TestCartridge(bool batteryRam)
{
    return TestRomBytes(batteryRam);
}

int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0, which lets the system pick a free one; getsockname then tells which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // Closed before returning, so that RetroArch can bind the port itself.
    close(fd);
    return ntohs(address.sin_port);
}

RunningRetroArch::RunningRetroArch(const std::filesystem::path& folder, bool withContent, bool batteryRam)
{
    // Chosen first, because the configuration below must name the port that Ask will send to.
    port_ = FreeUdpPort();
    std::filesystem::create_directories(folder);
    const auto rom = folder / "test.sfc";
    {
        const auto bytes = TestCartridge(batteryRam);
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::create_directories(folder / "saves");
    std::filesystem::create_directories(folder / "states");
    const auto config = folder / "retroarch.cfg";
    std::ofstream(config) << "audio_driver = \"null\"\naudio_enable = \"false\"\nvideo_driver = \"null\"\n"
                          << "input_driver = \"null\"\njoypad_driver = \"null\"\nmenu_driver = \"rgui\"\n"
                          << "config_save_on_exit = \"false\"\nsavefile_directory = \"" << (folder / "saves").string()
                          << "\"\nsavestate_directory = \"" << (folder / "states").string() << "\"\n"
                          << "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" << port_ << "\"\n";
    log_ = folder / "retroarch.log";

    std::vector<std::string> args = {"retroarch", "--config", config.string()};
    if (withContent) {
        args.insert(args.end(), {"-L", POMANDER_BSNES_CORE, rom.string()});
    }
    // These pointers lead into the strings of `args`, which must not change or grow from here
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error joins standard output, so this must follow the opening of the log as
    // descriptor 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Where RetroArch's recommended libgamemode0 is installed and there is no
    // D-Bus session bus, libdbus takes GameMode's failed connection for a
    // fatal error and aborts RetroArch at its start: warnings stay warnings.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        // An inherited setting is dropped, so that the one added below is the only one.
        if (std::strncmp(*e, "DBUS_FATAL_WARNINGS=", 20) != 0)
            environment.emplace_back(*e);
    }
    environment.emplace_back("DBUS_FATAL_WARNINGS=0");
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "retroarch", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. With `pid_` at -1, Stop has nothing to signal.
    if (spawned != 0) {
        pid_ = -1;
        problem_ = "retroarch could not be started";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string status = Ask("GET_STATUS");
        // Any answer will do without content; with content the game must be running, since an
        // answer can come before it is loaded.
        if (!status.empty() && (!withContent || status.find("PLAYING") != std::string::npos)) {
            ready_ = true;
            return;
        }
        // An early exit ends the wait at once. This call has also reaped the child, so its number
        // must not be signalled later.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    problem_ = "RetroArch did not come up; its log ends:\n" + Tail(log_);
}

RunningRetroArch::~RunningRetroArch()
{
    Stop();
}

void RunningRetroArch::Stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the program
    // itself.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Up to 50 waits of 100 ms, about five seconds, for an orderly exit before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string RunningRetroArch::Ask(const std::string& command) const
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    // Connecting a UDP socket sends nothing: it fixes the peer, so other senders' datagrams are
    // ignored and a closed port can show as an error instead of a full wait.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    send(fd, command.data(), command.size(), 0);
    pollfd wait{fd, POLLIN, 0};
    std::string answer;
    // After a second of silence, or a failed receive, the answer stays empty.
    if (poll(&wait, 1, 1000) == 1) {
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.assign(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

std::vector<std::uint8_t> RunningRetroArch::Read(std::uint32_t address, std::size_t count) const
{
    char command[64];
    std::snprintf(command, sizeof command, "READ_CORE_MEMORY %x %zu", address, count);
    // With no answer no word is read, and the result is empty rather than `count` bytes long.
    std::istringstream in(Ask(command));
    std::string word;
    in >> word >> word;  // the command, the address
    std::vector<std::uint8_t> bytes;
    while (in >> word)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

void RunningRetroArch::Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) const
{
    // Each byte takes three characters, so 400 bytes keep a command near 1,200. The 1,043 bytes of
    // SeedParty's image go as 400, 400 and 243, at 7E97F5, 7E9985 and 7E9B15.
    for (std::size_t at = 0; at < bytes.size(); at += 400) {
        char head[64];
        std::snprintf(head, sizeof head, "WRITE_CORE_MEMORY %x", static_cast<unsigned>(address + at));
        std::string command = head;
        for (std::size_t i = at; i < bytes.size() && i < at + 400; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", bytes[i]);
            command += byte;
        }
        Ask(command);
    }
}

void RunningRetroArch::SeedParty() const
{
    std::vector<std::uint8_t> image(473 + 6 * 95, 0);
    PlaceParty(image, 0, StateFixture::KnownParty());
    Write(0x7E97F5, image);
    std::vector<std::uint8_t> directPage(0x100, 0);
    PutDistinctAroundTimer(directPage, 0);
    // Only the ten bytes from 0xA3 to 0xAC are sent; the buffer's other bytes would overwrite what
    // the running core keeps there.
    Write(0x7E00A3, std::vector<std::uint8_t>(directPage.begin() + 0xA3, directPage.begin() + 0xAD));
}
