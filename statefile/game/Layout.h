#pragma once
// Where EarthBound's party data lies.
//
// The game keeps its state in memory as one image: the game-state block
// (473 bytes, the money at +60 and +64) followed by the characters, 95 bytes
// each, the first four being the party. Offsets here are relative to the
// start of that image; a file holds the image at a base of its own (a ZSNES
// state at kStateImageBase). Member fields are given for member 0; member i's
// bytes lie kPartyBlockStride * i further on. Every multi-byte value is
// little-endian.

#include <cstddef>

enum class Field {
    MoneyOnHand,
    MoneyInBank,
    Name,
    Level,
    Exp,
    MaxHP,
    MaxPP,
    Offense,
    Defense,
    Speed,
    Guts,
    Luck,
    Vitality,
    IQ,
    BaseStats,  // the values the game computes the seven statistics from
    Goods,
    HP,
    PP,
    HPMeter,      // the HP the meter shows now, which rolls toward HP
    PPMeter,      // the PP the meter shows now, which rolls toward PP
    Equipment,    // four goods positions (1 to 14, 0 for none): weapon, body, arms, other
    MissRate,     // derived from the weapon
    Resistances,  // five, derived from the body, arms and other items
    Boosts,       // five: what items eaten added to speed, guts, vitality, IQ and luck
    Afflictions,  // seven, one value per status group
    // The game's own, not a member's:
    PlayerShortName,  // 12 bytes: the player's name as the game shortens it
    PlayerName,       // 24 bytes, 0-padded
    DogName,          // 6 bytes, 0-padded
    FavouriteFood,    // 6 bytes, 0-padded
    FavouriteThing,   // 12 bytes: "PSI ", the name, a space, 0s
    StoredGoods,      // 36 item ids kept by the delivery service, packed
    TextSpeed,        // 1 fast, 2 medium, 3 slow
    Sound,            // 1 stereo, 2 mono
    Flavour,          // the windows' flavour, 1 to 5
    PartyMembers,     // 6 character ids, ascending, 0 for the end: who is in the party (read only)
};

struct FieldLayout {
    Field field;
    long offset;     // first byte in the image, for member 0 and slot 0
    int width;       // bytes (for goods and base statistics: per slot)
    bool perMember;  // false for the two money fields
    int slotCount;   // 14 goods, 7 base statistics, otherwise 1
};

inline constexpr int kMemberCount = 4;
inline constexpr int kNameLength = 5;
inline constexpr int kGoodsSlotCount = 14;
inline constexpr int kStatCount = 7;
inline constexpr int kEquipmentCount = 4;
inline constexpr int kResistanceCount = 5;
inline constexpr int kBoostCount = 5;
inline constexpr int kAfflictionGroupCount = 7;
inline constexpr int kStoredGoodsCount = 36;
inline constexpr int kPlayerNameLength = 24;
inline constexpr int kPlayerShortNameLength = 12;
inline constexpr int kPetNameLength = 6;    // the dog's name, and the favourite food
inline constexpr int kThingFrameLength = 4;  // the favourite thing's "PSI "
inline constexpr int kThingNameLength = 6;   // the favourite thing's name, after its "PSI "
inline constexpr long kPartyBlockStride = 95;
// Goods positions past 14 name the record's later bytes: 15 to 18 the
// equipment bytes (+49 to +52), 19 to 255 the bytes from +53 on.
inline constexpr long kPastGoodsOffset = 53;
inline constexpr int kPastGoodsBytes = 255 - 18;
inline constexpr long kGameStateSize = 473;         // the image up to the first character
inline constexpr long kStateImageBase = 41'992;     // where a ZSNES state holds the image
// Where the game keeps the image in the SNES's work RAM ($7E:97F5), and the work RAM's size.
inline constexpr long kImageInWorkRam = 0x97F5;
inline constexpr long kWorkRamSize = 131'072;
// A game in progress: once the game has been named, its favourite thing
// (image +48) begins "PSI " in the game's text; before, the image is blank.
inline constexpr long kGameInProgressAt = 48;
inline constexpr std::uint8_t kGameInProgressMark[4] = {0x80, 0x83, 0x79, 0x50};
constexpr bool MarksGameInProgress(const std::uint8_t* favouriteThing)
{
    for (int i = 0; i < 4; ++i) {
        if (favouriteThing[i] != kGameInProgressMark[i])
            return false;
    }
    return true;
}

// clang-format off
inline constexpr FieldLayout kLayout[] = {
    // field              in the image  width  per member  slots
    {Field::MoneyOnHand,   60,          4,     false,      1},
    {Field::MoneyInBank,   64,          4,     false,      1},
    {Field::Name,         473,          5,     true,       1},
    {Field::Level,        478,          1,     true,       1},
    {Field::Exp,          479,          4,     true,       1},
    {Field::MaxHP,        483,          2,     true,       1},
    {Field::MaxPP,        485,          2,     true,       1},
    {Field::Offense,      494,          1,     true,       1},
    {Field::Defense,      495,          1,     true,       1},
    {Field::Speed,        496,          1,     true,       1},
    {Field::Guts,         497,          1,     true,       1},
    {Field::Luck,         498,          1,     true,       1},
    {Field::Vitality,     499,          1,     true,       1},
    {Field::IQ,           500,          1,     true,       1},
    {Field::BaseStats,    501,          1,     true,       kStatCount},  // in the order of the shown ones
    {Field::Goods,        508,          1,     true,       kGoodsSlotCount},
    {Field::HP,           544,          2,     true,       1},
    {Field::PP,           550,          2,     true,       1},
    {Field::HPMeter,      542,          2,     true,       1},
    {Field::PPMeter,      548,          2,     true,       1},
    {Field::Equipment,    522,          1,     true,       kEquipmentCount},
    {Field::MissRate,     554,          1,     true,       1},
    {Field::Resistances,  555,          1,     true,       kResistanceCount},
    {Field::Boosts,       560,          1,     true,       kBoostCount},
    {Field::Afflictions,  487,          1,     true,       kAfflictionGroupCount},
    {Field::PlayerShortName, 0,        12,     false,      1},
    {Field::PlayerName,    12,         24,     false,      1},
    {Field::DogName,       36,          6,     false,      1},
    {Field::FavouriteFood, 42,          6,     false,      1},
    {Field::FavouriteThing, 48,        12,     false,      1},
    {Field::StoredGoods,   86,          1,     false,      kStoredGoodsCount},
    {Field::TextSpeed,    193,          1,     false,      1},
    {Field::Sound,        194,          1,     false,      1},
    {Field::Flavour,      472,          1,     false,      1},
    {Field::PartyMembers, 122,          1,     false,      6},
};
// clang-format on

constexpr const FieldLayout& LayoutOf(Field field)
{
    for (const FieldLayout& row : kLayout) {
        if (row.field == field)
            return row;
    }
    return kLayout[0];  // unreachable: every Field has a row
}

// A field as a message names it: "money on hand", "level", "goods".
constexpr const char* FieldName(Field field)
{
    switch (field) {
    case Field::MoneyOnHand: return "money on hand";
    case Field::MoneyInBank: return "money in the bank";
    case Field::Name: return "name";
    case Field::Level: return "level";
    case Field::Exp: return "experience";
    case Field::MaxHP: return "maximum HP";
    case Field::MaxPP: return "maximum PP";
    case Field::Offense: return "offense";
    case Field::Defense: return "defense";
    case Field::Speed: return "speed";
    case Field::Guts: return "guts";
    case Field::Luck: return "luck";
    case Field::Vitality: return "vitality";
    case Field::IQ: return "IQ";
    case Field::BaseStats: return "base statistics";
    case Field::Goods: return "goods";
    case Field::HP: return "HP";
    case Field::PP: return "PP";
    case Field::HPMeter: return "HP on the meter";
    case Field::PPMeter: return "PP on the meter";
    case Field::Equipment: return "equipment";
    case Field::MissRate: return "miss rate";
    case Field::Resistances: return "resistances";
    case Field::Boosts: return "boosts";
    case Field::Afflictions: return "afflictions";
    case Field::PlayerShortName: return "player's short name";
    case Field::PlayerName: return "player's name";
    case Field::DogName: return "dog's name";
    case Field::FavouriteFood: return "favourite food";
    case Field::FavouriteThing: return "favourite thing";
    case Field::StoredGoods: return "stored goods";
    case Field::TextSpeed: return "text speed";
    case Field::Sound: return "sound";
    case Field::Flavour: return "window flavour";
    case Field::PartyMembers: return "party members";
    }
    return "";
}

// A field's first byte in the game-state image, for one member (and slot).
constexpr long ImageOffset(Field field, int member = 0, int slot = 0)
{
    const FieldLayout& row = LayoutOf(field);
    return row.offset + (row.perMember ? kPartyBlockStride * member : 0) + slot * row.width;
}

// A field's first byte in a ZSNES state, counted from the start of the file.
constexpr long FieldOffset(Field field, int member = 0, int slot = 0)
{
    return kStateImageBase + ImageOffset(field, member, slot);
}

// The last byte the editor ever reads or writes in the image is member 3's
// last boost; a state shorter than kMinimumStateSize would be extended by a write.
inline constexpr long kLastImageByte = ImageOffset(Field::Boosts, kMemberCount - 1, kBoostCount - 1);
inline constexpr long kLastTouchedByte = kStateImageBase + kLastImageByte;
inline constexpr long kMinimumStateSize = kLastTouchedByte + 1;

static_assert(kLastTouchedByte == 42841);
static_assert(FieldOffset(Field::PP, kMemberCount - 1) + 1 == 42828, "member 3's PP high byte");
static_assert(FieldOffset(Field::MoneyOnHand) == 42052 && FieldOffset(Field::MoneyInBank) == 42056);
static_assert(FieldOffset(Field::Name) == 42465 && FieldOffset(Field::Level) == 42470);
static_assert(FieldOffset(Field::Goods, 2, 13) == 42500 + 95 * 2 + 13);
static_assert(ImageOffset(Field::Name) == kGameStateSize);
static_assert(ImageOffset(Field::Equipment) == kGameStateSize + 49 && ImageOffset(Field::MissRate) == kGameStateSize + 81);
static_assert(ImageOffset(Field::Boosts, 0, kBoostCount - 1) == kGameStateSize + 91);
static_assert(ImageOffset(Field::Afflictions) == kGameStateSize + 14);
static_assert(ImageOffset(Field::Flavour) < kLastImageByte && ImageOffset(Field::Afflictions, 3, 6) < kLastImageByte);
