#include "SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/Backups.h"
#include "io/StreamIo.h"

namespace {

const char kStateSignature[] = "ZSNES Save State File";

std::string WhatItLooksLike(std::FILE* stream, long long size)
{
    std::uint8_t head[kSignatureLength] = {};
    const bool read = bool(ReadBlock(stream, 0, head, sizeof head));
    std::string text = "It does not start with \"" + std::string(kStateSignature) +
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

std::string SaveFileJudgement::NotAGame() const
{
    if (kind != SaveKind::State || gameInProgress)
        return {};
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
bool ReadsAsGame(SaveStream stream, long imageBase, std::uint8_t (&mark)[4])
{
    return stream.Read(imageBase + kGameInProgressAt, mark, sizeof mark) && MarksGameInProgress(mark);
}

}  // namespace

SaveFileJudgement JudgeSaveFile(std::FILE* stream, bool anyVersion)
{
    SaveFileJudgement judged;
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
    if (check.problem == StateFileProblem::None || check.problem == StateFileProblem::TooShort) {
        char head[sizeof kStateSignature - 1] = {};
        if (check.kind != SaveKind::BatterySave && size >= static_cast<long long>(sizeof head)) {
            if (const IoResult read = ReadBlock(stream, 0, reinterpret_cast<std::uint8_t*>(head), sizeof head); !read)
                return refuse("It could not be read: " + read.Describe() + ".");
            zsnes = std::memcmp(head, kStateSignature, sizeof head) == 0;
        }
        if (size > kLargestContainer && check.kind != SaveKind::BatterySave && !zsnes)
            return refuse("At " + std::to_string(size) + " bytes it is larger than any save state or battery "
                          "save (" + std::to_string(kLargestContainer >> 20) + " MiB at most).");
        long long from = 0, count = size;
        if (zsnes && size >= kMinimumStateSize) {
            from = kStateImageBase;
            count = kMinimumStateSize - kStateImageBase;
        }
        judged.bytesFrom = static_cast<long>(from);
        judged.bytes.resize(static_cast<std::size_t>(count));
        if (const IoResult read =
                count > 0 ? ReadBlock(stream, judged.bytesFrom, judged.bytes.data(), judged.bytes.size()) : IoResult{};
            !read)
            return refuse("It could not be read: " + read.Describe() + ".");
    }

    if (check.kind == SaveKind::BatterySave) {
        judged.format = "battery save";
        if (const IoResult read = ReadBatterySave(stream, judged.save); !read)
            return refuse("It could not be read: " + read.Describe() + ".");
        if (const std::string problem = judged.save.VersionProblem(); !problem.empty() && !anyVersion)
            return refuse(problem);
        return judged;
    }
    const std::vector<std::uint8_t>& file = judged.bytes;

    // Any other kind is known by its content.
    if (!zsnes && size <= kLargestContainer) {
        std::string error;
        if (auto opened = OpenContainer(file, error)) {
            judged.container = std::make_shared<OpenedContainer>(std::move(*opened));
            OpenedContainer& c = *judged.container;
            judged.format = c.description;
            judged.romName = c.romName;
            judged.kind = c.battery ? SaveKind::BatterySave : SaveKind::State;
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
    judged.format = "ZSNES state";
    if (!zsnes) {
        judged.format = "unknown";
        judged.writable = false;
        judged.warning = WhatItLooksLike(stream, size);
    }
    judged.gameInProgress = ReadsAsGame(stream, kStateImageBase, judged.favouriteThing);
    return judged;
}

namespace {

// After the last sync: the path must still name the file the edit went into,
// and the file hold what was there with this program's writes.
IoResult CheckAfterWrite(std::FILE* stream, FileGuard* guard)
{
    if (!guard)
        return {};
    IoResult same = guard->CheckUnchanged(stream);
    if (!same) {
        same.landed = same.failed == IoStep::Replaced
                          ? "The edit was written into the file that was opened, but another program renamed, "
                            "replaced or deleted it meanwhile: the file at the path does not hold the edit."
                      : same.failed == IoStep::Changed
                          ? "The edit was written, but another program wrote the file meanwhile: what it holds "
                            "now is that program's, and may not hold the edit."
                          : "The edit was written, but another program changed the file's size meanwhile: what "
                            "it holds now is that program's, and may not hold the edit.";
        return same;
    }
    (void)guard->Refresh(stream);
    return {};
}

}  // namespace

IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, FileGuard* guard,
                     const std::function<IoResult()>& writes, bool* changed)
{
    if (changed)
        *changed = false;
    if (const IoResult locked = LockSaveFile(stream); !locked)
        return locked;
    int written = 0;
    struct Unlock {
        std::FILE* stream;
        PartyData& party;
        ~Unlock()
        {
            party.place.stage = nullptr;
            party.place.guard = nullptr;
            party.place.written = nullptr;
            UnlockSaveFile(stream);
        }
    } unlock{stream, party};

    if (guard) {
        if (const IoResult same = guard->CheckUnchanged(stream); !same)
            return same;
    }
    party.place.guard = guard;
    if (!party.place.sealed) {
        party.place.written = &written;
        IoResult done = writes();
        if (changed)
            *changed = written > 0;
        if (!done) {
            if (written > 0)
                done.landed = "The fields before it are in the file.";
            return done;
        }
        if (written == 0)
            return {};  // every byte was there already: no write, no sync
        if (IoResult synced = SyncFile(stream); !synced) {
            synced.landed = "The edit is in the file, but it may not be on the disk.";
            return synced;
        }
        return CheckAfterWrite(stream, guard);
    }

    // The seals are worked out from the bytes the file holds now, under the
    // lock, not from what was read when it was opened.
    SlotWrite stage;
    if (const IoResult begun = stage.Begin(stream, slot); !begun)
        return begun;
    party.place.imageBase = BlockStart(slot, stage.Judged().source) + kBlockBodyOffset;
    party.place.stage = &stage;
    if (const IoResult staged = writes(); !staged)
        return staged;
    if (const IoResult committed = stage.Commit(stream, guard); !committed) {
        if (changed)
            *changed = !committed.landed.empty();
        return committed;
    }
    if (changed)
        *changed = stage.Changed();
    if (!stage.Changed())
        return {};
    return CheckAfterWrite(stream, guard);
}

namespace {

// The range of `inner` an edit of the party may change: the state's image
// from its base, or the whole battery save.
std::pair<std::size_t, std::size_t> PartyRange(const OpenedContainer& c)
{
    if (c.battery)
        return {0, c.inner.size()};
    const std::size_t from = std::min(c.inner.size(), c.imageBase);
    return {from, std::min(c.inner.size(), c.imageBase + kLastImageByte + 1)};
}

}  // namespace

namespace {

// The container's file built again around its inner bytes as they are now,
// checked, and put in place of the old one; on a failure `restore` puts the
// inner bytes back. Under the file's lock, which the caller lets go.
IoResult PutContainerInPlace(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard,
                             const std::function<void()>& restore, bool* changed)
{
    OpenedContainer& c = *judged.container;
    auto undo = [&](IoResult failed) {
        restore();
        return failed;
    };
    // A file written whole is a new file: other names of the old one would
    // keep the old bytes.
    if (FileIdentity now; IdentityOf(file, now) && now.links > 1) {
        IoResult failed{IoStep::Linked, static_cast<int>(now.links)};
        return undo(failed);
    }

    std::string error;
    const auto built = BuildContainer(c, error);
    if (built)
        error = CheckBuiltContainer(c, *built);
    if (!built || !error.empty()) {
        IoResult failed{IoStep::Build, 0};
        failed.detail = error;
        return undo(failed);
    }
    const std::vector<std::uint8_t>& bytes = *built;
    if (guard) {
        if (IoResult first = guard->BeforeWrite(); !first)
            return undo(first);
    }
    const std::string path = guard ? guard->Path() : std::string();
    // Afterwards `file` is the file at the path: the new one, kept open. Just
    // before the rename the old file must still be the one that was read.
    std::FILE* old = file;
    const IoResult replaced = ReplaceWholeFile(
        path.c_str(), bytes.data(), bytes.size(), file,
        [&]() -> IoResult { return guard ? guard->CheckUnchanged(old) : IoResult{}; },
        [&](const char* swappedOut) -> IoResult { return guard ? guard->CheckSwappedOut(old, swappedOut) : IoResult{}; });
    if (!replaced && file)
        return undo(replaced);
    if (!file) {
        // Nothing could be opened at the path afterwards: the caller has no file left.
        if (!replaced.landed.empty() && changed)
            *changed = true;
        if (replaced.landed.empty())
            restore();
        return replaced ? FailedAt(IoStep::Replaced) : replaced;
    }
    if (changed)
        *changed = true;
    if (IdentityOf(file, judged.identity) && guard)
        guard->Reset(judged.identity, bytes);
    return replaced;  // with its note, if any
}

}  // namespace

IoResult WriteEdit(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard, PartyData& party, int slot,
                   const std::function<IoResult()>& writes, bool* changed)
{
    if (!judged.container) {
        const IoResult written = WriteToSave(file, party, slot, guard, writes, changed);
        if (written)
            (void)IdentityOf(file, judged.identity);
        return written;
    }
    if (changed)
        *changed = false;

    if (const IoResult locked = LockSaveFile(file); !locked)
        return locked;
    OpenedContainer& c = *judged.container;
    const SaveStream memory(c.inner);
    // The party's writers touch only where the party lives: the state's image,
    // or the battery save. Those bytes are kept, to undo a failure and to
    // tell an edit that changes nothing.
    const std::pair<std::size_t, std::size_t> range = PartyRange(c);
    const std::size_t from = range.first, to = range.second;
    const std::vector<std::uint8_t> held(c.inner.begin() + static_cast<std::ptrdiff_t>(from),
                                         c.inner.begin() + static_cast<std::ptrdiff_t>(to));
    auto restore = [&] { std::copy(held.begin(), held.end(), c.inner.begin() + static_cast<std::ptrdiff_t>(from)); };
    auto undo = [&](IoResult failed) {
        // The bytes in memory go back to what the file holds.
        restore();
        party.place.stage = nullptr;
        party.place.guard = nullptr;
        UnlockSaveFile(file);
        return failed;
    };
    if (guard) {
        if (const IoResult same = guard->CheckUnchanged(file); !same)
            return undo(same);
    }
    // Into memory, as into a file of its own: a slot copy by copy, a state field by field.
    IoResult written;
    if (party.place.sealed) {
        SlotWrite stage;
        if (!(written = stage.Begin(memory, slot)))
            return undo(written);
        party.place.imageBase = BlockStart(slot, stage.Judged().source) + kBlockBodyOffset;
        party.place.stage = &stage;
        if ((written = writes()))
            written = stage.Commit(memory);
        party.place.stage = nullptr;
    } else {
        written = writes();
    }
    if (!written) {
        written.landed.clear();  // only the bytes in memory had it
        return undo(written);
    }
    if (std::equal(held.begin(), held.end(), c.inner.begin() + static_cast<std::ptrdiff_t>(from))) {
        // Every value was there already: the file is left as it is.
        party.place.guard = nullptr;
        UnlockSaveFile(file);
        return {};
    }
    const IoResult replaced = PutContainerInPlace(file, judged, guard, restore, changed);
    if (file)
        UnlockSaveFile(file);  // the old file's, or none on the new one
    return replaced;
}

IoResult ReplaceFileWith(const std::string& path, const std::vector<std::uint8_t>& bytes, bool backupFirst,
                         std::string& backup)
{
    backup.clear();
    FileIdentity named;
    if (!IdentityOfPath(path.c_str(), named)) {
        if (errno != ENOENT)
            return FailedAt(IoStep::Read);
        // No file there: a new one, whole, synced, given its name only once complete.
        return PutNewFile(path.c_str(), bytes.data(), bytes.size());
    }
    std::FILE* file = OpenSaveStream(path.c_str(), true);
    if (!file)
        return FailedAt(IoStep::Read);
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
    if (identity.links > 1)
        return {IoStep::Linked, static_cast<int>(identity.links)};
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
    std::FILE* old = file;
    return ReplaceWholeFile(
        path.c_str(), bytes.data(), bytes.size(), file, [&]() -> IoResult { return guard.CheckUnchanged(old); },
        [&](const char* swappedOut) -> IoResult { return guard.CheckSwappedOut(old, swappedOut); });
}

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
    if (!plan(now, wanted, why))
        return {IoStep::SlotChanged, 0};
    if (std::memcmp(now, wanted.save, sizeof now) == 0)
        return {};  // nothing to change
    std::uint8_t before[kBatterySaveSize];
    std::memcpy(before, now, sizeof before);
    if (!judged.container) {
        std::size_t steps = 0;
        IoResult put = PutBlocks(stream, now, wanted, guard, &steps);
        const bool landed = std::memcmp(now, before, sizeof now) != 0;
        if (changed)
            *changed = landed;
        if (!put && landed && put.landed.empty())
            put.landed = wanted.partWay.empty() || steps >= wanted.steps.size()
                             ? "The blocks written so far are in the file: each slot holds its old content or its "
                               "new one, as the game will show it; run the command again to finish."
                             : wanted.partWay;
        if (put)
            put = CheckAfterWrite(file, guard);
        judged.save = JudgeBatterySave(now);
        return put;
    }
    // In memory, then the whole file.
    OpenedContainer& c = *judged.container;
    if (const IoResult put = PutBlocks(stream, now, wanted, nullptr); !put) {
        std::copy(std::begin(before), std::end(before), c.inner.begin());
        return put;
    }
    const IoResult replaced = PutContainerInPlace(
        file, judged, guard, [&] { std::copy(std::begin(before), std::end(before), c.inner.begin()); }, changed);
    std::uint8_t after[kBatterySaveSize];
    std::copy_n(c.inner.begin(), kBatterySaveSize, after);
    judged.save = JudgeBatterySave(after);
    return replaced;
}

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

IoResult RestoreBackup(const std::string& backupPath, const std::string& path, bool backupFirst, std::string& backup,
                       bool anyKind, std::string& why)
{
    std::FILE* in = OpenSaveStream(backupPath.c_str(), false);
    if (!in)
        return FailedAt(IoStep::Read);
    FileIdentity identity;
    IoResult read = IdentityOf(in, identity) ? IoResult{} : FailedAt(IoStep::Read);
    if (read && !identity.regular) {
        std::fclose(in);
        why = backupPath + " is a folder, a pipe or a device, not a backup";
        return {IoStep::SlotChanged, EINVAL};
    }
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
