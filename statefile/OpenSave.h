#pragma once
// A save that is open, for the editor and the command line alike: a file
// (a state or a battery save, of any format the core knows) or the game
// running in RetroArch. It is opened and judged once; a game is chosen (a
// battery slot, or a state's one game); its party is read; edits are applied
// through the party's writers and reach their home the one way the format
// has (SaveFile.h); what another program does to the file meanwhile is
// noticed; and it is closed.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SaveFile.h"
#include "formats/SaveDoctor.h"
#include "formats/StateFileCheck.h"
#include "game/PartyData.h"
#include "io/Backups.h"
#include "io/FileGuard.h"
#include "io/IoResult.h"
#include "live/RetroArch.h"

// Why a file could not be opened as a save.
struct OpenFailure {
    bool refused = false;  // it opened, and was judged of no use; otherwise the system refused to open it
    std::string why;       // the judgement's sentence, or the system's words (strerror)
    const char* kind = "a save state";  // what it was taken for: "a save state", "a battery save"
    bool outOfMemory = false;  // there was not memory enough to read it
};

class OpenSave {
public:
    // How a file's stream is opened: OpenSaveStream, unless the caller (a
    // test) opens its streams another way. Nothing, with errno, on a failure.
    using StreamOpener = std::function<std::FILE*(const std::string& path, bool forUpdate)>;
    // Opens the file at `path` (UTF-8) for reading or for update and judges
    // it: the one way a file is opened. Nothing, with `failure`, when it
    // cannot be opened or is refused. With `anyVersion`, a battery save of
    // another version word opens too. With `orReading`, a file that may not
    // be written here (EACCES, EROFS, EPERM) opens for reading instead, and
    // ReadOnly() says so.
    static std::unique_ptr<OpenSave> OpenFile(const std::string& path, bool forUpdate, OpenFailure& failure,
                                              bool anyVersion = false, bool orReading = false,
                                              const StreamOpener& open = {});
    // The game running in RetroArch, connected and read.
    static std::unique_ptr<OpenSave> Connect(const RetroArchAddress& address, std::string& error);

    ~OpenSave();
    OpenSave(const OpenSave&) = delete;
    OpenSave& operator=(const OpenSave&) = delete;

    bool IsLive() const { return link_ != nullptr; }
    // A file opened for reading only, where it was asked for update.
    bool ReadOnly() const { return readOnly_; }
    const std::string& Path() const { return path_; }
    // What the file is: its kind, format, ROM, slots, a warning. A running game is a state.
    const SaveFileJudgement& Judged() const { return judged_; }
    bool IsBatterySave() const { return judged_.kind == SaveKind::BatterySave; }
    const BatterySave& Slots() const { return judged_.save; }
    // For a running game: what runs, and where.
    const RunningGame& Game() const { return game_; }
    const RetroArchAddress& Address() const;
    // Why the party may not be written (a file of no known kind, no game in
    // progress), or empty.
    std::string WhyNotWritable() const;

    // The game to read and write: a battery save's slot (1 to 3), which must
    // hold a game, or 0 for a state. False when it cannot be chosen.
    bool Choose(int slot);
    int Slot() const { return slot_; }

    // The chosen game's party, read from what the save holds now (its place set).
    [[nodiscard]] IoResult ReadParty(PartyData& party);
    // Writes an edit: `writes` runs the party's writers on the stream it is
    // given. A file's edit is written as WriteEdit writes it; a running
    // game's goes into its memory, each changed run of bytes as one command,
    // and is read back (a failure says in `detail` what reached the game).
    // `changed` tells whether any byte changed.
    [[nodiscard]] IoResult Apply(PartyData& party, const std::function<IoResult(SaveStream)>& writes,
                                 bool* changed = nullptr);
    // Changes a battery save's slots: `plan` is given the save as it is now,
    // under the lock, and says what it is to become (WriteSlots).
    [[nodiscard]] IoResult ChangeSlots(
        const std::function<bool(const std::uint8_t (&now)[kBatterySaveSize], SlotPlan& plan, std::string& why)>& plan,
        std::string& why, bool* changed = nullptr);
    // One action on a battery save's slots, as the game's file menu and its
    // power-on would leave them, planned from the save as it is under the lock.
    struct SlotAction {
        enum class Kind { Copy, Swap, Clear, Repair, RepairAll };
        Kind kind;
        int slot = 0;          // the slot acted on; a repair's finding (0: the version word)
        int other = 0;         // the slot copied to, or swapped with
        bool replace = true;   // a copy over a slot that holds a game; otherwise refused
    };
    // Does `action` (WriteSlots). A copy of a slot whose game the game would
    // not load is refused with `why`; one over a slot that holds a game,
    // without `replace`, with `why` naming that game and `occupied` set.
    [[nodiscard]] IoResult ChangeSlot(const SlotAction& action, std::string& why, bool* occupied = nullptr,
                                      bool* changed = nullptr);
    // A battery save's slots as they are now (after its last write): as the
    // game will list them, what its power-on will make of them, why each
    // slot's game may not be copied (empty where it may), and whether the
    // save is blank, as an emulator makes one.
    struct SlotsNow {
        BatterySave held;
        DoctorReport doctor;
        std::string whyNotCopyable[kSaveSlotCount];
        bool blank = false;
    };
    [[nodiscard]] IoResult LookAtSlots(SlotsNow& now);
    // The whole battery save as it is (after its last write).
    [[nodiscard]] IoResult ReadBatterySaveBytes(std::uint8_t (&bytes)[kBatterySaveSize]);
    // The bytes of a state's work RAM at `offset` (a state only).
    [[nodiscard]] IoResult ReadWorkRam(long offset, std::uint8_t* bytes, std::size_t count);

    // The game as a battery slot would hold it: from a state or the running
    // game, its image as the game's save takes it (the live frame counter for
    // its play time); from a battery save, slot `slot` as the game shows it.
    // `warning` says when the state's moment is one the game could not have
    // saved at. IoStep::SlotChanged with `why` when there is no game to take.
    [[nodiscard]] IoResult TakeGame(int slot, SavedGame& game, std::string& why, std::string& warning);

    // Whether the file at the path is still the one read, with the bytes read
    // (this program's own writes kept in step): what a watcher asks.
    [[nodiscard]] IoResult CheckOnDisk() const;
    // Whether the file still holds a whole party where it was opened (a
    // running game, or a file written whole, always does until its guard says otherwise).
    [[nodiscard]] StateFileCheck CheckFile() const;
    // A running game's memory read again; false with `error`.
    bool Refresh(std::string& error);
    // Whether a backup of the file is made before its first write (yes unless told).
    void SetBackups(bool on);
    // The backups of this file (by its name), newest first.
    std::vector<Backup> Backups() const;
    // The backup made before the last write, or empty.
    const std::string& LastBackup() const { return lastBackup_; }
    // Closes the file; a close that failed may have lost buffered writes.
    [[nodiscard]] IoResult Close();

    // For the game running in RetroArch: whether the battery save at `path`
    // is its content's, which RetroArch writes the game's battery RAM over
    // when the content closes (its name is the content's, in RetroArch's
    // savefile_directory where it names one).
    bool RunsBatterySave(const std::string& path) const;

private:
    friend IoResult PutGameInBatterySave(const std::string&, int, const SavedGame&, bool, bool, std::string&,
                                         BatterySave&, std::string&, OpenSave*, bool*);
    OpenSave() = default;
    static std::unique_ptr<OpenSave> Adopt(std::FILE* stream, const std::string& path, OpenFailure& failure,
                                           bool anyVersion);
    bool JudgeOpened(OpenFailure& failure, bool anyVersion);
    IoResult MakeBackup();

    std::string path_;
    std::FILE* file_ = nullptr;
    SaveFileJudgement judged_;
    FileGuard guard_;
    int slot_ = 0;
    PartyPlace place_;
    // A running game: its link, what it held when last read, and the copy the party is read from and written to.
    std::unique_ptr<RetroArchLink> link_;
    RunningGame game_;
    std::vector<std::uint8_t> gameBytes_;
    std::string lastBackup_;
    bool readOnly_ = false;
};

// Puts `game` into slot `slot` of the battery save at `path` as the game's
// save writes one, making a new battery save where there is no file; a slot
// holding a game is replaced only with `replace` (IoStep::SlotChanged with
// EEXIST, and `why`, otherwise). `after` is the save's slots as the game will list them;
// `backup`, the backup made of the file first (where `backups`). Where
// `running`, the game running in RetroArch, runs the game whose battery save
// this is, the slot goes into the running game's battery RAM too and is read
// back (`intoRunningGame` says so), or, where its core does not map that RAM,
// nothing is written (IoStep::SlotChanged, `why`).
[[nodiscard]] IoResult PutGameInBatterySave(const std::string& path, int slot, const SavedGame& game, bool replace,
                                            bool backups, std::string& why, BatterySave& after, std::string& backup,
                                            OpenSave* running = nullptr, bool* intoRunningGame = nullptr);
