#include "formats/SlotTools.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores both checksums low byte first, so a sum of 0x1234 becomes 34 12. They are computed from
// the body as it stands, so this must come after the last change to the body.
void Seal(std::uint8_t* block)
{
    const std::uint16_t sum = BodySum(block + kBlockBodyOffset), x = BodyXor(block + kBlockBodyOffset);
    block[kBlockSumOffset] = static_cast<std::uint8_t>(sum);
    block[kBlockSumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
    block[kBlockXorOffset] = static_cast<std::uint8_t>(x);
    block[kBlockXorOffset + 1] = static_cast<std::uint8_t>(x >> 8);
}

SlotPlan Start(const std::uint8_t (&save)[kBatterySaveSize])
{
    SlotPlan plan;
    std::memcpy(plan.save, save, sizeof plan.save);
    return plan;
}

std::uint8_t* Block(std::uint8_t* save, int slot, int copy)
{
    return save + BlockStart(slot, copy);
}

// Slots count from 1 but copies from 0 here: slot 2's second copy is 2 * (2 - 1) + 1 = block 3.
int Number(int slot, int copy)
{
    return 2 * (slot - 1) + copy;
}

}  // namespace

void EraseBlock(std::uint8_t (&block)[kSaveBlockSize])
{
    std::memset(block, 0, sizeof block);
    std::memcpy(block, kBlockSignature, kSignatureLength);
}

void NewBatterySave(std::uint8_t (&save)[kBatterySaveSize])
{
    std::memset(save, 0, sizeof save);
    for (int b = 0; b < kSaveSlotCount * kCopiesPerSlot; ++b)
        std::memcpy(save + b * kSaveBlockSize, kBlockSignature, kSignatureLength);
    save[kSaveVersionOffset] = static_cast<std::uint8_t>(kUsSaveVersion);
    save[kSaveVersionOffset + 1] = static_cast<std::uint8_t>(kUsSaveVersion >> 8);
}

SavedGame ShownGame(const std::uint8_t (&save)[kBatterySaveSize], int slot)
{
    std::uint8_t played[kBatterySaveSize];
    // The power-on changes the buffer it is given, so it runs on a scratch copy and the caller's
    // save stays as it was.
    std::memcpy(played, save, sizeof played);
    bool corrupted[kSaveSlotCount];
    RunGamePowerOn(played, corrupted);
    SavedGame game;
    std::memcpy(game.data(), played + BlockStart(slot, 0) + kBlockBodyOffset, game.size());
    return game;
}

namespace {

bool Sound(const std::uint8_t* block)
{
    return ConditionOf(block) == CopyCondition::Sound;
}

// A slot's two copies as they are to be moved: as the game's power-on leaves
// them (a damaged copy restored, an unsigned one erased), which the game's
// own Copy moves raw; a copy 2 that the power-on erased beside a game takes
// copy 1's bytes, so that the game has a sound copy to fall back on.
void MovedCopies(const std::uint8_t (&save)[kBatterySaveSize], int slot, std::uint8_t (&copies)[2 * kSaveBlockSize])
{
    std::uint8_t played[kBatterySaveSize];
    std::memcpy(played, save, sizeof played);
    bool corrupted[kSaveSlotCount];
    RunGamePowerOn(played, corrupted);
    std::memcpy(copies, Block(played, slot, 0), sizeof copies);
    const long flag = kBlockBodyOffset + kGameFlagImageOffset;
    if (copies[flag] != 0 && copies[kSaveBlockSize + flag] == 0)
        std::memcpy(copies + kSaveBlockSize, copies, kSaveBlockSize);
}

}  // namespace

void SlotPlan::Put(int block, const std::uint8_t* bytes)
{
    Step step;
    step.block = block;
    std::memcpy(step.bytes.data(), bytes, kSaveBlockSize);
    std::memcpy(save + block * kSaveBlockSize, bytes, kSaveBlockSize);
    steps.push_back(step);
}

void SlotPlan::PutSlot(int slot, const std::uint8_t* copies)
{
    // Copy 1 first while copy 2 is sound (a torn copy 1 then falls back on
    // it); copy 2 first where only copy 1 is sound (a torn copy 2 leaves copy
    // 1 shown as it was, and copy 1 then falls back on the new copy 2).
    const std::uint8_t* first = Block(save, slot, 0);
    const std::uint8_t* second = Block(save, slot, 1);
    const bool secondFirst = Sound(first) && !Sound(second);
    for (int k = 0; k < kCopiesPerSlot; ++k) {
        const int c = secondFirst ? 1 - k : k;
        Put(Number(slot, c), copies + c * kSaveBlockSize);
    }
}

void SlotPlan::PutChangedBlocks(const std::uint8_t (&wanted)[kBatterySaveSize])
{
    for (int b = 0; b < kSaveSlotCount * kCopiesPerSlot; ++b) {
        if (std::memcmp(save + b * kSaveBlockSize, wanted + b * kSaveBlockSize, kSaveBlockSize) != 0)
            Put(b, wanted + b * kSaveBlockSize);
    }
    std::memcpy(save + kSaveVersionOffset, wanted + kSaveVersionOffset, 2);
}

IoResult PutBlocks(SaveStream stream, std::uint8_t (&now)[kBatterySaveSize], const SlotPlan& plan, FileGuard* guard,
                   std::size_t* done)
{
    if (done)
        *done = 0;
    auto write = [&](long at, const std::uint8_t* bytes, std::size_t n) -> IoResult {
        if (guard) {
            if (IoResult same = guard->CheckUnchanged(stream.File()); !same)
                return same;
            if (IoResult first = guard->BeforeWrite(); !first)
                return first;
        }
        IoResult r = stream.Write(at, bytes, n);
        if (guard)
            guard->Expect(at, bytes, n);
        if (r)
            r = stream.Sync();
        if (r && guard) {
            if (IoResult same = guard->CheckUnchanged(stream.File()); !same) {
                same.landed = WrittenIntoChangedFile(same, at, n, "block " + std::to_string(at / kSaveBlockSize + 1));
                return same;
            }
        }
        if (r)
            std::memcpy(now + at, bytes, n);
        return r;
    };
    for (const SlotPlan::Step& step : plan.steps) {
        const long at = step.block * kSaveBlockSize;
        const std::uint8_t* wanted = step.bytes.data();
        if (std::memcmp(now + at, wanted, kSaveBlockSize) != 0) {
            // While the signature is not there, the game erases the block as it
            // did before: it goes last, once the rest is on the disk.
            const bool signed_ = std::memcmp(now + at, wanted, kSignatureLength) == 0;
            if (IoResult r = write(at + kSignatureLength, wanted + kSignatureLength, kSaveBlockSize - kSignatureLength);
                !r)
                return r;
            if (!signed_) {
                if (IoResult r = write(at, wanted, kSignatureLength); !r)
                    return r;
            }
        }
        if (done)
            ++*done;
    }
    // The version word, where it changes.
    if (std::memcmp(now + kSaveVersionOffset, plan.save + kSaveVersionOffset, 2) != 0)
        return write(kSaveVersionOffset, plan.save + kSaveVersionOffset, 2);
    return {};
}

std::string WhyNotCopyable(const std::uint8_t (&save)[kBatterySaveSize], int slot)
{
    const BatterySave judged = JudgeBatterySave(save);
    const SlotSummary& summary = judged.saveSlots[slot - 1];
    if (summary.state == SlotState::Game && summary.shown)
        return {};
    return "slot " + std::to_string(slot) + " holds no game the game would load (" + SlotContent(slot, judged) + ")";
}

SlotPlan PlanCopy(const std::uint8_t (&save)[kBatterySaveSize], int from, int to)
{
    std::uint8_t game[2 * kSaveBlockSize];
    MovedCopies(save, from, game);
    SlotPlan plan = Start(save);
    plan.PutSlot(to, game);
    return plan;
}

namespace {

// The slot other than `a` and `b`, where the game shows it empty; 0 where it does not.
int FreeSlot(const std::uint8_t (&save)[kBatterySaveSize], int a, int b)
{
    const int other = 6 - a - b;
    return JudgeBatterySave(save).saveSlots[other - 1].state == SlotState::Empty ? other : 0;
}

}  // namespace

SlotPlan PlanSwap(const std::uint8_t (&save)[kBatterySaveSize], int a, int b)
{
    std::uint8_t gameA[2 * kSaveBlockSize], gameB[2 * kSaveBlockSize];
    MovedCopies(save, a, gameA);
    MovedCopies(save, b, gameB);
    SlotPlan plan = Start(save);
    if (const int free = FreeSlot(save, a, b)) {
        // a's game into the free slot, b's into a, a's into b, and the free slot as it was.
        std::uint8_t was[2 * kSaveBlockSize];
        std::memcpy(was, Block(const_cast<std::uint8_t*>(save), free, 0), sizeof was);
        plan.PutSlot(free, gameA);
        plan.PutSlot(a, gameB);
        plan.PutSlot(b, gameA);
        plan.PutSlot(free, was);
        plan.partWay = "The swap stopped part-way, and running it again would not finish it: each game is still "
                       "shown by a slot, slot " + std::to_string(free) + " perhaps holding one of them meanwhile. "
                       "Copy the games into the slots they belong in, and clear slot " + std::to_string(free) + ".";
        return plan;
    }
    // Each slot first as the game's power-on would leave it, both copies
    // sound; then b's copy 1 takes a's game while b's copy 2 still holds b's;
    // then a's two copies take b's, one at a time; then b's copy 2. Until a's
    // copy 1 is written, b's game is held by b's copy 2 alone, which the game
    // does not show.
    plan.PutSlot(a, gameA);
    plan.PutSlot(b, gameB);
    plan.Put(Number(b, 0), gameA);
    plan.PutSlot(a, gameB);
    plan.Put(Number(b, 1), gameA + kSaveBlockSize);
    plan.partWay = "The swap stopped part-way, and running it again would not finish it: a slot may show the "
                   "other's game and hold its own in a copy the game does not show. The doctor (pomander-cli "
                   "doctor, or File > Slots) names such a slot, and its repair brings the game back.";
    return plan;
}

SlotPlan PlanClear(const std::uint8_t (&save)[kBatterySaveSize], int slot)
{
    SlotPlan plan = Start(save);
    std::uint8_t block[kSaveBlockSize], erased[2 * kSaveBlockSize];
    EraseBlock(block);
    std::memcpy(erased, block, kSaveBlockSize);
    std::memcpy(erased + kSaveBlockSize, block, kSaveBlockSize);
    plan.PutSlot(slot, erased);
    return plan;
}

SlotPlan PlanSave(const std::uint8_t (&save)[kBatterySaveSize], int slot, const SavedGame& game)
{
    SlotPlan plan = Start(save);
    std::uint8_t copies[2 * kSaveBlockSize];
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        std::uint8_t* block = copies + c * kSaveBlockSize;
        std::memcpy(block, Block(plan.save, slot, c), kSaveBlockSize);
        if (std::memcmp(block, kBlockSignature, kSignatureLength) != 0) {
            // A block the game would erase: as erased, then written.
            std::memset(block, 0, kSaveBlockSize);
            std::memcpy(block, kBlockSignature, kSignatureLength);
        }
        std::memcpy(block + kBlockBodyOffset, game.data(), game.size());  // the padding after it kept
        Seal(block);
    }
    plan.PutSlot(slot, copies);
    return plan;
}
