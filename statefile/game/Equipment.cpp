#include "game/Equipment.h"

#include <algorithm>
#include <cstring>

#include "game/ItemTable.h"

namespace {

constexpr int kPoo = 3;  // the only member whose offense and defense come from EPI

// Lets an item lower a stat: byte 251 reads as 251 - 256 = -5.
int Signed(std::uint8_t b)
{
    return b <= 127 ? b : b - 256;
}

// The byte at `offset` in the member's record and on, as the game would read
// it now: the fields the member data holds as they stand, the rest as read.
std::uint8_t RecordByte(const MemberData& m, long offset)
{
    // Gives the index of `offset` within the field, or -1 outside it. Subtracting kGameStateSize
    // makes the image offset count from the end of the game state.
    const auto in = [offset](Field field, int count) {
        const long first = ImageOffset(field) - kGameStateSize;
        return offset >= first && offset < first + count ? static_cast<int>(offset - first) : -1;
    };
    // Low byte first: 300 HP (0x012C) gives 0x2C at index 0 and 0x01 at index 1.
    if (int i = in(Field::HP, 2); i >= 0)
        return static_cast<std::uint8_t>(m.hp >> (8 * i));
    if (int i = in(Field::PP, 2); i >= 0)
        return static_cast<std::uint8_t>(m.pp >> (8 * i));
    if (in(Field::MissRate, 1) >= 0)
        return m.missRate;
    if (int i = in(Field::Resistances, kResistanceCount); i >= 0)
        return m.resistances[i];
    if (int i = in(Field::Boosts, kBoostCount); i >= 0)
        return m.boosts[i];
    return m.past[offset - kPastGoodsOffset];
}

// The item at goods position `position` (1-based; 0 for none): position 15 and
// on read past the goods, as the game's own reads do, from the equipment bytes
// themselves and the rest of the record and the records after it. An id with
// no row reads as Null.
const ItemParameters& ItemAt(const MemberData& m, int position)
{
    // Static, because the function returns a reference that must outlive the call.
    static const ItemParameters kNull{};
    if (position == 0)
        return kNull;
    std::uint8_t id = 0;
    // Positions 1 to 14 are goods; 15 is the first equipment byte, read here as an item id.
    if (position <= kGoodsSlotCount)
        id = m.goods[position - 1];
    else if (position - kGoodsSlotCount <= kEquipmentCount)
        id = m.equipment[position - kGoodsSlotCount - 1];
    else
        id = RecordByte(m, kPastGoodsOffset + (position - kGoodsSlotCount - kEquipmentCount - 1));
    const ItemParameters* item = FindItem(id);
    return item ? *item : kNull;
}

// A parameter byte of the item in an equipment slot, signed; 0 with none.
int Parameter(const MemberData& m, EquipSlot slot, int k)
{
    const int position = m.equipment[static_cast<int>(slot)];
    if (position == 0)
        return 0;
    const ItemParameters& item = ItemAt(m, position);
    // Callers pick by this order: 0 strength, 1 epi, 2 ep, 3 special.
    const std::uint8_t bytes[4] = {item.strength, item.epi, item.ep, item.special};
    return Signed(bytes[k]);
}

std::uint8_t Special(const MemberData& m, EquipSlot slot)
{
    // The cast undoes the sign, giving back the raw byte: 0xC1 becomes -63, then 0xC1 again.
    return static_cast<std::uint8_t>(Parameter(m, slot, 3));
}

// Offense and defense: clamped to 0..255.
std::uint8_t Clamp(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Speed, guts and luck: 0 below, the low byte above 255.
std::uint8_t FloorWrap(int v)
{
    // A total of 260 becomes 4, and -3 becomes 0.
    return static_cast<std::uint8_t>(v < 0 ? 0 : v & 0xFF);
}

void RecomputeOffense(MemberData& m, int member)
{
    const int k = member == kPoo ? 1 : 0;
    m.stats[Stat::Offense] = Clamp(m.baseStats[Stat::Offense] + Parameter(m, EquipSlot::Weapon, k));
}

void RecomputeDefense(MemberData& m, int member)
{
    const int k = member == kPoo ? 1 : 0;
    int v = m.baseStats[Stat::Defense];
    for (EquipSlot slot : {EquipSlot::Body, EquipSlot::Arms, EquipSlot::Other})
        v += Parameter(m, slot, k);
    // Clamped once, after the whole sum: 250 + 20 - 30 gives 240, where clamping at each step
    // would give 225.
    m.stats[Stat::Defense] = Clamp(v);
}

// Indexes into the boosts; the two that are not used here keep kBoostLuck at 4.
enum Boost { kBoostSpeed, kBoostGuts, kBoostVitality, kBoostIq, kBoostLuck };

void RecomputeSpeed(MemberData& m)
{
    m.stats[Stat::Speed] =
        FloorWrap(m.baseStats[Stat::Speed] + Parameter(m, EquipSlot::Body, 2) + m.boosts[kBoostSpeed]);
}

void RecomputeGuts(MemberData& m)
{
    m.stats[Stat::Guts] = FloorWrap(m.baseStats[Stat::Guts] + Parameter(m, EquipSlot::Weapon, 2) + m.boosts[kBoostGuts]);
}

void RecomputeLuck(MemberData& m)
{
    m.stats[Stat::Luck] = FloorWrap(m.baseStats[Stat::Luck] + Parameter(m, EquipSlot::Arms, 2) +
                                    Parameter(m, EquipSlot::Other, 2) + m.boosts[kBoostLuck]);
}

void RecomputeMissRate(MemberData& m)
{
    m.missRate = Special(m, EquipSlot::Weapon);
}

void RecomputeResistances(MemberData& m)
{
    const std::uint8_t body = Special(m, EquipSlot::Body), other = Special(m, EquipSlot::Other);
    for (int k = 0; k < 4; ++k) {
        // Each byte packs four 2-bit levels. For k = 1, body 0x0C gives 3 and other 0x04 gives 1;
        // their sum of 4 is held to 3.
        const int sum = ((body >> (2 * k)) & 3) + ((other >> (2 * k)) & 3);
        m.resistances[k] = static_cast<std::uint8_t>(sum > 3 ? 3 : sum);
    }
    // The fifth takes the arms item's whole byte, with no cap.
    m.resistances[4] = Special(m, EquipSlot::Arms);
}

}  // namespace

const char* EquipSlotName(EquipSlot slot)
{
    switch (slot) {
    case EquipSlot::Weapon: return "weapon";
    case EquipSlot::Body: return "body";
    case EquipSlot::Arms: return "arms";
    case EquipSlot::Other: return "other";
    }
    return "";
}

std::optional<EquipSlot> SlotForItem(int id)
{
    const ItemParameters* item = FindItem(id);
    // Bits 4 and 5 must read 01 for equipment, and bits 2 and 3 give the slot: type 0x18 passes
    // and gives slot 2. Id 0 is an empty position, whatever its row says.
    if (!item || id == 0 || (item->type & 0x30) != 0x10)
        return std::nullopt;
    return static_cast<EquipSlot>((item->type & 0x0C) >> 2);
}

bool MemberMayUse(int id, int member)
{
    const ItemParameters* item = FindItem(id);
    // One bit a member, counted from 0: member 2 needs 0x04.
    return item && (item->flags & (1u << member)) != 0;
}

std::string WhyNotEquippable(const MemberData& m, int member, EquipSlot slot, int position)
{
    // Position 0 means nothing equipped, so it is accepted; an empty string means there is no
    // objection.
    if (position == 0)
        return {};
    if (position < 1 || position > kGoodsSlotCount)
        return "goods position " + std::to_string(position) + " is not 1 to 14";
    const int id = m.goods[position - 1];
    const std::string where = "goods position " + std::to_string(position);
    if (id == 0)
        return where + " is empty";
    const auto fits = SlotForItem(id);
    if (!fits)
        return where + " holds item " + std::to_string(id) + ", which is not equipment";
    if (*fits != slot)
        return where + " holds item " + std::to_string(id) + ", which goes in the " + EquipSlotName(*fits) +
               " slot, not " + EquipSlotName(slot);
    if (!MemberMayUse(id, member))
        return where + " holds item " + std::to_string(id) + ", which member " + std::to_string(member) +
               " cannot use";
    return {};
}

void ChangeEquipped(MemberData& m, int member, EquipSlot slot, int position)
{
    // Stored before the recomputing, which reads the slot's item back through this byte.
    m.equipment[static_cast<int>(slot)] = static_cast<std::uint8_t>(position);
    switch (slot) {
    case EquipSlot::Weapon:
        RecomputeOffense(m, member);
        RecomputeGuts(m);
        RecomputeMissRate(m);
        break;
    case EquipSlot::Body:
        RecomputeDefense(m, member);
        RecomputeSpeed(m);
        RecomputeResistances(m);
        break;
    // Both slots feed the same three results, and each is rebuilt from all its slots, so one path
    // serves either.
    case EquipSlot::Arms:
    case EquipSlot::Other:
        RecomputeDefense(m, member);
        RecomputeLuck(m);
        RecomputeResistances(m);
        break;
    }
}

void RecomputeStats(MemberData& m, int member, bool boosts)
{
    std::uint8_t kept[kBoostCount];
    std::memcpy(kept, m.boosts, sizeof kept);
    if (!boosts)
        std::memset(m.boosts, 0, sizeof m.boosts);
    RecomputeOffense(m, member);
    RecomputeDefense(m, member);
    RecomputeSpeed(m);
    RecomputeGuts(m);
    RecomputeLuck(m);
    m.stats[Stat::Vitality] = static_cast<std::uint8_t>(m.baseStats[Stat::Vitality] + m.boosts[kBoostVitality]);
    m.stats[Stat::IQ] = static_cast<std::uint8_t>(m.baseStats[Stat::IQ] + m.boosts[kBoostIq]);
    std::memcpy(m.boosts, kept, sizeof kept);
}

unsigned UnequipChangedGoods(MemberData& m, int member, const std::uint8_t (&before)[kGoodsSlotCount])
{
    // As the game's take-away, one position after another: of the slots that
    // name a changed position, only the first, in the order weapon, body,
    // arms, other, is cleared, and its recompute runs while the old item is
    // still there (another slot naming that position counts it); then the
    // position takes its new item.
    std::uint8_t after[kGoodsSlotCount];
    std::copy(std::begin(m.goods), std::end(m.goods), after);
    std::copy(std::begin(before), std::end(before), m.goods);
    unsigned unequipped = 0;
    for (int position = 1; position <= kGoodsSlotCount; ++position) {
        if (after[position - 1] == before[position - 1])
            continue;
        for (int s = 0; s < kEquipSlotCount; ++s) {
            if (m.equipment[s] == position) {
                ChangeEquipped(m, member, static_cast<EquipSlot>(s), 0);
                unequipped |= 1u << s;
                break;
            }
        }
        m.goods[position - 1] = after[position - 1];
    }
    return unequipped;
}

std::string DescribeUnequipped(unsigned slots)
{
    std::string names;
    int count = 0;
    // Counted ahead, since the separator depends on which name is last: mask 11 gives "weapon,
    // body and other unequipped".
    for (int s = 0; s < kEquipSlotCount; ++s) {
        if (slots & (1u << s))
            ++count;
    }
    int written = 0;
    for (int s = 0; s < kEquipSlotCount; ++s) {
        if (!(slots & (1u << s)))
            continue;
        ++written;
        // The first name is tested before the last, so a single name gets no " and ".
        names += (written == 1 ? "" : written == count ? " and " : ", ") + std::string(EquipSlotName(static_cast<EquipSlot>(s)));
    }
    return count == 0 ? std::string() : names + " unequipped";
}
