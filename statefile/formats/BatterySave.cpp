/*
 * Judges the slots of a battery save and writes edits into a slot's two sealed copies.
 * JudgeBatterySave runs the game's power-on over a scratch copy of the save, then judges each slot
 * from its copies as the file holds them beside what the game would show. CommitSlotEdit drives a
 * write: SlotWrite::Begin reads and judges the save again, the party's writers stage their fields
 * through a sink, and Commit puts them in the file copy by copy. Begin has to come first, since
 * Commit works from the blocks and the judgement it keeps.
 */
#include "formats/BatterySave.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

#include "game/GameText.h"
#include "io/Platform.h"
#include "io/FileGuard.h"
#include "io/StreamIo.h"

namespace {

// The low byte comes first: bytes 34 12 make 0x1234.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The signature is not looked at here. A body of zeros with zero checksums passes (sum 0, xor 0),
// which is why an erased block counts as a good one in RunGamePowerOn.
bool ChecksumsPass(const std::uint8_t* block)
{
    const std::uint8_t* body = block + kBlockBodyOffset;
    return Word(block + kBlockSumOffset) == BodySum(body) && Word(block + kBlockXorOffset) == BodyXor(body);
}

// Reads only the flag byte, so a damaged block can answer yes too; JudgeSlot uses that to tell a
// lost game from a slot that was empty.
bool HoldsGame(const std::uint8_t* block)
{
    return block[kBlockBodyOffset + kGameFlagImageOffset] != 0;
}

// Has to run after the last change to the body, as both checksums are worked out from it. They are
// stored low byte first, as Word reads them back; the signature is left alone.
void Seal(std::uint8_t* block)
{
    const std::uint16_t sum = BodySum(block + kBlockBodyOffset), x = BodyXor(block + kBlockBodyOffset);
    // SlotWrite::Commit writes both checksums with a single four-byte write from kBlockSumOffset,
    // which needs them side by side.
    static_assert(kBlockXorOffset == kBlockSumOffset + 2, "the two checksums are one run of bytes");
    block[kBlockSumOffset] = static_cast<std::uint8_t>(sum);
    block[kBlockSumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
    block[kBlockXorOffset] = static_cast<std::uint8_t>(x);
    block[kBlockXorOffset + 1] = static_cast<std::uint8_t>(x >> 8);
}

// Judges one slot from its two copies as the file holds them, and from copy 1
// of the same slot after the game's power-on, which is what the game shows.
SlotSummary JudgeSlot(const std::uint8_t* copy1, const std::uint8_t* copy2, const std::uint8_t* shownCopy1,
                      bool corrupted)
{
    SlotSummary summary;
    const std::uint8_t* copies[kCopiesPerSlot] = {copy1, copy2};
    for (int c = 0; c < kCopiesPerSlot; ++c)
        summary.copies[c] = ConditionOf(copies[c]);
    // Soundness is that of the copies in the file, before the power-on has mended or erased
    // anything.
    const bool sound[kCopiesPerSlot] = {summary.copies[0] == CopyCondition::Sound,
                                        summary.copies[1] == CopyCondition::Sound};

    if (HoldsGame(shownCopy1)) {
        // The game shows copy 1, as it was or restored from copy 2.
        summary.state = SlotState::Game;
        // If copy 1 was not sound and a game is shown all the same, the power-on took it from copy
        // 2, so copy 2 is the one to read and to repair from.
        summary.source = sound[0] ? 0 : 1;
    } else if (!sound[0] && sound[1] && HoldsGame(copy2)) {
        // Copy 1 lost its signature: the game clears it, takes the zeros for
        // a sound empty copy and never looks at copy 2, whose game a write
        // brings back.
        summary.state = SlotState::Game;
        summary.source = 1;
        summary.shown = false;
    } else if (corrupted || (!sound[0] && !sound[1] && (HoldsGame(copy1) || HoldsGame(copy2)))) {
        summary.state = SlotState::Damaged;  // a game was there, and neither copy can give it back
        return summary;
    } else {
        // A save with another version word ends here even where copy 1 is sound and holds a game,
        // because the power-on wipes the whole save first.
        summary.state = SlotState::Empty;
        return summary;
    }
    // Names and level come from the file's own bytes of the source copy, so they can be given even
    // for a game that the power-on would not show.
    const std::uint8_t* image = copies[summary.source] + kBlockBodyOffset;
    for (int m = 0; m < kMemberCount; ++m)
        summary.names[m] = DecodeName(image + ImageOffset(Field::Name, m));
    summary.firstLevel = image[ImageOffset(Field::Level)];
    return summary;
}

}  // namespace

// Gives four digits whatever the value, highest first: 0x1F becomes "0x001F".
std::string VersionText(std::uint16_t version)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(version >> shift) & 0xF];
    return text;
}

// The sum is kept modulo 65,536: a total of 70,000 gives 4,464.
std::uint16_t BodySum(const std::uint8_t* body)
{
    unsigned sum = 0;
    for (long i = 0; i < kBlockBodySize; ++i)
        sum += body[i];
    return static_cast<std::uint16_t>(sum);
}

// Takes the body as 16-bit words, low byte first, so the loop relies on kBlockBodySize being even.
// Two neighbouring bytes of a word that change places leave BodySum as it was but usually change
// this value.
std::uint16_t BodyXor(const std::uint8_t* body)
{
    std::uint16_t x = 0;
    for (long i = 0; i < kBlockBodySize; i += 2)
        x ^= Word(body + i);
    return x;
}

// The signature is judged first, so a copy that fails both tests is reported as BadSignature. The
// power-on treats the two failures differently, and DescribeSlot words them differently.
CopyCondition ConditionOf(const std::uint8_t* block)
{
    // The game's compare stops at the end of the signature: byte +20 is never looked at.
    if (std::memcmp(block, kBlockSignature, kSignatureLength) != 0)
        return CopyCondition::BadSignature;
    return ChecksumsPass(block) ? CopyCondition::Sound : CopyCondition::BadChecksum;
}

const char* CopyConditionName(CopyCondition condition)
{
    switch (condition) {
    case CopyCondition::Sound: return "sound";
    case CopyCondition::BadChecksum: return "bad checksum";
    case CopyCondition::BadSignature: return "bad signature";
    }
    return "";
}

// Changes `save` in place, so a caller that still needs the file's bytes passes a copy. The steps
// depend on their order: version word, then signatures, then checksums. `corrupted` is set only
// where both copies still fail their checksums after the signature pass. If copy 1 has a bad
// checksum and copy 2 no signature, copy 2 is erased and then passes, copy 1 is overwritten with
// it, and the slot ends empty without being marked corrupted.
void RunGamePowerOn(std::uint8_t (&save)[kBatterySaveSize], bool (&corrupted)[kSaveSlotCount])
{
    // Every erase of the game's: the block's bytes 0, then the signature.
    auto erase = [](std::uint8_t* block) {
        std::memset(block, 0, kSaveBlockSize);
        std::memcpy(block, kBlockSignature, kSignatureLength);
    };
    // Another version word costs every slot its contents; the loop below then gives each zeroed
    // block its signature.
    if (Word(save + kSaveVersionOffset) != kUsSaveVersion)
        std::memset(save, 0, sizeof save);
    // Blocks erased here pass the checksum test below, so a copy that lost its signature is never
    // restored from its partner.
    for (int block = 0; block < kSaveSlotCount * kCopiesPerSlot; ++block) {
        std::uint8_t* b = save + kSaveBlockSize * block;
        if (std::memcmp(b, kBlockSignature, kSignatureLength) != 0)
            erase(b);
    }
    // Two copies that both pass are left alone even if they differ, and copy 1 is then the one
    // shown.
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        std::uint8_t* first = save + BlockStart(slot, 0);
        std::uint8_t* second = save + BlockStart(slot, 1);
        corrupted[slot - 1] = false;
        if (!ChecksumsPass(first)) {
            erase(first);
            if (!ChecksumsPass(second)) {
                erase(second);
                corrupted[slot - 1] = true;
            } else {
                std::memcpy(first, second, kSaveBlockSize);
            }
        } else if (!ChecksumsPass(second)) {
            std::memcpy(second, first, kSaveBlockSize);
        }
    }
    // Written in every case, so a save that was wiped above ends as an empty save of the US
    // version.
    save[kSaveVersionOffset] = static_cast<std::uint8_t>(kUsSaveVersion);
    save[kSaveVersionOffset + 1] = static_cast<std::uint8_t>(kUsSaveVersion >> 8);
}

// Only a slot with a game qualifies: a damaged slot has no sound copy to repair from, and an empty
// one has no game to bring back.
bool SlotSummary::NeedsRepair() const
{
    return state == SlotState::Game &&
           (copies[0] != CopyCondition::Sound || copies[1] != CopyCondition::Sound);
}

// Cuts DescribeSlot's prefix at the first ": ", which is the one after the number: "Slot 2: empty"
// gives "empty". `slot` counts from 1.
std::string SlotContent(int slot, const BatterySave& save)
{
    const std::string line = DescribeSlot(slot, save.saveSlots[slot - 1]);
    return line.substr(line.find(": ") + 2);
}

// Only a save filled with 0x00 or with 0xFF counts; one filled with any other single value does
// not.
bool IsBlankBatterySave(const std::uint8_t (&bytes)[kBatterySaveSize])
{
    return (bytes[0] == 0x00 || bytes[0] == 0xFF) &&
           std::all_of(std::begin(bytes), std::end(bytes), [&](std::uint8_t b) { return b == bytes[0]; });
}

BatterySave JudgeBatterySave(const std::uint8_t (&bytes)[kBatterySaveSize])
{
    BatterySave judged;
    judged.version = Word(bytes + kSaveVersionOffset);
    // The power-on overwrites what it is given, and JudgeSlot needs the bytes from before it as
    // well as after it.
    std::uint8_t played[kBatterySaveSize];
    std::memcpy(played, bytes, sizeof played);
    bool corrupted[kSaveSlotCount];
    RunGamePowerOn(played, corrupted);
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        judged.saveSlots[slot - 1] = JudgeSlot(bytes + BlockStart(slot, 0), bytes + BlockStart(slot, 1),
                                               played + BlockStart(slot, 0), corrupted[slot - 1]);
    }
    return judged;
}

// Empty when the save is the US game's, so the result serves as both the test and the message.
std::string BatterySave::VersionProblem() const
{
    if (IsUsGame())
        return {};
    std::string text = "Its save version is " + VersionText(version);
    if (version == kJapaneseSaveVersion)
        text += ", the Japanese edition's, which lays out its party differently";
    return text + ". Pomander edits the US game's battery saves (version " + VersionText(kUsSaveVersion) + ").";
}

// Meant for a slot that holds a game: only then has JudgeSlot chosen a source copy. The place
// starts at that copy's body, past its signature and checksums.
PartyPlace BatterySave::PlaceOf(int slot) const
{
    PartyPlace place;
    place.imageBase = BlockStart(slot, saveSlots[slot - 1].source) + kBlockBodyOffset;
    place.sealed = true;
    return place;
}

const char* SlotStateName(SlotState state)
{
    switch (state) {
    case SlotState::Game: return "game";
    case SlotState::Empty: return "empty";
    case SlotState::Damaged: return "damaged";
    }
    return "";
}

std::string DescribeSlot(int slot, const SlotSummary& summary)
{
    std::string line = "Slot " + std::to_string(slot) + ": ";
    switch (summary.state) {
    case SlotState::Empty: return line + "empty";
    case SlotState::Damaged:
        // What the game makes of it when switched on: copies without their
        // signature are erased and show as empty; two failing checksums are
        // cleared too, with its message that the slot was corrupted.
        if (summary.copies[0] == CopyCondition::BadChecksum && summary.copies[1] == CopyCondition::BadChecksum)
            return line + "damaged: both copies fail their checksums; the game clears it when switched on and says "
                          "the slot was corrupted";
        // Reached when at least one copy lacks its signature, as a damaged slot has no sound copy
        // and the case of two bad checksums has returned above.
        return line + "empty to the game (no copy is sound: the game erases " +
               (summary.copies[0] == CopyCondition::BadSignature && summary.copies[1] == CopyCondition::BadSignature
                    ? "both, which lack their signature,"
                    : "them") +
               " when switched on)";
    case SlotState::Game: break;
    }
    line += summary.names[0] + ", level " + std::to_string(summary.firstLevel) + " (";
    for (int m = 1; m < kMemberCount; ++m)
        line += summary.names[m] + (m + 1 < kMemberCount ? ", " : ")");
    // Has to be asked before the source: a game that is not shown comes from copy 2 as well, and
    // would otherwise be described as one the game restores by itself.
    if (!summary.shown)
        line += " - copy 1 is damaged: the game shows this slot empty until it is repaired";
    else if (summary.source == 1)
        line += " - copy 1 is damaged: the game restores it from copy 2";
    else if (summary.copies[1] != CopyCondition::Sound)
        line += " - copy 2 is damaged: a write repairs it";
    return line;
}

// `save` is left as it was when the read fails.
IoResult ReadBatterySave(SaveStream stream, BatterySave& save)
{
    std::uint8_t bytes[kBatterySaveSize];
    if (const IoResult read = stream.Read(0, bytes, sizeof bytes); !read)
        return read;
    save = JudgeBatterySave(bytes);
    return {};
}

// Reads the whole save afresh and keeps both copies of the slot, damaged ones included, for Commit
// to work on. `slot` counts from 1.
IoResult SlotWrite::Begin(SaveStream stream, int slot)
{
    std::uint8_t bytes[kBatterySaveSize];
    if (const IoResult read = stream.Read(0, bytes, sizeof bytes); !read)
        return read;
    const BatterySave save = JudgeBatterySave(bytes);
    // A slot judged to hold a game has a sound source copy, which Commit relies on for its
    // comparison and its repairs.
    if (!save.IsUsGame() || save.saveSlots[slot - 1].state != SlotState::Game)
        return {IoStep::SlotChanged, 0};
    slot_ = slot;
    judged_ = save.saveSlots[slot - 1];
    for (int c = 0; c < kCopiesPerSlot; ++c)
        std::memcpy(blocks_[c], bytes + BlockStart(slot, c), kSaveBlockSize);
    staged_.clear();
    return {};
}

// Keeps its own copy of the bytes, so the caller's buffer may go away. `imageOffset` counts from
// the start of the party's image, not of the file, and the caller keeps the field inside the body.
// Where two fields overlap, the one staged later wins.
void SlotWrite::Stage(long imageOffset, const std::uint8_t* bytes, int count)
{
    staged_.push_back({imageOffset, std::vector<std::uint8_t>(bytes, bytes + count)});
}

// Words a write that went out just as another program changed the file; `change` is the guard's
// answer after that write. Six bytes at offset 32 read as "6 bytes at offset 0x0020".
std::string WrittenIntoChangedFile(const IoResult& change, long offset, std::size_t count, const std::string& what)
{
    char where[64];
    std::snprintf(where, sizeof where, "%zu bytes at offset 0x%04lX", count, offset);
    const std::string written = "Pomander's " + std::string(where) + " (" + what + ")";
    if (change.failed == IoStep::Replaced)
        return "Another program renamed, replaced or deleted the file as " + what + " was written: " + written +
               " went into the file that was opened, and the file at the path is that program's, without them.";
    if (change.failed == IoStep::Resized)
        return "Another program changed the file's size as " + what + " was written: " + written +
               " went into the file as that program left it, and nothing after them was written.";
    return "Another program wrote the file as " + what + " was written: " + written +
           " went into the file as that program left it, and nothing after them was written; the rest of the file "
           "is that program's.";
}

// Repairs damaged copies first, then writes the edit to copy 1 and only then to copy 2. Each stage
// is synced before the next begins, so one copy stays sound while the other is being written.
IoResult SlotWrite::Commit(SaveStream stream, FileGuard* guard)
{
    const int source = judged_.source;
    changed_ = false;
    for (const Staged& field : staged_) {
        const std::uint8_t* held = blocks_[source] + kBlockBodyOffset + field.imageOffset;
        if (std::memcmp(held, field.bytes.data(), field.bytes.size()) != 0)
            changed_ = true;
    }
    if (!changed_) {
        // Every value is there already: nothing is written, not even a repair.
        staged_.clear();
        return {};
    }

    const std::string slotName = "slot " + std::to_string(slot_);
    // While a damaged copy is repaired, the game still judges it as before.
    const std::string asBefore = "Nothing of the edit reached the file; the game shows " + slotName +
                                 " as it did before.";
    bool touched = false;  // whether a write has reached the file
    // Used during the repair. It adds its sentence only when a write was tried and the failure
    // does not already carry a more exact one.
    auto failed = [&](IoResult r) {
        if (r.landed.empty() && touched)
            r.landed = asBefore;
        return r;
    };
    // The guard is asked before each write and after it: another program may
    // change the file between the two, and the write then went into its file.
    auto write = [&](int copy, long offset, const std::uint8_t* bytes, std::size_t count) -> IoResult {
        if (guard) {
            if (IoResult same = guard->CheckUnchanged(stream.File()); !same) {
                if (touched)
                    same.landed = "Another program changed the file while " + slotName + " was written: " +
                                  (same.failed == IoStep::Replaced
                                       ? "the file at the path is not the one written, and does not hold the edit."
                                       : "the rest of the edit was not written into its file.");
                return same;
            }
        }
        // `touched` starts again at false for each copy in the edit loop, so BeforeWrite is asked
        // ahead of the first write to each copy, not just once per commit.
        if (!touched && guard) {
            if (IoResult first = guard->BeforeWrite(); !first)
                return first;
        }
        // Set before the write, since a write that fails may still have put some of its bytes in
        // the file.
        touched = true;
        const long at = BlockStart(slot_, copy) + offset;
        IoResult r = stream.Write(at, bytes, count);
        // The guard is told of the bytes even when the write failed, as part of them may be in the
        // file.
        if (guard)
            guard->Expect(at, bytes, count);
        if (r && guard) {
            // The bytes are read back: another program that rewrote the file
            // in place as the write went out has this write in its file.
            if (IoResult same = guard->CheckUnchanged(stream.File()); !same) {
                same.landed = WrittenIntoChangedFile(same, at, count, "copy " + std::to_string(copy + 1) + " of " +
                                                                          slotName);
                return same;
            }
        }
        return r;
    };

    // A damaged copy becomes the sound one, byte for byte. Its signature goes
    // last, once the rest is on the disk: until then the game judges that copy
    // as it did before.
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        if (judged_.copies[c] == CopyCondition::Sound)
            continue;
        // Also brings the block in memory level with the source, so the edit below is applied to,
        // and sealed over, a whole sound copy.
        std::memcpy(blocks_[c], blocks_[source], kSaveBlockSize);
        if (IoResult r = write(c, kSignatureLength, blocks_[c] + kSignatureLength, kSaveBlockSize - kSignatureLength);
            !r || !(r = stream.Sync()))
            return failed(r);
        if (IoResult r = write(c, 0, blocks_[c], kSignatureLength); !r || !(r = stream.Sync()))
            return failed(r);
        judged_.copies[c] = CopyCondition::Sound;
    }

    // Kept aside because `touched` is reset for each copy below, while a failure message still has
    // to say that a repair took place.
    const bool repaired = touched;
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        std::uint8_t* block = blocks_[c];
        touched = false;
        // What the file holds if a write of this copy fails, by whether any
        // of its bytes were written.
        auto failedHere = [&](IoResult r) {
            // A message from `write` about another program's change is more exact than the general
            // ones below, so it stands.
            if (!r.landed.empty())
                return r;
            if (c == 0 && !touched)
                r.landed = repaired ? "Nothing of the edit reached the file; the game shows " + slotName +
                                          " as it did before (a damaged copy of it was repaired)."
                                    : "";
            else if (c == 0)
                r.landed = "Nothing of the edit reached the game: copy 1 of " + slotName +
                           " may be damaged now, and the game then restores it from copy 2, which holds the game as "
                           "it was; a later write repairs copy 1.";
            else if (!touched)
                r.landed = "The game will show the edit, from copy 1 of " + slotName +
                           "; copy 2 still holds the game as it was, and a later write brings it up to date.";
            else
                r.landed = "The game will show the edit, from copy 1 of " + slotName + "; copy 2 of " + slotName +
                           " is damaged, and a later write repairs it.";
            return r;
        };
        for (const Staged& field : staged_) {
            const long offset = kBlockBodyOffset + field.imageOffset;
            // The block in memory has to follow the file, because Seal works out the checksums
            // from it.
            std::memcpy(block + offset, field.bytes.data(), field.bytes.size());
            if (const IoResult r = write(c, offset, field.bytes.data(), field.bytes.size()); !r)
                return failedHere(r);
        }
        // The checksums go last: until they are written, the copy normally fails its test, and the
        // game falls back on the other copy.
        Seal(block);
        if (IoResult r = write(c, kBlockSumOffset, block + kBlockSumOffset, 4); !r)
            return failedHere(r);
        // Copy 1 has to be on the disk before copy 2 is touched; otherwise a power cut could leave
        // both copies half written.
        if (IoResult r = stream.Sync(); !r) {
            r.landed = c == 0 ? "Copy 1 of " + slotName + " holds the edit, sealed, but it may not be on the disk: "
                                "after a power cut the game shows the edit, or from copy 2 the game as it was."
                              : "The game will show the edit, from copy 1 of " + slotName + "; copy 2 holds it too, "
                                "but may not be on the disk, and a later write repairs it if it is not.";
            return r;
        }
    }
    // Reached only on success; after a failure the fields stay staged until the next Begin clears
    // them.
    staged_.clear();
    return {};
}

namespace {

// Takes each field's bytes into a slot's staged edit.
class Staging : public ImageSink {
public:
    Staging(SlotWrite& stage, FileGuard* guard) : stage_(stage), guard_(guard) {}

    // Nothing is written here. The stream serves only to ask the guard, so that an edit to a file
    // changed meanwhile stops before Commit.
    IoResult Put(SaveStream stream, long imageOffset, const std::uint8_t* bytes, int count) override
    {
        if (guard_) {
            if (const IoResult same = guard_->Check(stream.File()); !same)
                return same;
        }
        stage_.Stage(imageOffset, bytes, count);
        return {};
    }

private:
    SlotWrite& stage_;
    FileGuard* guard_;
};

}  // namespace

// The writers run as they would on a plain state, but their fields land in the staged edit. If
// Begin or a writer fails, the file has not been touched and `changed` stays false.
IoResult CommitSlotEdit(SaveStream stream, PartyData& party, int slot, FileGuard* guard,
                        const std::function<IoResult()>& writes, bool* changed)
{
    if (changed)
        *changed = false;
    // The seals are worked out from the bytes the save holds now, under the
    // lock, not from what was read when it was opened.
    SlotWrite stage;
    if (const IoResult begun = stage.Begin(stream, slot); !begun)
        return begun;
    // Which copy is sound may have changed since the party was loaded, so its place is set from
    // the judgement just made.
    party.place.imageBase = BlockStart(slot, stage.Judged().source) + kBlockBodyOffset;
    Staging sink(stage, guard);
    {
        // The inner block ends the redirection to `sink` before Commit starts.
        const SinkScope scope(party.place, sink);
        if (const IoResult staged = writes(); !staged)
            return staged;
    }
    const IoResult committed = stage.Commit(stream, guard);
    // After a failure, a `landed` that is not empty means that bytes may have reached the file, in
    // a repair or in the edit itself, so the file counts as changed.
    if (changed)
        *changed = committed ? stage.Changed() : !committed.landed.empty();
    return committed;
}
