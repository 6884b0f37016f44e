#pragma once
// Where EarthBound's party data lies in a ZSNES save state.
//
// Offsets are absolute, counted from the start of the file. Member fields are
// given for member 0; member i's bytes lie kPartyBlockStride * i further on.
// Every multi-byte value is little-endian.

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
    Goods,
    HP,
    PP,
};

struct FieldLayout {
    Field field;
    long offset;     // first byte, for member 0 and goods slot 0
    int width;       // bytes (for goods: per slot)
    bool perMember;  // false for the two money fields
};

inline constexpr int kMemberCount = 4;
inline constexpr int kNameLength = 5;
inline constexpr int kGoodsSlotCount = 14;
inline constexpr int kStatCount = 7;
inline constexpr long kPartyBlockStride = 95;

// clang-format off
inline constexpr FieldLayout kLayout[] = {
    // field              first byte  width  per member
    {Field::MoneyOnHand,  42052,      4,     false},
    {Field::MoneyInBank,  42056,      4,     false},
    {Field::Name,         42465,      5,     true},
    {Field::Level,        42470,      1,     true},
    {Field::Exp,          42471,      4,     true},
    {Field::MaxHP,        42475,      2,     true},
    {Field::MaxPP,        42477,      2,     true},
    {Field::Offense,      42486,      1,     true},
    {Field::Defense,      42487,      1,     true},
    {Field::Speed,        42488,      1,     true},
    {Field::Guts,         42489,      1,     true},
    {Field::Luck,         42490,      1,     true},
    {Field::Vitality,     42491,      1,     true},
    {Field::IQ,           42492,      1,     true},
    {Field::Goods,        42500,      1,     true},  // slots 0 to 13, one byte each
    {Field::HP,           42536,      2,     true},
    {Field::PP,           42542,      2,     true},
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

// The absolute offset of a field's first byte for one member (and goods slot).
constexpr long FieldOffset(Field field, int member = 0, int slot = 0)
{
    const FieldLayout& row = LayoutOf(field);
    return row.offset + (row.perMember ? kPartyBlockStride * member : 0) + slot * row.width;
}

// The last byte the editor ever touches is member 3's PP high byte; a file
// shorter than kMinimumStateSize would be extended by a write.
inline constexpr long kLastTouchedByte = FieldOffset(Field::PP, kMemberCount - 1) + 1;
inline constexpr long kMinimumStateSize = kLastTouchedByte + 1;

static_assert(kLastTouchedByte == 42828);
static_assert(FieldOffset(Field::Goods, 2, 13) == 42500 + 95 * 2 + 13);
