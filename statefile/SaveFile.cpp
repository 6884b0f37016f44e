/*
 * Decides what an open file is, and carries edits, slot changes and whole-file replacements back
 * to disk. Judging comes first: it records the kind, the format row, the bytes read and the file's
 * identity, and the later writes use that record to choose their way home. The writes spelled out
 * here take the lock, compare the file with what was read, and only then change anything, so the
 * order of those steps matters. Restoring a backup judges it first and then goes through the same
 * replacement as any whole file.
 */
#include "SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/WholeFile.h"
#include "formats/ZsnesState.h"
#include "io/Backups.h"
#include "io/StreamIo.h"

namespace {

// The head is only a hint: when it cannot be read, as in a file shorter than a signature, the
// sentence about a padded or wrapped save is left out and the rest still stands.
std::string WhatItLooksLike(std::FILE* stream, long long size)
{
    std::uint8_t head[kSignatureLength] = {};
    const bool read = bool(ReadBlock(stream, 0, head, sizeof head));
    std::string text = "It does not start with \"" + std::string(kZsnesSignature) +
                       "\", so it is not a ZSNES save state, and at " + std::to_string(size) +
                       " bytes it is not a battery save either (those have exactly " +
                       std::to_string(kBatterySaveSize) + ")";
    if (read && std::memcmp(head, kBlockSignature, kSignatureLength) == 0)
        text += ". It starts like a battery save that was padded or wrapped";
    return text + ".";
}

}  // namespace

const char* SaveFileJudgement::KindName() const
{
    switch (kind) {
    case SaveKind::BatterySave: return "a battery save";
    case SaveKind::State: break;
    }
    return "a save state";
}

PartyPlace SaveFileJudgement::StatePlace() const
{
    PartyPlace place;
    place.imageBase = container ? container->imageBase : kStateImageBase;
    return place;
}

// Empty for a battery save and for a state with a game in progress, so an empty answer means no
// objection.
std::string SaveFileJudgement::NotAGame() const
{
    if (kind != SaveKind::State || gameInProgress)
        return {};
    // Four two-digit values and three spaces make 11 characters, 12 with the terminator, so 16 is
    // enough.
    char found[16];
    std::snprintf(found, sizeof found, "%02X %02X %02X %02X", favouriteThing[0], favouriteThing[1], favouriteThing[2],
                  favouriteThing[3]);
    return "It holds no EarthBound game in progress: the game-state image of a game that has been named begins "
           "its favourite thing with \"PSI \" (80 83 79 50), and this one with " + std::string(found) +
           ". Load your game in the emulator (past the file menu, walking about), save the state again, and "
           "open that one.";
}

namespace {

constexpr long long kLargestContainer = static_cast<long long>(kLargestLayer);
// A failed read counts as no game. The bytes found stay in `mark` even when the answer is no,
// because NotAGame quotes them.
bool ReadsAsGame(SaveStream stream, long imageBase, std::uint8_t (&mark)[4])
{
    return stream.Read(imageBase + kGameInProgressAt, mark, sizeof mark) && MarksGameInProgress(mark);
}

}  // namespace

// Goes from the cheapest test to the broadest: type and size, the ZSNES signature, a bare battery
// save, a container, and last a file of no known kind, which is accepted but marked not writable.
// A refusal comes back inside the judgement, not as a separate error.
SaveFileJudgement JudgeSaveFile(std::FILE* stream, bool anyVersion)
{
    SaveFileJudgement judged;
    // Returns a copy of the judgement as filled so far, so a refused file still carries the kind
    // it was taken for.
    auto refuse = [&judged](std::string why) {
        judged.refused = true;
        judged.why = std::move(why);
        return judged;
    };
    if (!IdentityOf(stream, judged.identity))
        return refuse(std::string("Its size could not be read: ") + std::strerror(errno) + ".");
    const StateFileCheck check = CheckStateFile(stream);
    judged.kind = check.kind;
    if (check.problem == StateFileProblem::NotRegularFile || check.problem == StateFileProblem::Unreadable)
        return refuse(check.Describe());

    // The file's bytes as they are now: what a write checks that no other
    // program has changed meanwhile. A ZSNES state's writes touch only its
    // image, whatever the file's size: its image is all that is read.
    const long long size = check.size;
    bool zsnes = false;
    // A file too short for a bare state goes on, since a container may be smaller than what it
    // holds; it is refused further down if no container opens.
    if (check.problem == StateFileProblem::None || check.problem == StateFileProblem::TooShort) {
        std::uint8_t head[kZsnesSignatureLength] = {};
        if (check.kind != SaveKind::BatterySave && size >= static_cast<long long>(sizeof head)) {
            if (const IoResult read = ReadBlock(stream, 0, head, sizeof head); !read)
                return refuse("It could not be read: " + read.Describe() + ".");
            zsnes = IsZsnesSignature(head, sizeof head);
        }
        // This limit comes before the buffer is sized, so a huge file costs no memory. A ZSNES
        // state passes at any size because only its image is read.
        if (size > kLargestContainer && check.kind != SaveKind::BatterySave && !zsnes)
            return refuse("At " + std::to_string(size) + " bytes it is larger than any save state or battery "
                          "save (" + std::to_string(kLargestContainer >> 20) + " MiB at most).");
        long long from = 0, count = size;
        // The range ends at kMinimumStateSize: a state 1000 bytes longer than that has its last
        // 1000 bytes left unread. A ZSNES file below the minimum is read whole from 0, as are the
        // other kinds.
        if (zsnes && size >= kMinimumStateSize) {
            from = kStateImageBase;
            count = kMinimumStateSize - kStateImageBase;
        }
        judged.bytesFrom = static_cast<long>(from);
        judged.bytes.resize(static_cast<std::size_t>(count));
        // An empty file skips the read and counts as success, leaving `bytes` empty.
        if (const IoResult read =
                count > 0 ? ReadBlock(stream, judged.bytesFrom, judged.bytes.data(), judged.bytes.size()) : IoResult{};
            !read)
            return refuse("It could not be read: " + read.Describe() + ".");
    }

    // A bare battery save returns from this branch, so its bytes are never tried as a container.
    if (check.kind == SaveKind::BatterySave) {
        judged.row = &BareBatterySaveRow();
        judged.format = judged.row->name;
        if (const IoResult read = ReadBatterySave(stream, judged.save); !read)
            return refuse("It could not be read: " + read.Describe() + ".");
        // The slots are already in `judged.save` here, so with `anyVersion` the caller gets them
        // despite the version problem.
        if (const std::string problem = judged.save.VersionProblem(); !problem.empty() && !anyVersion)
            return refuse(problem);
        return judged;
    }
    const std::vector<std::uint8_t>& file = judged.bytes;

    // Any other kind is known by its content.
    if (!zsnes && size <= kLargestContainer) {
        std::string error;
        // There are three outcomes: a container is judged by its contents; nothing with an error
        // text refuses the file; nothing without one lets it fall through to the tests below.
        if (auto opened = OpenContainer(file, error)) {
            judged.container = std::make_shared<OpenedContainer>(std::move(*opened));
            OpenedContainer& c = *judged.container;
            judged.row = c.row;
            judged.format = c.description;
            judged.romName = c.romName;
            // The contents decide the kind, replacing the one CheckStateFile gave for the outer
            // file.
            judged.kind = c.battery ? SaveKind::BatterySave : SaveKind::State;
            // From here offsets count within the unpacked bytes, not within the file on disk.
            const SaveStream memory(c.inner);
            if (c.battery) {
                if (const IoResult read = ReadBatterySave(memory, judged.save); !read)
                    return refuse("It could not be read: " + read.Describe() + ".");
                if (const std::string problem = judged.save.VersionProblem(); !problem.empty() && !anyVersion)
                    return refuse(problem);
            } else {
                judged.gameInProgress = ReadsAsGame(memory, c.imageBase, judged.favouriteThing);
            }
            return judged;
        }
        if (!error.empty())
            return refuse("It cannot be read: " + error + ".");
    }
    if (check.problem == StateFileProblem::TooShort)
        return refuse(check.Describe());
    judged.row = &ZsnesStateRow();
    judged.format = judged.row->name;
    // Clearing the row is what makes WriteEdit refuse this file; the warning tells the user why.
    if (!zsnes) {
        judged.row = nullptr;
        judged.format = "unknown";
        judged.writable = false;
        judged.warning = WhatItLooksLike(stream, size);
    }
    judged.gameInProgress = ReadsAsGame(stream, kStateImageBase, judged.favouriteThing);
    return judged;
}

// `changed` is set to false before anything can fail, so an early return reports no change. The
// lock is taken before the guard's check, so that a program honouring the lock cannot write
// between the check and the edit.
IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, FileGuard* guard,
                     const std::function<IoResult()>& writes, bool* changed)
{
    if (changed)
        *changed = false;
    if (const IoResult locked = LockSaveFile(stream); !locked)
        return locked;
    // Declared only after the lock is held, so a failed lock is not released, while each later
    // return releases it.
    struct Unlock {
        std::FILE* stream;
        ~Unlock() { UnlockSaveFile(stream); }
    } unlock{stream};
    if (guard) {
        if (const IoResult same = guard->CheckUnchanged(stream); !same)
            return same;
    }
    if (!party.place.sealed)
        return PatchStateInPlace(stream, party, guard, writes, changed);
    // A local flag, because the step after the commit depends on it even when the caller passed no
    // `changed`.
    bool slotChanged = false;
    const IoResult committed = CommitSlotEdit(stream, party, slot, guard, writes, &slotChanged);
    if (changed)
        *changed = slotChanged;
    // The guard is brought up to date only when bytes were written; after a failure or an edit
    // that changed nothing it keeps what it had.
    if (!committed || !slotChanged)
        return committed;
    return guard ? guard->AfterWrite(stream) : IoResult{};
}

IoResult WriteEdit(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard, PartyData& party, int slot,
                   const std::function<IoResult()>& writes, bool* changed)
{
    // The way home its row gives (a file of no known kind is never written).
    switch (judged.row ? judged.row->home : WayHome::Refused) {
    case WayHome::WholeFile:
        // The container is dereferenced here, so a judgement whose row goes home as a whole file
        // must hold an opened one.
        return WriteContainerEdit(file, *judged.container, judged.identity, guard, party, slot, writes, changed);
    case WayHome::InPlace:
    case WayHome::SlotCopies: {
        const IoResult written = WriteToSave(file, party, slot, guard, writes, changed);
        // The identity is taken again so that later checks compare with the file as this write
        // left it. Failing to get it does not turn a finished write into a failure.
        if (written)
            (void)IdentityOf(file, judged.identity);
        return written;
    }
    case WayHome::Refused: break;
    }
    if (changed)
        *changed = false;
    return {IoStep::Write, EINVAL};
}

// Replaces the file at `path` or creates it. An existing file is locked, read and, if asked,
// backed up before the new bytes go in, and a failure at any of those steps leaves it as it was.
IoResult ReplaceFileWith(const std::string& path, const std::vector<std::uint8_t>& bytes, bool backupFirst,
                         std::string& backup)
{
    backup.clear();
    FileIdentity named;
    if (!IdentityOfPath(path.c_str(), named)) {
        // Only ENOENT means there is no file. Another error, such as a folder that may not be
        // searched, must not be taken for a free name.
        if (errno != ENOENT)
            return FailedAt(IoStep::Read);
        // No file there: a new one, whole, synced, given its name only once complete.
        return PutNewFile(path.c_str(), bytes.data(), bytes.size());
    }
    std::FILE* file = OpenSaveStream(path.c_str(), true);
    if (!file)
        return FailedAt(IoStep::Read);
    // Holds a reference, so on leaving it acts on whichever stream `file` names by then, and does
    // nothing if that is null.
    struct Close {
        std::FILE*& file;
        ~Close()
        {
            if (file) {
                UnlockSaveFile(file);
                std::fclose(file);
            }
        }
    } close{file};
    if (const IoResult locked = LockSaveFile(file); !locked)
        return locked;
    FileIdentity identity;
    if (!IdentityOf(file, identity))
        return FailedAt(IoStep::Read);
    if (!identity.regular)
        return {IoStep::Replaced, EINVAL};
    // Giving the name to a new file would leave the other names on the old bytes. A file with two
    // names is refused, and the result carries 2.
    if (identity.links > 1)
        return {IoStep::Linked, static_cast<int>(identity.links)};
    // One read serves both the backup and the guard. The guard takes the vector over by move, so
    // the backup has to come first.
    std::vector<std::uint8_t> now(static_cast<std::size_t>(identity.size));
    if (const IoResult read = ReadBlock(file, 0, now.data(), now.size()); !read)
        return read;
    if (backupFirst) {
        std::string why;
        if (IoResult made = WriteBackup(path, now, backup, &why); !made) {
            IoResult failed{IoStep::Backup, 0};
            failed.detail = why.empty() ? made.Describe() + " (in " + BackupFolder() + ")" : why;
            return failed;
        }
    }
    const FileGuard guard(path, identity, std::move(now), FileGuard::Keep::Digest);
    // Both callbacks check through the stream that was locked and read, whatever becomes of `file`
    // during the replacement.
    std::FILE* old = file;
    return ReplaceWholeFile(
        path.c_str(), bytes.data(), bytes.size(), file, [&]() -> IoResult { return guard.CheckUnchanged(old); },
        [&](const char* swappedOut) -> IoResult { return guard.CheckSwappedOut(old, swappedOut); });
}

// The plan sees the save as read under the lock, not as it was when opened, so it cannot be based
// on stale slots. A bare save is written block by block; one in a container is changed in memory
// and then written out whole.
IoResult WriteSlots(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard,
                    const std::function<bool(const std::uint8_t (&)[kBatterySaveSize], SlotPlan&, std::string&)>& plan,
                    std::string& why, bool* changed)
{
    if (changed)
        *changed = false;
    if (judged.kind != SaveKind::BatterySave)
        return {IoStep::SlotChanged, EINVAL};
    if (const IoResult locked = LockSaveFile(file); !locked)
        return locked;
    struct Unlock {
        std::FILE*& file;
        ~Unlock()
        {
            if (file)
                UnlockSaveFile(file);
        }
    } unlock{file};
    if (guard) {
        if (const IoResult same = guard->CheckUnchanged(file); !same)
            return same;
    }
    const SaveStream stream = judged.PartyStream(file);
    std::uint8_t now[kBatterySaveSize];
    if (const IoResult read = stream.Read(0, now, sizeof now); !read)
        return read;
    SlotPlan wanted{};
    // A plan that declines leaves its reason in `why`; the code is 0 because no system call
    // failed.
    if (!plan(now, wanted, why))
        return {IoStep::SlotChanged, 0};
    if (std::memcmp(now, wanted.save, sizeof now) == 0)
        return {};  // nothing to change
    // PutBlocks brings `now` up to date as blocks are written, so this copy is what shows whether
    // anything landed, and what a container is put back to.
    std::uint8_t before[kBatterySaveSize];
    std::memcpy(before, now, sizeof before);
    if (!judged.container) {
        std::size_t steps = 0;
        IoResult put = PutBlocks(stream, now, wanted, guard, &steps);
        // Taken from the bytes and not from the result: a write that fails after its first changed
        // block still reports a change.
        const bool landed = std::memcmp(now, before, sizeof now) != 0;
        if (changed)
            *changed = landed;
        // With four steps planned, a failure at `steps` 2 gives the plan's own part-way sentence
        // if it has one; at 4, or without one, the general sentence is used.
        if (!put && landed && put.landed.empty())
            put.landed = wanted.partWay.empty() || steps >= wanted.steps.size()
                             ? "The blocks written so far are in the file: each slot holds its old content or its "
                               "new one, as the game will show it; run the command again to finish."
                             : wanted.partWay;
        if (put)
            put = guard ? guard->AfterWrite(file) : IoResult{};
        // Judged from `now` even after a failure, so the slots shown match the blocks that were
        // written.
        judged.save = JudgeBatterySave(now);
        return put;
    }
    // In memory, then the whole file.
    OpenedContainer& c = *judged.container;
    // No guard is passed because this touches only memory. On a failure the old bytes go back, so
    // the container again matches the file.
    if (const IoResult put = PutBlocks(stream, now, wanted, nullptr); !put) {
        std::copy(std::begin(before), std::end(before), c.inner.begin());
        return put;
    }
    const IoResult replaced = PutContainerInPlace(
        file, c, judged.identity, guard, [&] { std::copy(std::begin(before), std::end(before), c.inner.begin()); }, changed);
    std::uint8_t after[kBatterySaveSize];
    // Read from the container and not from `now`, because the undo callback may have put the old
    // bytes back.
    std::copy_n(c.inner.begin(), kBatterySaveSize, after);
    judged.save = JudgeBatterySave(after);
    return replaced;
}

// Compares device and inode, so two spellings of a path or two hard links count as the same file.
// False when either path cannot be looked up.
bool SameFile(const std::string& a, const std::string& b)
{
    FileIdentity x, y;
    return IdentityOfPath(a.c_str(), x) && IdentityOfPath(b.c_str(), y) && x.device == y.device && x.inode == y.inode;
}

bool FileExists(const std::string& path)
{
    FileIdentity named;
    return IdentityOfPath(path.c_str(), named);
}

// The backup is read whole and closed before `path` is touched. It is judged with any version word
// allowed, so a backup of a save with another version can still be put back.
IoResult RestoreBackup(const std::string& backupPath, const std::string& path, bool backupFirst, std::string& backup,
                       bool anyKind, std::string& why)
{
    std::FILE* in = OpenSaveStream(backupPath.c_str(), false);
    if (!in)
        return FailedAt(IoStep::Read);
    FileIdentity identity;
    // `read` carries the first failure past the later steps, so the stream is closed in one place
    // before the failure is returned.
    IoResult read = IdentityOf(in, identity) ? IoResult{} : FailedAt(IoStep::Read);
    if (read && !identity.regular) {
        std::fclose(in);
        why = backupPath + " is a folder, a pipe or a device, not a backup";
        return {IoStep::SlotChanged, EINVAL};
    }
    // Checked before the buffer is sized, so an oversized file is refused without reserving memory
    // for it.
    if (read && identity.size > static_cast<long long>(kLargestLayer))
        read = {IoStep::Read, EFBIG};
    std::vector<std::uint8_t> bytes;
    if (read) {
        bytes.resize(static_cast<std::size_t>(identity.size));
        read = ReadBlock(in, 0, bytes.data(), bytes.size());
    }
    // What the backup is, and what the file is now: a backup of another kind is refused.
    const SaveFileJudgement kind = read ? JudgeSaveFile(in, true) : SaveFileJudgement{};
    std::fclose(in);
    if (!read)
        return read;
    if (kind.refused || !kind.writable) {
        why = backupPath + " is no save Pomander knows (" + (kind.refused ? kind.why : kind.warning) +
              "), so it is no backup of a save";
        return {IoStep::SlotChanged, EINVAL};
    }
    if (!anyKind && FileExists(path)) {
        std::FILE* now = OpenSaveStream(path.c_str(), false);
        const SaveFileJudgement file = now ? JudgeSaveFile(now, true) : SaveFileJudgement{};
        if (now)
            std::fclose(now);
        // A file of no known kind gives an empty `is`, which differs from the backup's format
        // name, so it too needs `anyKind`. When the file cannot be opened, the comparison is
        // skipped and ReplaceFileWith reports the failure.
        const std::string was = kind.format, is = file.refused || !file.writable ? "" : file.format;
        if (now && was != is) {
            why = backupPath + " is a " + was + ", and " + path + " is " +
                  (is.empty() ? std::string("no save Pomander knows") : "a " + is) +
                  ": give --force to put it back all the same";
            return {IoStep::SlotChanged, EINVAL};
        }
    }
    return ReplaceFileWith(path, bytes, backupFirst, backup);
}
