/*
 * Builds a battery save in memory and plays through what the game does with one at power-on, so a
 * test can compare a save with what the game would show. The constructor fills the bytes with
 * noise, sets the version word and has SetCopy lay down the six blocks; SetCopy calls Seal
 * wherever it places a party. PowerOn works on its own copy of the bytes with the same checksum
 * functions as Seal, and ShownByGame reads copy 1 from its result.
 */
#include "BatteryFixture.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "StateFixture.h"

namespace {

// A block is 0x500 = 1280 bytes: a 32-byte header, then the 1248 bytes that both checksums cover.
// Six blocks take 7680 bytes, which leaves the version word at 0x1FFE outside them.
constexpr long kBlock = 0x500;
constexpr long kBody = 32;
const char kSignature[] = "HAL Laboratory, inc.";

std::uint16_t Sum(const std::uint8_t* body)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 1248; ++i)
        sum = (sum + body[i]) & 0xFFFF;
    return static_cast<std::uint16_t>(sum);
}

// Takes the body as 624 little-endian words: 0x34 followed by 0x12 counts as 0x1234.
std::uint16_t Xor(const std::uint8_t* body)
{
    std::uint16_t x = 0;
    for (int i = 0; i < 1248; i += 2)
        x = static_cast<std::uint16_t>(x ^ (body[i] | body[i + 1] << 8));
    return x;
}

bool ChecksumsMatch(const std::uint8_t* block)
{
    return (block[28] | block[29] << 8) == Sum(block + kBody) && (block[30] | block[31] << 8) == Xor(block + kBody);
}

bool Good(const std::uint8_t* block)
{
    return std::memcmp(block, kSignature, 20) == 0 && ChecksumsMatch(block);
}

}  // namespace

BatteryFixture::BatteryFixture(std::uint32_t seed) : bytes(kSrmSize)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> nonZero(1, 255);
    // The filler holds no zeros, so a part that was cleared can be told from it.
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(nonZero(random));
    SetVersion(0x0493);
    for (int slot = 1; slot <= 3; ++slot) {
        for (int copy = 0; copy < 2; ++copy)
            SetCopy(slot, copy, slot == 3 ? CopyState::Empty : CopyState::Good);
    }
}

PartyData BatteryFixture::SlotParty(int slot)
{
    PartyData party = StateFixture::KnownParty();
    const char* firstNames[] = {"Ness", "Ana", "Lloyd"};
    std::snprintf(party.members[0].name, sizeof party.members[0].name, "%s", firstNames[slot - 1]);
    party.members[0].level = static_cast<std::uint8_t>(10 * slot + 1);
    party.moneyOnHand = 1000 * slot + 7;
    party.moneyInBank = 50000 * slot + 3;
    return party;
}

long BatteryFixture::BlockStart(int slot, int copy)
{
    // slot counts from 1 and copy from 0: slot 2, copy 1 starts at 0x500 * 3 = 0xF00.
    return kBlock * (2 * (slot - 1) + copy);
}

long BatteryFixture::ImageBase(int slot, int copy)
{
    return BlockStart(slot, copy) + kBody;
}

void BatteryFixture::SetCopy(int slot, int copy, CopyState state)
{
    const long start = BlockStart(slot, copy);
    std::uint8_t* block = bytes.data() + start;
    if (state == CopyState::Empty) {
        // Zeros sum and xor to 0, so the zero checksums match and SealMatches holds for an empty
        // copy as well.
        std::memset(block, 0, kBlock);
        std::memcpy(block, kSignature, sizeof kSignature);
        return;
    }
    std::memcpy(block, kSignature, sizeof kSignature);
    PartyData party = SlotParty(slot);
    PlaceParty(bytes, ImageBase(slot, copy), party);
    block[kBody + 49] = 1;  // holds a game
    // Both changes below must come after this. The new level then no longer agrees with the
    // checksums, while the signature lies in the header, outside what they cover, so they still
    // match.
    Seal(slot, copy);
    if (state == CopyState::Damaged) {
        block[kBody + 478] = 99;  // member 0's level, with the seal left as it was
    } else if (state == CopyState::Unsigned) {
        block[7] = 'l';  // "HAL Lablratory"
    }
}

void BatteryFixture::SetVersion(std::uint16_t version)
{
    bytes[0x1FFE] = static_cast<std::uint8_t>(version);
    bytes[0x1FFF] = static_cast<std::uint8_t>(version >> 8);
}

void BatteryFixture::Seal(int slot, int copy)
{
    std::uint8_t* block = bytes.data() + BlockStart(slot, copy);
    const std::uint16_t sum = Sum(block + kBody), x = Xor(block + kBody);
    block[28] = static_cast<std::uint8_t>(sum);
    block[29] = static_cast<std::uint8_t>(sum >> 8);
    block[30] = static_cast<std::uint8_t>(x);
    block[31] = static_cast<std::uint8_t>(x >> 8);
}

bool BatteryFixture::SealMatches(int slot, int copy) const
{
    return Good(bytes.data() + BlockStart(slot, copy));
}

std::vector<std::uint8_t> PowerOn(std::vector<std::uint8_t> save)
{
    if ((save[0x1FFE] | save[0x1FFF] << 8) != 0x0493)
        std::fill(save.begin(), save.end(), 0);
    for (int block = 0; block < 6; ++block) {
        std::uint8_t* b = save.data() + kBlock * block;
        // A block cleared here is all zeros and so passes the checksums below. Copy 1 without its
        // signature is therefore not restored from copy 2, and the slot shows no game.
        if (std::memcmp(b, kSignature, 20) != 0)
            std::memset(b, 0, kBlock);
    }
    for (int slot = 0; slot < 3; ++slot) {
        std::uint8_t* a = save.data() + kBlock * (2 * slot);
        std::uint8_t* b = a + kBlock;
        if (!ChecksumsMatch(a)) {
            std::memset(a, 0, kBlock);
            if (!ChecksumsMatch(b))
                std::memset(b, 0, kBlock);
            else
                std::memcpy(a, b, kBlock);
        } else if (!ChecksumsMatch(b)) {
            std::memcpy(b, a, kBlock);
        }
    }
    save[0x1FFE] = 0x93;
    save[0x1FFF] = 0x04;
    return save;
}

ShownSlot ShownByGame(const std::vector<std::uint8_t>& save, int slot)
{
    const auto played = PowerOn(save);
    const std::uint8_t* copy1 = played.data() + kBlock * (2 * (slot - 1));
    ShownSlot shown;
    shown.game = copy1[kBody + 49] != 0;
    shown.image.assign(copy1 + kBody, copy1 + kBlock);
    return shown;
}
