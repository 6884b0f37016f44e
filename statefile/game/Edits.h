#pragma once
// Every field a player can change, as one table, and the edits made of them.
// An edit is one field and one value (or a goods, equipment or stored-goods
// change); a list of edits is judged against the party as read, previewed in
// memory and applied through the checked writers, the same way for the
// editor's form and dialogs and for the command line's "set".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/Layout.h"
#include "game/PartyData.h"
#include "io/IoResult.h"
#include "io/SaveStream.h"

// How a field's value is typed and judged.
enum class EditKind {
    Name,        // the member's name: at most five characters of the alphabet
    Number,      // a whole number within the row's limits, clamped to them
    Text,        // one of the game's own names: at most `upper` characters
    Setting,     // 1 to `upper`, by number or by name
    Goods,       // goods[0..13]: an item id or its exact name
    Equipment,   // a goods position 1 to 14, or 0 for none
    Affliction,  // affliction[0..6]: a value of the group, by number or name
    Stored,      // stored[0..35]: an item id or its exact name, 0 takes a place out
};

struct EditField {
    const char* key;    // as typed before "=": "level", "base.offense"; an indexed kind adds "[i]"
    Field field;
    EditKind kind;
    int slot;           // the Stat index of a statistic, the equipment slot; 0 otherwise
    long long lower;    // a number's limits; a text's and a setting's `upper` is its length or last value
    long long upper;
    const char* label;  // what the row is, in words: "Offense", "the dog's name"
    // A number's value as the party holds it (`slot` the row's); nothing for other kinds.
    long long (*value)(const PartyData& party, int member, int slot) = nullptr;
};

// clang-format off
// In the order "show" lists them; the help of "set" is made from it.
inline constexpr EditField kEditFields[] = {
    // key             field                   kind                  slot            lower  upper
    {"name",           Field::Name,            EditKind::Name,       0,              0,     kNameLength,       "the member's name"},
    {"level",          Field::Level,           EditKind::Number,     0,              0,     255,               "Level",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].level; }},
    {"exp",            Field::Exp,             EditKind::Number,     0,              0,     9'999'999,         "Exp.",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].exp; }},
    {"hp",             Field::HP,              EditKind::Number,     0,              0,     65'535,            "HP",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].hp; }},
    {"maxhp",          Field::MaxHP,           EditKind::Number,     0,              0,     65'535,            "Maximum HP",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].maxHp; }},
    {"hp.meter",       Field::HPMeter,         EditKind::Number,     0,              0,     65'535,            "HP on the meter",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].hpMeter; }},
    {"pp",             Field::PP,              EditKind::Number,     0,              0,     65'535,            "PP",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].pp; }},
    {"maxpp",          Field::MaxPP,           EditKind::Number,     0,              0,     65'535,            "Maximum PP",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].maxPp; }},
    {"pp.meter",       Field::PPMeter,         EditKind::Number,     0,              0,     65'535,            "PP on the meter",
     [](const PartyData& p, int m, int) -> long long { return p.members[m].ppMeter; }},
    {"offense",        Field::Offense,         EditKind::Number,     Stat::Offense,  0,     255,               "Offense",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"defense",        Field::Defense,         EditKind::Number,     Stat::Defense,  0,     255,               "Defense",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"speed",          Field::Speed,           EditKind::Number,     Stat::Speed,    0,     255,               "Speed",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"guts",           Field::Guts,            EditKind::Number,     Stat::Guts,     0,     255,               "Guts",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"vitality",       Field::Vitality,        EditKind::Number,     Stat::Vitality, 0,     255,               "Vitality",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"iq",             Field::IQ,              EditKind::Number,     Stat::IQ,       0,     255,               "IQ",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"luck",           Field::Luck,            EditKind::Number,     Stat::Luck,     0,     255,               "Luck",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].stats[k]; }},
    {"base.offense",   Field::BaseStats,       EditKind::Number,     Stat::Offense,  0,     255,               "base Offense",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.defense",   Field::BaseStats,       EditKind::Number,     Stat::Defense,  0,     255,               "base Defense",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.speed",     Field::BaseStats,       EditKind::Number,     Stat::Speed,    0,     255,               "base Speed",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.guts",      Field::BaseStats,       EditKind::Number,     Stat::Guts,     0,     255,               "base Guts",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.vitality",  Field::BaseStats,       EditKind::Number,     Stat::Vitality, 0,     255,               "base Vitality",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.iq",        Field::BaseStats,       EditKind::Number,     Stat::IQ,       0,     255,               "base IQ",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"base.luck",      Field::BaseStats,       EditKind::Number,     Stat::Luck,     0,     255,               "base Luck",
     [](const PartyData& p, int m, int k) -> long long { return p.members[m].baseStats[k]; }},
    {"goods",          Field::Goods,           EditKind::Goods,      0,              0,     kGoodsSlotCount - 1, "a goods slot"},
    {"equip.weapon",   Field::Equipment,       EditKind::Equipment,  0,              0,     kGoodsSlotCount,   "the weapon"},
    {"equip.body",     Field::Equipment,       EditKind::Equipment,  1,              0,     kGoodsSlotCount,   "the body's equipment"},
    {"equip.arms",     Field::Equipment,       EditKind::Equipment,  2,              0,     kGoodsSlotCount,   "the arms' equipment"},
    {"equip.other",    Field::Equipment,       EditKind::Equipment,  3,              0,     kGoodsSlotCount,   "the other equipment"},
    {"affliction",     Field::Afflictions,     EditKind::Affliction, 0,              0,     kAfflictionGroupCount - 1, "an affliction group"},
    {"money",          Field::MoneyOnHand,     EditKind::Number,     0,              0,     99'999,            "the money on hand",
     [](const PartyData& p, int, int) -> long long { return static_cast<std::uint32_t>(p.moneyOnHand); }},
    {"bank",           Field::MoneyInBank,     EditKind::Number,     0,              0,     9'999'999,         "the money in the bank",
     [](const PartyData& p, int, int) -> long long { return static_cast<std::uint32_t>(p.moneyInBank); }},
    {"player",         Field::PlayerName,      EditKind::Text,       0,              0,     kPlayerNameLength, "the player's name"},
    {"dog",            Field::DogName,         EditKind::Text,       0,              0,     kPetNameLength,    "the dog's name"},
    {"food",           Field::FavouriteFood,   EditKind::Text,       0,              0,     kPetNameLength,    "the favourite food"},
    {"thing",          Field::FavouriteThing,  EditKind::Text,       0,              0,     kThingNameLength,  "the favourite thing"},
    {"text_speed",     Field::TextSpeed,       EditKind::Setting,    0,              1,     3,                 "the text speed"},
    {"sound",          Field::Sound,           EditKind::Setting,    0,              1,     2,                 "the sound"},
    {"flavour",        Field::Flavour,         EditKind::Setting,    0,              1,     5,                 "the window flavour"},
    {"stored",         Field::StoredGoods,     EditKind::Stored,     0,              0,     kStoredGoodsCount - 1, "a stored place"},
};
// clang-format on

// Whether a row's key takes an index: "goods[3]".
constexpr bool IsIndexed(EditKind kind)
{
    return kind == EditKind::Goods || kind == EditKind::Affliction || kind == EditKind::Stored;
}

// Whether several rows share a field, told apart by their slots (the base
// statistics, the equipment slots): an edit of such a row has the row's slot.
constexpr bool SharesField(Field field)
{
    int rows = 0;
    for (const EditField& row : kEditFields)
        rows += row.field == field;
    return rows > 1;
}

// The row of a field; where several rows share it, that of its `slot`.
constexpr const EditField* FindEditField(Field field, int slot = 0)
{
    for (const EditField& row : kEditFields) {
        if (row.field == field && (!SharesField(field) || row.slot == slot))
            return &row;
    }
    return nullptr;
}

// The range a number field may take: the editor clamps a field to it when
// the field loses focus, the command line each value it is given.
struct FieldLimit {
    long long lower;
    long long upper;
};
// The limits of a number field, or nothing for any other.
constexpr std::optional<FieldLimit> LimitOf(Field field)
{
    const EditField* row = FindEditField(field);
    if (!row || row->kind != EditKind::Number)
        return std::nullopt;
    return FieldLimit{row->lower, row->upper};
}
constexpr long long ClampToLimit(long long value, const FieldLimit& limit)
{
    return value > limit.upper ? limit.upper : value < limit.lower ? limit.lower : value;
}

// The seven statistics as the form shows them: their rows, in order.
struct StatKey {
    const char* key;    // "offense"; its base statistic is "base.offense"
    const char* label;  // "Offense"
    int stat;           // the Stat index
    Field field;
};
extern const StatKey kStatKeys[kStatCount];

struct PartyEdit {
    std::string key;    // as typed: "level", "goods[3]", "money"
    Field field = Field::Level;
    int slot = 0;       // the goods slot, stored place, affliction group, base statistic's Stat index or equipment slot
    long long value = 0;
    std::string name;   // for a name or text: 8-bit characters (GameText.h)
    // For the stored goods chosen whole (the editor's list): the 36 places,
    // packed before they are written; empty for one place's edit.
    std::vector<std::uint8_t> places;
    std::string note;   // why the value differs from what was asked (a clamp), or empty
};

// Parses one assignment, "level=99", "goods[0]=Cookie". Returns the error
// message, or nothing on success.
std::optional<std::string> ParseAssignment(const std::string& assignment, PartyEdit& edit);

// Makes an edit of one field from its row (for a caller that knows the row,
// such as the editor's form); `slot` is the index of an indexed row.
PartyEdit MakeEdit(const EditField& row, long long value, int slot = 0);
PartyEdit MakeTextEdit(const EditField& row, std::string text);
// The stored goods chosen whole: the places as listed, any order.
PartyEdit MakeStoredList(const std::uint8_t (&places)[kStoredGoodsCount]);

// Why an edit cannot be made to this party's member (a name with more ¤
// than the name as read, a full delivery service, an item the member cannot
// equip), or nothing when it can.
std::optional<std::string> RefusedForParty(const PartyData& party, const PartyEdit& edit, int member);
// Each edit judged against the party as the ones before it leave it: the
// first refusal, or nothing when all can be made.
std::optional<std::string> JudgeEdits(const PartyData& party, const std::vector<PartyEdit>& edits, int member);

// Makes, in memory only, what an edit changes that later edits are judged by
// (a name's bytes, the goods, the equipment, the afflictions) and what it
// writes of a number, as its writer would leave the party.
void PreviewEdit(PartyData& party, const PartyEdit& edit, int member);

// Whether the edit's field belongs to a member (all but the money and the game's own).
bool NeedsMember(const PartyEdit& edit);

// The value the party holds now for an edit's field, as text (UTF-8).
std::string CurrentText(const PartyData& party, const PartyEdit& edit, int member);
// An equipment slot as "4 (Cookie - [88])", "0 (none)".
std::string EquipmentText(const MemberData& m, int slot);
// A number field's value as the party holds it (a row of kind Number).
long long NumberValue(const PartyData& party, const EditField& row, int member);

// Writes one edit through the checked writers. A goods edit that replaces an
// equipped item unequips it and an equipment edit equips, each recomputing
// what the game's equip routines recompute; an affliction cured from
// unconsciousness at HP 0 leaves HP 1.
[[nodiscard]] IoResult ApplyEdit(PartyData& party, SaveStream stream, const PartyEdit& edit, int member);

struct EditsApplied {
    IoResult result;        // the first failure, or success
    std::string failedKey;  // the key of the edit that failed, or empty
    int changed = 0;        // how many edits changed a value
};

// Writes the edits in turn, and says (UTF-8, a line each) "old -> new" for
// each that changed a value once its bytes are written, and what the game's
// rules changed with it. Stops at the first failure, which names its own edit.
EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        const std::function<void(const std::string& line)>& said = {});

// The help of "set": each row's key and what it takes, a line each.
std::string EditFieldsHelp();
// The keys in one line, for a short reminder.
std::string EditKeysInBrief();
