#pragma once
// Opening a save for the editor or the command line: what kind of file it is,
// whether it may be written, and the one way an edit reaches it (under the
// file's lock, each write checked against the file that was opened).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/BatterySave.h"
#include "formats/SlotTools.h"
#include "formats/Containers.h"
#include "formats/SaveFormats.h"
#include "io/FileGuard.h"
#include "io/IoResult.h"
#include "io/SaveStream.h"
#include "game/PartyData.h"
#include "io/Platform.h"
#include "formats/StateFileCheck.h"

struct SaveFileJudgement {
    bool refused = false;
    std::string why;      // for a refused file: the sentence that says why
    SaveKind kind = SaveKind::State;
    bool writable = true;  // false for a file of no kind Pomander knows
    std::string warning;   // for such a file: what it looks like
    BatterySave save;      // for a battery save: its slots
    FileIdentity identity;
    // The file's bytes as they were read: all of them, but for a ZSNES state,
    // whose writes are patched in place and touch only its image (from `bytesFrom` on).
    std::vector<std::uint8_t> bytes;
    long bytesFrom = 0;
    const SaveFormatRow* row = nullptr;  // its row of the list of formats; none for a file of no known kind
    std::string format;    // what it is: "ZSNES state", "Snes9x state, version 12, gzip", ...
    std::string romName;   // where the format names the game's ROM
    // For a state: whether the image holds a game in progress (its
    // favourite-thing field begins "PSI ", as every game's does once named).
    bool gameInProgress = true;
    std::uint8_t favouriteThing[4] = {};  // the four bytes found there
    // A file held in memory (every container): its layers, and the bytes the
    // party is read from and written to.
    std::shared_ptr<OpenedContainer> container;

    // What the file is, in the words of a refusal: "a save state", "a battery save".
    const char* KindName() const;
    // A guard for writes to the file at `path`: its identity, and its bytes as
    // read, kept as they are for a file patched in place and as a digest for
    // one written whole. The bytes are handed over to it.
    FileGuard TakeGuard(const std::string& path)
    {
        return FileGuard(path, identity, std::move(bytes), container ? FileGuard::Keep::Digest : FileGuard::Keep::Bytes,
                         bytesFrom);
    }
    // What holds the party: the file itself, or its bytes in memory.
    SaveStream PartyStream(std::FILE* file) const { return container ? SaveStream(container->inner) : SaveStream(file); }
    // Where a state's image lies in its party stream.
    PartyPlace StatePlace() const;
    // Why a state's party may not be written ("… holds no EarthBound game in
    // progress …"), or empty.
    std::string NotAGame() const;
};

// Judges an open stream: a regular file long enough to hold a party, and
// then a ZSNES state (by its signature), a battery save (8,192 bytes, the US
// game's version) or a file of no known kind, which may be shown but not written.
// With `anyVersion`, a battery save of another version word is taken too
// (for a look at what the game would make of it), not refused.
[[nodiscard]] SaveFileJudgement JudgeSaveFile(std::FILE* stream, bool anyVersion = false);

// Writes an edit: takes the file's lock (IoStep::Busy when another program
// holds it), checks the file against `guard` (IoStep::Changed when another
// program wrote it since it was read), and runs `writes`, the party's
// writers. A state's fields reach the file one by one, those whose bytes the
// file holds already not at all, and the file is synced at the end; a
// battery-save slot is read again under the lock, its fields are staged and
// then committed copy by copy (SlotWrite). The guard is asked again after
// the last sync, and then takes the file as it is. A failure after some
// bytes reached the file says what they were in its `landed`. `changed`,
// where given, tells whether any byte of the file changed. The lock is let
// go before returning.
[[nodiscard]] IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, FileGuard* guard,
                                   const std::function<IoResult()>& writes, bool* changed = nullptr);

// Writes an edit to any save: in place as WriteToSave does, or, for a file
// held in memory, into its bytes there and then the whole file built again
// in its own format, opened again and compared with what was meant, and put
// in place by ReplaceWholeFile, after which `file` is the new file, opened
// again, and `guard` checks for it. An edit that changes no byte writes
// nothing. A file with other names (hard links) is not written whole. On a
// failure the bytes in memory are as the file holds them.
[[nodiscard]] IoResult WriteEdit(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard, PartyData& party,
                                 int slot, const std::function<IoResult()>& writes, bool* changed = nullptr);

// Puts `bytes` in place of the file at `path` whole, as a file written whole
// is (beside it, synced, renamed over it, under its lock, refused for a file
// with other names), or makes it where there is none. With `backupFirst`
// the file as it is is backed up first (its path in `backup`).
[[nodiscard]] IoResult ReplaceFileWith(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                       bool backupFirst, std::string& backup);

// Writes a battery save's slots: takes the file's lock and checks it against
// `guard` as WriteEdit does, reads the save as it is now, asks `plan` what it
// is to become (false, with `why`, refuses: IoStep::SlotChanged), and puts
// the changed blocks in place one by one (PutBlocks), or, for a save in a
// container, into its bytes and then the whole file. The judgement's slots
// are judged again from what was written. `changed` tells whether anything was.
[[nodiscard]] IoResult WriteSlots(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard,
                                  const std::function<bool(const std::uint8_t (&now)[kBatterySaveSize],
                                                           SlotPlan& plan, std::string& why)>& plan,
                                  std::string& why, bool* changed = nullptr);

// Whether two paths name one file; whether a path names one at all.
bool SameFile(const std::string& a, const std::string& b);
bool FileExists(const std::string& path);

// Puts the backup at `backupPath` back in place of the file at `path`
// (ReplaceFileWith, backing the file up first where `backupFirst`). A backup
// that is no regular file, no save Pomander knows, or (unless `anyKind`) not
// the same kind and format of save as the file is refused: IoStep::SlotChanged
// with `why`.
[[nodiscard]] IoResult RestoreBackup(const std::string& backupPath, const std::string& path, bool backupFirst,
                                     std::string& backup, bool anyKind, std::string& why);
