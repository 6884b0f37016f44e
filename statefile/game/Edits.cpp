/*
 * Turns typed FIELD=VALUE assignments, or edits built from a table row, into PartyEdit records,
 * and carries them into a party and its save. ParseAssignment judges what the text alone can tell,
 * RefusedForParty what depends on the party, and JudgeEdits runs a whole list on a copy, so that
 * each edit meets the party the earlier ones leave. PreviewEdit changes memory only, while
 * ApplyEdit writes through the party's writers and counts on RefusedForParty having passed the
 * edit. ApplyEdits finds what to report by comparing the party before and after each edit. The
 * rows of kEditFields drive the parsing, the limits and the help alike.
 */
#include "game/Edits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "game/Equipment.h"
#include "game/GameFields.h"
#include "game/GameText.h"
#include "game/ItemCatalog.h"

namespace {

// Looks a statistic up in kEditFields by its Stat index. The slot alone would not do, since a base
// statistic's row carries one too, so the field must also be one of the seven. An index without a
// row gives an empty StatKey.
constexpr StatKey StatKeyOf(int stat)
{
    for (const EditField& row : kEditFields) {
        if (row.kind == EditKind::Number && row.field != Field::BaseStats && row.slot == stat &&
            (row.field == Field::Offense || row.field == Field::Defense || row.field == Field::Speed ||
             row.field == Field::Guts || row.field == Field::Vitality || row.field == Field::IQ ||
             row.field == Field::Luck))
            return {row.key, row.label, row.slot, row.field};
    }
    return {};
}

// Parses a decimal integer, saturating numbers too long for any field.
std::optional<long long> ParseNumber(const std::string& text)
{
    // The whole text must be one number: "12x", "" and a text without digits all give nothing. A
    // number too long for 64 bits is still a number, and comes back as the lowest or highest value
    // for the caller to refuse or clamp.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so a plus is stepped over by hand. Without the
    // check after it, "+-5" would be read as -5.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-')
            return std::nullopt;  // "+" alone, or a second sign
    }
    const auto [end, error] = std::from_chars(first, last, value);
    // This comes before the range check because from_chars moves past all the digits even when the
    // value does not fit: twenty nines saturate below, while twenty nines and an "x" are refused
    // here.
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return text[0] == '-' ? INT64_MIN : INT64_MAX;
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// Reads an item by id or by exact name, case included. A text that reads as a number is taken as
// an id and is not looked up as a name. `id` is set only on success; the returned sentence is the
// refusal.
std::optional<std::string> ParseItem(const std::string& text, long long& id)
{
    if (const auto number = ParseNumber(text)) {
        // A saturated number also ends here, so an overlong id is reported as out of range and not
        // as an unknown name.
        if (*number < 0 || *number >= kItemCount)
            return "item id " + text + " is not between 0 and 255";
        id = *number;
        return std::nullopt;
    }
    // All the matches are gathered, not just the first: several ids can share a name, and picking
    // one silently could store another item than the one meant.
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

// The name a setting's value has ("fast"), or "" for one the game never sets.
const char* SettingName(Field field, int value)
{
    // The default takes any other field for the flavour, so callers must pass the field of a
    // Setting row.
    switch (field) {
    case Field::TextSpeed: return TextSpeedName(value);
    case Field::Sound: return SoundName(value);
    default: return FlavourName(value);
    }
}

// `name` must not be null, as its first character is read; an empty one marks a value without a
// name. So 7 with "" gives "7 (not one the game sets)".
std::string SettingText(int value, const char* name)
{
    return std::to_string(value) + (*name ? std::string(" (") + name + ")" : std::string(" (not one the game sets)"));
}

// What an indexed row's places are called: "goods slot", "slots".
struct PlaceWords {
    const char* one;
    const char* many;
};
// Gives ParseAssignment the words for an index past a row's last place.
PlaceWords WordsFor(EditKind kind)
{
    switch (kind) {
    case EditKind::Goods: return {"goods slot", "slots"};
    case EditKind::Affliction: return {"affliction group", "groups"};
    default: return {"stored place", "places"};
    }
}

// Why an item cannot be put in the delivery service's list, or nothing.
std::optional<std::string> WhyNotStorable(long long id, const std::string& typed)
{
    // Only the upper end is tested, since ids come from ParseItem or from a byte and cannot be
    // negative. 0 passes, because it empties a place; 254 and 255 pass ParseItem and are stopped
    // here.
    if (id > kLastStorableItem)
        return "item id " + typed + " is past the game's items (1 to 253; 0 or Null takes a place out)";
    return std::nullopt;
}

std::string StoredFull()
{
    return "the delivery service holds at most " + std::to_string(kStoredGoodsHeld) + " goods, and holds " +
           std::to_string(kStoredGoodsHeld) + " already: take one out first";
}

// The bytes a text edit writes, over those the party holds.
TextBytes TextEditBytes(const GameData& game, const PartyEdit& edit)
{
    // Each caller asks IsTextField first, so the default is reached only for FavouriteThing. The
    // result can be a refusal, told by a non-empty `refused`, and its bytes are then not to be
    // used.
    switch (edit.field) {
    case Field::PlayerName: return PlayerNameBytes(game, edit.name);
    case Field::DogName: return DogNameBytes(game, edit.name);
    case Field::FavouriteFood: return FoodBytes(game, edit.name);
    default: return ThingBytes(game, edit.name);
    }
}

// A member's Name is not among these: it belongs to a member, not to the game's data, and is
// encoded by EncodeName against the bytes that member holds.
bool IsTextField(Field field)
{
    return field == Field::PlayerName || field == Field::DogName || field == Field::FavouriteFood ||
           field == Field::FavouriteThing;
}

// A StoredGoods edit has two shapes: one place, with `slot` and `value`, or the whole list, with
// `places` filled. Code that reads `slot` or `value` of such an edit must rule out the list first.
bool IsStoredList(const PartyEdit& edit)
{
    return edit.field == Field::StoredGoods && !edit.places.empty();
}

// The stored goods a whole list makes: as chosen, packed as the game keeps
// them (an empty place in the middle would hide every item after it), or
// as held where nothing was changed.
void StoredListOf(const GameData& game, const PartyEdit& edit, std::uint8_t (&out)[kStoredGoodsCount])
{
    // `places` must hold exactly kStoredGoodsCount bytes, as MakeStoredList gives it: the copy
    // checks no bounds, and a shorter list would leave the end of `out` unset.
    std::copy(edit.places.begin(), edit.places.end(), out);
    // A chosen list of A, empty, B becomes A, B, empty. A held list that has such a gap and is
    // handed back unchanged keeps it, so an untouched list does not turn into an edit.
    if (!std::equal(std::begin(out), std::end(out), std::begin(game.storedGoods)))
        PackStored(out);
}

// What an edit of one of the game's own text fields or stored goods makes of them.
void EditGame(GameData& game, const PartyEdit& edit)
{
    // Shared by PreviewEdit and ApplyEdit, so that the preview and the file get the same result. A
    // refused text leaves the game's data as it was.
    if (IsTextField(edit.field)) {
        if (const TextBytes bytes = TextEditBytes(game, edit); bytes.refused.empty())
            PutText(game, edit.field, bytes);
    } else if (IsStoredList(edit)) {
        // The list is built in an array of its own because StoredListOf compares it with
        // game.storedGoods. Built right there, it would always equal itself and never be packed.
        std::uint8_t stored[kStoredGoodsCount];
        StoredListOf(game, edit, stored);
        std::copy(std::begin(stored), std::end(stored), game.storedGoods);
    } else if (edit.field == Field::StoredGoods) {
        (void)StoreItem(game.storedGoods, edit.slot, static_cast<int>(edit.value));  // a full list refused beforehand
    }
}

// Names only the places StoredCount counts, in order, and gives "none" when it counts zero.
std::string ItemsText(const std::uint8_t (&stored)[kStoredGoodsCount])
{
    std::string text;
    for (int i = 0; i < StoredCount(stored); ++i)
        text += (text.empty() ? "" : ", ") + std::string(ItemNames[stored[i]]);
    return text.empty() ? "none" : text;
}

// Converts the typed UTF-8 to the game's characters and leaves them in edit.name. Whether the text
// suits the names and bytes a given party holds is left to RefusedForParty.
std::optional<std::string> ParseText(const EditField& row, const std::string& value, PartyEdit& edit)
{
    std::string refused;
    const auto text = NameFromUtf8(value, &refused);
    const bool name = row.kind == EditKind::Name;
    const std::string what = name ? std::string("the name") : std::string(row.label);
    if (!text)
        return what + " \"" + value + "\" has " + CharacterWithCodePoint(refused) +
               ", which the game does not draw: " + (name ? "a name takes" : "it takes") + " letters, digits, spaces, " +
               std::string(kAsciiPunctuation + 1) + " and " + NameToUtf8("\xE1\xE2\xE3\xD3\xD9");
    // The length is taken after the conversion, so a character that needs several UTF-8 bytes is
    // not counted by those bytes.
    if (text->size() > static_cast<std::size_t>(row.upper))
        return what + " \"" + value + "\" is longer than " + std::to_string(row.upper) + " characters";
    edit.name = *text;
    return std::nullopt;
}

std::optional<std::string> ParseValue(const EditField& row, const std::string& value, PartyEdit& edit)
{
    switch (row.kind) {
    case EditKind::Name:
    case EditKind::Text: return ParseText(row, value, edit);
    case EditKind::Setting: {
        std::string choices;
        // Number and name are both compared as text, so "1" fits and "01" does not. The choices
        // gather as the loop fails to match, so the message lists them all by the time it is
        // needed.
        for (int v = 1; v <= row.upper; ++v) {
            if (value == std::to_string(v) || value == SettingName(row.field, v)) {
                edit.value = v;
                return std::nullopt;
            }
            choices += std::string(v == 1 ? "" : ", ") + std::to_string(v) + " " + SettingName(row.field, v);
        }
        return edit.key + " takes " + choices + "; got \"" + value + "\"";
    }
    case EditKind::Stored:
        // edit.value is filled even when the next check refuses it: 254 is a valid id to ParseItem
        // and is then turned down for the stored goods. An edit must not be used after a refusal.
        if (const auto why = ParseItem(value, edit.value))
            return why;
        return WhyNotStorable(edit.value, value);
    case EditKind::Goods: return ParseItem(value, edit.value);
    case EditKind::Affliction: {
        std::string why;
        const auto parsed = ParseAffliction(edit.slot, value, why);
        if (!parsed)
            return edit.key + ": " + why;
        edit.value = *parsed;
        return std::nullopt;
    }
    case EditKind::Equipment: {
        const auto position = ParseNumber(value);
        // A position is refused, not clamped as a number is: clamping 20 to 14 would equip
        // whichever item happens to lie in the last place.
        if (!position || *position < row.lower || *position > row.upper)
            return edit.key + " takes a goods position, 1 to 14 (goods[0] is position 1), or 0 for none; got \"" +
                   value + "\"";
        edit.value = *position;
        return std::nullopt;
    }
    case EditKind::Number: {
        const auto parsed = ParseNumber(value);
        if (!parsed)
            return edit.key + " needs a whole number, got \"" + value + "\"";
        // Out of range is no refusal here: the nearest limit is written and the note says so. In a
        // row of 0 to 255, 300 becomes 255, and a number too long for 64 bits ends at the same
        // limit.
        edit.value = ClampToLimit(*parsed, {row.lower, row.upper});
        if (edit.value != *parsed)
            edit.note = edit.key + " " + value + " is outside " + std::to_string(row.lower) + " to " +
                        std::to_string(row.upper) + "; writing " + std::to_string(edit.value);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

}  // namespace

// The order here is the order in which ApplyEdits reports recomputed statistics. Key and label
// come from the edit rows, so a report uses the same key a user types.
const StatKey kStatKeys[kStatCount] = {
    StatKeyOf(Stat::Offense), StatKeyOf(Stat::Defense), StatKeyOf(Stat::Speed), StatKeyOf(Stat::Guts),
    StatKeyOf(Stat::Vitality), StatKeyOf(Stat::IQ), StatKeyOf(Stat::Luck),
};

// Splits the text, finds the row its key names, and hands the value to ParseValue. Nothing
// returned means success, though edit.note may still hold a remark about a clamped number.
std::optional<std::string> ParseAssignment(const std::string& assignment, PartyEdit& edit)
{
    // The first equals sign splits, so a value may hold more of them: "key=A=B" has the value
    // "A=B".
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        return "expected FIELD=VALUE, got \"" + assignment + "\"";
    edit.key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);

    for (const EditField& row : kEditFields) {
        if (!IsIndexed(row.kind)) {
            if (edit.key != row.key)
                continue;
            edit.field = row.field;
            // Rows that share one field are told apart by their slot, so the edit must carry it.
            // Any other field gets 0, whatever slot its row has.
            edit.slot = SharesField(row.field) ? row.slot : 0;
            return ParseValue(row, value, edit);
        }
        unsigned index = 0;
        const std::string pattern = std::string(row.key) + "[%u]";
        // sscanf counts the index as read even if the closing bracket is missing or more text
        // follows, and it takes signs and leading zeros. Building the key again and comparing it
        // refuses "goods[3", "goods[03]" and "goods[3]x".
        if (std::sscanf(edit.key.c_str(), pattern.c_str(), &index) != 1 ||
            edit.key != std::string(row.key) + "[" + std::to_string(index) + "]")
            continue;
        const PlaceWords words = WordsFor(row.kind);
        // For an indexed row `upper` is the last index, itself allowed, not a limit on the value.
        // The test comes before the cast, so the slot used later as an array index stays within
        // the row's places.
        if (index > static_cast<unsigned>(row.upper))
            return std::string("there is no ") + words.one + " " + std::to_string(index) + ": " + words.many +
                   " are 0 to " + std::to_string(row.upper);
        edit.field = row.field;
        edit.slot = static_cast<int>(index);
        return ParseValue(row, value, edit);
    }
    // A known key with a badly written index ends here too, since no row matched it in full.
    return "unknown field \"" + edit.key + "\"";
}

// Gives the edit the same field, slot and key ParseAssignment would. The value is taken as it is,
// without ParseValue's clamping or refusals, so the caller must keep it within the row's limits.
// `slot` counts only for an indexed row.
PartyEdit MakeEdit(const EditField& row, long long value, int slot)
{
    PartyEdit edit;
    edit.field = row.field;
    edit.slot = IsIndexed(row.kind) ? slot : SharesField(row.field) ? row.slot : 0;
    edit.key = IsIndexed(row.kind) ? std::string(row.key) + "[" + std::to_string(slot) + "]" : std::string(row.key);
    edit.value = value;
    return edit;
}

// `text` must be in the game's characters already, as ParseText leaves it, and no longer than the
// row allows: neither is checked here.
PartyEdit MakeTextEdit(const EditField& row, std::string text)
{
    PartyEdit edit = MakeEdit(row, 0);
    edit.name = std::move(text);
    return edit;
}

// The filled `places` make this a whole-list edit; its slot and value of 0 mean nothing. The key
// has no index, because the edit stands for every place at once.
PartyEdit MakeStoredList(const std::uint8_t (&places)[kStoredGoodsCount])
{
    PartyEdit edit = MakeEdit(*FindEditField(Field::StoredGoods), 0);
    edit.key = "stored";
    edit.places.assign(std::begin(places), std::end(places));
    return edit;
}

// Judges only what depends on the party's present contents; limits known from the row alone were
// applied while parsing. `member` indexes the party unchecked. A field without a case here passes.
std::optional<std::string> RefusedForParty(const PartyData& party, const PartyEdit& edit, int member)
{
    if (edit.field == Field::Name) {
        std::uint8_t bytes[kNameLength];
        if (!EncodeName(edit.name, party.members[member].nameBytes, bytes))
            return "the name \"" + NameToUtf8(edit.name) + "\" has more " + kNamePlaceholderUtf8 +
                   " than the name as read: " + kNamePlaceholderUtf8 +
                   " stands only for a byte of that name that is no character";
    }
    if (IsTextField(edit.field)) {
        if (const TextBytes bytes = TextEditBytes(party.game, edit); !bytes.refused.empty())
            return bytes.refused;
    }
    if (IsStoredList(edit)) {
        for (std::size_t p = 0; p < edit.places.size(); ++p) {
            // Only places that change are judged, so a list that already holds an id such as 254
            // can still be edited elsewhere, while putting a new 254 in is refused.
            if (edit.places[p] != party.game.storedGoods[p]) {
                if (auto why = WhyNotStorable(edit.places[p], std::to_string(edit.places[p])))
                    return "stored[" + std::to_string(p) + "]: " + *why;
            }
        }
        std::uint8_t stored[kStoredGoodsCount];
        StoredListOf(party.game, edit, stored);
        // A list that holds too many goods already passes if it is unchanged, since nothing would
        // then be written.
        if (StoredCount(stored) > kStoredGoodsHeld &&
            !std::equal(std::begin(stored), std::end(stored), std::begin(party.game.storedGoods)))
            return StoredFull();
    } else if (edit.field == Field::StoredGoods && edit.value != 0) {
        // The item is put into a copy, because `party` is only being asked and StoreItem's result
        // is what tells whether there was room. Taking an item out, value 0, needs no room and
        // skips this.
        std::uint8_t stored[kStoredGoodsCount];
        std::copy(std::begin(party.game.storedGoods), std::end(party.game.storedGoods), stored);
        if (!StoreItem(stored, edit.slot, static_cast<int>(edit.value)))
            return edit.key + ": " + StoredFull();
    }
    if (edit.field == Field::Equipment) {
        const auto slot = static_cast<EquipSlot>(edit.slot);
        if (const std::string why = WhyNotEquippable(party.members[member], member, slot, static_cast<int>(edit.value));
            !why.empty())
            return edit.key + "=" + std::to_string(edit.value) + " cannot be equipped: " + why;
    }
    return std::nullopt;
}

// Stops at the first refusal, with `party` itself untouched. Judging against the preview lets
// edits build on each other: goods[2] can be filled first and then equipped as position 3, which
// would fail against the party as it was.
std::optional<std::string> JudgeEdits(const PartyData& party, const std::vector<PartyEdit>& edits, int member)
{
    PartyData preview = party;
    for (const PartyEdit& edit : edits) {
        if (auto refused = RefusedForParty(preview, edit, member))
            return refused;
        PreviewEdit(preview, edit, member);
    }
    return std::nullopt;
}

namespace {

// A number field's value put into the party in memory, as its writer would leave it.
void PutNumber(PartyData& party, Field field, int slot, int member, long long value)
{
    MemberData& m = party.members[member];
    const auto byte = static_cast<std::uint8_t>(value);
    const auto word = static_cast<std::int32_t>(value & 0xFFFF);
    switch (field) {
    case Field::Level: m.level = byte; break;
    case Field::Exp: m.exp = static_cast<std::uint32_t>(value); break;
    case Field::HP: m.hp = word; break;
    case Field::MaxHP: m.maxHp = word; break;
    case Field::PP: m.pp = word; break;
    case Field::MaxPP: m.maxPp = word; break;
    case Field::HPMeter: m.hpMeter = word; break;
    case Field::PPMeter: m.ppMeter = word; break;
    case Field::BaseStats: m.baseStats[slot] = byte; break;
    case Field::MoneyOnHand: party.moneyOnHand = static_cast<std::int32_t>(value); break;
    case Field::MoneyInBank: party.moneyInBank = static_cast<std::int32_t>(value); break;
    default:
        // The index comes from the row and not from `slot`, which is 0 in an edit whose field has
        // a single row. A row without a reader is passed over.
        if (const EditField* row = FindEditField(field); row && row->value && field != Field::BaseStats)
            m.stats[row->slot] = byte;  // the seven statistics, by their rows' Stat index
        break;
    }
}

}  // namespace

// The counterpart of ApplyEdit without a file, side effects included, so that later edits are
// judged rightly. A new kind of edit that other checks depend on needs a branch in both.
void PreviewEdit(PartyData& party, const PartyEdit& edit, int member)
{
    MemberData& m = party.members[member];
    if (edit.field == Field::Name) {
        std::uint8_t name[kNameLength];
        if (EncodeName(edit.name, m.nameBytes, name))
            std::copy(std::begin(name), std::end(name), m.nameBytes);
    } else if (edit.field == Field::Goods) {
        // The old goods are copied first, because UnequipChangedGoods finds the positions to
        // unequip by comparing them with the new ones.
        std::uint8_t before[kGoodsSlotCount];
        std::copy(std::begin(m.goods), std::end(m.goods), before);
        m.goods[edit.slot] = static_cast<std::uint8_t>(edit.value);
        UnequipChangedGoods(m, member, before);
    } else if (edit.field == Field::Equipment) {
        ChangeEquipped(m, member, static_cast<EquipSlot>(edit.slot), static_cast<int>(edit.value));
    } else if (IsTextField(edit.field) || edit.field == Field::StoredGoods) {
        EditGame(party.game, edit);
    } else if (edit.field == Field::Afflictions) {
        // This can raise HP as well, when curing the affliction revives the member; the result
        // that says so matters only to ApplyEdit, which must write it.
        SetAffliction(m, edit.slot, static_cast<int>(edit.value));
    } else if (const EditField* row = FindEditField(edit.field, edit.slot); row && row->kind == EditKind::Number) {
        PutNumber(party, edit.field, edit.slot, member, edit.value);
    }
}

// When this is false, `member` has no bearing on the value, and ApplyEdits leaves "member N" out
// of its line.
bool NeedsMember(const PartyEdit& edit)
{
    return LayoutOf(edit.field).perMember;
}

// A row without a reader gives 0, which cannot be told from a real 0.
long long NumberValue(const PartyData& party, const EditField& row, int member)
{
    return row.value ? row.value(party, member, row.slot) : 0;
}

// ApplyEdits decides whether an edit changed anything by comparing this text before and after it,
// so two different values must not read the same. That is why numbers stand beside the names. A
// field that reaches the default must have a row in kEditFields.
std::string CurrentText(const PartyData& party, const PartyEdit& edit, int member)
{
    const MemberData& m = party.members[member];
    switch (edit.field) {
    case Field::Name: return NameToUtf8(m.name);
    case Field::BaseStats: return std::to_string(m.baseStats[edit.slot]);
    case Field::Goods: return ItemLabel(m.goods[edit.slot]);
    case Field::Equipment: return EquipmentText(m, edit.slot);
    case Field::MissRate: return std::to_string(m.missRate);
    case Field::Resistances: return std::to_string(m.resistances[edit.slot]);
    case Field::Boosts: return std::to_string(m.boosts[edit.slot]);
    case Field::Afflictions: {
        const int value = m.afflictions[edit.slot];
        const auto name = AfflictionName(edit.slot, value);
        return std::to_string(value) + " (" + (name ? *name : "not one the game sets") + ")";
    }
    case Field::PlayerShortName: return NameToUtf8(DecodeText(party.game.playerShortName, kPlayerShortNameLength));
    case Field::PlayerName: return NameToUtf8(PlayerNameText(party.game));
    case Field::DogName: return NameToUtf8(DogNameText(party.game));
    case Field::FavouriteFood: return NameToUtf8(FoodText(party.game));
    case Field::FavouriteThing: return NameToUtf8(ThingText(party.game));
    case Field::StoredGoods:
        return IsStoredList(edit) ? ItemsText(party.game.storedGoods) : ItemLabel(party.game.storedGoods[edit.slot]);
    case Field::TextSpeed: return SettingText(party.game.textSpeed, TextSpeedName(party.game.textSpeed));
    case Field::Sound: return SettingText(party.game.sound, SoundName(party.game.sound));
    case Field::Flavour: return SettingText(party.game.flavour, FlavourName(party.game.flavour));
    default: return std::to_string(NumberValue(party, *FindEditField(edit.field, edit.slot), member));
    }
}

// Positions count from 1 and goods from 0, so position 3 shows goods[2]. A save can hold a
// position past the goods, which is shown as a number without reading beyond the array.
std::string EquipmentText(const MemberData& m, int slot)
{
    const int position = m.equipment[slot];
    if (position == 0)
        return "0 (none)";
    if (position > kGoodsSlotCount)
        return std::to_string(position) + " (past the goods)";
    return std::to_string(position) + " (" + ItemLabel(m.goods[position - 1]) + ")";
}

// Writes one edit and what the game's rules change along with it, and returns the first failure.
// The new state is worked out on a copy, so the writers can compare it with what the party still
// holds.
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
        // This must come before the write below: the party's goods are the old ones only until
        // then, and the comparison needs them.
        UnequipChangedGoods(wanted, member, party.members[member].goods);
        if (const IoResult r = party.WriteValue(f, Field::Goods, edit.value, member, edit.slot); !r)
            return r;
        return party.WriteDerivedChanges(f, wanted, member);
    }
    case Field::Equipment: {
        MemberData wanted = party.members[member];
        ChangeEquipped(wanted, member, static_cast<EquipSlot>(edit.slot), static_cast<std::uint8_t>(edit.value));
        // The equipped position itself goes out here, along with the statistics that depend on it;
        // there is no separate write for it.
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
        // Returns early on a failure and also when nobody was revived, where the affliction was
        // the only thing to write. Otherwise the raised HP follows.
        if (const IoResult r = party.WriteValue(f, Field::Afflictions, edit.value, member, edit.slot); !r || !revived)
            return r;
        return party.WriteHP(f, wanted.hp, member);
    }
    default:
        return party.WriteValue(f, edit.field, edit.value, member, edit.slot);
    }
}

// Applies the edits in order and stops at the first failure, naming its key; the edits before it
// stay applied and counted. `said` may be empty, in which case nothing is reported.
EditsApplied ApplyEdits(PartyData& party, SaveStream stream, const std::vector<PartyEdit>& edits, int member,
                        const std::function<void(const std::string& line)>& said)
{
    const auto say = [&said](const std::string& line) {
        if (said)
            said(line);
    };
    EditsApplied applied;
    for (const PartyEdit& given : edits) {
        // A stored item goes to the first free place when its own is past
        // the packed list: the line names the place it went to.
        PartyEdit edit = given;
        // With three stored goods, stored[7] becomes stored[3], while stored[1] stays as it is.
        // This is settled before the old text is read, so that before and after describe the same
        // place.
        if (edit.field == Field::StoredGoods && edit.value != 0 && !IsStoredList(edit))
            edit.slot = std::min(edit.slot, StoredCount(party.game.storedGoods));
        if (edit.slot != given.slot)
            edit.key = "stored[" + std::to_string(edit.slot) + "]";
        const std::string before = CurrentText(party, edit, member);
        // Full copies, not references: ApplyEdit changes the party, and the reports below need its
        // earlier state.
        const MemberData was = party.members[member];
        const GameData wasGame = party.game;
        if (const IoResult result = ApplyEdit(party, stream, edit, member); !result) {
            applied.result = result;
            applied.failedKey = edit.key;
            return applied;
        }
        const std::string after = CurrentText(party, edit, member);
        const std::string who = NeedsMember(edit) ? "member " + std::to_string(member) + " " : "";
        // Writing a value the party already holds is a success that is neither reported nor
        // counted.
        if (before != after) {
            say(who + edit.key + ": " + before + " -> " + after);
            ++applied.changed;
        }
        // What the game's rules changed along with it.
        const MemberData& now = party.members[member];
        // One bit for each equipment slot that went from a position to none, so slots 1 and 3 give
        // 10. Only a goods edit is looked at, since an equipment edit has reported its slot above.
        unsigned unequipped = 0;
        for (int e = 0; e < kEquipSlotCount; ++e) {
            if (edit.field == Field::Goods && was.equipment[e] != 0 && now.equipment[e] == 0)
                unequipped |= 1u << e;
        }
        if (unequipped)
            say(who + DescribeUnequipped(unequipped));
        for (const StatKey& s : kStatKeys) {
            // A statistic edited directly was reported above, and is left out here so that it is
            // not called recomputed as well.
            if (s.field != edit.field && was.stats[s.stat] != now.stats[s.stat])
                say(who + s.key + ": " + std::to_string(was.stats[s.stat]) + " -> " + std::to_string(now.stats[s.stat]) +
                    " (recomputed)");
        }
        if (edit.field == Field::Afflictions && was.hp != now.hp)
            say(who + "hp: " + std::to_string(was.hp) + " -> " + std::to_string(now.hp) +
                " (revived: the game keeps a conscious member's HP above 0)");
        if (edit.slot != given.slot)
            say("(" + given.key + " is past the stored goods: " + edit.key + " is the first free place)");
        // Of five goods, taking out stored[1] leaves four and moves the later ones up, so it is
        // said. Taking out stored[4], the last, moves nothing, and an empty place leaves the count
        // as it was.
        if (edit.field == Field::StoredGoods && edit.value == 0 && !IsStoredList(edit) &&
            StoredCount(party.game.storedGoods) < StoredCount(wasGame.storedGoods) &&
            edit.slot < StoredCount(wasGame.storedGoods) - 1)
            say("stored goods after stored[" + std::to_string(edit.slot) + "] moved up one place");
        if (was.missRate != now.missRate)
            say(who + "miss rate: " + std::to_string(was.missRate) + " -> " + std::to_string(now.missRate) +
                " (recomputed)");
        for (int k = 0; k < kResistanceCount; ++k) {
            if (was.resistances[k] != now.resistances[k])
                say(who + kResistanceNames[k] + " resistance: " + std::to_string(was.resistances[k]) + " -> " +
                    std::to_string(now.resistances[k]) + " (recomputed)");
        }
    }
    return applied;
}

// Built from the rows ParseAssignment reads, so the limits shown are those it applies. Some texts,
// such as the 5 characters of a name and the 14 goods positions, are written out here and must be
// kept in step with the rows.
std::string EditFieldsHelp()
{
    std::string help;
    for (const EditField& row : kEditFields) {
        std::string key = row.key;
        if (IsIndexed(row.kind))
            key += "[0.." + std::to_string(row.upper) + "]";
        std::string takes;
        switch (row.kind) {
        case EditKind::Name: takes = "at most 5 characters"; break;
        case EditKind::Text: takes = "at most " + std::to_string(row.upper) + " characters"; break;
        case EditKind::Number:
            // The label of a BaseStats row must be longer than five characters, as the help skips
            // that many to get at the statistic's name.
            takes = std::to_string(row.lower) + " to " + std::to_string(row.upper) +
                    (row.field == Field::BaseStats ? std::string(" (what the game recomputes ") + (row.label + 5) + " from)" : "");
            break;
        case EditKind::Setting:
            for (int v = 1; v <= row.upper; ++v)
                takes += std::string(v == 1 ? "" : ", ") + std::to_string(v) + " " + SettingName(row.field, v);
            break;
        case EditKind::Goods: takes = "an item id or exact name"; break;
        case EditKind::Stored: takes = "an item id 1 to 253 or exact name; 0 takes the place out"; break;
        case EditKind::Equipment: takes = "a goods position 1 to 14, or 0 for none"; break;
        case EditKind::Affliction: takes = "a value of the group by number or name; 0 or none cures it"; break;
        }
        const bool game = !LayoutOf(row.field).perMember;
        const bool money = row.field == Field::MoneyOnHand || row.field == Field::MoneyInBank;
        // A plain number's key is left to speak for itself; the other kinds, and money, show their
        // label before what they take.
        const bool named = row.kind != EditKind::Number || money;
        // Pads the key to 18 columns: 12 characters get 6 spaces. A key of 18 or more gets one
        // space, as the unsigned subtraction would otherwise give none or wrap to a huge count.
        help += "  " + key + std::string(key.size() < 18 ? 18 - key.size() : 1, ' ') +
                (named ? std::string(row.label) + ": " : std::string()) + takes +
                (game && !money ? " (the game's own)" : "") + "\n";
    }
    return help;
}

std::string EditKeysInBrief()
{
    std::string keys;
    for (const EditField& row : kEditFields)
        keys += (keys.empty() ? "" : ", ") + std::string(row.key) + (IsIndexed(row.kind) ? "[i]" : "");
    return keys;
}
