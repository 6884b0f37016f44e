#pragma once
// The in-memory mirror of a save state's party, and the routines that move it
// between the mirror and an open stream.
//
// Every routine positions the stream itself and tells whether it succeeded.
// A writer flushes its field's bytes to the file before it returns, and
// mirrors its value only when its seek, write and flush all succeeded. After
// any failure, read the party again so the mirror shows what the file holds.

#include <cstdint>
#include <cstdio>

#include "io/IoResult.h"
#include "game/Layout.h"
#include "game/PartyPlace.h"
#include "io/SaveStream.h"

// Indexes into MemberData::stats, in the file's order.
struct Stat {
    enum : int { Offense, Defense, Speed, Guts, Luck, Vitality, IQ };
};

struct MemberData {
    char name[kNameLength + 1];  // decoded characters, always 0-terminated
    std::uint8_t nameBytes[kNameLength];  // the five bytes as the file holds them
    std::uint8_t level;
    std::uint32_t exp;
    std::int32_t hp;
    std::int32_t maxHp;
    std::int32_t pp;
    std::int32_t maxPp;
    std::int32_t hpMeter;  // what the meters show now; they roll toward hp and pp
    std::int32_t ppMeter;
    std::uint8_t stats[kStatCount];
    std::uint8_t baseStats[kStatCount];  // what the game recomputes `stats` from, same order
    std::uint8_t goods[kGoodsSlotCount];
    std::uint8_t equipment[kEquipmentCount];  // goods positions 1 to 14, 0 for none
    std::uint8_t missRate;
    std::uint8_t resistances[kResistanceCount];
    std::uint8_t boosts[kBoostCount];  // speed, guts, vitality, IQ, luck
    // The image's bytes from the record's +53 on, as read: what an equipment
    // byte of 19 to 255 names, as the game's reads run on past the goods into
    // the rest of the record and the records after it (0 past the file's end).
    std::uint8_t past[kPastGoodsBytes];
    std::uint8_t afflictions[kAfflictionGroupCount];  // one value per status group, 0 for none
};

// The game's own fields beside the party, as the file holds them.
struct GameData {
    std::uint8_t playerName[kPlayerNameLength];
    std::uint8_t playerShortName[kPlayerShortNameLength];
    std::uint8_t dogName[kPetNameLength];
    std::uint8_t favouriteFood[kPetNameLength];
    std::uint8_t favouriteThing[12];  // "PSI ", the name, a space, 0s
    std::uint8_t storedGoods[kStoredGoodsCount];
    std::uint8_t textSpeed;
    std::uint8_t sound;
    std::uint8_t flavour;
    std::uint8_t partyMembers[6];  // character ids in the party, ascending, 0 for the end (1 Ness to 4 Poo)
};

struct PartyData {
    std::int32_t moneyOnHand;
    std::int32_t moneyInBank;
    MemberData members[kMemberCount];
    GameData game;
    // Where the reader takes the party from and the writers put it: a ZSNES
    // state unless set otherwise.
    PartyPlace place = kStatePlace;

    // Writes five bytes exactly as given, such as a name's bytes kept as read.
    [[nodiscard]] IoResult WriteNameBytes(SaveStream stream, const std::uint8_t bytes[kNameLength], int member);
    [[nodiscard]] IoResult WriteLevel(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteExp(SaveStream stream, std::uint32_t value, int member);
    [[nodiscard]] IoResult WriteMaxHP(SaveStream stream, std::int32_t value, int member);
    [[nodiscard]] IoResult WriteMaxPP(SaveStream stream, std::int32_t value, int member);
    [[nodiscard]] IoResult WriteOffense(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteDefense(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteSpeed(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteGuts(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteLuck(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteVitality(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteIQ(SaveStream stream, std::uint8_t value, int member);
    // One base statistic, `stat` being a Stat index.
    [[nodiscard]] IoResult WriteBaseStat(SaveStream stream, std::uint8_t value, int stat, int member);
    [[nodiscard]] IoResult WriteGoodsSlot(SaveStream stream, std::uint8_t item, int slot, int member);
    [[nodiscard]] IoResult WriteEquipment(SaveStream stream, std::uint8_t position, int slot, int member);
    [[nodiscard]] IoResult WriteMissRate(SaveStream stream, std::uint8_t value, int member);
    [[nodiscard]] IoResult WriteResistance(SaveStream stream, std::uint8_t value, int index, int member);
    // Writes each statistic, equipment byte, miss rate and resistance of the
    // member that differs from `wanted`'s, and nothing else.
    [[nodiscard]] IoResult WriteDerivedChanges(SaveStream stream, const MemberData& wanted, int member);
    [[nodiscard]] IoResult WriteHP(SaveStream stream, std::int32_t value, int member);
    [[nodiscard]] IoResult WritePP(SaveStream stream, std::int32_t value, int member);
    [[nodiscard]] IoResult WriteMoneyInBank(SaveStream stream, std::int32_t value);
    [[nodiscard]] IoResult WriteMoneyOnHand(SaveStream stream, std::int32_t value);
    // One of the game's text fields (the player's names, the dog's, the
    // food, the favourite thing) or the stored goods, whole, as given.
    [[nodiscard]] IoResult WriteGameBytes(SaveStream stream, Field field, const std::uint8_t* bytes, int count);

    // Writes one field's value through that field's writer: the one map from
    // a field to its writer, for every caller. `slot` is the goods slot, or
    // the Stat index of a base statistic, the place of a stored item or an
    // affliction's group. A value is written from its low bytes, as wide as
    // the field. The names, the equipment and the fields the game derives
    // have writers of their own (IoStep::Write, EINVAL here).
    [[nodiscard]] IoResult WriteValue(SaveStream stream, Field field, std::int64_t value, int member, int slot = 0);
};

// Fills the whole party from the stream at the party's place (in a battery
// save, the copy the game shows), one byte read at a time. On a failure the party is left as it was,
// never half read.
[[nodiscard]] IoResult ReadPartyData(SaveStream stream, PartyData& party);
