#include "SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "StreamIo.h"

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

IoResult FileGuard::Check(std::FILE* stream) const
{
    if (!opened_.known)
        return {};
    FileIdentity named, open;
    if (!IdentityOfPath(path_.c_str(), named) || named.device != opened_.device || named.inode != opened_.inode)
        return {IoStep::Replaced, 0};
    if (!IdentityOf(stream, open))
        return FailedAt(IoStep::Resized);
    if (open.size != opened_.size)
        return {IoStep::Resized, 0};
    return {};
}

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
           "its favourite thing with \"PSI \" (80 83 79 50), and this one with " + std::string(found) + ".";
}

namespace {

constexpr long long kLargestContainer = 64ll << 20;
const std::uint8_t kGameInProgress[4] = {0x80, 0x83, 0x79, 0x50};  // "PSI " in the game's text
constexpr long kFavouriteThing = 48;

bool ReadsAsGame(std::FILE* stream, long imageBase, std::uint8_t (&mark)[4])
{
    return ReadBlock(stream, imageBase + kFavouriteThing, mark, sizeof mark) &&
           std::memcmp(mark, kGameInProgress, sizeof mark) == 0;
}

}  // namespace

SaveFileJudgement JudgeSaveFile(std::FILE* stream)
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

    if (check.kind == SaveKind::BatterySave) {
        judged.format = "battery save";
        if (const IoResult read = ReadBatterySave(stream, judged.save); !read)
            return refuse("It could not be read: " + read.Describe() + ".");
        if (const std::string problem = judged.save.VersionProblem(); !problem.empty())
            return refuse(problem);
        return judged;
    }
    char head[sizeof kStateSignature - 1] = {};
    const long long size = check.size;
    const std::size_t headSize = static_cast<std::size_t>(std::min<long long>(size, sizeof head));
    if (const IoResult read = ReadBlock(stream, 0, reinterpret_cast<std::uint8_t*>(head), headSize); !read)
        return refuse("It could not be read: " + read.Describe() + ".");
    const bool zsnes = headSize == sizeof head && std::memcmp(head, kStateSignature, sizeof head) == 0;

    // Any other kind is known by its content, read whole.
    if (!zsnes && size <= kLargestContainer) {
        std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
        if (const IoResult read = ReadBlock(stream, 0, file.data(), file.size()); !read)
            return refuse("It could not be read: " + read.Describe() + ".");
        std::string error;
        if (auto opened = OpenContainer(file, error)) {
            judged.container = std::make_shared<OpenedContainer>(std::move(*opened));
            OpenedContainer& c = *judged.container;
            judged.format = c.description;
            judged.romName = c.romName;
            judged.kind = c.battery ? SaveKind::BatterySave : SaveKind::State;
            std::FILE* memory = OpenMemoryStream(c.inner.data(), c.inner.size());
            if (!memory)
                return refuse(std::string("It could not be read into memory: ") + std::strerror(errno) + ".");
            judged.memory.reset(memory, &std::fclose);
            if (c.battery) {
                if (const IoResult read = ReadBatterySave(memory, judged.save); !read)
                    return refuse("It could not be read: " + read.Describe() + ".");
                if (const std::string problem = judged.save.VersionProblem(); !problem.empty())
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

IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, const FileGuard* guard,
                     const std::function<IoResult()>& writes)
{
    if (const IoResult locked = LockSaveFile(stream); !locked)
        return locked;
    struct Unlock {
        std::FILE* stream;
        PartyData& party;
        ~Unlock()
        {
            party.place.stage = nullptr;
            party.place.guard = nullptr;
            UnlockSaveFile(stream);
        }
    } unlock{stream, party};

    if (guard) {
        if (const IoResult same = guard->Check(stream); !same)
            return same;
    }
    party.place.guard = guard;
    if (!party.place.sealed) {
        if (const IoResult written = writes(); !written)
            return written;
        return SyncFile(stream);
    }

    // The seals are worked out from the bytes the file holds now, under the
    // lock, not from what was read when it was opened.
    SlotWrite stage;
    if (const IoResult begun = stage.Begin(stream, slot); !begun)
        return begun;
    party.place.imageBase = BlockStart(slot, stage.Judged().source) + kBlockBodyOffset;
    party.place.stage = &stage;
    if (const IoResult written = writes(); !written)
        return written;
    return stage.Commit(stream, guard);
}

IoResult WriteEdit(std::FILE*& file, SaveFileJudgement& judged, FileGuard* guard, PartyData& party, int slot,
                   const std::function<IoResult()>& writes)
{
    if (!judged.container)
        return WriteToSave(file, party, slot, guard, writes);

    if (const IoResult locked = LockSaveFile(file); !locked)
        return locked;
    OpenedContainer& c = *judged.container;
    std::FILE* memory = judged.memory.get();
    const std::vector<std::uint8_t> held = c.inner;
    auto undo = [&](const IoResult& failed) {
        // The bytes in memory go back to what the file holds.
        std::copy(held.begin(), held.end(), c.inner.begin());
        (void)ReloadMemoryStream(memory, c.inner.data(), c.inner.size());
        party.place.stage = nullptr;
        party.place.guard = nullptr;
        UnlockSaveFile(file);
        return failed;
    };
    if (guard) {
        if (const IoResult same = guard->Check(file); !same)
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
    if (written && !SyncMemoryStream(memory, c.inner.data(), c.inner.size()))
        written = FailedAt(IoStep::Flush);
    if (!written)
        return undo(written);

    const std::vector<std::uint8_t> bytes = BuildContainer(c);
    if (guard) {
        if (const IoResult same = guard->Check(file); !same)
            return undo(same);
    }
    const std::string path = guard ? guard->Path() : std::string();
    // Afterwards `file` is the file at the path: the new one, kept open.
    const IoResult replaced = ReplaceWholeFile(path.c_str(), bytes.data(), bytes.size(), file);
    if (!replaced && file)
        return undo(replaced);
    if (!file) {
        // Nothing could be opened at the path afterwards: the caller has no file left.
        if (!replaced) {
            std::copy(held.begin(), held.end(), c.inner.begin());
            (void)ReloadMemoryStream(memory, c.inner.data(), c.inner.size());
        }
        return replaced ? FailedAt(IoStep::Replaced) : replaced;
    }
    if (IdentityOf(file, judged.identity) && guard)
        guard->Reset(judged.identity);
    return {};
}
