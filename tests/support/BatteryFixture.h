#pragma once
// Builds EarthBound battery saves for tests: 8,192 bytes, the US version word,
// three slots of two copies each, sealed by checksums that this fixture works
// out itself, with known parties placed and random filler everywhere else.

#include <cstdint>
#include <vector>

#include "PartyData.h"

inline constexpr std::size_t kSrmSize = 8192;

enum class CopyState { Good, Damaged, Empty };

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

// What the game does at power-on: a bad copy is restored from the slot's other
// copy when that one is good. Returns the save as the game then holds it.
std::vector<std::uint8_t> PowerOn(std::vector<std::uint8_t> save);
