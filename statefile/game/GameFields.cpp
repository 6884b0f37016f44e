/*
 * Turns the game's own fields into editable text and back, keeps the stored goods list in order,
 * names and sets settings and afflictions, and writes the differences to a save. Text is read with
 * the functions ending in Text, and an edit goes through those ending in Bytes, which check it
 * against the bytes held and return a TextBytes. Once its refused text is found empty, PutText
 * copies it into a GameData, and WriteGameChanges compares that copy with party.game field by
 * field. StoreItem works on a list without gaps, which PackStored produces. No state is kept
 * between calls; the tables are constant.
 */
#include "game/GameFields.h"

#include <algorithm>
#include <cstring>

#include "game/GameText.h"

namespace {

// The length is tested first because EncodeText returns false both for text that is too long and
// for too many placeholders. With the first cause ruled out here, its false can be reported as the
// second.
TextBytes Encoded(const std::uint8_t* held, int length, const std::string& text, const char* what)
{
    TextBytes out;
    if (static_cast<int>(text.size()) > length) {
        out.refused = std::string(what) + " is at most " + std::to_string(length) + " characters";
        return out;
    }
    if (!EncodeText(text, held, length, out.bytes))
        out.refused = std::string(what) + " has more " + kNamePlaceholderUtf8 + " than the one read: " +
                      kNamePlaceholderUtf8 + " stands only for a byte of that text that is no character";
    return out;
}

}  // namespace

std::string PlayerNameText(const GameData& game)
{
    return DecodeText(game.playerName, kPlayerNameLength);
}

std::string DogNameText(const GameData& game)
{
    return DecodeText(game.dogName, kPetNameLength);
}

std::string FoodText(const GameData& game)
{
    return DecodeText(game.favouriteFood, kPetNameLength);
}

std::string ThingText(const GameData& game)
{
    // Reads one place more than the name can have, so the space after a six-letter name's place is
    // seen too. A single trailing space is dropped, "Love " giving "Love", and the final cut keeps
    // the result at six characters when the seventh place holds something else.
    std::string name = DecodeText(game.favouriteThing + kThingFrameLength, kThingNameLength + 1);
    // The space the game puts after the name is the frame's, not the name's.
    if (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.substr(0, kThingNameLength);
}

TextBytes PlayerNameBytes(const GameData& game, const std::string& text)
{
    TextBytes out = Encoded(game.playerName, kPlayerNameLength, text, "the player's name");
    if (!out.refused.empty())
        return out;
    // The short form is derived afresh just for an edited name. Unchanged text keeps the held
    // short form, even where PlayerShortForm would make different bytes.
    if (text == PlayerNameText(game)) {
        std::memcpy(out.shortBytes, game.playerShortName, sizeof out.shortBytes);  // kept as held
        return out;
    }
    PlayerShortForm(out.bytes, out.shortBytes);
    return out;
}

TextBytes DogNameBytes(const GameData& game, const std::string& text)
{
    return Encoded(game.dogName, kPetNameLength, text, "the dog's name");
}

TextBytes FoodBytes(const GameData& game, const std::string& text)
{
    return Encoded(game.favouriteFood, kPetNameLength, text, "the favourite food");
}

TextBytes ThingBytes(const GameData& game, const std::string& text)
{
    TextBytes out;
    // Unchanged text returns the whole field as held, including whatever lies after the name,
    // which the rebuild below would replace with 0s.
    if (text == ThingText(game)) {
        std::memcpy(out.bytes, game.favouriteThing, sizeof game.favouriteThing);
        return out;
    }
    // The name as read, for its ¤: up to the space after it.
    std::uint8_t held[kThingNameLength] = {};
    // DecodeText gives one character per byte, so the text's size is also the number of bytes to
    // copy, and ThingText caps it at the size of this array. The frame's space is left out, so it
    // is not taken for part of the name.
    std::memcpy(held, game.favouriteThing + kThingFrameLength, ThingText(game).size());
    const TextBytes named = Encoded(held, kThingNameLength, text, "the favourite thing");
    if (!named.refused.empty())
        return named;
    std::memcpy(out.bytes, game.favouriteThing, kThingFrameLength);
    // Encoded has already refused text above six characters, so this stays within the name's
    // places. The bytes after it are still 0 from the initializer.
    std::memcpy(out.bytes + kThingFrameLength, named.bytes, text.size());
    // The game makes the first 0 of the name's six places a space: none after a name of six.
    if (text.size() < static_cast<std::size_t>(kThingNameLength))
        out.bytes[kThingFrameLength + text.size()] = EncodeGameChar(' ');
    return out;
}

// Goods behind a gap are not counted: 5, 7, 0, 9 gives 2.
int StoredCount(const std::uint8_t (&stored)[kStoredGoodsCount])
{
    int count = 0;
    while (count < kStoredGoodsCount && stored[count] != 0)
        ++count;
    return count;
}

// The caller checks that the text was not refused before coming here. Fields other than these four
// leave the game data unchanged.
void PutText(GameData& game, Field field, const TextBytes& text)
{
    switch (field) {
    case Field::PlayerName:
        std::memcpy(game.playerName, text.bytes, sizeof game.playerName);
        std::memcpy(game.playerShortName, text.shortBytes, sizeof game.playerShortName);
        break;
    case Field::DogName: std::memcpy(game.dogName, text.bytes, sizeof game.dogName); break;
    case Field::FavouriteFood: std::memcpy(game.favouriteFood, text.bytes, sizeof game.favouriteFood); break;
    case Field::FavouriteThing: std::memcpy(game.favouriteThing, text.bytes, sizeof game.favouriteThing); break;
    default: break;
    }
}

bool StoreItem(std::uint8_t (&stored)[kStoredGoodsCount], int index, int id)
{
    const int count = StoredCount(stored);
    if (id == 0) {
        // Taken out: the goods after it move up as far as the first empty place.
        if (index >= kStoredGoodsCount || stored[index] == 0)
            return true;
        // Moves goods up until the next place is empty, then clears the last one moved. Taking
        // place 0 out of 5, 7, 9, 0, 4 gives 7, 9, 0, 0, 4: what lies behind a gap stays put.
        int i = index;
        for (; i + 1 < kStoredGoodsHeld && stored[i + 1] != 0; ++i)
            stored[i] = stored[i + 1];
        stored[i] = 0;
        return true;
    }
    // Replacing an item in use needs no free place, so it works on a full list too.
    if (index < count) {
        stored[index] = static_cast<std::uint8_t>(id);
        return true;
    }
    // At the first free place when past the list, where there is one.
    if (count >= kStoredGoodsHeld)
        return false;
    // The index asked for is not used here, so no gap arises: with three goods, index 10 stores at
    // place 3.
    stored[count] = static_cast<std::uint8_t>(id);
    return true;
}

namespace {

// The name entry's pairs for the consonants a US player can type, columns 0
// to 4 (the vowels a, i, u, e, o), two bytes each, a 0 ending a pair early.
struct ConsonantRow {
    std::uint8_t consonant;
    std::uint8_t pairs[5][2];
};
// clang-format off
constexpr ConsonantRow kTransliteration[] = {
    {0x50, {{0x6B, 0x00}, {0x7B, 0x00}, {0x8B, 0x00}, {0x9B, 0x00}, {0xAB, 0x00}}},  // space
    {0x51, {{0x82, 0x61}, {0x82, 0x71}, {0x82, 0x81}, {0x82, 0x91}, {0x82, 0xA1}}},  // !
    {0x54, {{0x96, 0x00}, {0x96, 0x71}, {0xA6, 0x81}, {0x96, 0x71}, {0x66, 0x81}}},  // $
    {0x57, {{0x80, 0x71}, {0x80, 0x71}, {0x80, 0x00}, {0x80, 0x91}, {0x80, 0x71}}},  // '
    {0x58, {{0x65, 0x00}, {0x85, 0x71}, {0x85, 0x00}, {0x95, 0x00}, {0xA5, 0x00}}},  // (
    {0x59, {{0x7D, 0x00}, {0x70, 0x00}, {0x80, 0x00}, {0x70, 0x91}, {0x9E, 0x00}}},  // )
    {0x5A, {{0xA5, 0x00}, {0x65, 0x00}, {0x75, 0x00}, {0x85, 0x00}, {0x95, 0x00}}},  // *
    // Past the table's end: the ROM's next bytes. Column 4 (o) no US player can type.
    {0x5B, {{0x01, 0x00}, {0xF6, 0x01}, {0x0E, 0x00}, {0xF7, 0x01}, {0x00, 0x00}}},  // +
};
// clang-format on
constexpr std::uint8_t kVowels[5] = {0x41, 0x49, 0x55, 0x45, 0x4F};  // the romaji a, i, u, e, o
// In the order of kVowels, the byte written for a vowel that follows no pending consonant.
constexpr std::uint8_t kLoneVowels[5] = {0x60, 0x70, 0x80, 0x90, 0xA0};
constexpr std::uint8_t kDoubled = 0x7E;

// The index found is also the column in a ConsonantRow's pairs and the place in kLoneVowels, so
// the three must keep the same order.
int VowelIndex(std::uint8_t b)
{
    for (int y = 0; y < 5; ++y) {
        if (kVowels[y] == b)
            return y;
    }
    return -1;
}

// The five vowel bytes lie inside this range as well, so PlayerShortForm has to test VowelIndex
// before asking this.
bool Consonant(std::uint8_t b)
{
    return b >= 0x40 && b <= 0x5B;
}

}  // namespace

// Walks the name holding back one consonant in `pending` until the next byte decides its pair. A
// space between letters, 0x71 0x50 0x72, gives 0x71 0x7B 0x72; two spaces give 0x71 0x7E 0x7B
// 0x72.
void PlayerShortForm(const std::uint8_t (&name)[kPlayerNameLength], std::uint8_t (&out)[kPlayerShortNameLength])
{
    // No name byte accounts for more than two bytes of output, so the buffer cannot overflow and a
    // 0 always remains at its end.
    std::uint8_t buffer[3 * kPlayerNameLength + 1] = {};
    int at = 0;
    auto pair = [&](std::uint8_t consonant, int column) {
        if (consonant == 0x4E && column == 1) {
            buffer[at++] = 0x9D;
            return;
        }
        for (const ConsonantRow& row : kTransliteration) {
            if (row.consonant != consonant)
                continue;
            buffer[at++] = row.pairs[column][0];
            if (row.pairs[column][1] != 0)
                buffer[at++] = row.pairs[column][1];
            return;
        }
        buffer[at++] = consonant;  // a byte no US name holds: kept as it is
    };
    std::uint8_t pending = 0;
    for (int i = 0; i < kPlayerNameLength && name[i] != 0; ++i) {
        const std::uint8_t b = name[i];
        const int vowel = VowelIndex(b);
        if (pending) {
            if (b == pending) {
                // The consonant stays pending, so a repeat adds the mark in front and the pair
                // itself still follows.
                buffer[at++] = kDoubled;
            } else if (vowel >= 0) {
                pair(pending, vowel);
                pending = 0;
            } else {
                // Without a vowel after it, a consonant takes column 1. The byte that ended the
                // wait is then handled itself, either held back in turn or copied.
                pair(pending, 1);
                pending = 0;
                if (Consonant(b))
                    pending = b;
                else
                    buffer[at++] = b;
            }
        } else if (vowel >= 0) {
            buffer[at++] = kLoneVowels[vowel];
        } else if (Consonant(b)) {
            pending = b;
        } else {
            buffer[at++] = b;
        }
    }
    // A name that ends in a consonant has no further byte to release it.
    if (pending)
        pair(pending, 1);
    // The game copies the first 12 bytes, its 0 included; what follows the 0 is zeros here.
    std::memcpy(out, buffer, sizeof out);
}

const char* TextSpeedName(int value)
{
    static const char* const kNames[] = {"fast", "medium", "slow"};
    return value >= 1 && value <= 3 ? kNames[value - 1] : "";
}

const char* SoundName(int value)
{
    return value == 1 ? "stereo" : value == 2 ? "mono" : "";
}

const char* FlavourName(int value)
{
    static const char* const kNames[] = {"plain", "mint", "strawberry", "banana", "peanut"};
    return value >= 1 && value <= 5 ? kNames[value - 1] : "";
}

namespace {

struct AfflictionRow {
    int group;
    int value;
    const char* name;
};

// clang-format off
const AfflictionRow kAfflictions[] = {
    {0, 1, "unconscious"}, {0, 2, "diamondized"}, {0, 3, "paralyzed"}, {0, 4, "nauseous"},
    {0, 5, "poisoned"},    {0, 6, "sunstroke"},   {0, 7, "cold"},
    {1, 1, "mushroomized"}, {1, 2, "possessed"},
    {2, 1, "asleep"}, {2, 2, "crying"}, {2, 3, "immobilized"}, {2, 4, "solidified"},
    {3, 1, "strange"},
    {4, 1, "can't concentrate"}, {4, 4, "can't concentrate (longer)"},
    {5, 1, "homesick"},
    {6, 1, "PSI shield power"}, {6, 2, "PSI shield"}, {6, 3, "shield power"}, {6, 4, "shield"},
};
// clang-format on

constexpr int kUnconscious = 1;

}  // namespace

const char* AfflictionGroupName(int group)
{
    static const char* const kGroups[kAfflictionGroupCount] = {
        "persistent, easy to heal", "persistent, hard to heal", "temporary", "strangeness",
        "concentration",            "homesickness",             "shield"};
    return group >= 0 && group < kAfflictionGroupCount ? kGroups[group] : "";
}

// Value 0 is "none" for whatever group is given. Values need not be consecutive: group 4 has names
// for 1 and 4, and 2 gives nothing.
std::optional<std::string> AfflictionName(int group, int value)
{
    if (value == 0)
        return std::string("none");
    for (const AfflictionRow& row : kAfflictions) {
        if (row.group == group && row.value == value)
            return std::string(row.name);
    }
    return std::nullopt;
}

// Names and numbers must match exactly, so "05" is not taken for 5. The choices are gathered
// during the search for the message: "2" for group 5 gives "group 5 (homesickness) takes 0 none, 1
// homesick; got "2"".
std::optional<int> ParseAffliction(int group, const std::string& text, std::string& why)
{
    std::string values;
    for (const AfflictionRow& row : kAfflictions) {
        if (row.group != group)
            continue;
        if (text == row.name || text == std::to_string(row.value))
            return row.value;
        values += ", " + std::to_string(row.value) + " " + row.name;
    }
    if (text == "0" || text == "none")
        return 0;
    why = "group " + std::to_string(group) + " (" + AfflictionGroupName(group) + ") takes 0 none" + values +
          "; got \"" + text + "\"";
    return std::nullopt;
}

bool SetAffliction(MemberData& m, int group, int value)
{
    // Worked out before the assignment below overwrites the old value.
    const bool revived = group == 0 && m.afflictions[0] == kUnconscious && value != kUnconscious;
    m.afflictions[group] = static_cast<std::uint8_t>(value);
    if (revived && m.hp == 0) {
        m.hp = 1;
        return true;
    }
    return false;
}

// Gathers into a second array, so the places freed at the end become 0: 5, 0, 7, 0 becomes 5, 7,
// 0, 0.
void PackStored(std::uint8_t (&stored)[kStoredGoodsCount])
{
    std::uint8_t packed[kStoredGoodsCount] = {};
    int next = 0;
    for (const std::uint8_t id : stored) {
        if (id != 0)
            packed[next++] = id;
    }
    std::copy(std::begin(packed), std::end(packed), stored);
}

// Goes through texts, stored goods and settings in that order and returns the first failure at
// once, leaving the later fields unattempted. The two forms of the player's name are compared
// separately, so changing a letter past the twelfth in an all-letter name writes the long form
// alone.
IoResult WriteGameChanges(PartyData& party, SaveStream stream, const GameData& wanted)
{
    const GameData& now = party.game;
    const struct {
        Field field;
        const std::uint8_t* want;
        const std::uint8_t* have;
        int count;
    } texts[] = {
        {Field::PlayerName, wanted.playerName, now.playerName, kPlayerNameLength},
        {Field::PlayerShortName, wanted.playerShortName, now.playerShortName, kPlayerShortNameLength},
        {Field::DogName, wanted.dogName, now.dogName, kPetNameLength},
        {Field::FavouriteFood, wanted.favouriteFood, now.favouriteFood, kPetNameLength},
        {Field::FavouriteThing, wanted.favouriteThing, now.favouriteThing, static_cast<int>(sizeof now.favouriteThing)},
    };
    for (const auto& t : texts) {
        if (std::memcmp(t.want, t.have, static_cast<std::size_t>(t.count)) != 0) {
            if (const IoResult r = party.WriteGameBytes(stream, t.field, t.want, t.count); !r)
                return r;
        }
    }
    for (int i = 0; i < kStoredGoodsCount; ++i) {
        if (wanted.storedGoods[i] != now.storedGoods[i]) {
            if (const IoResult r = party.WriteValue(stream, Field::StoredGoods, wanted.storedGoods[i], 0, i); !r)
                return r;
        }
    }
    const std::pair<Field, std::uint8_t> settings[] = {
        {Field::TextSpeed, wanted.textSpeed}, {Field::Sound, wanted.sound}, {Field::Flavour, wanted.flavour}};
    // Matched to `settings` by position, so both lists must keep the same order.
    const std::uint8_t held[] = {now.textSpeed, now.sound, now.flavour};
    for (int k = 0; k < 3; ++k) {
        if (settings[k].second != held[k]) {
            if (const IoResult r = party.WriteValue(stream, settings[k].first, settings[k].second, 0); !r)
                return r;
        }
    }
    return {};
}
