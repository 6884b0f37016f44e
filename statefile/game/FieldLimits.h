#pragma once
// The range each editable number may take. The editor clamps a field to its
// row when the field loses focus; the command-line tool applies the same rows.

#include "game/Layout.h"

struct FieldLimit {
    Field field;
    long long lower;
    long long upper;
};

// clang-format off
inline constexpr FieldLimit kFieldLimits[] = {
    // field              lower  upper
    {Field::MoneyInBank,  0,     9'999'999},
    {Field::Defense,      0,     255},
    {Field::Exp,          0,     9'999'999},  // unsigned: never below 0
    {Field::Guts,         0,     255},
    {Field::HP,           0,     65'535},
    {Field::MaxHP,        0,     65'535},
    {Field::IQ,           0,     255},
    {Field::BaseStats,    0,     255},  // each of the seven
    {Field::Level,        0,     255},
    {Field::Luck,         0,     255},
    {Field::MoneyOnHand,  0,     99'999},
    {Field::Offense,      0,     255},
    {Field::PP,           0,     65'535},
    {Field::MaxPP,        0,     65'535},
    {Field::Speed,        0,     255},
    {Field::Vitality,     0,     255},
};
// clang-format on

// The limit row of a number field, or nullptr for the name and the goods.
constexpr const FieldLimit* LimitOf(Field field)
{
    for (const FieldLimit& row : kFieldLimits) {
        if (row.field == field)
            return &row;
    }
    return nullptr;
}

constexpr long long ClampToLimit(long long value, const FieldLimit& limit)
{
    return value > limit.upper ? limit.upper : value < limit.lower ? limit.lower : value;
}
