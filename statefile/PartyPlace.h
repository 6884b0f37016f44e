#pragma once
// Where a party lives in a file: the game-state image at one base, in a ZSNES
// state, or at the bases of a battery-save slot's good copies, where each copy
// is sealed by checksums that every write must bring up to date.

#include "Layout.h"

struct PartyPlace {
    static constexpr int kMaxCopies = 2;

    long imageBases[kMaxCopies] = {kStateImageBase, 0};
    int copies = 1;       // reads take the first; writes go to each
    bool sealed = false;  // each copy sits in a battery-save block with checksums

    // A field's first byte in copy `copy`.
    constexpr long Offset(int copy, Field field, int member = 0, int slot = 0) const
    {
        return imageBases[copy] + ImageOffset(field, member, slot);
    }
};

inline constexpr PartyPlace kStatePlace{};
