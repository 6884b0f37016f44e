#pragma once
// The game's own fields beside the party, as the game writes them: the
// player's name in both its forms, the favourite thing in its "PSI " frame,
// the delivery service's stored goods packed, the settings in their ranges,
// and the afflictions with what the game's cures do.

#include <cstdint>
#include <optional>
#include <string>

#include "game/PartyData.h"

// The text of a field as the form shows it (8-bit, see GameText.h).
std::string PlayerNameText(const GameData& game);
std::string DogNameText(const GameData& game);
std::string FoodText(const GameData& game);
// The name after "PSI ", without the space the game puts after it.
std::string ThingText(const GameData& game);

// The bytes for a typed text over those held, or why not: too long, or more
// ¤ than the text as read.
struct TextBytes {
    std::uint8_t bytes[kPlayerNameLength] = {};
    std::uint8_t shortBytes[kPlayerShortNameLength] = {};  // the player's name only
    std::string refused;  // empty when the bytes can be written
};
// Both forms: +12 the name (24, 0-padded); +0 its first twelve bytes with
// spaces as "K", as the game shortens it.
TextBytes PlayerNameBytes(const GameData& game, const std::string& text);
TextBytes DogNameBytes(const GameData& game, const std::string& text);
TextBytes FoodBytes(const GameData& game, const std::string& text);
// "PSI " kept as held, the name (at most six), 0s to the end, the first 0
// of the name's six places made a space as the game's naming does (a name of
// six letters has none after it).
TextBytes ThingBytes(const GameData& game, const std::string& text);
// What the game's name entry makes of the player's name (`name`, up to its
// first 0) for its 12-byte short form: the pass the game made for romaji,
// which in the US alphabet changes only the space and ! $ % ' ( ) * +.
void PlayerShortForm(const std::uint8_t (&name)[kPlayerNameLength], std::uint8_t (&out)[kPlayerShortNameLength]);
// Puts a text field's bytes (the player's name with its short form) into `game`.
void PutText(GameData& game, Field field, const TextBytes& text);

// The last item id the game keeps in its lists (the table has 254 entries).
inline constexpr int kLastStorableItem = 253;
// The delivery service keeps at most 35 goods, in places 0 to 34: it reports
// itself full at 35, and place 35 of its list stays 0.
inline constexpr int kStoredGoodsHeld = 35;
// The stored goods after putting `id` at place `index` (0 to 35): an id of 0
// takes the place out and moves the goods after it up as far as the first
// empty place, as the game does; a place past the packed list takes the first
// free one. False, and nothing changed, where the service is full.
bool StoreItem(std::uint8_t (&stored)[kStoredGoodsCount], int index, int id);
// How many places the list uses: up to its first 0.
int StoredCount(const std::uint8_t (&stored)[kStoredGoodsCount]);

// The settings' ranges and names: text speed 1 fast to 3 slow, sound 1 stereo
// and 2 mono, flavour 1 plain to 5 peanut; "" for a value out of range.
const char* TextSpeedName(int value);
const char* SoundName(int value);
const char* FlavourName(int value);

// An affliction group's values as the game's table gives them: "unconscious"
// for group 0 value 1; nothing for a value the game never sets.
std::optional<std::string> AfflictionName(int group, int value);
// What the group is: "persistent, easy to heal".
const char* AfflictionGroupName(int group);
// The value for a name or number typed ("poisoned", "5", "0", "none"), or
// why not.
std::optional<int> ParseAffliction(int group, const std::string& text, std::string& why);

// Sets one group to `value`; a member revived (group 0 from unconscious to
// anything else) with HP 0 gets HP 1, as the game's revivals never leave HP
// at 0. Returns whether HP was raised.
bool SetAffliction(MemberData& m, int group, int value);

// Writes each of the game's fields whose bytes differ from `wanted`'s, and
// nothing else: the text fields whole, the stored goods and the settings a
// byte at a time. `wanted`'s stored goods are written as given (pack them
// first).
[[nodiscard]] IoResult WriteGameChanges(PartyData& party, SaveStream stream, const GameData& wanted);
// The stored goods packed as the game keeps them: the items in order, 0s after.
void PackStored(std::uint8_t (&stored)[kStoredGoodsCount]);
