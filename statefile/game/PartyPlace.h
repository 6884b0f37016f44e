#pragma once
// Where a party lives in a file: the game-state image at one base, in a ZSNES
// state or in the copy of a battery-save slot that the game shows. A state's
// fields are patched in place one by one; a slot's are staged in a SlotWrite
// and reach the file copy by copy, sealed, when it is committed.

#include "game/Layout.h"

class FileGuard;
class SlotWrite;

struct PartyPlace {
    long imageBase = kStateImageBase;
    bool sealed = false;           // a battery-save slot: written only through `stage`
    SlotWrite* stage = nullptr;    // where a sealed place's writes go until committed
    FileGuard* guard = nullptr;  // checked before every write and told of it, where set
    // Where set, counts the blocks written to the file, and a field whose
    // bytes the file holds already is not written again.
    int* written = nullptr;

    constexpr long Offset(Field field, int member = 0, int slot = 0) const
    {
        return imageBase + ImageOffset(field, member, slot);
    }
};

inline constexpr PartyPlace kStatePlace{};
