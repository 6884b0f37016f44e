#include "Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "formats/BatterySave.h"
#include "game/Equipment.h"
#include "ItemCatalog.h"
#include "JsonOutput.h"
#include "game/PartyData.h"
#include "PartyEdits.h"
#include "io/Platform.h"
#include "live/RetroArch.h"
#include "SaveFile.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

int Fail(int code, const std::string& message)
{
    std::cerr << "pomander-cli: " << ShownText(message) << "\n";
    return code;
}

// An open file whose party can be read: a state, or a battery save with its
// slots judged.
struct OpenedFile {
    FilePtr file{nullptr, &std::fclose};
    SaveFileJudgement judged;
    FileGuard guard;
};

// Opens and judges a state or a battery save. On failure prints why and
// returns an empty file, with the exit code in `code`.
OpenedFile OpenSaveFile(const std::string& path, bool forUpdate, int& code)
{
    OpenedFile opened;
    code = kExitFile;
    FilePtr file(OpenSaveStream(path.c_str(), forUpdate), &std::fclose);
    if (!file) {
        Fail(kExitFile, "cannot open " + path + ": " + std::strerror(errno));
        return opened;
    }
    opened.judged = JudgeSaveFile(file.get());
    if (opened.judged.refused) {
        Fail(kExitFile, "refusing " + path + ": " + opened.judged.why);
        return opened;
    }
    if (!opened.judged.writable) {
        if (forUpdate) {
            Fail(kExitFile, "refusing to write " + path + ": " + opened.judged.warning + " Nothing was written.");
            return opened;
        }
        std::cerr << "pomander-cli: warning: " << ShownText(path) << ": " << opened.judged.warning
                  << " What follows is read at a ZSNES state's offsets.\n";
    }
    if (const std::string notAGame = opened.judged.NotAGame(); !notAGame.empty()) {
        if (forUpdate) {
            Fail(kExitFile, "refusing to write " + path + ": " + notAGame + " Nothing was written.");
            return opened;
        }
        std::cerr << "pomander-cli: warning: " << ShownText(path) << ": " << notAGame << "\n";
    }
    opened.guard = opened.judged.GuardFor(path);
    opened.file = std::move(file);
    code = 0;
    return opened;
}

// Where the party to show or edit lives, or an exit code: `--slot` goes with
// a battery save and only there, and the slot must hold a game.
int PlaceOfParty(const OpenedFile& opened, const CommandLine& command, bool slotNeeded, PartyPlace& place)
{
    if (opened.judged.kind == SaveKind::State) {
        if (command.slot > 0)
            return Fail(kExitUsage, command.path + " is " + (opened.judged.container ? "a " + opened.judged.format
                                                                                      : std::string("a ZSNES state")) +
                                        ", which has no slots: leave out --slot");
        place = opened.judged.StatePlace();
        return 0;
    }
    if (command.slot < 0) {
        if (slotNeeded)
            return Fail(kExitUsage, command.path + " is a battery save: give --slot 1 to 3; nothing was written");
        if (command.member >= 0)
            return Fail(kExitUsage, command.path + " is a battery save: give --slot 1 to 3 with --member");
        return 0;
    }
    const SlotSummary& slot = opened.judged.save.saveSlots[command.slot - 1];
    if (slot.state != SlotState::Game)
        return Fail(kExitFile, "slot " + std::to_string(command.slot) + " of " + command.path + " is " +
                                   (slot.state == SlotState::Empty ? "empty: it holds no game"
                                                                   : "damaged: neither of its two copies is sound") +
                                   (slotNeeded ? "; nothing was written" : ""));
    place = opened.judged.save.PlaceOf(command.slot);
    return 0;
}

int ReadParty(const OpenedFile& opened, const std::string& path, PartyData& party)
{
    if (const IoResult read = ReadPartyData(opened.judged.PartyStream(opened.file.get()), party); !read)
        return Fail(kExitFile, "cannot read the party from " + path + ": " + read.Describe());
    return 0;
}

bool IsEquipped(const MemberData& m, int position)
{
    return std::find(std::begin(m.equipment), std::end(m.equipment), position) != std::end(m.equipment);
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
            << ItemNames[m.goods[g]] << (IsEquipped(m, g + 1) ? "  (equipped)" : "") << "\n";
    out << "  Equipment (goods positions 1 to 14)\n";
    for (int e = 0; e < kEquipSlotCount; ++e)
        out << "    " << std::left << std::setw(8) << EquipSlotName(static_cast<EquipSlot>(e)) << EquipmentText(m, e)
            << "\n";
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

// The first lines of a text listing: the format, where it is no plain ZSNES
// state or battery save, and the ROM, where the format names it.
std::string FormatLines(const SaveFileJudgement& judged)
{
    std::string text;
    if (judged.container)
        text += judged.format + "\n";
    if (!judged.romName.empty())
        text += "ROM " + ShownText(judged.romName) + "\n";
    return text;
}

int ShowSlots(const SaveFileJudgement& judged, bool json)
{
    const BatterySave& save = judged.save;
    if (json)
        return Finish(0, SlotsJson(save, judged.format));
    std::string text = FormatLines(judged);
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        text += ShownName(DescribeSlot(slot, save.saveSlots[slot - 1])) + "\n";
    return Finish(0, text);
}


// The assignments parsed, or an exit code.
int ParseEdits(const CommandLine& command, std::vector<PartyEdit>& edits)
{
    for (const std::string& assignment : command.assignments) {
        PartyEdit edit;
        if (const auto error = ParseAssignment(assignment, edit))
            return Fail(kExitUsage, *error + "; nothing was written");
        if (NeedsMember(edit) && command.member < 0)
            return Fail(kExitUsage, edit.key + " belongs to a member: give --member 0 to 3; nothing was written");
        edits.push_back(edit);
    }
    if (edits.empty())
        return Fail(kExitUsage, "nothing to set: give FIELD=VALUE assignments");
    return 0;
}

// Each edit judged against the party as the ones before it leave it, and
// the clamps said; an exit code when one cannot be made.
int JudgeEdits(const PartyData& party, const std::vector<PartyEdit>& edits, int member)
{
    PartyData preview = party;
    for (const PartyEdit& edit : edits) {
        if (const auto refused = RefusedForParty(preview, edit, member))
            return Fail(kExitUsage, *refused + "; nothing was written");
        PreviewEdit(preview, edit, member);
    }
    for (const PartyEdit& edit : edits) {
        if (!edit.note.empty())
            std::cerr << "pomander-cli: " << ShownText(edit.note) << "\n";
    }
    return 0;
}

// The game running in RetroArch, connected to and read: its party in memory.
struct ConnectedGame {
    std::unique_ptr<RetroArchLink> link;
    RunningGame game;
    std::vector<std::uint8_t> bytes;  // what the party stream reads and writes
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{nullptr, &std::fclose};
    PartyData party{};
};

int ConnectGame(const CommandLine& command, ConnectedGame& connected)
{
    RetroArchAddress address;
    std::string error;
    if (!ParseRetroArchAddress(command.retroarchAddress, address, error))
        return Fail(kExitUsage, "--retroarch=" + command.retroarchAddress + ": " + error);
    connected.link = std::make_unique<RetroArchLink>(address);
    auto game = connected.link->Connect(error);
    if (!game)
        return Fail(kExitFile, error);
    connected.game = std::move(*game);
    connected.bytes = connected.game.memory;
    connected.stream.reset(OpenMemoryStream(connected.bytes.data(), connected.bytes.size()));
    connected.party.place.imageBase = 0;
    if (!connected.stream || !ReadPartyData(connected.stream.get(), connected.party))
        return Fail(kExitFile, "the party read from RetroArch could not be taken apart");
    return 0;
}

int ShowGame(const CommandLine& command)
{
    ConnectedGame connected;
    if (const int code = ConnectGame(command, connected); code != 0)
        return code;
    const PartyData& party = connected.party;
    const int first = command.member < 0 ? 0 : command.member;
    const int last = command.member < 0 ? kMemberCount - 1 : command.member;
    if (command.json)
        return Finish(0, PartyJson(party, first, last, 0,
                                   {{"source", "retroarch"}, {"address", connected.link->Address().Text()},
                                    {"core", connected.game.core}, {"content", connected.game.content}}));
    std::ostringstream out;
    out << "RetroArch at " << connected.link->Address().Text() << ": " << ShownText(connected.game.content) << " on "
        << ShownText(connected.game.core) << "\n"
        << "Money on hand  " << static_cast<std::uint32_t>(party.moneyOnHand) << "\n"
        << "Money in bank  " << static_cast<std::uint32_t>(party.moneyInBank) << "\n";
    for (int i = first; i <= last; ++i)
        PrintMember(out, party.members[i], i);
    return Finish(0, out.str());
}

// Each field goes into the game's memory as one command of its bytes; then
// the memory is read back, and the lines are printed once it holds them.
int SetGame(const CommandLine& command, const std::vector<PartyEdit>& edits)
{
    ConnectedGame connected;
    if (const int code = ConnectGame(command, connected); code != 0)
        return code;
    const int target = command.member < 0 ? 0 : command.member;
    if (const int code = JudgeEdits(connected.party, edits, target); code != 0)
        return code;
    std::ostringstream lines;
    const EditsApplied applied = ApplyEdits(connected.party, connected.stream.get(), edits, target, lines);
    if (!applied.result || !SyncMemoryStream(connected.stream.get(), connected.bytes.data(), connected.bytes.size()))
        return Fail(kExitFile, "the edit could not be made in memory: " + applied.result.Describe());
    std::string error;
    if (!connected.link->Write(connected.game, connected.bytes, error))
        return Fail(kExitFile, "writing to the game in RetroArch failed: " + error);
    std::cout << lines.str();
    if (applied.changed == 0)
        std::cout << "nothing changed\n";
    return Finish(0);
}

}  // namespace

int Show(const CommandLine& command)
{
    if (command.retroarch)
        return ShowGame(command);
    int code = 0;
    const OpenedFile opened = OpenSaveFile(command.path, false, code);
    if (!opened.file)
        return code;
    PartyData party{};
    if ((code = PlaceOfParty(opened, command, false, party.place)) != 0)
        return code;
    if (opened.judged.kind == SaveKind::BatterySave && command.slot < 0)
        return ShowSlots(opened.judged, command.json);
    if ((code = ReadParty(opened, command.path, party)) != 0)
        return code;

    const int first = command.member < 0 ? 0 : command.member;
    const int last = command.member < 0 ? kMemberCount - 1 : command.member;
    if (command.json)
        return Finish(0, PartyJson(party, first, last, command.slot,
                                   {{"format", opened.judged.format}, {"rom", opened.judged.romName}}));
    // Composed whole, so that a refused write is seen with its reason.
    std::ostringstream out;
    out << FormatLines(opened.judged);
    if (command.slot > 0)
        out << "Slot " << command.slot << "\n";
    out << "Money on hand  " << static_cast<std::uint32_t>(party.moneyOnHand) << "\n"
        << "Money in bank  " << static_cast<std::uint32_t>(party.moneyInBank) << "\n";
    for (int i = first; i <= last; ++i)
        PrintMember(out, party.members[i], i);
    return Finish(0, out.str());
}

int Set(const CommandLine& command)
{
    std::vector<PartyEdit> edits;
    int code = ParseEdits(command, edits);
    if (code != 0)
        return code;
    if (command.retroarch)
        return SetGame(command, edits);

    OpenedFile opened = OpenSaveFile(command.path, true, code);
    if (!opened.file)
        return code;
    PartyData party{};
    if ((code = PlaceOfParty(opened, command, true, party.place)) != 0 ||
        (code = ReadParty(opened, command.path, party)) != 0)
        return code;

    const int target = command.member < 0 ? 0 : command.member;
    if ((code = JudgeEdits(party, edits, target)) != 0)
        return code;
    // A state's fields are in the file one by one, and each line is printed
    // once its field's bytes are there; a slot's reach the file together, in
    // one copy and then the other, so its lines wait for the commit.
    const bool staged = party.place.sealed;
    std::ostringstream lines;
    EditsApplied applied;
    // A file held in memory reaches the disk whole, at the end: its lines wait too.
    const bool whole = opened.judged.container != nullptr;
    std::FILE* file = opened.file.release();
    std::FILE* stream = opened.judged.PartyStream(file);
    bool changed = false;
    const IoResult written = WriteEdit(file, opened.judged, &opened.guard, party, command.slot, [&] {
        applied = ApplyEdits(party, stream, edits, target, staged || whole ? lines : std::cout);
        return applied.result;
    }, &changed);
    opened.file.reset(file);
    if (!written) {
        if (written.failed == IoStep::Busy)
            return Fail(kExitFile, command.path + " is being written by another program; try again. Nothing was written.");
        const std::string landed = written.landed.empty() ? " Nothing was written." : " " + written.landed;
        if (written.failed == IoStep::Changed)
            return Fail(kExitFile, command.path + " was changed by another program since it was opened. Nothing was "
                                   "written: run the command again to edit what it holds now.");
        if (!applied.result)
            return Fail(kExitFile, "writing " + applied.failedKey + " to " + command.path +
                                       " failed: " + written.Describe() + "." + landed);
        return Fail(kExitFile, "writing to " + command.path + " failed: " + written.Describe() + "." + landed);
    }
    std::cout << lines.str();
    if (opened.file && std::fclose(opened.file.release()) != 0)
        return Fail(kExitFile, std::string("closing ") + command.path + " failed: " + std::strerror(errno));
    if (!changed)
        std::cout << "nothing changed\n";
    if (!written.durable) {
        std::cout.flush();
        return Fail(kExitFile, "written; " + written.note);
    }
    if (!written.note.empty())
        std::cerr << "pomander-cli: warning: written; " << ShownText(written.note) << "\n";
    return Finish(0);
}
