/*
 * Runs the subcommands on a parsed CommandLine and turns what happened into text and an exit code.
 * The party commands open a save, choose the game in it, read that into a PartyData, then print it
 * or hand lists of edits to WriteEdits. The slot commands open a battery save and pass a
 * SlotAction to its ChangeSlot, or put a game taken from elsewhere into a slot. One OpenSave
 * carries the opened source, its chosen slot and its backup setting through these steps, so they
 * must run in that order. Results go to stdout, and refusals and warnings to stderr.
 */
#include "Commands.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "game/ItemCatalog.h"
#include "JsonOutput.h"
#include "OpenSave.h"
#include "PartyEdits.h"
#include "formats/BatterySave.h"
#include "formats/SaveDoctor.h"
#include "game/Equipment.h"
#include "game/GameFields.h"
#include "game/GameText.h"
#include "game/Legality.h"
#include "game/PartyData.h"
#include "io/Backups.h"
#include "live/RetroArch.h"

namespace {

int Fail(int code, const std::string& message)
{
    // The whole message passes through ShownText here, so callers may join in raw paths and names.
    // The code comes back unchanged, which lets a caller report and leave in one statement, as
    // "return Fail(kExitFile, ...)".
    std::cerr << "pomander-cli: " << ShownText(message) << "\n";
    return code;
}

// Why a file did not open, as the command line says it.
void FailToOpen(const std::string& path, const OpenFailure& failure)
{
    // Lack of memory is told apart first, since it says nothing about the file. Fail's return
    // value is dropped in all three branches: the exit code is the caller's to set, and both
    // callers have it at kExitFile.
    if (failure.outOfMemory)
        Fail(kExitFile, "not enough memory to open " + path);
    else if (failure.refused)
        Fail(kExitFile, "refusing " + path + ": " + failure.why);
    else
        Fail(kExitFile, "cannot open " + path + ": " + failure.why);
}

// Opens and judges a state or a battery save, or connects to the running
// game. On failure prints why and returns nothing, with the exit code in `code`.
std::unique_ptr<OpenSave> OpenForCommand(const CommandLine& command, bool forUpdate, int& code)
{
    // Starts out as the failure code, so a plain "return nullptr" further down already carries it.
    // Success has to set 0 explicitly, and a bad address replaces it with kExitUsage.
    code = kExitFile;
    if (command.retroarch) {
        RetroArchAddress address;
        std::string error;
        // A malformed address is a mistake in the command line, hence kExitUsage. A well-formed
        // one that cannot be reached keeps kExitFile below.
        if (!ParseRetroArchAddress(command.retroarchAddress, address, error)) {
            code = Fail(kExitUsage, "--retroarch=" + command.retroarchAddress + ": " + error);
            return nullptr;
        }
        // A running game returns from this branch without the judgements made on files below, and
        // forUpdate plays no part in it.
        auto save = OpenSave::Connect(address, error);
        if (!save)
            Fail(kExitFile, error);
        else
            code = 0;
        return save;
    }
    const std::string& path = command.path;
    OpenFailure failure;
    auto save = OpenSave::OpenFile(path, forUpdate, failure);
    if (!save) {
        FailToOpen(path, failure);
        return nullptr;
    }
    const SaveFileJudgement& judged = save->Judged();
    // A file that is not writable stops an update, but a mere look goes on with a warning on
    // stderr, which keeps stdout clean for the listing or the JSON.
    if (!judged.writable) {
        if (forUpdate) {
            Fail(kExitFile, "refusing to write " + path + ": " + judged.warning + " Nothing was written.");
            return nullptr;
        }
        std::cerr << "pomander-cli: warning: " << ShownText(path) << ": " << judged.warning
                  << " What follows is read at a ZSNES state's offsets.\n";
    }
    // A second, separate test: a file of a writable format may still hold no game. It follows the
    // same rule, refusing an update and warning on a read, so one read can give both warnings.
    if (const std::string notAGame = judged.NotAGame(); !notAGame.empty()) {
        if (forUpdate) {
            Fail(kExitFile, "refusing to write " + path + ": " + notAGame + " Nothing was written.");
            return nullptr;
        }
        std::cerr << "pomander-cli: warning: " << ShownText(path) << ": " << notAGame << "\n";
    }
    code = 0;
    return save;
}

// Chooses the game to show or edit, or gives an exit code: `--slot` goes
// with a battery save and only there, and the slot must hold a game.
int ChooseGame(OpenSave& save, const CommandLine& command, bool slotNeeded)
{
    // A state and a running game hold a single game, so a --slot above 0 is refused rather than
    // ignored, which would let the user believe a slot had been picked. Choose(0) then stands for
    // that one game.
    if (!save.IsBatterySave()) {
        if (command.slot > 0) {
            const SaveFileJudgement& judged = save.Judged();
            const std::string what = save.IsLive()      ? std::string("the running game")
                                     : judged.writable  ? "a " + judged.format
                                                        : std::string("a file of no known kind");
            return Fail(kExitUsage, (save.IsLive() ? save.Path() : command.path) + " is " + what +
                                        ", which has no slots: leave out --slot");
        }
        (void)save.Choose(0);
        return 0;
    }
    // A negative slot means --slot was not given. With slotNeeded false the caller may go on
    // without one and nothing is chosen, so ReadParty must not follow; Show lists the slots
    // instead.
    if (command.slot < 0) {
        if (slotNeeded)
            return Fail(kExitUsage, command.path + " is a battery save: give --slot 1 to 3; nothing was written");
        // A member number alone does not say which slot's party is meant, so even a command that
        // can do without a slot needs one here.
        if (command.member >= 0)
            return Fail(kExitUsage, command.path + " is a battery save: give --slot 1 to 3 with --member");
        return 0;
    }
    // Slots count from 1 on the command line and from 0 in the array: --slot 3 reads saveSlots[2].
    // The summary is used to word the refusal when Choose turns the slot down.
    const SlotSummary& slot = save.Slots().saveSlots[command.slot - 1];
    if (!save.Choose(command.slot))
        return Fail(kExitFile, "slot " + std::to_string(command.slot) + " of " + command.path + " is " +
                                   (slot.state == SlotState::Empty ? "empty: it holds no game"
                                                                   : "damaged: neither of its two copies is sound") +
                                   (slotNeeded ? "; nothing was written" : ""));
    return 0;
}

int ReadParty(OpenSave& save, PartyData& party)
{
    // Needs a game chosen by ChooseGame first. The live message leaves out the path and the
    // IoResult's description, as the fault there lies in the bytes received and not in a file.
    if (const IoResult read = save.ReadParty(party); !read)
        return Fail(kExitFile, save.IsLive() ? "the party read from RetroArch could not be taken apart"
                                             : "cannot read the party from " + save.Path() + ": " + read.Describe());
    return 0;
}

bool IsEquipped(const MemberData& m, int position)
{
    // Equipment holds goods positions counted from 1, not indexes from 0. Callers therefore pass
    // the index plus one: the item at goods[4] is equipped when some equipment entry is 5.
    return std::find(std::begin(m.equipment), std::end(m.equipment), position) != std::end(m.equipment);
}

void PrintMember(std::ostream& out, const MemberData& m, int index)
{
    out << "\nMember " << index << ": " << ShownName(m.name) << "\n";
    // Returns the stream so that the value can be chained onto the label. The width counts for the
    // label alone, but std::left stays set on the stream, which is why the goods lines below ask
    // for std::right again.
    auto row = [&out](const char* label) -> std::ostream& { return out << "  " << std::left << std::setw(10) << label; };
    row("Level") << int(m.level) << "\n";
    row("Exp.") << m.exp << "\n";
    row("HP") << m.hp << " / " << m.maxHp << "\n";
    row("PP") << m.pp << " / " << m.maxPp << "\n";
    // Both numbers are cast to int because a byte-sized field would otherwise be printed as a
    // character. The left alignment set by row still holds, so the first number is padded on its
    // right before "base".
    for (const StatKey& s : kStatKeys)
        row(s.label) << std::setw(5) << int(m.stats[s.stat]) << "base " << int(m.baseStats[s.stat]) << "\n";
    out << "  Goods\n";
    // The number printed is the index from 0, while equipment refers to positions from 1, so g + 1
    // is what IsEquipped is asked about. Item 0 in a slot is printed like the others, so a listing
    // has the same number of lines however full the goods are.
    for (int g = 0; g < kGoodsSlotCount; ++g)
        out << "    " << std::right << std::setw(2) << g << "  " << std::setw(3) << int(m.goods[g]) << "  "
            << ItemNames[m.goods[g]] << (IsEquipped(m, g + 1) ? "  (equipped)" : "") << "\n";
    out << "  Equipment (goods positions 1 to 14)\n";
    for (int e = 0; e < kEquipSlotCount; ++e)
        out << "    " << std::left << std::setw(8) << EquipSlotName(static_cast<EquipSlot>(e)) << EquipmentText(m, e)
            << "\n";
    // Gathers the groups that are set as "group: name", joined by commas. A value without a name
    // is shown as its number: 7 in group 3 gives "3: 7 (not one the game sets)". If no group is
    // set the string stays empty and the row says "no".
    std::string afflicted;
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        if (m.afflictions[g] == 0)
            continue;
        const auto name = AfflictionName(g, m.afflictions[g]);
        afflicted += (afflicted.empty() ? "" : ", ") + std::to_string(g) + ": " +
                     (name ? *name : std::to_string(m.afflictions[g]) + " (not one the game sets)");
    }
    row("Afflicted") << (afflicted.empty() ? "no" : afflicted) << "\n";
}

void PrintGame(std::ostream& out, const PartyData& party)
{
    const GameData& g = party.game;
    // The column is 15 wide without an indent, to line up with the two money lines that Show
    // prints by hand, each 13 letters and two spaces.
    auto row = [&out](const char* label) -> std::ostream& { return out << std::left << std::setw(15) << label; };
    out << "\n";
    row("Player") << ShownName(PlayerNameText(g)) << "\n";
    row("Dog") << ShownName(DogNameText(g)) << "\n";
    row("Food") << ShownName(FoodText(g)) << "\n";
    row("Thing") << "PSI " << ShownName(ThingText(g)) << "\n";
    // The name is a C string whose first character is read, so it must not be null; an empty one
    // marks a value the game does not set. The number is printed in both cases, so a 9 without a
    // name reads "9 (not one the game sets)".
    const auto setting = [](int value, const char* name) {
        return std::to_string(value) + (*name ? std::string(" (") + name + ")" : " (not one the game sets)");
    };
    row("Text speed") << setting(g.textSpeed, TextSpeedName(g.textSpeed)) << "\n";
    row("Sound") << setting(g.sound, SoundName(g.sound)) << "\n";
    row("Flavour") << setting(g.flavour, FlavourName(g.flavour)) << "\n";
    // The loop below trusts this count as the number of entries to print from the start of
    // storedGoods; with 0 it prints none and the row says "none".
    const int stored = StoredCount(g.storedGoods);
    row("Stored goods") << (stored == 0 ? "none" : std::to_string(stored) + " of 36") << "\n";
    for (int i = 0; i < stored; ++i)
        out << "    " << std::right << std::setw(2) << i << "  " << std::setw(3) << int(g.storedGoods[i]) << "  "
            << ItemNames[g.storedGoods[i]] << "\n";
}

// Ends a command whose results go to stdout, with `text` as the last of them:
// a result that could not be written there (a full disk, a closed pipe) is a
// failure, not a success.
int Finish(int code, const std::string& text = {})
{
    // Cleared first because errno keeps old values: without this a failure that sets none would be
    // blamed on some earlier, unrelated call.
    errno = 0;
    std::cout.flush();  // writes what stdout holds already: its errno is the first
    int error = errno;
    // Text goes through stdio so that a short write can be seen by its count. It must come after
    // the flush of std::cout, or it could overtake what is still buffered there. With empty text
    // both sides are 0, so a command that has already printed everything passes.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    // Checks the C stream and the C++ stream, since earlier output may have failed in either. On
    // failure kExitFile replaces the code passed in, whatever it was.
    if (!written || !flushed || std::ferror(stdout) || !std::cout) {
        // The errno from the first flush wins, as it is closest to the cause; the later one is a
        // fallback, and with neither the message ends without a reason.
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
    // For a battery save or plain state that is no container and names no ROM, both tests fail and
    // the text is empty, so the listing starts directly with its contents.
    if (judged.container)
        text += judged.format + "\n";
    if (!judged.romName.empty())
        text += "ROM " + ShownText(judged.romName) + "\n";
    return text;
}

int ShowSlots(const SaveFileJudgement& judged, bool json)
{
    const BatterySave& save = judged.save;
    // JSON returns before the text is begun, so stdout holds one form or the other, not a mixture.
    if (json)
        return Finish(0, SlotsJson(save, judged.format));
    std::string text = FormatLines(judged);
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        text += ShownName(DescribeSlot(slot, save.saveSlots[slot - 1])) + "\n";
    return Finish(0, text);
}


// The save opened for the command, with its party read (a battery save's
// slot chosen), or nothing and the exit code.
std::unique_ptr<OpenSave> OpenParty(const CommandLine& command, bool forUpdate, PartyData& party, int& code)
{
    auto save = OpenForCommand(command, forUpdate, code);
    if (!save)
        return nullptr;
    // The || stops at the first step that gives a nonzero code, so the party is not read unless a
    // game was chosen, and code is left holding the failure for the caller. Returning nothing here
    // also lets go of the save just opened.
    if ((code = ChooseGame(*save, command, true)) != 0 || (code = ReadParty(*save, party)) != 0)
        return nullptr;
    return save;
}

// The assignments parsed, or an exit code.
int ParseEdits(const CommandLine& command, std::vector<PartyEdit>& edits)
{
    // Stops at the first bad assignment, before a file has been opened. The edits keep the order
    // of the command line.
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

// The edits judged against the party (game/Edits.h), and the clamps said;
// an exit code when one cannot be made.
int RefuseEdits(const PartyData& party, const std::vector<PartyEdit>& edits, int member)
{
    // The list is judged as a whole before its notes are printed, so a refused list does not also
    // announce clamps that will not happen.
    if (const auto refused = JudgeEdits(party, edits, member))
        return Fail(kExitUsage, *refused + "; nothing was written");
    for (const PartyEdit& edit : edits) {
        if (!edit.note.empty())
            std::cerr << "pomander-cli: " << ShownText(edit.note) << "\n";
    }
    return 0;
}

// Each list of edits judged against the party and written, its changes
// printed as "old -> new" (with the member's name where there are several
// lists); an exit code.
int WriteEdits(OpenSave& save, const CommandLine& command, PartyData& party, const std::vector<MemberEdits>& lists)
{
    int code = 0;
    // All lists pass judgement before the first byte is written: if a preset has edits for members
    // 0 to 3 and member 3's are refused, members 0 to 2 are not written either. The judging is
    // against the party as read, as no list has been applied yet. A negative member is passed as
    // 0, since it is used as an index.
    for (const MemberEdits& list : lists) {
        if ((code = RefuseEdits(party, list.edits, std::max(list.member, 0))) != 0)
            return code;
    }
    if (command.noBackup)
        save.SetBackups(false);
    // A state's fields are in the file one by one, and each line is printed
    // once its field's bytes are there; a slot's reach the file together, in
    // one copy and then the other, a file held in memory whole at the end,
    // and a running game's once it has them all: their lines wait.
    const bool oneByOne = !save.IsLive() && !save.IsBatterySave() && !save.Judged().container;
    // Holds the "old -> new" lines until the write has succeeded. If it fails, they are dropped
    // with the function and no change is reported that may not have landed.
    std::ostringstream lines;
    EditsApplied applied;
    bool changed = false;
    // Apply supplies the stream and this function fills it. The loop stops at the first list that
    // fails, so applied keeps that list's result and failedKey; continuing would overwrite them.
    // Changed reports whether the write altered something.
    const IoResult written = save.Apply(party, [&](SaveStream stream) {
        for (const MemberEdits& list : lists) {
            applied = ApplyEdits(party, stream, list.edits, std::max(list.member, 0), oneByOne ? std::cout : lines);
            if (!applied.result)
                break;
        }
        return applied.result;
    }, &changed);
    const std::string& path = save.IsLive() ? save.Path() : command.path;
    if (!written) {
        // A running game comes first, as the advice below speaks of files and backups. Here
        // applied.result tells the two failures apart: if it is good, the edits were made and
        // sending them failed; otherwise the edits themselves failed.
        if (save.IsLive())
            return Fail(kExitFile, applied.result ? "writing to the game in RetroArch failed: " + written.Describe()
                                                  : "the edit could not be made in memory: " + written.Describe());
        if (written.failed == IoStep::Busy)
            return Fail(kExitFile, path + " is being written by another program; try again. Nothing was written.");
        // What had reached the file when the write failed. An empty landed means nothing had, and
        // the messages below rely on that to say so; otherwise its own text tells the user what
        // the file now holds.
        const std::string landed = written.landed.empty() ? " Nothing was written." : " " + written.landed;
        if (written.failed == IoStep::Backup)
            return Fail(kExitFile, "writing to " + path + " failed: " + written.Describe() +
                                       ". Nothing was written; give --no-backup to write without a backup.");
        // Changed splits on landed: if it is empty, the file was found altered before writing and
        // the command can simply be run again. If not, some bytes are in, and the next branch says
        // which.
        if (written.failed == IoStep::Changed && written.landed.empty())
            return Fail(kExitFile, path + " was changed by another program since it was opened. Nothing was "
                                   "written: run the command again to edit what it holds now.");
        if (written.failed == IoStep::Changed)
            return Fail(kExitFile, path + " was changed by another program while it was written. " + written.landed);
        // Reached when an edit itself failed inside the callback, so the field can be named. If
        // the edits were fine and a later step failed, the general message below is used.
        if (!applied.result)
            return Fail(kExitFile, "writing " + applied.failedKey + " to " + path + " failed: " + written.Describe() +
                                       "." + landed);
        return Fail(kExitFile, "writing to " + path + " failed: " + written.Describe() + "." + landed);
    }
    // Empty when the lines already went straight to std::cout, so nothing is printed twice.
    std::cout << lines.str();
    // Closing can still report an error for bytes that seemed written, so it is checked before the
    // summary and before success is returned.
    if (const IoResult closed = save.Close(); !closed)
        return Fail(kExitFile, std::string("closing ") + path + " failed: " + std::strerror(closed.error));
    if (!changed)
        std::cout << "nothing changed\n";
    if (!save.LastBackup().empty())
        std::cout << "backup: " << ShownText(save.LastBackup()) << "\n";
    // The bytes were written but are not known to be on the disk for good, so this ends with
    // kExitFile although the changes are listed. The flush puts those lines ahead of the message
    // on stderr. A note on a durable write, below, is a warning and leaves the exit code at 0.
    if (!written.durable) {
        std::cout.flush();
        return Fail(kExitFile, "written; " + written.note);
    }
    if (!written.note.empty())
        std::cerr << "pomander-cli: warning: written; " << ShownText(written.note) << "\n";
    return Finish(0);
}

}  // namespace

int Show(const CommandLine& command)
{
    // With no slot given for a battery save this lists its slots; otherwise it prints one party.
    // The slot list has to return before ReadParty, because ChooseGame has then chosen nothing.
    int code = 0;
    const auto save = OpenForCommand(command, false, code);
    if (!save)
        return code;
    if ((code = ChooseGame(*save, command, false)) != 0)
        return code;
    if (save->IsBatterySave() && command.slot < 0)
        return ShowSlots(save->Judged(), command.json);
    PartyData party{};
    if ((code = ReadParty(*save, party)) != 0)
        return code;

    // An inclusive range: without --member it runs from 0 to kMemberCount - 1, and --member 2
    // gives 2 and 2, so one loop serves both.
    const int first = command.member < 0 ? 0 : command.member;
    const int last = command.member < 0 ? kMemberCount - 1 : command.member;
    // A running game returns here only for JSON. Its text listing falls through to the code shared
    // with files, which has its own live heading.
    if (save->IsLive()) {
        const RunningGame& game = save->Game();
        if (command.json)
            return Finish(0, PartyJson(party, first, last, 0,
                                       {{"source", "retroarch"}, {"address", save->Address().Text()},
                                        {"core", game.core}, {"content", game.content}}));
    } else if (command.json) {
        return Finish(0, PartyJson(party, first, last, command.slot,
                                   {{"format", save->Judged().format}, {"rom", save->Judged().romName}}));
    }
    // Composed whole, so that a refused write is seen with its reason.
    std::ostringstream out;
    if (save->IsLive())
        out << "RetroArch at " << save->Address().Text() << ": " << ShownText(save->Game().content) << " on "
            << ShownText(save->Game().core) << "\n";
    else
        out << FormatLines(save->Judged());
    if (command.slot > 0)
        out << "Slot " << command.slot << "\n";
    out << "Money on hand  " << static_cast<std::uint32_t>(party.moneyOnHand) << "\n"
        << "Money in bank  " << static_cast<std::uint32_t>(party.moneyInBank) << "\n";
    for (int i = first; i <= last; ++i)
        PrintMember(out, party.members[i], i);
    PrintGame(out, party);
    return Finish(0, out.str());
}

int Set(const CommandLine& command)
{
    // Assignments are parsed before the save is opened, so a typing mistake is answered without
    // touching the file or connecting to RetroArch.
    std::vector<PartyEdit> edits;
    int code = ParseEdits(command, edits);
    if (code != 0)
        return code;

    PartyData party{};
    const auto save = OpenParty(command, true, party, code);
    if (!save)
        return code;

    // Without --member the index 0 is only a valid number to pass along: ParseEdits has already
    // refused edits that need a member.
    const int target = command.member < 0 ? 0 : command.member;
    return WriteEdits(*save, command, party, {{target, edits}});
}

int Check(const CommandLine& command)
{
    int code = 0;
    PartyData party{};
    const auto save = OpenParty(command, false, party, code);
    if (!save)
        return code;
    // CheckParty gets the member as given, negative when there is none, while first and last below
    // bound what is printed.
    const PartyCheck check = CheckParty(party, command.member);
    const int faults = check.Faults();
    // Faults give their own exit code, so a script can tell "read, but not as the game would make
    // it" from a file that could not be read. The JSON and the text end with the same code.
    const int result = faults ? kExitNotByTheGame : 0;
    const int first = command.member < 0 ? 0 : command.member;
    const int last = command.member < 0 ? kMemberCount - 1 : command.member;
    if (command.json) {
        return Finish(result, CheckJson(party, check, first, last,
                                        save->IsLive() ? JsonAbout{{"source", "retroarch"}}
                                                       : JsonAbout{{"format", save->Judged().format}}));
    }
    std::ostringstream out;
    for (const std::string& line : CheckLines(check, first, last))
        out << ShownText(line) << "\n";
    return Finish(result, out.str());
}

int ApplyPreset(const CommandLine& command)
{
    const std::string& name = command.preset;
    // Stays 0 for the named presets, and the parse below lets nothing under 2 through, so "level >
    // 0" later tells which kind was asked for.
    int level = 0;
    if (name.rfind("level=", 0) == 0) {
        const std::string number = name.substr(6);
        // The number must use up the whole text: "12x" stops at the x and is refused, as are an
        // empty "level=", a number too large for an int, and "1", which is below the lowest level
        // taken. On an error from_chars leaves level alone, so the error is tested as well as the
        // range.
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
        if (number.empty() || error != std::errc() || end != number.data() + number.size() || level < 2 ||
            level > kMaxLevel)
            return Fail(kExitUsage, "level= takes a level from 2 to 99, not \"" + ShownText(number) +
                                        "\"; nothing was written");
    } else if (name != "heal" && name != "revive" && name != "max" && name != "legal") {
        return Fail(kExitUsage, "unknown preset \"" + ShownText(name) +
                                    "\": use heal, revive, level=N, max or legal; nothing was written");
    }
    int code = 0;
    PartyData party{};
    const auto save = OpenParty(command, true, party, code);
    if (!save)
        return code;

    Preset preset;
    if (level > 0) {
        // A seed that was given is used even if it is 0, since the test is for its presence.
        // Otherwise one is drawn, and printing it is what makes the result repeatable. It is not
        // printed when the preset was refused.
        const std::uint32_t seed = command.seed ? *command.seed : std::random_device{}();
        preset = LevelPreset(party, command.member, level, SeededDraws(seed));
        if (preset.refused.empty())
            std::cout << "seed " << seed << " (give --seed " << seed << " to draw the same level-ups again)\n";
    } else {
        preset = name == "heal"     ? HealPreset(party, command.member)
                 : name == "revive" ? RevivePreset(party, command.member)
                 : name == "max"    ? MaxPreset(party, command.member)
                                    : LegalPreset(party, command.member);
    }
    // Both kinds of preset report a refusal in the same field, so this one test covers them. It
    // must come before WriteEdits, which looks at the edits alone.
    if (!preset.refused.empty())
        return Fail(kExitUsage, ShownText(preset.refused) + "; nothing was written");
    // The preset's edits take the same way as typed ones: judged again, written together, and
    // listed as changes.
    return WriteEdits(*save, command, party, preset.edits);
}

int ListBackupsOf(const CommandLine& command)
{
    const std::string folder = BackupFolder();
    // An empty path asks for the backups of all files; the heading and the line endings below test
    // the same condition to say whose each one is.
    const std::vector<Backup> backups = ListBackups(command.path);
    std::ostringstream out;
    if (backups.empty())
        out << "no backups" << (command.path.empty() ? std::string() : " of " + ShownText(command.path)) << " in "
            << ShownText(folder) << "\n";
    for (const Backup& backup : backups) {
        // The width applies to the size alone, right-aligned to 9 places, so the paths after it
        // start in one column for sizes up to 9 digits.
        out << backup.time << "  " << std::right << std::setw(9) << backup.size << "  " << ShownText(backup.path);
        // A file's own backups are of its folder; others are said with theirs.
        if (backup.folder.empty())
            out << "  (made before backups were kept by folder: of any " << ShownText(backup.of) << ")";
        else if (command.path.empty())
            out << "  (of " << ShownText(backup.folder) << "/" << ShownText(backup.of) << ")";
        out << "\n";
    }
    return Finish(0, out.str());
}

int Restore(const CommandLine& command)
{
    std::string backup, why;
    // The call takes "make a backup first", so the option is negated. It fills backup with the
    // path of the copy made of what was there before, which is not command.backup, the one being
    // restored. For a refusal it fills why.
    const IoResult put = RestoreBackup(command.backup, command.path, !command.noBackup, backup, command.force, why);
    if (!put) {
        // SlotChanged is a refusal with its reason in why; other failures are described by the
        // IoResult. The general message quotes landed, because a restore that broke off may have
        // left part of the backup in the file.
        if (put.failed == IoStep::SlotChanged)
            return Fail(kExitFile, "refusing to restore " + command.path + ": " + why + ". Nothing was written.");
        if (put.failed == IoStep::Busy)
            return Fail(kExitFile, command.path + " is being written by another program; try again. Nothing was written.");
        return Fail(kExitFile, "restoring " + command.path + " from " + command.backup + " failed: " + put.Describe() +
                                   ". " + (put.landed.empty() ? "Nothing was written." : put.landed));
    }
    std::ostringstream out;
    out << "restored " << ShownText(command.path) << " from " << ShownText(command.backup) << "\n";
    if (!backup.empty())
        out << "backup: " << ShownText(backup) << "\n";
    // Fail runs first, as an argument, so the warning is on stderr before the text is written. Its
    // kExitFile then becomes the code that Finish returns.
    if (!put.durable)
        return Finish(Fail(kExitFile, "written; " + put.note), out.str());
    return Finish(0, out.str());
}

namespace {

// The slot lines of a battery save as the game will list them.
std::string SlotLines(const BatterySave& save)
{
    std::string text;
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        text += ShownName(DescribeSlot(slot, save.saveSlots[slot - 1])) + "\n";
    return text;
}

// Opens a battery save to change its slots; nothing, with the exit code said, when it is none.
std::unique_ptr<OpenSave> OpenBatterySave(const std::string& path, bool noBackup, int& code, bool anyVersion = false,
                                          bool forUpdate = true)
{
    OpenFailure failure;
    // With forUpdate false the save is opened for reading, which is how Doctor looks without
    // repairing. The anyVersion flag is passed on for Doctor as well; the other callers leave both
    // at their defaults.
    auto save = OpenSave::OpenFile(path, forUpdate, failure, anyVersion);
    // Set ahead of the checks so that both failures below leave with it; it becomes 0 once the
    // save is known to be a battery save.
    code = kExitFile;
    if (!save) {
        FailToOpen(path, failure);
        return nullptr;
    }
    // Slots exist in battery saves alone, so the callers may use Slots and ChangeSlot without
    // asking again. For a file that is not writable the format is not named, as it was not
    // recognised well enough.
    if (!save->IsBatterySave()) {
        Fail(kExitFile, path + " is " + (save->Judged().writable ? "a " + save->Judged().format : "of no kind Pomander knows") +
                            ", not a battery save; nothing was written");
        return nullptr;
    }
    if (noBackup)
        save->SetBackups(false);
    code = 0;
    return save;
}

// Says why a write to a battery save failed, and what reached it.
int FailedWrite(const std::string& path, const IoResult& written)
{
    // The order matters: the tests that know exactly what happened come first, and the last
    // message serves the rest. Changed is tested twice, with and without landed, since "nothing
    // was written" would be false once bytes are in.
    if (written.failed == IoStep::Busy)
        return Fail(kExitFile, path + " is being written by another program; try again. Nothing was written.");
    if (written.failed == IoStep::Changed && written.landed.empty())
        return Fail(kExitFile, path + " was changed by another program since it was opened. Nothing was written.");
    if (written.failed == IoStep::Changed)
        return Fail(kExitFile, path + " was changed by another program while it was written. " + written.landed);
    if (written.failed == IoStep::Backup)
        return Fail(kExitFile, "writing to " + path + " failed: " + written.Describe() +
                                   ". Nothing was written; give --no-backup to write without a backup.");
    return Fail(kExitFile, "writing to " + path + " failed: " + written.Describe() + ". " +
                               (written.landed.empty() ? "Nothing was written." : written.landed));
}

// Ends a slot command: what failed, or the slots as the game will list them and the backup.
int FinishSlots(OpenSave& save, const std::string& path, const IoResult& written, const std::string& why,
                const std::string& done)
{
    if (!written) {
        // SlotChanged with a reason means the request did not suit what the slots hold, so it
        // counts as a usage error. Without a reason, or for other failures, it is treated as a
        // failed write.
        if (written.failed == IoStep::SlotChanged && !why.empty())
            return Fail(kExitUsage, why + "; nothing was written");
        return FailedWrite(path, written);
    }
    // Composed after the write, so the slot lines show the new state and the user can check the
    // outcome against what was asked.
    std::string text = done + "\n" + SlotLines(save.Slots());
    if (!save.LastBackup().empty())
        text += "backup: " + ShownText(save.LastBackup()) + "\n";
    // The text goes out first even though the command then fails: the slots were changed, and the
    // user needs to see how and where the backup is.
    if (!written.durable) {
        std::cout << text;
        return Fail(kExitFile, "written; " + written.note);
    }
    return Finish(0, text);
}

}  // namespace

namespace {

// A slot action on one battery save; `done` says what was done.
int ChangeSlotOf(const CommandLine& command, const OpenSave::SlotAction& action, const std::string& done)
{
    int code = 0;
    auto save = OpenBatterySave(command.path, command.noBackup, code);
    if (!save)
        return code;
    std::string why;
    // A refusal's reason comes back in why and is passed on untouched. Copy does not use this
    // helper, as it has to reword the reason when the target slot is occupied.
    const IoResult written = save->ChangeSlot(action, why);
    return FinishSlots(*save, command.path, written, why, done);
}

}  // namespace

int Swap(const CommandLine& command)
{
    // The two slots are given in the action and the order does not matter to the message. The
    // sentence is built beforehand but is printed by FinishSlots only if the write succeeded.
    return ChangeSlotOf(command, {OpenSave::SlotAction::Kind::Swap, command.slot, command.with},
                        "slot " + std::to_string(command.slot) + " and slot " + std::to_string(command.with) + " swapped");
}

int Clear(const CommandLine& command)
{
    return ChangeSlotOf(command, {OpenSave::SlotAction::Kind::Clear, command.slot},
                        "slot " + std::to_string(command.slot) + " cleared");
}

int Copy(const CommandLine& command)
{
    const std::string& to = command.target;
    const int slot = command.toSlot;
    // Within one battery save: the slot's two blocks, raw, as the game's Copy.
    if (!command.retroarch && SameFile(command.path, to)) {
        // Within one file both slots must be named and must differ. These are faults of the
        // command line, so they are refused before the file is opened.
        if (command.fromSlot < 0)
            return Fail(kExitUsage, "copying within " + to + " needs --from-slot 1 to 3");
        if (command.fromSlot == slot)
            return Fail(kExitUsage, "--from-slot and --to-slot are both " + std::to_string(slot) + " of the same file");
        int code = 0;
        auto save = OpenBatterySave(to, command.noBackup, code);
        if (!save)
            return code;
        std::string why;
        // When the target slot holds a game and --replace was not given, ChangeSlot sets this and
        // leaves that game's description in why. The text below then turns the description into a
        // full sentence before FinishSlots prints it.
        bool occupied = false;
        const IoResult written =
            save->ChangeSlot({OpenSave::SlotAction::Kind::Copy, command.fromSlot, slot, command.replace}, why, &occupied);
        if (occupied)
            why = "slot " + std::to_string(slot) + " of " + to + " holds " + ShownName(why) +
                  ": give --replace to copy over it";
        return FinishSlots(*save, to, written, why,
                           "slot " + std::to_string(command.fromSlot) + " copied to slot " + std::to_string(slot));
    }

    // The game to put in the slot, from FROM.
    CommandLine from = command;
    from.slot = -1;
    int code = 0;
    // The source is opened for reading, so one that could not be written to can still give its
    // game, with the warnings OpenForCommand prints.
    const auto source = OpenForCommand(from, false, code);
    if (!source)
        return code;
    const std::string fromWhat = source->IsLive() ? source->Path() : command.path;
    // The source's slot is checked here and not by ChooseGame, because it comes from --from-slot;
    // the messages must name that option and not --slot.
    if (source->IsBatterySave() && command.fromSlot < 0)
        return Fail(kExitUsage, command.path + " is a battery save: give --from-slot 1 to 3");
    if (!source->IsBatterySave() && command.fromSlot > 0)
        return Fail(kExitUsage, fromWhat + " is a state, which has no slots: leave out --from-slot");
    SavedGame game{};
    std::string why, warning;
    // Takes the game into memory before the target is touched, so a source that cannot be read
    // leaves the target as it was. SlotChanged stands for a refusal explained by why; other
    // failures are reading errors. A warning may come with a success and does not stop the copy.
    if (const IoResult taken = source->TakeGame(command.fromSlot, game, why, warning); !taken)
        return Fail(kExitFile, taken.failed == IoStep::SlotChanged ? "refusing " + fromWhat + ": " + why + " Nothing was written."
                                                                   : "cannot read the game from " + fromWhat + ": " + taken.Describe());
    if (!warning.empty())
        std::cerr << "pomander-cli: warning: " << warning << "\n";

    // Asked before the write, because PutGameInBatterySave may create the file and it would then
    // no longer look new.
    const bool fresh = !FileExists(to);
    BatterySave after;
    std::string backup;
    bool intoRunningGame = false;
    // The source is handed over too, since the target may be the running game's own battery save.
    // In that case the game also goes into its battery RAM and intoRunningGame comes back true,
    // which the closing text mentions.
    const IoResult written = PutGameInBatterySave(to, slot, game, command.replace, !command.noBackup, why, after, backup,
                                                  source.get(), &intoRunningGame);
    if (!written) {
        // EEXIST marks an occupied slot, with the game there described in why. It is a usage error
        // because adding --replace answers it; other refusals of the target are kExitFile.
        if (written.failed == IoStep::SlotChanged && written.error == EEXIST)
            return Fail(kExitUsage, to + ": " + ShownName(why) + ": give --replace to put the game over it; nothing was written");
        if (written.failed == IoStep::SlotChanged)
            return Fail(kExitFile, "refusing " + to + ": " + why + " Nothing was written.");
        return FailedWrite(to, written);
    }
    std::string text = "the game from " + ShownText(fromWhat) + " put in slot " + std::to_string(slot) +
                       (fresh ? " of a new " + ShownText(to) : std::string()) +
                       (intoRunningGame ? ", and into the running game's battery RAM, which RetroArch writes to the "
                                          "file when the content closes (read back)"
                                        : std::string()) +
                       "\n" + SlotLines(after);
    if (!backup.empty())
        text += "backup: " + ShownText(backup) + "\n";
    if (!written.durable) {
        std::cout << text;
        return Fail(kExitFile, "written; " + written.note);
    }
    return Finish(0, text);
}

int Doctor(const CommandLine& command)
{
    int code = 0;
    // Only a repair writes: a look needs no more than reading.
    auto save = OpenBatterySave(command.path, command.noBackup, code, /*anyVersion=*/true, /*forUpdate=*/command.repair);
    if (!save)
        return code;
    // The report comes from looking at the slots as they are now. It is copied out because a
    // repair makes a second look, which overwrites this one.
    OpenSave::SlotsNow slots;
    if (const IoResult read = save->LookAtSlots(slots); !read)
        return Fail(kExitFile, "cannot read " + command.path + ": " + read.Describe());
    DoctorReport report = slots.doctor;
    if (!report.notThisGame.empty())
        return Fail(kExitFile, command.path + ": " + report.notThisGame + "; nothing was written");
    std::vector<std::string> repaired;
    // With --repair but nothing repairable, no write and no backup is made, and the command goes
    // on as a plain look.
    if (command.repair && report.repairable) {
        std::string why;
        const IoResult written = save->ChangeSlot({OpenSave::SlotAction::Kind::RepairAll}, why);
        // The empty text for what was done is not printed, since FinishSlots returns before using
        // it when the write failed.
        if (!written)
            return FinishSlots(*save, command.path, written, why, {});
        // Must run before the second look: these findings are from before the repair and say what
        // was put right. Afterwards report is replaced and no longer has them.
        for (const DoctorFinding& f : report.findings) {
            if (!f.repair.empty())
                repaired.push_back((f.slot ? "slot " + std::to_string(f.slot) : std::string("version word")) + ": " +
                                   NameToUtf8(f.repair));
        }
        // Reads the save once more so that the findings and the exit code rest on what it holds
        // after the repair, not on the assumption that it worked.
        if (const IoResult read = save->LookAtSlots(slots); !read)
            return Fail(kExitFile, "cannot read " + command.path + " again: " + read.Describe());
        report = slots.doctor;
    }
    // Depends on the last look: a save that would have lost a game but was fully repaired gives 0,
    // and one still at risk gives kExitWouldLose.
    const int exit = report.loses ? kExitWouldLose : 0;
    if (command.json)
        return Finish(exit, DoctorJson(report, repaired));
    std::string text;
    for (const DoctorFinding& f : report.findings) {
        // Slot 0 means the finding concerns the save as a whole and no single slot.
        text += (f.slot ? "slot " + std::to_string(f.slot) : std::string("save")) + ": " + ShownName(f.found) +
                ": the game " + ShownName(f.gameDoes);
        // After --repair these findings come from the second look, so a remedy still listed is one
        // that was not carried out. Without --repair it is an offer. A finding that loses a game
        // and has no remedy is said to have none, so that silence is not taken for good news.
        if (!f.repair.empty())
            text += (command.repair ? "; still to repair: " : "; repair: ") + ShownName(f.repair);
        else if (f.loses)
            text += "; nothing sure can put it right";
        text += "\n";
    }
    for (const std::string& r : repaired)
        text += "repaired " + r + "\n";
    if (!save->LastBackup().empty())
        text += "backup: " + ShownText(save->LastBackup()) + "\n";
    text += report.loses ? "the game would lose a game at its next power-on\n"
                         : "the game would lose nothing at its next power-on\n";
    return Finish(exit, text);
}
