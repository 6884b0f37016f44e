#include "SaveFile.h"

#include <cstring>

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
    if (!check)
        return refuse(check.Describe());

    if (check.kind == SaveKind::BatterySave) {
        if (const IoResult read = ReadBatterySave(stream, judged.save); !read)
            return refuse("It could not be read: " + read.Describe() + ".");
        if (const std::string problem = judged.save.VersionProblem(); !problem.empty())
            return refuse(problem);
        return judged;
    }
    char head[sizeof kStateSignature - 1] = {};
    if (const IoResult read = ReadBlock(stream, 0, reinterpret_cast<std::uint8_t*>(head), sizeof head); !read)
        return refuse("It could not be read: " + read.Describe() + ".");
    if (std::memcmp(head, kStateSignature, sizeof head) != 0) {
        judged.writable = false;
        judged.warning = WhatItLooksLike(stream, check.size);
    }
    return judged;
}

IoResult WriteToSave(std::FILE* stream, PartyData& party, int slot, const FileGuard* guard,
                     const std::function<IoResult()>& writes)
{
    if (const IoResult locked = LockFile(stream); !locked)
        return locked;
    struct Unlock {
        std::FILE* stream;
        PartyData& party;
        ~Unlock()
        {
            party.place.stage = nullptr;
            party.place.guard = nullptr;
            UnlockFile(stream);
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
