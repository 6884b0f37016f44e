#pragma once
// A member's equipment as the game keeps it: four bytes (+49 weapon, +50 body,
// +51 arms, +52 other), each a goods position 1 to 14 or 0 for none, and the
// statistics it derives from them and from the base and boost bytes. The game
// stores the derived bytes and recomputes them only when equipment changes
// (and some on a level-up), so an editor that changes goods or equipment
// recomputes exactly what the game's own equip routines would.

#include <cstdint>
#include <optional>
#include <string>

#include "game/PartyData.h"

enum class EquipSlot : int { Weapon, Body, Arms, Other };
inline constexpr int kEquipSlotCount = 4;

// "weapon", "body", "arms", "other".
const char* EquipSlotName(EquipSlot slot);
// The five resistances in the member's order (+82 to +86).
inline constexpr const char* kResistanceNames[kResistanceCount] = {"fire", "freeze", "flash", "paralysis", "hypnosis"};

// The slot an item goes in when it is equipment, or nothing.
std::optional<EquipSlot> SlotForItem(int id);
// Whether the member (0 Ness, 1 Paula, 2 Jeff, 3 Poo) may use the item.
bool MemberMayUse(int id, int member);
// Why goods position `position` (1 to 14, or 0 for none) cannot go in the
// slot, as the game's equip menu would refuse it, or empty when it can.
std::string WhyNotEquippable(const MemberData& m, int member, EquipSlot slot, int position);

// What CHANGE_EQUIPPED_x(member, position) does: stores the position and
// recomputes the slot's statistics (weapon: offense, guts, miss rate; body:
// defense, speed, resistances; arms and other: defense, luck, resistances).
void ChangeEquipped(MemberData& m, int member, EquipSlot slot, int position);

// After goods changed from `before` to the member's goods now: for each
// position that now holds another item, the first slot naming it (weapon,
// body, arms, other) is unequipped, as ChangeEquipped(0), as the game's
// take-away does. Returns the slots unequipped, as a bit per slot.
// The seven statistics as the game's recompute routines make them from the
// base bytes, the equipment and, with `boosts`, what items eaten added
// (vitality and IQ are the base and boost, 8-bit; no equipment is involved).
void RecomputeStats(MemberData& m, int member, bool boosts = true);
unsigned UnequipChangedGoods(MemberData& m, int member, const std::uint8_t (&before)[kGoodsSlotCount]);
// "weapon unequipped", "weapon and body unequipped", or empty for none.
std::string DescribeUnequipped(unsigned slots);
