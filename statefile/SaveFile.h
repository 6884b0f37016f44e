#pragma once
// Opening a save for the editor or the command line: what kind of file it is,
// whether it may be written, and the one way an edit reaches it (under the
// file's lock, each write checked against the file that was opened).

#include <cstdio>
#include <functional>
#include <string>

#include "BatterySave.h"
#include "IoResult.h"
#include "PartyData.h"
#include "Platform.h"
#include "StateFileCheck.h"

// Refuses a write once the path no longer names the file that was opened, or
// the file's size has changed: the edit would land in a file nobody sees, or
// past its end.
class FileGuard {
public:
    FileGuard() = default;
    FileGuard(std::string path, const FileIdentity& opened) : path_(std::move(path)), opened_(opened) {}

    [[nodiscard]] IoResult Check(std::FILE* stream) const;

private:
    std::string path_;
    FileIdentity opened_;
};

struct SaveFileJudgement {
    bool refused = false;
    std::string why;      // for a refused file: the sentence that says why
    SaveKind kind = SaveKind::State;
    bool writable = true;  // false for a file of no kind Pomander knows
    std::string warning;   // for such a file: what it looks like
    BatterySave save;      // for a battery save: its slots
    FileIdentity identity;

    // What the file is, in the words of a refusal: "a save state", "a battery save".
    const char* KindName() const;
};

// Judges an open stream: a regular file long enough to hold a party, and
// then a ZSNES state (by its signature), a battery save (8,192 bytes, the US
// game's version) or a file of no known kind, which may be shown but not written.
[[nodiscard]] SaveFileJudgement JudgeSaveFile(std::FILE* stream);

// Writes an edit: takes the file's lock (IoStep::Busy when another program
// holds it), checks the file against `guard`, and runs `writes`, the party's
// writers. A state's fields reach the file one by one and the file is synced
// at the end; a battery-save slot is read again under the lock, its fields
// are staged and then committed copy by copy (SlotWrite). The lock is let go
// before returning.
[[nodiscard]] IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, const FileGuard* guard,
                                   const std::function<IoResult()>& writes);
