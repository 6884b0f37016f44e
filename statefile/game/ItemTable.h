#pragma once
// What the game's item table says of each item that equipment depends on: its
// type (category, equipment slot, shooting), who may use it, and its four
// parameter bytes. Ids 254 and 255 have no entry: the game would read past
// the table's end for them.

#include <cstdint>

struct ItemParameters {
    std::uint8_t type;   // & 0x30: 0x10 equipment; & 0x0C: the slot; & 0x03 == 1: a shooting weapon
    std::uint8_t flags;  // 0x01 Ness, 0x02 Paula, 0x04 Jeff, 0x08 Poo may use it
    std::uint8_t strength, epi, ep, special;
};

inline constexpr int kItemTableSize = 254;
extern const ItemParameters kItemTable[kItemTableSize];

// The item's row, or nullptr for an id past the table.
inline const ItemParameters* FindItem(int id)
{
    return id >= 0 && id < kItemTableSize ? &kItemTable[id] : nullptr;
}
