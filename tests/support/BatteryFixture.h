#pragma once
// Builds EarthBound battery saves for tests: 8,192 bytes, the US version word,
// three slots of two copies each, sealed by checksums that this fixture works
// out itself, with known parties placed and random filler everywhere else.

#include <cstdint>
#include <vector>

#include "game/PartyData.h"

inline constexpr std::size_t kSrmSize = 8192;

// Damaged: a checksum that does not match. Unsigned: a sound copy whose
// signature was then changed.
enum class CopyState { Good, Damaged, Empty, Unsigned };

class BatteryFixture {
public:
    // Slots 1 and 2 hold games (both copies good), slot 3 is empty.
    explicit BatteryFixture(std::uint32_t seed = 1);

    // The party placed in slot `slot` (1 to 3).
    static PartyData SlotParty(int slot);
    // The game-state image's first byte in a copy of a slot.
    static long ImageBase(int slot, int copy);
    static long BlockStart(int slot, int copy);

    // Makes one copy of a slot good (the slot's party, sealed), damaged (the
    // slot's party with member 0's level changed, and a seal that does not
    // match) or empty (an erased slot: the signature, zeros, zero checksums).
    void SetCopy(int slot, int copy, CopyState state);
    void SetVersion(std::uint16_t version);
    // Seals a copy with checksums worked out here.
    void Seal(int slot, int copy);
    bool SealMatches(int slot, int copy) const;

    std::vector<std::uint8_t> bytes;
};

// What the game does at power-on, step by step as its own code does it: a
// wrong version word clears the save; every block without the 20 characters
// of the signature is cleared; then per slot, copy 1 failing its checksums is
// cleared and restored from copy 2 (or copy 2 cleared too), and copy 2
// failing is restored from copy 1. Returns the save as the game then holds it.
std::vector<std::uint8_t> PowerOn(std::vector<std::uint8_t> save);

// What the game shows in a slot after power-on: whether copy 1 holds a game,
// and its image (meaningful only then).
struct ShownSlot {
    bool game = false;
    std::vector<std::uint8_t> image;
};
ShownSlot ShownByGame(const std::vector<std::uint8_t>& save, int slot);
