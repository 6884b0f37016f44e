/*
 * Drives a running RetroArch by text commands over UDP, each followed by a wait for one answer.
 * Exchange carries every command on a socket opened at first use and kept until the link is
 * destroyed, and the parsers check that an answer echoes the command and address before its values
 * are used. Connect yields the RunningGame whose memory Refresh renews and Write takes as the
 * state to compare an edit with. Both bulk writers send just the runs of bytes that differ, then
 * read the memory back, so success means that it held the wanted bytes at that reading.
 */
#include "live/RetroArch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "game/Layout.h"
#include "io/Platform.h"

namespace {

// Each byte takes three characters in the command (" 7F"), so 500 bytes make 1,500, and with
// "WRITE_CORE_MEMORY 7e97f5" before them 1,524, well under the cut.
constexpr std::size_t kMostBytesInAWrite = 500;  // RetroArch cuts commands of some 2,040 characters

// Lower case, with no prefix or padding: SplitAnswer compares this very text with the address in
// the answer, so the form must match RetroArch's echo.
std::string Hex(std::uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", address);
    return text;
}

// "READ_CORE_MEMORY 7e97f5 " and the rest of the answer, or false.
bool SplitAnswer(const std::string& answer, const std::string& command, std::uint32_t address, std::string& rest,
                 std::string& error)
{
    std::string text = answer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::string head = command + " " + Hex(address);
    // The character after the address must be a space or the end; otherwise an answer for 7e97f50
    // would pass as one for 7e97f5.
    if (text.compare(0, head.size(), head) != 0 || (text.size() > head.size() && text[head.size()] != ' ')) {
        error = "RetroArch answered something else: \"" + text.substr(0, 60) + "\"";
        return false;
    }
    rest = text.size() > head.size() ? text.substr(head.size() + 1) : std::string();
    // An error answer has -1 where the data would start, which can be neither a two-digit hex byte
    // nor a valid count. The reason begins at index 3, after "-1 ".
    if (rest.rfind("-1", 0) == 0) {
        error = "RetroArch could not reach the game's memory: " + (rest.size() > 3 ? rest.substr(3) : "no reason given");
        return false;
    }
    return true;
}

}  // namespace

// Starts from the defaults and overwrites only the parts the text names, so ":5000" keeps the
// default host and "[::1]" the default port. After a false return the address may be half filled,
// since the host is stored before the port is checked.
bool ParseRetroArchAddress(const std::string& text, RetroArchAddress& address, std::string& error)
{
    address = RetroArchAddress{};
    if (text.empty())
        return true;
    std::string::size_type colon;
    if (text[0] == '[') {
        // An IPv6 literal, in brackets as in a URL: "[::1]:55355", "[::1]".
        const auto close = text.find(']');
        // A closing bracket at index 1 means "[]", with nothing between.
        if (close == std::string::npos || close == 1) {
            error = "\"" + text + "\" has no IPv6 address within its brackets";
            return false;
        }
        address.host = text.substr(1, close - 1);
        // From here both forms share `colon`: the index of the colon before the port, or npos when
        // no port is given.
        colon = close + 1;
        if (colon == text.size())
            return true;
        if (text[colon] != ':') {
            error = "\"" + text.substr(colon) + "\" follows the IPv6 address where \":PORT\" may";
            return false;
        }
    } else {
        colon = text.rfind(':');
        // The first and the last colon differ only when there are two or more, which no name or
        // IPv4 address with a port has.
        if (colon != std::string::npos && text.find(':') != colon) {
            error = "\"" + text + "\" looks like an IPv6 address: put it in brackets, [" + text + "]:PORT";
            return false;
        }
        const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
        if (!host.empty())
            address.host = host;
    }
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // strtol stops at the first character that is not a digit, so "80x" fails on *end. A
        // number too large for a long comes back as LONG_MAX or LONG_MIN and fails the range
        // check.
        if (port.empty() || *end != 0 || value < 1 || value > 65535) {
            error = "\"" + port + "\" is not a port (1 to 65535)";
            return false;
        }
        address.port = static_cast<int>(value);
    }
    return true;
}

bool ParseReadAnswer(const std::string& answer, std::uint32_t address, std::size_t count,
                     std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::string rest;
    if (!SplitAnswer(answer, "READ_CORE_MEMORY", address, rest, error))
        return false;
    bytes.clear();
    std::istringstream in(rest);
    for (std::string word; in >> word;) {
        // Exactly two hex digits are required before std::stoi sees the word, so it cannot throw
        // here. The casts are needed because isxdigit is undefined for a negative char.
        if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
            !std::isxdigit(static_cast<unsigned char>(word[1]))) {
            error = "RetroArch's answer holds \"" + word.substr(0, 8) + "\" where a byte was expected";
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
    }
    // More bytes than asked for fail as well as fewer, so callers can rely on exactly `count`
    // bytes after a true return.
    if (bytes.size() != count) {
        error = "RetroArch answered " + std::to_string(bytes.size()) + " of the " + std::to_string(count) +
                " bytes asked for";
        return false;
    }
    return true;
}

// A count of 0 is a valid answer here; WriteMemory is what compares the count with the bytes it
// sent.
long ParseWriteAnswer(const std::string& answer, std::uint32_t address, std::string& error)
{
    std::string rest;
    if (!SplitAnswer(answer, "WRITE_CORE_MEMORY", address, rest, error))
        return -1;
    char* end = nullptr;
    const long count = std::strtol(rest.c_str(), &end, 10);
    if (rest.empty() || *end != 0 || count < 0) {
        error = "RetroArch answered \"" + rest.substr(0, 20) + "\" where a count was expected";
        return -1;
    }
    return count;
}

RetroArchLink::RetroArchLink(RetroArchAddress address, int timeoutMs) : address_(std::move(address)), timeoutMs_(timeoutMs)
{
}

RetroArchLink::~RetroArchLink()
{
    // The socket is still -1 here if no command was ever sent, so the call must accept that value.
    CloseDatagramSocket(socket_);
}

bool RetroArchLink::Exchange(const std::string& command, std::string& answer, std::string& error)
{
    // A failed open leaves the socket negative, so the next command tries again.
    if (socket_ < 0) {
        socket_ = OpenDatagramSocket(address_.host.c_str(), address_.port, error);
        if (socket_ < 0)
            return false;
    }
    // This flag speaks for the latest command alone, whereas answered_ stays set once any answer
    // has come. Write reads it to tell silence from a refusal.
    unanswered_ = false;
    if (!ExchangeDatagram(socket_, command, answer, timeoutMs_, error)) {
        unanswered_ = true;
        // Once it has answered, Network Commands are on: it stopped answering.
        error = answered_ ? "RetroArch on " + address_.Text() + " stopped answering (" + error + ")"
                          : "RetroArch does not answer on " + address_.Text() +
                                ": turn on Settings \u203A Network \u203A Network Commands" +
                                (error.empty() ? "" : " (" + error + ")");
        return false;
    }
    answered_ = true;
    return true;
}

bool RetroArchLink::ReadMemory(std::uint32_t address, std::size_t count, std::vector<std::uint8_t>& bytes,
                               std::string& error)
{
    std::string answer;
    return Exchange("READ_CORE_MEMORY " + Hex(address) + " " + std::to_string(count), answer, error) &&
           ParseReadAnswer(answer, address, count, bytes, error);
}

bool RetroArchLink::WriteMemory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count, std::string& error)
{
    std::string command = "WRITE_CORE_MEMORY " + Hex(address);
    for (std::size_t i = 0; i < count; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", bytes[i]);
        command += byte;
    }
    std::string answer;
    if (!Exchange(command, answer, error))
        return false;
    const long written = ParseWriteAnswer(answer, address, error);
    if (written < 0)
        return false;
    // The cast is sound because negative counts have already returned above.
    if (static_cast<std::size_t>(written) != count) {
        error = "RetroArch wrote " + std::to_string(written) + " of " + std::to_string(count) + " bytes at $" + Hex(address);
        return false;
    }
    return true;
}

bool AddressResolves(const RetroArchAddress& address, std::string& error)
{
    const int socket = OpenDatagramSocket(address.host.c_str(), address.port, error);
    if (socket < 0)
        return false;
    CloseDatagramSocket(socket);
    return true;
}

bool RetroArchLink::ReadBatteryRam(std::vector<std::uint8_t>& bytes, std::string& error)
{
    // In pieces whose answers fit one datagram of RetroArch's.
    constexpr std::size_t kPiece = 1024;
    bytes.clear();
    // Eight reads of 1,024 bytes cover the 8,192. The piece size must divide the total, since the
    // last read is not shortened. A failure midway leaves the earlier pieces in `bytes`.
    for (std::size_t at = 0; at < kBatteryRamSize; at += kPiece) {
        std::vector<std::uint8_t> piece;
        if (!ReadMemory(kBatteryRamAddress + static_cast<std::uint32_t>(at), kPiece, piece, error))
            return false;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return true;
}

// `now` must be at least as long as `wanted`, as both are indexed together. Nothing is rolled back
// on failure: runs already sent stay written.
bool RetroArchLink::WriteBatteryRam(const std::vector<std::uint8_t>& now, const std::vector<std::uint8_t>& wanted,
                                    std::string& error)
{
    for (std::size_t at = 0; at < wanted.size();) {
        if (wanted[at] == now[at]) {
            ++at;
            continue;
        }
        // A run ends at the first equal byte or at the command limit: 1,200 differing bytes in a
        // row go out as 500, 500 and 200.
        std::size_t end = at;
        while (end < wanted.size() && end - at < kMostBytesInAWrite && wanted[end] != now[end])
            ++end;
        if (!WriteMemory(kBatteryRamAddress + static_cast<std::uint32_t>(at), wanted.data() + at, end - at, error))
            return false;
        at = end;
    }
    std::vector<std::uint8_t> back;
    if (!ReadBatteryRam(back, error))
        return false;
    // The comparison covers size too, so `wanted` has to be the whole battery RAM, not a part of
    // it.
    if (back != wanted) {
        error = "the battery RAM does not hold what was written (the game may have saved meanwhile)";
        return false;
    }
    return true;
}

std::string RetroArchLink::SaveFileDirectory()
{
    std::string answer, error;
    const std::string head = "GET_CONFIG_PARAM savefile_directory ";
    if (!Exchange("GET_CONFIG_PARAM savefile_directory", answer, error) || answer.compare(0, head.size(), head) != 0)
        return {};
    answer.erase(0, head.size());
    // Only line ends are trimmed, so spaces within or after the path survive.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

std::optional<RunningGame> RetroArchLink::Connect(std::string& error)
{
    std::string status;
    if (!Exchange("GET_STATUS", status, error))
        return std::nullopt;
    while (!status.empty() && (status.back() == '\n' || status.back() == '\r'))
        status.pop_back();
    // "GET_STATUS PLAYING core,content,crc32=..."
    std::istringstream in(status);
    std::string word, state, rest;
    in >> word >> state;
    // Takes the whole remainder of the line, because names of cores and content can contain
    // spaces.
    std::getline(in >> std::ws, rest);
    if (word != "GET_STATUS") {
        error = "RetroArch answered something else: \"" + status.substr(0, 60) + "\"";
        return std::nullopt;
    }
    if (state != "PLAYING" && state != "PAUSED") {
        error = "RetroArch has no game running (it says " + state + ")";
        return std::nullopt;
    }
    RunningGame game;
    // A search starting at npos finds nothing, so without a first comma there is no second. In
    // "snes,Game,crc32=1" the commas are at 4 and 9, and the content is the 4 characters from
    // index 5.
    const auto first = rest.find(','), second = rest.find(',', first == std::string::npos ? first : first + 1);
    game.core = rest.substr(0, first);
    if (first != std::string::npos)
        game.content = rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // The memory must be read before the mark below can be looked at.
    if (!Refresh(game, error))
        return std::nullopt;
    if (!MarksGameInProgress(game.memory.data() + kGameInProgressAt)) {
        const std::uint8_t* mark = game.memory.data() + kGameInProgressAt;
        char found[16];
        std::snprintf(found, sizeof found, "%02X %02X %02X %02X", mark[0], mark[1], mark[2], mark[3]);
        error = "The game running in RetroArch (" + game.content + ", on " + game.core +
                ") holds no EarthBound game in progress: the game-state image at $7E97F5 of a game that has "
                "been named begins its favourite thing with \"PSI \" (80 83 79 50), and this one with " + found;
        return std::nullopt;
    }
    return game;
}

bool RetroArchLink::Refresh(RunningGame& game, std::string& error)
{
    std::vector<std::uint8_t> memory;
    // Read into a local vector, so that a failed read leaves game.memory as it was.
    if (!ReadMemory(kGameImageAddress, kGameMemorySize, memory, error))
        return false;
    game.memory = std::move(memory);
    return true;
}

namespace {

// The fields that hold any of the bytes marked in `which` (image offsets), as
// "member 1's level, money on hand".
std::string FieldsAt(const std::vector<bool>& which)
{
    std::string text;
    for (const FieldLayout& row : kLayout) {
        for (int member = 0; member < (row.perMember ? kMemberCount : 1); ++member) {
            // A field that is not per member goes through the loop once, as member 0.
            const long first = ImageOffset(row.field, member);
            const long last = first + static_cast<long>(row.width) * row.slotCount;
            bool any = false;
            for (long at = first; at < last && at < static_cast<long>(which.size()); ++at)
                any = any || which[static_cast<std::size_t>(at)];
            // A field is named once, however many of its bytes are marked.
            if (!any)
                continue;
            text += text.empty() ? "" : ", ";
            text += row.perMember ? "member " + std::to_string(member) + "'s " + FieldName(row.field)
                                  : std::string(FieldName(row.field));
        }
    }
    return text.empty() ? "bytes of no field" : text;
}

}  // namespace

bool RetroArchLink::Write(RunningGame& game, const std::vector<std::uint8_t>& wanted, std::string& error)
{
    // Kept because Refresh replaces game.memory, while the failure report needs the bytes from
    // before the edit.
    const std::vector<std::uint8_t> before = game.memory;
    auto failed = [&](bool answered) {
        // Which fields reached the game: its memory read again, where it answers.
        std::string readError;
        // With no answer to the last command the read is skipped, which spares the user another
        // timeout.
        if (!answered || !Refresh(game, readError)) {
            // Matters when the closing check had already refreshed game.memory and this second
            // read failed: the caller gets back the state from before the edit.
            game.memory = before;
            error += ". Whether any of the edit reached the game is not known";
            return false;
        }
        std::vector<bool> landed(wanted.size()), missing(wanted.size());
        bool anyLanded = false, anyMissing = false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // Bytes the edit leaves alone are not counted, so values the game changed by itself
            // are not reported as part of the edit.
            if (wanted[i] == before[i])
                continue;
            (game.memory[i] == wanted[i] ? landed : missing)[i] = true;
            anyLanded = anyLanded || game.memory[i] == wanted[i];
            anyMissing = anyMissing || game.memory[i] != wanted[i];
        }
        if (!anyLanded)
            error += ". None of the edit reached the game";
        else
            error += ". Reached the game: " + FieldsAt(landed) + (anyMissing ? "; did not: " + FieldsAt(missing) : "");
        return false;
    };
    for (std::size_t at = 0; at < wanted.size();) {
        // Equal bytes are not sent, so whatever the running game has since put there is not
        // overwritten. game.memory stays unchanged throughout this loop.
        if (wanted[at] == game.memory[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < wanted.size() && end - at < kMostBytesInAWrite && wanted[end] != game.memory[end])
            ++end;
        // A refused or short write is still an answer, so the memory can be read again to see what
        // landed; after a timeout it is not tried.
        if (!WriteMemory(kGameImageAddress + static_cast<std::uint32_t>(at), wanted.data() + at, end - at, error))
            return failed(!unanswered_);
        at = end;
    }
    if (!Refresh(game, error))
        return failed(false);
    if (game.memory != wanted) {
        error = "the game's memory does not hold what was written (the game may have changed it)";
        return failed(true);
    }
    return true;
}
