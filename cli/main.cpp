// pomander-cli: shows and edits the party of an EarthBound save state from
// the command line, through the same core, limits and writers as the editor.
//
// Exit codes: 0 success; 1 bad usage or bad values (nothing written);
// 2 a file that cannot be opened, is refused, or hit an I/O error.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ItemCatalog.h"
#include "PartyData.h"
#include "PartyEdits.h"
#include "Resources.h"
#include "StateFileCheck.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitFile = 2;
const char kSignature[] = "ZSNES Save State File";

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

int Fail(int code, const std::string& message)
{
    std::cerr << "pomander-cli: " << message << "\n";
    return code;
}

// Opens and checks a state. On failure prints why and returns nullptr.
FilePtr OpenState(const std::string& path, bool forUpdate)
{
    // Without O_NONBLOCK, opening a FIFO only to read waits for a writer; the
    // check then refuses anything but a regular file before a byte is read.
    const int fd = open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    FilePtr file(fd >= 0 ? fdopen(fd, forUpdate ? "rb+" : "rb") : nullptr, &std::fclose);
    if (fd >= 0 && !file)
        close(fd);
    if (!file) {
        Fail(kExitFile, "cannot open " + path + ": " + std::strerror(errno));
        return {nullptr, &std::fclose};
    }
    const StateFileCheck check = CheckStateFile(file.get());
    if (!check) {
        Fail(kExitFile, "refusing " + path + ": " + check.Describe());
        return {nullptr, &std::fclose};
    }
    char head[sizeof kSignature - 1] = {};
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head || std::memcmp(head, kSignature, sizeof head) != 0)
        std::cerr << "pomander-cli: warning: " << path << " does not start with \"" << kSignature
                  << "\"; it may not be a ZSNES save state\n";
    return file;
}

// Opens and checks a state and reads its party. On failure prints why and returns nullptr.
FilePtr OpenParty(const std::string& path, bool forUpdate, PartyData& party)
{
    FilePtr file = OpenState(path, forUpdate);
    if (!file)
        return file;
    if (const IoResult read = ReadPartyData(file.get(), party); !read) {
        Fail(kExitFile, "cannot read the party from " + path + ": " + read.Describe());
        return {nullptr, &std::fclose};
    }
    return file;
}

nlohmann::ordered_json MemberJson(const MemberData& m, int index)
{
    nlohmann::ordered_json j;
    j["member"] = index;
    j["name"] = Utf8FromLatin1(m.name);
    j["level"] = m.level;
    j["exp"] = m.exp;
    j["hp"] = m.hp;
    j["maxhp"] = m.maxHp;
    j["pp"] = m.pp;
    j["maxpp"] = m.maxPp;
    for (const StatKey& s : kStatKeys)
        j[s.key] = m.stats[s.stat];
    nlohmann::ordered_json base;
    for (const StatKey& s : kStatKeys)
        base[s.key] = m.baseStats[s.stat];
    j["base"] = base;
    j["goods"] = nlohmann::ordered_json::array();
    for (int g = 0; g < kGoodsSlotCount; ++g)
        j["goods"].push_back({{"slot", g}, {"id", m.goods[g]}, {"name", ItemNames[m.goods[g]]}});
    return j;
}

void PrintMember(std::ostream& out, const MemberData& m, int index)
{
    out << "\nMember " << index << ": " << ShownName(m.name) << "\n";
    auto row = [&out](const char* label) -> std::ostream& { return out << "  " << std::left << std::setw(10) << label; };
    row("Level") << int(m.level) << "\n";
    row("Exp.") << m.exp << "\n";
    row("HP") << m.hp << " / " << m.maxHp << "\n";
    row("PP") << m.pp << " / " << m.maxPp << "\n";
    for (const StatKey& s : kStatKeys)
        row(s.label) << std::setw(5) << int(m.stats[s.stat]) << "base " << int(m.baseStats[s.stat]) << "\n";
    out << "  Goods\n";
    for (int g = 0; g < kGoodsSlotCount; ++g)
        out << "    " << std::right << std::setw(2) << g << "  " << std::setw(3) << int(m.goods[g]) << "  "
                  << ItemNames[m.goods[g]] << "\n";
}

// Ends a command whose results go to stdout, with `text` as the last of them:
// a result that could not be written there (a full disk, a closed pipe) is a
// failure, not a success.
int Finish(int code, const std::string& text = {})
{
    errno = 0;
    std::cout.flush();  // writes what stdout holds already: its errno is the first
    int error = errno;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (!written || !flushed || std::ferror(stdout) || !std::cout) {
        error = error ? error : errno;
        return Fail(kExitFile, std::string("writing the output failed") + (error ? std::string(": ") + std::strerror(error) : ""));
    }
    return code;
}

int Show(const std::string& path, int member, bool json)
{
    PartyData party{};
    FilePtr file = OpenParty(path, false, party);
    if (!file)
        return kExitFile;

    const int first = member < 0 ? 0 : member;
    const int last = member < 0 ? kMemberCount - 1 : member;
    if (json) {
        nlohmann::ordered_json j;
        j["money"] = party.moneyOnHand;
        j["bank"] = party.moneyInBank;
        j["members"] = nlohmann::ordered_json::array();
        for (int i = first; i <= last; ++i)
            j["members"].push_back(MemberJson(party.members[i], i));
        return Finish(0, j.dump(2) + "\n");
    }
    // Composed whole, so that a refused write is seen with its reason.
    std::ostringstream out;
    out << "Money on hand  " << party.moneyOnHand << "\n"
        << "Money in bank  " << party.moneyInBank << "\n";
    for (int i = first; i <= last; ++i)
        PrintMember(out, party.members[i], i);
    return Finish(0, out.str());
}

int Set(const std::string& path, int member, const std::vector<std::string>& assignments)
{
    std::vector<PartyEdit> edits;
    for (const std::string& assignment : assignments) {
        PartyEdit edit;
        if (const auto error = ParseAssignment(assignment, edit))
            return Fail(kExitUsage, *error + "; nothing was written");
        if (NeedsMember(edit) && member < 0)
            return Fail(kExitUsage, edit.key + " belongs to a member: give --member 0 to 3; nothing was written");
        edits.push_back(edit);
    }
    if (edits.empty())
        return Fail(kExitUsage, "nothing to set: give FIELD=VALUE assignments");

    PartyData party{};
    FilePtr file = OpenParty(path, true, party);
    if (!file)
        return kExitFile;

    for (const PartyEdit& edit : edits) {
        if (!edit.note.empty())
            std::cerr << "pomander-cli: " << edit.note << "\n";
    }
    // Each field's bytes are in the file before its line is printed, and the
    // whole file is synced to the disk before the command succeeds.
    const int target = member < 0 ? 0 : member;
    const EditsApplied applied = ApplyEdits(party, file.get(), edits, target, std::cout);
    if (!applied.result)
        return Fail(kExitFile, "writing " + applied.failedKey + " to " + path + " failed: " + applied.result.Describe());
    if (const IoResult flushed = FlushStateFile(file.get()); !flushed)
        return Fail(kExitFile, "writing to " + path + " failed: " + flushed.Describe());
    if (std::fclose(file.release()) != 0)
        return Fail(kExitFile, std::string("closing ") + path + " failed: " + std::strerror(errno));
    if (applied.changed == 0)
        std::cout << "nothing changed\n";
    return Finish(0);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Shows and edits the party in an EarthBound save state written by ZSNES.", "pomander-cli"};
    app.set_version_flag("--version", std::string("pomander-cli ") + kProductVersion);
    app.require_subcommand(1);

    std::string path;
    int member = -1;
    bool json = false;
    std::vector<std::string> assignments;

    CLI::App* show = app.add_subcommand("show", "Show the money and the party, or one member");
    show->add_option("FILE", path, "The save state")->required();
    show->add_option("--member", member, "Only this member, 0 to 3")->check(CLI::Range(0, kMemberCount - 1));
    show->add_flag("--json", json, "Print JSON instead of text");

    CLI::App* set = app.add_subcommand("set", "Change fields in place, within the editor's limits");
    set->add_option("FILE", path, "The save state")->required();
    set->add_option("--member", member, "The member whose fields change, 0 to 3")->check(CLI::Range(0, kMemberCount - 1));
    set->add_option("FIELD=VALUE", assignments,
                    "name, level, exp, hp, maxhp, pp, maxpp, offense, defense, speed, guts, vitality, iq, luck, "
                    "base.offense ... base.luck (what the game recomputes the statistics from), "
                    "goods[0..13] (an item id or exact name), money, bank")
        ->required();
    set->footer("Example: pomander-cli set Mother2.zst --member 0 level=50 hp=300 'goods[0]=Cookie' money=5000");

    // Without this, a misspelt subcommand is reported as a missing one.
    if (argc > 1 && argv[1][0] != '-' && std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "set") != 0)
        return Fail(kExitUsage, std::string("unknown subcommand \"") + argv[1] + "\": use show or set (see --help)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (*show)
        return Show(path, member, json);
    return Set(path, member, assignments);
}
