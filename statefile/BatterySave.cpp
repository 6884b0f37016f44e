/*
 * Judges a battery save and renews its checksums. Each slot is stored in copies, and
 * ReadBatterySave reads the whole save at once, tests every copy and sums up each slot from its
 * first good one. PlaceOf then turns those verdicts into the positions of the good copies' bodies.
 * A change to a body leaves its stored checksums out of date, so SealSaveBlock has to run on that
 * block after the last write to it.
 */
#include "BatterySave.h"

#include <cstring>
#include <vector>

#include "GameText.h"
#include "StreamIo.h"

namespace {

// Low byte first, whatever the host's own order: the bytes 34 12 give 0x1234.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A copy is good when its signature and both checksums match.
bool IsGoodCopy(const std::uint8_t* block)
{
    // The game compares the signature as a C string, its 0 byte included.
    if (std::memcmp(block, kBlockSignature, sizeof kBlockSignature) != 0)
        return false;
    const std::uint8_t* body = block + kBlockBodyOffset;
    return Word(block + kBlockSumOffset) == BodySum(body) && Word(block + kBlockXorOffset) == BodyXor(body);
}

// Always four digits, leading zeros kept: 31 gives 0x001F.
std::string Hex(std::uint16_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
    return text;
}

}  // namespace

// Only the low 16 bits are kept, so a total of 0x12345 gives 0x2345.
std::uint16_t BodySum(const std::uint8_t* body)
{
    unsigned sum = 0;
    for (long i = 0; i < kBlockBodySize; ++i)
        sum += body[i];
    return static_cast<std::uint16_t>(sum);
}

// Takes the body two bytes at a time, so its size has to be even, or the last step would read past
// the end.
std::uint16_t BodyXor(const std::uint8_t* body)
{
    std::uint16_t x = 0;
    for (long i = 0; i < kBlockBodySize; i += 2)
        x ^= Word(body + i);
    return x;
}

std::string BatterySave::VersionProblem() const
{
    if (IsUsGame())
        return {};
    std::string text = "Its save version is " + Hex(version);
    if (version == kJapaneseSaveVersion)
        text += ", the Japanese edition's, which lays out its party differently";
    return text + ". Pomander edits the US game's battery saves (version " + Hex(kUsSaveVersion) + ").";
}

// Slots count from 1. Good copies are packed to the front: when only the second is good,
// imageBases[0] is its body and copies is 1. A damaged slot gives 0 copies.
PartyPlace BatterySave::PlaceOf(int slot) const
{
    PartyPlace place;
    place.copies = 0;
    place.sealed = true;
    for (int copy = 0; copy < kCopiesPerSlot; ++copy) {
        if (saveSlots[slot - 1].goodCopy[copy])
            place.imageBases[place.copies++] = BlockStart(slot, copy) + kBlockBodyOffset;
    }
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
    case SlotState::Damaged: return line + "damaged (neither copy is sound)";
    case SlotState::Game: break;
    }
    line += summary.names[0] + ", level " + std::to_string(summary.firstLevel) + " (";
    for (int m = 1; m < kMemberCount; ++m)
        line += summary.names[m] + (m + 1 < kMemberCount ? ", " : ")");
    return line;
}

IoResult ReadBatterySave(std::FILE* stream, BatterySave& save)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kBatterySaveSize));
    if (const IoResult read = ReadBlock(stream, 0, bytes.data(), bytes.size()); !read)
        return read;

    // A failed read has already returned, leaving save untouched. A damaged slot is a verdict in
    // the summary, not a failure.
    BatterySave judged;
    judged.version = Word(bytes.data() + kSaveVersionOffset);
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        SlotSummary& summary = judged.saveSlots[slot - 1];
        const std::uint8_t* first = nullptr;
        for (int copy = 0; copy < kCopiesPerSlot; ++copy) {
            const std::uint8_t* block = bytes.data() + BlockStart(slot, copy);
            // Later copies are tested even after a good one is found, because PlaceOf needs the
            // verdict on each.
            summary.goodCopy[copy] = IsGoodCopy(block);
            if (summary.goodCopy[copy] && !first)
                first = block;
        }
        if (!first) {
            summary.state = SlotState::Damaged;
            continue;
        }
        const std::uint8_t* image = first + kBlockBodyOffset;
        // Matching checksums do not prove there is a game: a good copy with a zero here is an
        // empty slot.
        if (image[kGameFlagImageOffset] == 0) {
            summary.state = SlotState::Empty;
            continue;
        }
        summary.state = SlotState::Game;
        for (int m = 0; m < kMemberCount; ++m)
            summary.names[m] = DecodeName(image + ImageOffset(Field::Name, m));
        summary.firstLevel = image[ImageOffset(Field::Level)];
    }
    save = judged;
    return {};
}

// Takes the start of the block, not of its body. The body is read back from the stream, so the
// checksums cover what is really stored there.
IoResult SealSaveBlock(std::FILE* stream, long blockStart)
{
    std::uint8_t body[kBlockBodySize];
    if (const IoResult read = ReadBlock(stream, blockStart + kBlockBodyOffset, body, sizeof body); !read)
        return read;
    const std::uint16_t sum = BodySum(body), x = BodyXor(body);
    // Low byte first, as Word reads them back: a sum of 0x1234 is stored as 34 12.
    const std::uint8_t seal[4] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                  static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)};
    static_assert(kBlockXorOffset == kBlockSumOffset + 2, "the two checksums are one block");
    return WriteBlock(stream, blockStart + kBlockSumOffset, seal, sizeof seal);
}
