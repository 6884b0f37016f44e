#include "PartyEdits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "game/Equipment.h"
#include "game/GameFields.h"
#include "game/FieldLimits.h"
#include "game/GameText.h"
#include "ItemCatalog.h"

// clang-format off
const StatKey kStatKeys[kStatCount] = {
    {"offense",  "Offense",  Stat::Offense,  Field::Offense},
    {"defense",  "Defense",  Stat::Defense,  Field::Defense},
    {"speed",    "Speed",    Stat::Speed,    Field::Speed},
    {"guts",     "Guts",     Stat::Guts,     Field::Guts},
    {"vitality", "Vitality", Stat::Vitality, Field::Vitality},
    {"iq",       "IQ",       Stat::IQ,       Field::IQ},
    {"luck",     "Luck",     Stat::Luck,     Field::Luck},
};
// clang-format on

namespace {

struct NumberKey {
    const char* key;
    Field field;
};

// clang-format off
const NumberKey kNumberKeys[] = {
    {"level",    Field::Level},
    {"exp",      Field::Exp},
    {"hp",       Field::HP},
    {"maxhp",    Field::MaxHP},
    {"pp",       Field::PP},
    {"maxpp",    Field::MaxPP},
    {"money",    Field::MoneyOnHand},
    {"bank",     Field::MoneyInBank},
};
// clang-format on

// Parses a decimal integer, saturating numbers too long for any field.
std::optional<long long> ParseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-')
            return std::nullopt;  // "+" alone, or a second sign
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return text[0] == '-' ? INT64_MIN : INT64_MAX;
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<std::string> ParseItem(const std::string& text, long long& id)
{
    if (const auto number = ParseNumber(text)) {
        if (*number < 0 || *number >= kItemCount)
            return "item id " + text + " is not between 0 and 255";
        id = *number;
        return std::nullopt;
    }
    std::vector<int> matches;
    for (int i = 0; i < kItemCount; ++i) {
        if (text == ItemNames[static_cast<std::size_t>(i)])
            matches.push_back(i);
    }
    if (matches.empty())
        return "no item is named \"" + text + "\"";
    if (matches.size() > 1) {
        std::string ids;
        for (int m : matches)
            ids += (ids.empty() ? "" : ", ") + std::to_string(m);
        return "\"" + text + "\" names several items (ids " + ids + "); give the id instead";
    }
    id = matches[0];
    return std::nullopt;
}

struct TextKey {
    const char* key;
    Field field;
    int length;
    const char* what;
};

// clang-format off
const TextKey kTextKeys[] = {
    {"player", Field::PlayerName,     kPlayerNameLength, "the player's name"},
    {"dog",    Field::DogName,        kPetNameLength,    "the dog's name"},
    {"food",   Field::FavouriteFood,  kPetNameLength,    "the favourite food"},
    {"thing",  Field::FavouriteThing, kThingNameLength,  "the favourite thing"},
};

struct SettingKey {
    const char* key;
    Field field;
    int upper;
    const char* (*name)(int);
};

const SettingKey kSettingKeys[] = {
    {"text_speed", Field::TextSpeed, 3, TextSpeedName},
    {"sound",      Field::Sound,     2, SoundName},
    {"flavour",    Field::Flavour,   5, FlavourName},
};
// clang-format on

// The bytes a text edit writes, over those the party holds.
TextBytes TextEditBytes(const GameData& game, const PartyEdit& edit)
{
    switch (edit.field) {
    case Field::PlayerName: return PlayerNameBytes(game, edit.name);
    case Field::DogName: return DogNameBytes(game, edit.name);
    case Field::FavouriteFood: return FoodBytes(game, edit.name);
    default: return ThingBytes(game, edit.name);
    }
}

bool IsTextField(Field field)
{
    return field == Field::PlayerName || field == Field::DogName || field == Field::FavouriteFood ||
           field == Field::FavouriteThing;
}

// What an edit of one of the game's own text fields or stored goods makes of them.
void EditGame(GameData& game, const PartyEdit& edit)
{
    if (IsTextField(edit.field)) {
        if (const TextBytes bytes = TextEditBytes(game, edit); bytes.refused.empty())
            PutText(game, edit.field, bytes);
    } else if (edit.field == Field::StoredGoods) {
        (void)StoreItem(game.storedGoods, edit.slot, static_cast<int>(edit.value));  // a full list refused beforehand
    }
}

std::string SettingText(int value, const char* name)
{
    return std::to_string(value) + (*name ? std::string(" (") + name + ")" : std::string(" (not one the game sets)"));
}

}  // namespace

std::string ShownName(const std::string& name)
{
    return ShownText(NameToUtf8(name));
}

std::string ShownText(const std::string& utf8)
{
    static const char kHex[] = "0123456789abcdef";
    auto escape = [](std::string& out, unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    auto continuation = [&utf8](std::size_t i) {
        return i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
    };
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 && b >= 0xC2 ? 2 : (b >> 4) == 0xE ? 3
                                                : (b >> 3) == 0x1E && b <= 0xF4    ? 4
                                                                                   : 0;
        bool whole = length > 0;
        for (std::size_t k = 1; k < length && whole; ++k)
            whole = continuation(i + k);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
        const bool control = b < 0x20 || b == 0x7F ||
                             (length == 2 && b == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0);
        if (!whole || control) {
            for (std::size_t k = 0; k < (whole ? length : 1); ++k)
                escape(out, static_cast<unsigned char>(utf8[i + k]));
            i += whole ? length : 1;
            continue;
        }
        out.append(utf8, i, length);
        i += length;
    }
    return out;
}

std::optional<std::string> ParseAssignment(const std::string& assignment, PartyEdit& edit)
{
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        return "expected FIELD=VALUE, got \"" + assignment + "\"";
    edit.key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);

    if (edit.key == "name") {
        edit.field = Field::Name;
        std::string refused;
        const auto name = NameFromUtf8(value, &refused);
        if (!name)
            return "the name \"" + value + "\" has " + CharacterWithCodePoint(refused) +
                   ", which the game does not draw: a name takes letters, digits, spaces, " + std::string(kAsciiPunctuation + 1) +
                   " and " + NameToUtf8("\xE1\xE2\xE3\xD3\xD9");
        if (name->size() > static_cast<std::size_t>(kNameLength))
            return "the name \"" + value + "\" is longer than 5 characters";
        edit.name = *name;
        return std::nullopt;
    }

    for (const TextKey& row : kTextKeys) {
        if (edit.key != row.key)
            continue;
        edit.field = row.field;
        std::string refused;
        const auto text = NameFromUtf8(value, &refused);
        if (!text)
            return std::string(row.what) + " \"" + value + "\" has " + CharacterWithCodePoint(refused) +
                   ", which the game does not draw: it takes letters, digits, spaces, " +
                   std::string(kAsciiPunctuation + 1) + " and " + NameToUtf8("\xE1\xE2\xE3\xD3\xD9");
        if (text->size() > static_cast<std::size_t>(row.length))
            return std::string(row.what) + " \"" + value + "\" is longer than " + std::to_string(row.length) +
                   " characters";
        edit.name = *text;
        return std::nullopt;
    }
    for (const SettingKey& row : kSettingKeys) {
        if (edit.key != row.key)
            continue;
        edit.field = row.field;
        std::string choices;
        for (int v = 1; v <= row.upper; ++v) {
            if (value == std::to_string(v) || value == row.name(v)) {
                edit.value = v;
                return std::nullopt;
            }
            choices += std::string(v == 1 ? "" : ", ") + std::to_string(v) + " " + row.name(v);
        }
        return edit.key + " takes " + choices + "; got \"" + value + "\"";
    }

    unsigned slot = 0;
    if (std::sscanf(edit.key.c_str(), "stored[%u]", &slot) == 1 && edit.key == "stored[" + std::to_string(slot) + "]") {
        if (slot >= static_cast<unsigned>(kStoredGoodsCount))
            return "there is no stored place " + std::to_string(slot) + ": places are 0 to 35";
        edit.field = Field::StoredGoods;
        edit.slot = static_cast<int>(slot);
        if (const auto why = ParseItem(value, edit.value))
            return why;
        if (edit.value > kLastStorableItem)
            return "item id " + value + " is past the game's items (1 to 253; 0 or Null takes a place out)";
        return std::nullopt;
    }
    if (std::sscanf(edit.key.c_str(), "affliction[%u]", &slot) == 1 &&
        edit.key == "affliction[" + std::to_string(slot) + "]") {
        if (slot >= static_cast<unsigned>(kAfflictionGroupCount))
            return "there is no affliction group " + std::to_string(slot) + ": groups are 0 to 6";
        edit.field = Field::Afflictions;
        edit.slot = static_cast<int>(slot);
        std::string why;
        const auto parsed = ParseAffliction(edit.slot, value, why);
        if (!parsed)
            return edit.key + ": " + why;
        edit.value = *parsed;
        return std::nullopt;
    }
    if (std::sscanf(edit.key.c_str(), "goods[%u]", &slot) == 1 && edit.key == "goods[" + std::to_string(slot) + "]") {
        if (slot >= static_cast<unsigned>(kGoodsSlotCount))
            return "there is no goods slot " + std::to_string(slot) + ": slots are 0 to 13";
        edit.field = Field::Goods;
        edit.slot = static_cast<int>(slot);
        return ParseItem(value, edit.value);
    }

    for (int e = 0; e < kEquipSlotCount; ++e) {
        if (edit.key != std::string("equip.") + EquipSlotName(static_cast<EquipSlot>(e)))
            continue;
        edit.field = Field::Equipment;
        edit.slot = e;
        const auto position = ParseNumber(value);
        if (!position || *position < 0 || *position > kGoodsSlotCount)
            return edit.key + " takes a goods position, 1 to 14 (goods[0] is position 1), or 0 for none; got \"" +
                   value + "\"";
        edit.value = *position;
        return std::nullopt;
    }

    auto number = [&](Field field) -> std::optional<std::string> {
        edit.field = field;
        const auto parsed = ParseNumber(value);
        if (!parsed)
            return edit.key + " needs a whole number, got \"" + value + "\"";
        const FieldLimit& limit = *LimitOf(field);
        edit.value = ClampToLimit(*parsed, limit);
        if (edit.value != *parsed)
            edit.note = edit.key + " " + value + " is outside " + std::to_string(limit.lower) + " to " +
                        std::to_string(limit.upper) + "; writing " + std::to_string(edit.value);
        return std::nullopt;
    };
    for (const NumberKey& row : kNumberKeys) {
        if (edit.key == row.key)
            return number(row.field);
    }
    for (const StatKey& row : kStatKeys) {
        if (edit.key == row.key)
            return number(row.field);
        if (edit.key == std::string("base.") + row.key) {
            edit.slot = row.stat;
            return number(Field::BaseStats);
        }
    }
    return "unknown field \"" + edit.key + "\"";
}

std::optional<std::string> RefusedForParty(const PartyData& party, const PartyEdit& edit, int member)
{
    if (edit.field == Field::Name &&
        std::count(edit.name.begin(), edit.name.end(), kNamePlaceholder) > PlaceholderCount(party.members[member].nameBytes))
        return "the name \"" + NameToUtf8(edit.name) + "\" has more " + kNamePlaceholderUtf8 +
               " than the name as read: " + kNamePlaceholderUtf8 +
               " stands only for a byte of that name that is no character";
    if (IsTextField(edit.field)) {
        if (const TextBytes bytes = TextEditBytes(party.game, edit); !bytes.refused.empty())
            return bytes.refused;
    }
    if (edit.field == Field::StoredGoods && edit.value != 0) {
        std::uint8_t stored[kStoredGoodsCount];
        std::copy(std::begin(party.game.storedGoods), std::end(party.game.storedGoods), stored);
        if (!StoreItem(stored, edit.slot, static_cast<int>(edit.value)))
            return edit.key + ": the delivery service holds at most " + std::to_string(kStoredGoodsHeld) +
                   " goods, and holds " + std::to_string(kStoredGoodsHeld) + " already: take one out first";
    }
    if (edit.field == Field::Equipment) {
        const auto slot = static_cast<EquipSlot>(edit.slot);
        if (const std::string why = WhyNotEquippable(party.members[member], member, slot, static_cast<int>(edit.value));
            !why.empty())
            return edit.key + "=" + std::to_string(edit.value) + " cannot be equipped: " + why;
    }
    return std::nullopt;
}

void PreviewEdit(PartyData& party, const PartyEdit& edit, int member)
{
    MemberData& m = party.members[member];
    if (edit.field == Field::Name) {
        std::uint8_t name[kNameLength];
        if (EncodeName(edit.name, m.nameBytes, name))
            std::copy(std::begin(name), std::end(name), m.nameBytes);
    } else if (edit.field == Field::Goods) {
        std::uint8_t before[kGoodsSlotCount];
        std::copy(std::begin(m.goods), std::end(m.goods), before);
        m.goods[edit.slot] = static_cast<std::uint8_t>(edit.value);
        UnequipChangedGoods(m, member, before);
    } else if (edit.field == Field::Equipment) {
        ChangeEquipped(m, member, static_cast<EquipSlot>(edit.slot), static_cast<int>(edit.value));
    } else if (IsTextField(edit.field) || edit.field == Field::StoredGoods) {
        EditGame(party.game, edit);
    } else if (edit.field == Field::Afflictions) {
        SetAffliction(m, edit.slot, static_cast<int>(edit.value));
    }
}

bool NeedsMember(const PartyEdit& edit)
{
    return LayoutOf(edit.field).perMember;
}

std::string CurrentText(const PartyData& party, const PartyEdit& edit, int member)
{
    const MemberData& m = party.members[member];
    switch (edit.field) {
    case Field::Name: return ShownName(m.name);
    case Field::Level: return std::to_string(m.level);
    case Field::Exp: return std::to_string(m.exp);
    case Field::HP: return std::to_string(m.hp);
    case Field::MaxHP: return std::to_string(m.maxHp);
    case Field::PP: return std::to_string(m.pp);
    case Field::MaxPP: return std::to_string(m.maxPp);
    case Field::Offense: return std::to_string(m.stats[Stat::Offense]);
    case Field::Defense: return std::to_string(m.stats[Stat::Defense]);
    case Field::Speed: return std::to_string(m.stats[Stat::Speed]);
    case Field::Guts: return std::to_string(m.stats[Stat::Guts]);
    case Field::Luck: return std::to_string(m.stats[Stat::Luck]);
    case Field::Vitality: return std::to_string(m.stats[Stat::Vitality]);
    case Field::IQ: return std::to_string(m.stats[Stat::IQ]);
    case Field::BaseStats: return std::to_string(m.baseStats[edit.slot]);
    case Field::Goods: return ItemLabel(m.goods[edit.slot]);
    case Field::MoneyOnHand: return std::to_string(static_cast<std::uint32_t>(party.moneyOnHand));
    case Field::MoneyInBank: return std::to_string(static_cast<std::uint32_t>(party.moneyInBank));
    case Field::Equipment: return EquipmentText(m, edit.slot);
    case Field::MissRate: return std::to_string(m.missRate);
    case Field::Resistances: return std::to_string(m.resistances[edit.slot]);
    case Field::Boosts: return std::to_string(m.boosts[edit.slot]);
    case Field::Afflictions: {
        const int value = m.afflictions[edit.slot];
        const auto name = AfflictionName(edit.slot, value);
        return std::to_string(value) + " (" + (name ? *name : "not one the game sets") + ")";
    }
    case Field::PlayerShortName: return ShownName(DecodeText(party.game.playerShortName, kPlayerShortNameLength));
    case Field::PlayerName: return ShownName(PlayerNameText(party.game));
    case Field::DogName: return ShownName(DogNameText(party.game));
    case Field::FavouriteFood: return ShownName(FoodText(party.game));
    case Field::FavouriteThing: return ShownName(ThingText(party.game));
    case Field::StoredGoods: return ItemLabel(party.game.storedGoods[edit.slot]);
    case Field::TextSpeed: return SettingText(party.game.textSpeed, TextSpeedName(party.game.textSpeed));
    case Field::Sound: return SettingText(party.game.sound, SoundName(party.game.sound));
    case Field::Flavour: return SettingText(party.game.flavour, FlavourName(party.game.flavour));
    }
    return {};
}

std::string EquipmentText(const MemberData& m, int slot)
{
    const int position = m.equipment[slot];
    if (position == 0)
        return "0 (none)";
    if (position > kGoodsSlotCount)
        return std::to_string(position) + " (past the goods)";
    return std::to_string(position) + " (" + ItemLabel(m.goods[position - 1]) + ")";
}

IoResult ApplyEdit(PartyData& party, SaveStream f, const PartyEdit& edit, int member)
{
    switch (edit.field) {
    case Field::Name: {
        std::uint8_t name[kNameLength];
        if (!EncodeName(edit.name, party.members[member].nameBytes, name))
            return {IoStep::Write, EINVAL};  // refused beforehand by RefusedForParty
        return party.WriteNameBytes(f, name, member);
    }
    case Field::Goods: {
        // An equipped position that now holds another item is unequipped, and
        // its slot's statistics recomputed, as the game does when it takes an item.
        MemberData wanted = party.members[member];
        wanted.goods[edit.slot] = static_cast<std::uint8_t>(edit.value);
        UnequipChangedGoods(wanted, member, party.members[member].goods);
        if (const IoResult r = party.WriteValue(f, Field::Goods, edit.value, member, edit.slot); !r)
            return r;
        return party.WriteDerivedChanges(f, wanted, member);
    }
    case Field::Equipment: {
        MemberData wanted = party.members[member];
        ChangeEquipped(wanted, member, static_cast<EquipSlot>(edit.slot), static_cast<std::uint8_t>(edit.value));
        return party.WriteDerivedChanges(f, wanted, member);
    }
    case Field::PlayerName:
    case Field::DogName:
    case Field::FavouriteFood:
    case Field::FavouriteThing:
    case Field::StoredGoods: {
        if (IsTextField(edit.field) && !TextEditBytes(party.game, edit).refused.empty())
            return {IoStep::Write, EINVAL};  // refused beforehand by RefusedForParty
        // Only the bytes that differ are written: a stored list's places where it changed.
        GameData wanted = party.game;
        EditGame(wanted, edit);
        return WriteGameChanges(party, f, wanted);
    }
    case Field::Afflictions: {
        MemberData wanted = party.members[member];
        const bool revived = SetAffliction(wanted, edit.slot, static_cast<int>(edit.value));
        if (const IoResult r = party.WriteValue(f, Field::Afflictions, edit.value, member, edit.slot); !r || !revived)
            return r;
        return party.WriteHP(f, wanted.hp, member);
    }
    default:
        return party.WriteValue(f, edit.field, edit.value, member, edit.slot);
    }
}

EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        std::ostream& out)
{
    EditsApplied applied;
    for (const PartyEdit& given : edits) {
        // A stored item goes to the first free place when its own is past
        // the packed list: the line names the place it went to.
        PartyEdit edit = given;
        if (edit.field == Field::StoredGoods && edit.value != 0)
            edit.slot = std::min(edit.slot, StoredCount(party.game.storedGoods));
        if (edit.slot != given.slot)
            edit.key = "stored[" + std::to_string(edit.slot) + "]";
        const std::string before = CurrentText(party, edit, member);
        const MemberData was = party.members[member];
        const GameData wasGame = party.game;
        if (const IoResult result = ApplyEdit(party, stream, edit, member); !result) {
            applied.result = result;
            applied.failedKey = edit.key;
            return applied;
        }
        const std::string after = CurrentText(party, edit, member);
        const std::string who = NeedsMember(edit) ? "member " + std::to_string(member) + " " : "";
        if (before != after) {
            out << who << edit.key << ": " << before << " -> " << after << "\n";
            ++applied.changed;
        }
        // What the game's rules changed along with it.
        const MemberData& now = party.members[member];
        unsigned unequipped = 0;
        for (int e = 0; e < kEquipSlotCount; ++e) {
            if (edit.field == Field::Goods && was.equipment[e] != 0 && now.equipment[e] == 0)
                unequipped |= 1u << e;
        }
        if (unequipped)
            out << who << DescribeUnequipped(unequipped) << "\n";
        for (const StatKey& s : kStatKeys) {
            if (s.field != edit.field && was.stats[s.stat] != now.stats[s.stat])
                out << who << s.key << ": " << int(was.stats[s.stat]) << " -> " << int(now.stats[s.stat])
                    << " (recomputed)\n";
        }
        if (edit.field == Field::Afflictions && was.hp != now.hp)
            out << who << "hp: " << was.hp << " -> " << now.hp << " (revived: the game keeps a conscious member's HP above 0)\n";
        if (edit.slot != given.slot)
            out << "(" << given.key << " is past the stored goods: " << edit.key << " is the first free place)\n";
        if (edit.field == Field::StoredGoods && edit.value == 0 &&
            StoredCount(party.game.storedGoods) < StoredCount(wasGame.storedGoods) &&
            edit.slot < StoredCount(wasGame.storedGoods) - 1)
            out << "stored goods after stored[" << edit.slot << "] moved up one place\n";
        if (was.missRate != now.missRate)
            out << who << "miss rate: " << int(was.missRate) << " -> " << int(now.missRate) << " (recomputed)\n";
        for (int k = 0; k < kResistanceCount; ++k) {
            if (was.resistances[k] != now.resistances[k])
                out << who << kResistanceNames[k] << " resistance: " << int(was.resistances[k]) << " -> "
                    << int(now.resistances[k]) << " (recomputed)\n";
        }
    }
    return applied;
}
