/*
 * Gives one opened game, whether from a save state, a battery save or the game running in
 * RetroArch, a common set of operations for reading and changing it. An object either owns a
 * stream in file_, with its judgement in judged_ and its guard in guard_, or holds a link_ with
 * the game's memory in game_ and an editable copy in gameBytes_. Opening judges the file, Choose
 * picks a battery save's slot, and ReadParty and Apply then work at place_. Slot changes go
 * through ChangeSlots with a planning callback. TakeGame and PutGameInBatterySave together carry a
 * game from one source into a slot.
 */
#include "OpenSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "formats/SaveDoctor.h"
#include "formats/SlotTools.h"
#include "io/Backups.h"
#include "io/Platform.h"
#include "io/StreamIo.h"

// With forUpdate and orReading both set, a file that may not be written is opened for reading
// instead and the result is marked read-only. On failure null comes back, with the reason in
// `failure`. `open` takes the place of OpenSaveStream when it is not empty.
std::unique_ptr<OpenSave> OpenSave::OpenFile(const std::string& path, bool forUpdate, OpenFailure& failure,
                                             bool anyVersion, bool orReading, const StreamOpener& open)
{
    failure = OpenFailure{};
    const auto opened = [&](bool update) { return open ? open(path, update) : OpenSaveStream(path.c_str(), update); };
    errno = 0;
    std::FILE* stream = opened(forUpdate);
    bool readOnly = false;
    // Only refusals of access lead to a second try. A missing file (ENOENT), for instance, fails
    // at once, as reading it would fail too.
    if (!stream && forUpdate && orReading && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int why = errno;
        errno = 0;
        stream = opened(false);
        readOnly = stream != nullptr;
        // The caller asked to update, so the first refusal is the one reported: after EACCES and
        // then ENOENT, the message is for EACCES.
        if (!stream)
            errno = why;
    }
    if (!stream) {
        failure.why = errno != 0 ? std::strerror(errno) : "";
        return nullptr;
    }
    auto save = Adopt(stream, path, failure, anyVersion);
    if (save)
        save->readOnly_ = readOnly;
    return save;
}

// Takes ownership of the stream whether it returns an object or null: once file_ is set, returning
// null destroys `save`, whose destructor closes the stream. The caller must not close it again.
std::unique_ptr<OpenSave> OpenSave::Adopt(std::FILE* stream, const std::string& path, OpenFailure& failure,
                                          bool anyVersion)
{
    failure = OpenFailure{};
    std::unique_ptr<OpenSave> save(new OpenSave);
    save->path_ = path;
    save->file_ = stream;
    try {
        if (!save->JudgeOpened(failure, anyVersion))
            return nullptr;
    } catch (const std::bad_alloc&) {
        failure.outOfMemory = true;
        failure.why = "there is not enough memory to open it";
        return nullptr;
    }
    return save;
}

bool OpenSave::JudgeOpened(OpenFailure& failure, bool anyVersion)
{
    judged_ = JudgeSaveFile(file_, anyVersion);
    failure.kind = judged_.KindName();
    if (judged_.refused) {
        failure.refused = true;
        failure.why = judged_.why;
        return false;
    }
    // The backup hook is hung on guard_, so guard_ must hold this file's guard before SetBackups
    // runs. Backups start switched on.
    guard_ = judged_.TakeGuard(path_);
    SetBackups(true);
    if (judged_.kind == SaveKind::State)
        place_ = judged_.StatePlace();
    return true;
}

std::unique_ptr<OpenSave> OpenSave::Connect(const RetroArchAddress& address, std::string& error)
{
    std::unique_ptr<OpenSave> save(new OpenSave);
    save->link_ = std::make_unique<RetroArchLink>(address);
    auto game = save->link_->Connect(error);
    if (!game)
        return nullptr;
    save->game_ = std::move(*game);
    // Two copies are kept: game_.memory is what the game held when last read, and gameBytes_ takes
    // the edits, so that Apply can compare the two and go back.
    save->gameBytes_ = save->game_.memory;
    save->path_ = "RetroArch at " + address.Text();
    save->judged_.format = "running game";
    save->place_.imageBase = 0;  // the memory read starts at the image
    return save;
}

OpenSave::~OpenSave()
{
    (void)Close();
}

const RetroArchAddress& OpenSave::Address() const
{
    static const RetroArchAddress none;
    return link_ ? link_->Address() : none;
}

std::string OpenSave::WhyNotWritable() const
{
    if (link_)
        return {};
    if (!judged_.writable)
        return judged_.warning;
    return judged_.NotAGame();
}

// Slots count from 1 and the array from 0, so slot 2 is saveSlots[1]; the range is tested first to
// keep the index in bounds. Other kinds accept only 0, their one game. A refusal leaves the former
// choice in slot_ and place_.
bool OpenSave::Choose(int slot)
{
    if (!IsBatterySave())
        return slot == 0;
    if (slot < 1 || slot > kSaveSlotCount || judged_.save.saveSlots[slot - 1].state != SlotState::Game)
        return false;
    slot_ = slot;
    place_ = judged_.save.PlaceOf(slot);
    return true;
}

// A battery save needs a successful Choose first, since opening sets place_ only for a state. With
// a link the bytes come from gameBytes_, with no new request to the game; Refresh fetches newer
// ones.
IoResult OpenSave::ReadParty(PartyData& party)
{
    party.place = place_;
    if (link_)
        return ReadPartyData(SaveStream(gameBytes_), party);
    return ReadPartyData(judged_.PartyStream(file_), party);
}

// Runs `writes` against the copied memory or the file's stream. With a link, the edit is sent to
// the game only after `writes` has succeeded on the copy; if either step fails, the copy is
// restored and `party` is read back from it. With a file, WriteEdit gets the callback along with
// the guard and the slot.
IoResult OpenSave::Apply(PartyData& party, const std::function<IoResult(SaveStream)>& writes, bool* changed)
{
    if (changed)
        *changed = false;
    if (link_) {
        // Into a copy of the game's memory, then to the game.
        IoResult made = writes(SaveStream(gameBytes_));
        std::string error;
        if (made) {
            const bool differs = gameBytes_ != game_.memory;
            if (link_->Write(game_, gameBytes_, error)) {
                if (changed)
                    *changed = differs;
                return {};
            }
            made = IoResult{IoStep::Live, 0};
            made.detail = error;
        }
        // The copy goes back to what the game held when last read.
        gameBytes_ = game_.memory;
        (void)ReadPartyData(SaveStream(gameBytes_), party);
        return made;
    }
    if (!file_)
        return {IoStep::Replaced, 0};
    const SaveStream stream = judged_.PartyStream(file_);
    const IoResult written = WriteEdit(file_, judged_, &guard_, party, slot_, [&] { return writes(stream); }, changed);
    // Where the slot's copy was taken from may have been judged anew.
    place_ = party.place;
    return written;
}

IoResult OpenSave::ChangeSlots(
    const std::function<bool(const std::uint8_t (&)[kBatterySaveSize], SlotPlan&, std::string&)>& plan,
    std::string& why, bool* changed)
{
    if (link_ || !file_)
        return {IoStep::SlotChanged, EINVAL};
    return WriteSlots(file_, judged_, &guard_, plan, why, changed);
}

// Turns an action into a plan from `now`, the bytes given to the callback, and not from judged_,
// so that the decision rests on the same bytes the plan is built from. `occupied` tells a target
// slot that is in the way from other refusals: repeating the copy with `replace` set gets past it.
IoResult OpenSave::ChangeSlot(const SlotAction& action, std::string& why, bool* occupied, bool* changed)
{
    if (occupied)
        *occupied = false;
    using Kind = SlotAction::Kind;
    return ChangeSlots(
        [&](const std::uint8_t (&now)[kBatterySaveSize], SlotPlan& plan, std::string& refusal) {
            switch (action.kind) {
            case Kind::Copy: {
                if (std::string notCopyable = WhyNotCopyable(now, action.slot); !notCopyable.empty()) {
                    refusal = notCopyable;
                    return false;
                }
                const BatterySave judged = JudgeBatterySave(now);
                // A damaged target counts as occupied too, since only Empty passes without
                // `replace`.
                if (!action.replace && judged.saveSlots[action.other - 1].state != SlotState::Empty) {
                    refusal = SlotContent(action.other, judged);
                    if (occupied)
                        *occupied = true;
                    return false;
                }
                plan = PlanCopy(now, action.slot, action.other);
                return true;
            }
            case Kind::Swap: plan = PlanSwap(now, action.slot, action.other); return true;
            case Kind::Clear: plan = PlanClear(now, action.slot); return true;
            case Kind::Repair: plan = RepairOf(now, action.slot); return true;  // only that finding's repair
            case Kind::RepairAll: plan = ExamineBatterySave(now).repaired; return true;
            }
            return false;
        },
        why, changed);
}

// Reads the file once and derives everything from those bytes, so the summary, the findings and
// the reasons against copying agree with each other. When the read fails, `now` is left as it was.
IoResult OpenSave::LookAtSlots(SlotsNow& now)
{
    std::uint8_t bytes[kBatterySaveSize];
    if (const IoResult read = ReadBatterySaveBytes(bytes); !read)
        return read;
    now.held = JudgeBatterySave(bytes);
    now.doctor = ExamineBatterySave(bytes);
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        now.whyNotCopyable[slot - 1] = WhyNotCopyable(bytes, slot);
    now.blank = IsBlankBatterySave(bytes);
    return {};
}

IoResult OpenSave::ReadBatterySaveBytes(std::uint8_t (&bytes)[kBatterySaveSize])
{
    if (link_ || !file_ || !IsBatterySave())
        return {IoStep::Read, EINVAL};
    return judged_.PartyStream(file_).Read(0, bytes, sizeof bytes);
}

// `offset` counts from the start of the console's work RAM, which the SNES maps at address
// 0x7E0000. A battery save holds no work RAM, so it is refused.
IoResult OpenSave::ReadWorkRam(long offset, std::uint8_t* bytes, std::size_t count)
{
    if (IsBatterySave())
        return {IoStep::Read, EINVAL};
    // Used for files: the image's file offset less its offset in work RAM is where work RAM
    // starts. If the image lay at 1000 in the file and at 300 in work RAM, work RAM would start at
    // 700.
    const long workRam = place_.imageBase - kImageInWorkRam;  // where the image lies, less its place in work RAM
    if (link_) {
        std::vector<std::uint8_t> read;
        std::string error;
        if (!link_->ReadMemory(0x7E0000 + static_cast<std::uint32_t>(offset), count, read, error)) {
            IoResult failed{IoStep::Live, 0};
            failed.detail = error;
            return failed;
        }
        std::copy(read.begin(), read.end(), bytes);
        return {};
    }
    return judged_.PartyStream(file_).Read(workRam + offset, bytes, count);
}

// Fills `game` from a slot or from work RAM. A non-empty `warning` goes with a success, while
// `why` explains a refusal. `slot` matters only for a battery save, where it must hold a game.
IoResult OpenSave::TakeGame(int slot, SavedGame& game, std::string& why, std::string& warning)
{
    warning.clear();
    if (IsBatterySave()) {
        std::uint8_t bytes[kBatterySaveSize];
        if (slot < 1 || slot > kSaveSlotCount || judged_.save.saveSlots[slot - 1].state != SlotState::Game ||
            !judged_.save.saveSlots[slot - 1].shown) {
            why = "slot " + std::to_string(slot) + " holds no game the game would show";
            return {IoStep::SlotChanged, 0};
        }
        if (const IoResult read = ReadBatterySaveBytes(bytes); !read)
            return read;
        game = ShownGame(bytes, slot);
        return {};
    }
    if (const std::string notGame = WhyNotWritable(); !notGame.empty()) {
        why = notGame;
        return {IoStep::SlotChanged, 0};
    }
    // The Japanese edition lays its slots out otherwise; a state tells it only
    // where its format names the ROM (Mesen 2, or RetroArch's content).
    const std::string rom = link_ ? game_.content : judged_.romName;
    for (const char* japanese : {"Mother 2", "MOTHER 2", "Mother2", "MOTHER2", "(Japan)", "(J)"}) {
        if (rom.find(japanese) != std::string::npos) {
            why = "Its game is of the Japanese edition (" + rom + "), whose slots are laid out otherwise; Pomander "
                  "puts games of the US edition into battery saves.";
            return {IoStep::SlotChanged, 0};
        }
    }
    std::uint8_t timer[4];
    // The timer lies apart from the image in work RAM, so it is read on its own. It is laid over
    // the image's play time only after the image has been read, or the image would overwrite it.
    if (IoResult read = ReadWorkRam(kImageInWorkRam, game.data(), game.size());
        !read || !(read = ReadWorkRam(kTimerInWorkRam, timer, sizeof timer)))
        return read;
    std::copy(std::begin(timer), std::end(timer), game.begin() + kPlayTimeImageOffset);
    // The game compares the whole 16-bit word.
    const int walking = game[kWalkingStyleImageOffset] | game[kWalkingStyleImageOffset + 1] << 8;
    if (walking != 0 && walking != 10)
        warning = "The game was taken where it could not have saved: its walking style " + std::to_string(walking) +
                  " is not 0 or 10 (on foot), as on a ladder, a rope, stairs, an escalator or a bicycle, and the "
                  "party may appear so after loading. Save the state on the overworld, out of battle and out of a "
                  "cut-scene.";
    return {};
}

namespace {

std::string SlotHolding(int slot, const BatterySave& judged)
{
    return "slot " + std::to_string(slot) + " holds " + SlotContent(slot, judged);
}

// Handles three cases: with no file, a new save is made with the game in it; a blank save is
// formatted the same way; a formatted one changes only if its version fits and the slot is empty
// or `replace` is set.
IoResult PutGameInFile(const std::string& path, int slot, const SavedGame& game, bool replace, bool backups,
                       std::string& why, BatterySave& after, std::string& backup)
{
    backup.clear();
    if (!FileExists(path)) {
        std::uint8_t fresh[kBatterySaveSize];
        NewBatterySave(fresh);
        const SlotPlan plan = PlanSave(fresh, slot, game);
        std::string none;
        const IoResult made =
            ReplaceFileWith(path, std::vector<std::uint8_t>(std::begin(plan.save), std::end(plan.save)), false, none);
        if (made)
            after = JudgeBatterySave(plan.save);
        return made;
    }
    // A blank battery save (as an emulator makes one) the game formats at
    // power-on: it takes a game as a new one does. Any other version is refused.
    OpenFailure failure;
    auto save = OpenSave::OpenFile(path, true, failure, /*anyVersion=*/true);
    if (!save) {
        why = failure.why;
        return {failure.refused ? IoStep::SlotChanged : IoStep::Read, 0};
    }
    if (!save->IsBatterySave()) {
        why = "it is " + (save->Judged().writable ? "a " + save->Judged().format : std::string("of no kind Pomander knows")) +
              ", not a battery save";
        return {IoStep::SlotChanged, 0};
    }
    // Comes before ChangeSlots because the hook acts on the first write, and opening has switched
    // backups on.
    save->SetBackups(backups);
    bool holds = false;
    IoResult written = save->ChangeSlots(
        [&](const std::uint8_t (&now)[kBatterySaveSize], SlotPlan& plan, std::string& refusal) {
            if (IsBlankBatterySave(now)) {
                // As the game formats it, with the game in its slot; every
                // block then differs, and the version word goes last.
                std::uint8_t fresh[kBatterySaveSize];
                NewBatterySave(fresh);
                std::memcpy(plan.save, now, sizeof plan.save);
                plan.PutChangedBlocks(PlanSave(fresh, slot, game).save);
                return true;
            }
            const BatterySave judged = JudgeBatterySave(now);
            if (const std::string problem = judged.VersionProblem(); !problem.empty()) {
                refusal = problem;
                return false;
            }
            if (judged.saveSlots[slot - 1].state != SlotState::Empty && !replace) {
                holds = true;
                refusal = SlotHolding(slot, judged);
                return false;
            }
            plan = PlanSave(now, slot, game);
            return true;
        },
        why);
    // EEXIST marks the one refusal that the same call with `replace` set would get past.
    if (holds)
        written.error = EEXIST;  // the slot holds a game
    after = save->Slots();
    backup = save->LastBackup();
    return written;
}

}  // namespace

bool OpenSave::RunsBatterySave(const std::string& path) const
{
    if (!link_)
        return false;
    namespace fs = std::filesystem;
    const auto utf8 = [](const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); };
    const std::size_t slash = path.find_last_of("/\\"), start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The file name without folder and extension. A dot before `start` belongs to a folder: in
    // /saves.d/EarthBound the dot is at 6 and the name starts at 9, so the whole name is kept.
    const std::string stem = path.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start);
    if (stem != game_.content)
        return false;
    // Where RetroArch says where it keeps battery saves, the file must be there
    // (or in a folder of a core's there); where it does not, beside the content.
    const std::string folder = link_->SaveFileDirectory();
    if (folder.empty())
        return true;
    std::error_code error;
    const fs::path kept = fs::weakly_canonical(utf8(folder), error);
    const fs::path in = fs::weakly_canonical(fs::absolute(utf8(path), error).parent_path(), error);
    // The file's folder may be the save folder itself or one directly inside it; two levels down
    // does not match.
    return in == kept || in.parent_path() == kept;
}

// The order matters: the running game's battery RAM is read and its slot checked before the file
// is touched, so a refusal there changes nothing; then the file is written, and last the RAM. When
// no running game uses this save, only PutGameInFile does any work.
IoResult PutGameInBatterySave(const std::string& path, int slot, const SavedGame& game, bool replace, bool backups,
                              std::string& why, BatterySave& after, std::string& backup, OpenSave* running,
                              bool* intoRunningGame)
{
    if (intoRunningGame)
        *intoRunningGame = false;
    // RetroArch writes the running game's battery RAM over its battery save
    // when the content closes: a slot put only into the file would be undone.
    const bool runs = running && running->RunsBatterySave(path);
    std::vector<std::uint8_t> ram;
    if (runs) {
        std::string error;
        if (!running->link_->ReadBatteryRam(ram, error)) {
            why = "RetroArch runs the game whose battery save this is (" + running->game_.content + ", on " +
                  running->game_.core + ") and writes the game's battery RAM over it when the content closes, but "
                  "the core does not let Pomander reach that RAM (" + error + "), so the copy would be undone. Close "
                  "the content in RetroArch first, or copy into another file.";
            return {IoStep::SlotChanged, 0};
        }
        std::uint8_t held[kBatterySaveSize];
        std::copy(ram.begin(), ram.end(), held);
        const BatterySave inRam = JudgeBatterySave(held);
        if (inRam.IsUsGame() && inRam.saveSlots[slot - 1].state != SlotState::Empty && !replace) {
            why = SlotHolding(slot, inRam) + " in the running game's battery RAM";
            return {IoStep::SlotChanged, EEXIST};
        }
    }
    IoResult written = PutGameInFile(path, slot, game, replace, backups, why, after, backup);
    if (!written || !runs)
        return written;
    // The same slot into the battery RAM, its other slots as the game holds
    // them there; a battery RAM the game has not formatted yet (the file was
    // not there when the content was loaded) takes the file as it is now.
    std::uint8_t now[kBatterySaveSize];
    std::copy(ram.begin(), ram.end(), now);
    std::vector<std::uint8_t> wanted;
    std::string error;
    if (JudgeBatterySave(now).IsUsGame()) {
        const SlotPlan plan = PlanSave(now, slot, game);
        wanted.assign(std::begin(plan.save), std::end(plan.save));
    } else {
        OpenFailure failure;
        const auto reread = OpenSave::OpenFile(path, false, failure);
        if (!reread || !reread->ReadBatterySaveBytes(now))
            error = "the file written could not be read again";
        wanted.assign(std::begin(now), std::end(now));
    }
    if (!error.empty() || !running->link_->WriteBatteryRam(ram, wanted, error)) {
        // The result stays a success because the file was written; `durable` and `note` tell the
        // caller that the copy may not last.
        written.durable = false;
        written.note = "the running game's battery RAM could not be given the same slot (" + error +
                       "), and RetroArch writes that RAM over the file when the content closes: copy again before "
                       "closing it";
        return written;
    }
    if (intoRunningGame)
        *intoRunningGame = true;
    return written;
}

IoResult OpenSave::CheckOnDisk() const
{
    if (link_ || !file_)
        return {};
    return guard_.CheckPath();
}

StateFileCheck OpenSave::CheckFile() const
{
    if (link_ || judged_.container || !file_)
        return {};
    return CheckStateFile(file_, path_.c_str(), &judged_.kind);
}

// For a file there is nothing to fetch, so it succeeds. With a link, the working copy is replaced
// along with game_.memory; otherwise the next Apply would send old bytes back to the game as if
// they were edits.
bool OpenSave::Refresh(std::string& error)
{
    if (!link_)
        return true;
    if (!link_->Refresh(game_, error))
        return false;
    gameBytes_ = game_.memory;
    return true;
}

// The hook captures `this`, so the object must stay at one address while guard_ can call it; the
// factories return it by unique_ptr, which keeps it there. nullptr takes the hook away.
void OpenSave::SetBackups(bool on)
{
    guard_.OnFirstWrite(on ? std::function<IoResult()>([this] { return MakeBackup(); }) : nullptr);
}

std::vector<Backup> OpenSave::Backups() const
{
    if (link_)
        return {};
    return ListBackups(path_);
}

IoResult OpenSave::MakeBackup()
{
    // The file as it is now, under the lock: what the write is about to change.
    FileIdentity now;
    // An identity that cannot be read becomes a read failure, which skips the copy and ends below
    // as a Backup failure with the reason in `detail`.
    IoResult read = IdentityOf(file_, now) ? IoResult{} : FailedAt(IoStep::Read);
    if (read && !now.known)
        return {};  // a stream with no file behind it: nothing to back up
    std::string why;
    if (read)
        read = CopyToBackup(path_, file_, now.size, lastBackup_, &why);
    if (read)
        return {};
    IoResult failed{IoStep::Backup, 0};
    failed.detail = why.empty() ? read.Describe() + " (in " + BackupFolder() + ")" : why;
    return failed;
}

// Can be called repeatedly: file_ becomes null as it is passed to fclose, so the destructor's
// later call finds nothing and the stream is not closed twice. fclose writes out buffered bytes,
// so its failure can mean lost data and is reported as Flush.
IoResult OpenSave::Close()
{
    if (!file_)
        return {};
    errno = 0;
    judged_ = SaveFileJudgement{};  // and the bytes it held in memory
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (closed)
        return {};
    return FailedAt(IoStep::Flush);
}
