/*
 * Plans changes to a battery save's slots on a copy in memory, and writes the changed blocks to a
 * stream. Each Plan function copies the save into a SlotPlan, edits that copy and lists the
 * numbers of the blocks it touched. PutBlocks takes a wanted save with such an order and writes
 * what differs from the current bytes, syncing each piece before it starts the next. The order is
 * part of the result: it decides which copies are still whole if writing stops midway.
 */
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

IoResult PutBlocks(SaveStream stream, std::uint8_t (&now)[kBatterySaveSize],
                   const std::uint8_t (&wanted)[kBatterySaveSize], const int* order, int count, FileGuard* guard)
{
    auto write = [&](long at, const std::uint8_t* bytes, std::size_t n) -> IoResult {
        if (guard) {
            // Either refusal by the guard returns before a byte is written.
            if (IoResult same = guard->CheckUnchanged(stream.File()); !same)
                return same;
            if (IoResult first = guard->BeforeWrite(); !first)
                return first;
        }
        IoResult r = stream.Write(at, bytes, n);
        // Runs before r is looked at, so the guard hears of these bytes even when the write
        // failed.
        if (guard)
            guard->Expect(at, bytes, n);
        if (r)
            r = stream.Sync();
        // Updated only once the sync has succeeded; after a failure `now` keeps the old bytes, and
        // the same comparison would find the block still to be written.
        if (r)
            std::memcpy(now + at, bytes, n);
        return r;
    };
    // The first failure ends the whole call, so later blocks and the version word are left
    // untouched.
    for (int i = 0; i < count; ++i) {
        const long at = order[i] * kSaveBlockSize;
        if (std::memcmp(now + at, wanted + at, kSaveBlockSize) == 0)
            continue;
        // While the signature is not there, the game erases the block as it
        // did before: it goes last, once the rest is on the disk.
        const bool signed_ = std::memcmp(now + at, wanted + at, kSignatureLength) == 0;
        // A block whose signature already matches needs just this one write.
        if (IoResult r = write(at + kSignatureLength, wanted + at + kSignatureLength, kSaveBlockSize - kSignatureLength);
            !r)
            return r;
        if (!signed_) {
            if (IoResult r = write(at, wanted + at, kSignatureLength); !r)
                return r;
        }
    }
    // The version word, where it changes.
    if (std::memcmp(now + kSaveVersionOffset, wanted + kSaveVersionOffset, 2) != 0)
        return write(kSaveVersionOffset, wanted + kSaveVersionOffset, 2);
    return {};
}

// Nothing is checked or sealed again: a damaged source block arrives just as damaged. Copying to
// slot 2 gives the order 2, 3.
SlotPlan PlanCopy(const std::uint8_t (&save)[kBatterySaveSize], int from, int to)
{
    SlotPlan plan = Start(save);
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        std::memcpy(Block(plan.save, to, c), Block(const_cast<std::uint8_t*>(save), from, c), kSaveBlockSize);
        plan.order[plan.count++] = Number(to, c);
    }
    return plan;
}

SlotPlan PlanSwap(const std::uint8_t (&save)[kBatterySaveSize], int a, int b)
{
    // b's copy 1 takes a's game while b's copy 2 still holds b's; then a's
    // two copies take b's, one at a time; then b's copy 2: at every moment
    // each slot has a sound copy of its old game or of its new one.
    SlotPlan plan = Start(save);
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        // Both copies read from the untouched `save`, not from the plan, so neither slot's old
        // blocks are lost before they are used.
        std::memcpy(Block(plan.save, a, c), Block(const_cast<std::uint8_t*>(save), b, c), kSaveBlockSize);
        std::memcpy(Block(plan.save, b, c), Block(const_cast<std::uint8_t*>(save), a, c), kSaveBlockSize);
    }
    // Swapping slots 1 and 3 gives the order 4, 0, 1, 5.
    const int order[] = {Number(b, 0), Number(a, 0), Number(a, 1), Number(b, 1)};
    std::copy(std::begin(order), std::end(order), plan.order);
    plan.count = 4;
    return plan;
}

SlotPlan PlanClear(const std::uint8_t (&save)[kBatterySaveSize], int slot)
{
    SlotPlan plan = Start(save);
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        std::uint8_t erased[kSaveBlockSize];
        EraseBlock(erased);
        std::memcpy(Block(plan.save, slot, c), erased, kSaveBlockSize);
        plan.order[plan.count++] = Number(slot, c);
    }
    return plan;
}

SlotPlan PlanSave(const std::uint8_t (&save)[kBatterySaveSize], int slot, const SavedGame& game)
{
    SlotPlan plan = Start(save);
    for (int c = 0; c < kCopiesPerSlot; ++c) {
        std::uint8_t* block = Block(plan.save, slot, c);
        if (std::memcmp(block, kBlockSignature, kSignatureLength) != 0) {
            // A block the game would erase: as erased, then written.
            std::uint8_t erased[kSaveBlockSize];
            // Starting from zeros means the old padding of an unsigned block is dropped, while a
            // signed block keeps its own.
            EraseBlock(erased);
            std::memcpy(block, erased, kSaveBlockSize);
        }
        std::memcpy(block + kBlockBodyOffset, game.data(), game.size());  // the padding after it kept
        Seal(block);
        plan.order[plan.count++] = Number(slot, c);
    }
    return plan;
}
