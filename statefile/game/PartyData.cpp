/*
 * Moves the party's values between a save stream and a PartyData held in memory. ReadPartyData
 * fills a working copy through ByteReader, whose first failure silences each later step, and
 * replaces the caller's data only if the required reads succeeded. In the other direction the
 * Write methods put one field at a time, nearly all through WriteAndMirror, and WriteField picks
 * the route the bytes take. Memory follows the file: a mirrored value changes only after its write
 * succeeded. WriteValue is the entry for callers that hold a field id and a plain number, and it
 * narrows the number to the field's size first.
 */
#include "game/PartyData.h"

#include <cerrno>
#include <cstring>

#include "game/GameText.h"

namespace {

// Writes a field's bytes where the party lives: to the sink its home set
// (formats/), or, with none, straight into the stream.
IoResult WriteField(SaveStream stream, const PartyPlace& place, Field field, int member, int slot,
                    const std::uint8_t* bytes, int count)
{
    // The sink is asked first, so a sealed place can still be written as long as it has one. It is
    // given an image offset, while the direct write further down uses the place's own offset; the
    // two are not interchangeable.
    if (place.sink)
        return place.sink->Put(stream, ImageOffset(field, member, slot), bytes, count);
    // Reached only without a sink. The refusal comes before any byte is written, so neither the
    // file nor the mirror changes.
    if (place.sealed)
        return {IoStep::Write, EPERM};  // a slot's checksums would no longer match
    return stream.Write(place.Offset(field, member, slot), bytes, static_cast<std::size_t>(count));
}

// Writes one field's low `width` bytes, least significant first, and, only
// once the file has taken every byte, mirrors the value into the party data.
template <class Target, class Value>
IoResult WriteAndMirror(SaveStream stream, const PartyPlace& place, Field field, int member, int slot, Value value,
                        Target& mirror)
{
    // The width comes from the layout table and not from the type of the value. It must not exceed
    // 4, the size of the buffer below.
    const int width = LayoutOf(field).width;
    std::uint8_t bytes[4];
    // With width 2, 0x1234 becomes 34 12. Bytes above the width are dropped here, while the mirror
    // is assigned the value itself, so a caller must pass a value that already fits the field or
    // file and memory will differ.
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    const IoResult result = WriteField(stream, place, field, member, slot, bytes, width);
    if (result)
        mirror = value;
    return result;
}

// Reads little-endian numbers in sequence and remembers the first failure. After one, Seek and
// Read do nothing more, so a caller can chain many reads and test result() once at the end. Values
// returned after a failure are meaningless and must be thrown away.
class ByteReader {
public:
    explicit ByteReader(SaveStream stream) : stream_(stream) {}

    bool Seek(long offset)
    {
        if (!result_)
            return false;
        // Kept for streams without a FILE, which are read by explicit offset. With a FILE the
        // position that counts is the file's own, moved by fseek and fgetc.
        offset_ = offset;
        if (std::FILE* file = stream_.File(); file && std::fseek(file, offset, SEEK_SET) != 0)
            result_ = FailedAt(IoStep::Seek);
        return bool(result_);
    }

    // Assembles b0 + b1 * 256 + ... from `width` bytes read in turn.
    std::uint32_t Read(int width)
    {
        // Bytes 2C 01 read with width 2 give 44 + 1 * 256 = 300. If the second byte cannot be
        // read, 44 is returned, so only result() tells a whole value from a partial one.
        std::uint32_t value = 0;
        for (int i = 0; i < width && result_; ++i) {
            int byte = EOF;
            if (std::FILE* file = stream_.File()) {
                byte = std::fgetc(file);
                // fgetc returns EOF both at the end of the file and on an error, and ferror tells
                // them apart. That relies on the error flag having been cleared before the first
                // read.
                if (byte == EOF)
                    result_ = std::ferror(file) ? FailedAt(IoStep::Read) : IoResult{IoStep::EndOfFile, 0};
            } else {
                std::uint8_t one = 0;
                if ((result_ = stream_.Read(offset_, &one, 1)))
                    byte = one;
            }
            // Leaves before the shift, since a failed fgetc leaves byte at -1, which would set
            // every bit from this position up.
            if (!result_)
                break;
            ++offset_;
            value |= static_cast<std::uint32_t>(byte) << (8 * i);
        }
        return value;
    }

    IoResult result() const { return result_; }

private:
    SaveStream stream_;
    long offset_ = 0;
    IoResult result_;
};

}  // namespace

IoResult ReadPartyData(SaveStream stream, PartyData& whole)
{
    // The stream's error flag stays set until cleared, and an old one would make a plain end of
    // file look like a read error.
    if (std::FILE* file = stream.File())
        std::clearerr(file);
    // Successful library calls do not reset errno, so a code left from earlier work is removed
    // before the reads start.
    errno = 0;
    ByteReader in(stream);
    PartyData party = whole;  // filled here, handed over only when every byte was read

    const PartyPlace& at = whole.place;
    auto offset = [&at](Field field, int member = 0) { return at.Offset(field, member); };
    // One seek serves both amounts: the bank's four bytes are read straight after those on hand.
    // The same holds for the other runs below, so each depends on its fields being adjacent in the
    // record, in the order they are read.
    in.Seek(offset(Field::MoneyOnHand));
    party.moneyOnHand = static_cast<std::int32_t>(in.Read(4));
    party.moneyInBank = static_cast<std::int32_t>(in.Read(4));

    // The loop ends at the first member that fails; the partly filled copy is never handed over.
    for (int i = 0; i < kMemberCount && in.result(); ++i) {
        MemberData& m = party.members[i];

        in.Seek(offset(Field::Name, i));
        for (int c = 0; c < kNameLength; ++c) {
            m.nameBytes[c] = static_cast<std::uint8_t>(in.Read(1));
            // Both forms are kept: the raw bytes as stored, and the decoded text.
            m.name[c] = DecodeGameChar(m.nameBytes[c]);
        }
        // The stored name has no room for a terminator, so the decoded array needs one element
        // more than kNameLength.
        m.name[kNameLength] = 0;

        // Experience is the four bytes directly after the level byte.
        in.Seek(offset(Field::Level, i));
        m.level = static_cast<std::uint8_t>(in.Read(1));
        m.exp = in.Read(4);

        in.Seek(offset(Field::MaxHP, i));
        m.maxHp = static_cast<std::int32_t>(in.Read(2));
        m.maxPp = static_cast<std::int32_t>(in.Read(2));

        // Current statistics, then base statistics, in one run of single bytes. Array order is
        // file order, so reordering Stat would assign the bytes to the wrong statistics.
        in.Seek(offset(Field::Offense, i));
        for (std::uint8_t& stat : m.stats)
            stat = static_cast<std::uint8_t>(in.Read(1));
        for (std::uint8_t& base : m.baseStats)
            base = static_cast<std::uint8_t>(in.Read(1));

        // The equipment bytes follow the last goods slot without a new seek.
        in.Seek(offset(Field::Goods, i));
        for (std::uint8_t& item : m.goods)
            item = static_cast<std::uint8_t>(in.Read(1));

        for (std::uint8_t& position : m.equipment)
            position = static_cast<std::uint8_t>(in.Read(1));

        in.Seek(offset(Field::Afflictions, i));
        for (std::uint8_t& group : m.afflictions)
            group = static_cast<std::uint8_t>(in.Read(1));

        in.Seek(offset(Field::HP, i));
        m.hp = static_cast<std::int32_t>(in.Read(2));

        in.Seek(offset(Field::PP, i));
        m.pp = static_cast<std::int32_t>(in.Read(2));

        in.Seek(offset(Field::HPMeter, i));
        m.hpMeter = static_cast<std::int32_t>(in.Read(2));
        in.Seek(offset(Field::PPMeter, i));
        m.ppMeter = static_cast<std::int32_t>(in.Read(2));

        // Miss rate, resistances and boosts form one run, so the array lengths decide where the
        // next one starts.
        in.Seek(offset(Field::MissRate, i));
        m.missRate = static_cast<std::uint8_t>(in.Read(1));
        for (std::uint8_t& resistance : m.resistances)
            resistance = static_cast<std::uint8_t>(in.Read(1));
        for (std::uint8_t& boost : m.boosts)
            boost = static_cast<std::uint8_t>(in.Read(1));
    }
    GameData& g = party.game;
    // After a failure this fills the target with zeros, which does no harm because the target
    // belongs to the working copy.
    const auto bytes = [&](Field field, std::uint8_t* into, int count) {
        in.Seek(offset(field));
        for (int b = 0; b < count; ++b)
            into[b] = static_cast<std::uint8_t>(in.Read(1));
    };
    bytes(Field::PlayerShortName, g.playerShortName, kPlayerShortNameLength);
    bytes(Field::PlayerName, g.playerName, kPlayerNameLength);
    bytes(Field::DogName, g.dogName, kPetNameLength);
    bytes(Field::FavouriteFood, g.favouriteFood, kPetNameLength);
    bytes(Field::FavouriteThing, g.favouriteThing, static_cast<int>(sizeof g.favouriteThing));
    bytes(Field::StoredGoods, g.storedGoods, kStoredGoodsCount);
    bytes(Field::TextSpeed, &g.textSpeed, 1);
    bytes(Field::Sound, &g.sound, 1);
    bytes(Field::Flavour, &g.flavour, 1);
    bytes(Field::PartyMembers, g.partyMembers, static_cast<int>(sizeof g.partyMembers));

    // Read apart: a file may end before them, and the game would read
    // whatever memory holds there.
    for (int i = 0; i < kMemberCount && in.result(); ++i) {
        MemberData& m = party.members[i];
        std::memset(m.past, 0, sizeof m.past);
        const long from = offset(Field::Name, i) + kPastGoodsOffset;
        // Reads through the stream and not through the reader, so a short file does not fail the
        // whole load. If the block read fails, bytes are taken singly until one is refused: with
        // three bytes left in the file, those three are loaded and the rest stay zero.
        if (!stream.Read(from, m.past, sizeof m.past)) {
            for (int b = 0; b < kPastGoodsBytes && stream.Read(from + b, &m.past[b], 1); ++b) {
            }
        }
    }
    // The optional reads above may have run into the end of the file; that state must not leak
    // into the next use of the stream.
    if (std::FILE* file = stream.File())
        std::clearerr(file);
    if (in.result())
        whole = party;
    return in.result();
}

// Writes the whole name in one piece, then updates the raw and the decoded copy together so they
// cannot disagree. Exactly kNameLength bytes are read from the argument.
IoResult PartyData::WriteNameBytes(SaveStream stream, const std::uint8_t bytes[kNameLength], int member)
{
    const IoResult result = WriteField(stream, place, Field::Name, member, 0, bytes, kNameLength);
    if (result) {
        MemberData& m = members[member];
        for (int c = 0; c < kNameLength; ++c) {
            m.nameBytes[c] = bytes[c];
            m.name[c] = DecodeGameChar(bytes[c]);
        }
    }
    return result;
}

// This and the similar writers below differ only in the field and the mirror they name. The member
// is used as an array index without a check, so the caller must keep it from 0 to kMemberCount -
// 1.
IoResult PartyData::WriteLevel(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Level, member, 0, value, members[member].level);
}

IoResult PartyData::WriteExp(SaveStream stream, std::uint32_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Exp, member, 0, value, members[member].exp);
}

IoResult PartyData::WriteMaxHP(SaveStream stream, std::int32_t value, int member)
{
    return WriteAndMirror(stream, place, Field::MaxHP, member, 0, value, members[member].maxHp);
}

IoResult PartyData::WriteMaxPP(SaveStream stream, std::int32_t value, int member)
{
    return WriteAndMirror(stream, place, Field::MaxPP, member, 0, value, members[member].maxPp);
}

// Changes the current statistic alone. The base statistic is a separate field, and nothing is
// recomputed from one to the other here.
IoResult PartyData::WriteOffense(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Offense, member, 0, value, members[member].stats[Stat::Offense]);
}

IoResult PartyData::WriteDefense(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Defense, member, 0, value, members[member].stats[Stat::Defense]);
}

IoResult PartyData::WriteSpeed(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Speed, member, 0, value, members[member].stats[Stat::Speed]);
}

IoResult PartyData::WriteGuts(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Guts, member, 0, value, members[member].stats[Stat::Guts]);
}

IoResult PartyData::WriteLuck(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Luck, member, 0, value, members[member].stats[Stat::Luck]);
}

IoResult PartyData::WriteVitality(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::Vitality, member, 0, value, members[member].stats[Stat::Vitality]);
}

IoResult PartyData::WriteIQ(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::IQ, member, 0, value, members[member].stats[Stat::IQ]);
}

IoResult PartyData::WriteHP(SaveStream stream, std::int32_t value, int member)
{
    return WriteAndMirror(stream, place, Field::HP, member, 0, value, members[member].hp);
}

IoResult PartyData::WritePP(SaveStream stream, std::int32_t value, int member)
{
    return WriteAndMirror(stream, place, Field::PP, member, 0, value, members[member].pp);
}

// The same number selects the slot in the file and the element in memory, and must be below
// kStatCount.
IoResult PartyData::WriteBaseStat(SaveStream stream, std::uint8_t value, int stat, int member)
{
    return WriteAndMirror(stream, place, Field::BaseStats, member, stat, value, members[member].baseStats[stat]);
}

IoResult PartyData::WriteGoodsSlot(SaveStream stream, std::uint8_t item, int slot, int member)
{
    return WriteAndMirror(stream, place, Field::Goods, member, slot, item, members[member].goods[slot]);
}

IoResult PartyData::WriteEquipment(SaveStream stream, std::uint8_t position, int slot, int member)
{
    return WriteAndMirror(stream, place, Field::Equipment, member, slot, position, members[member].equipment[slot]);
}

IoResult PartyData::WriteMissRate(SaveStream stream, std::uint8_t value, int member)
{
    return WriteAndMirror(stream, place, Field::MissRate, member, 0, value, members[member].missRate);
}

IoResult PartyData::WriteResistance(SaveStream stream, std::uint8_t value, int index, int member)
{
    return WriteAndMirror(stream, place, Field::Resistances, member, index, value, members[member].resistances[index]);
}

// Brings the stored statistics, equipment, miss rate and resistances to those of `wanted`, writing
// only what differs. It stops at the first failure; what was written before stays, in the file and
// in memory, so a repeated call goes on with the remaining differences. Other members of `wanted`,
// such as level or HP, are ignored.
IoResult PartyData::WriteDerivedChanges(SaveStream stream, const MemberData& wanted, int member)
{
    const MemberData& now = members[member];
    // The seven statistics' fields, in the order of MemberData::stats.
    static constexpr Field kStatFields[kStatCount] = {Field::Offense, Field::Defense,  Field::Speed, Field::Guts,
                                                      Field::Luck,    Field::Vitality, Field::IQ};
    // Each statistic has its own field, hence the table and slot 0, unlike the base statistics,
    // which share one field with seven slots.
    for (int s = 0; s < kStatCount; ++s) {
        if (now.stats[s] != wanted.stats[s]) {
            if (const IoResult r = WriteAndMirror(stream, place, kStatFields[s], member, 0, wanted.stats[s],
                                                  members[member].stats[s]);
                !r)
                return r;
        }
    }
    for (int e = 0; e < kEquipmentCount; ++e) {
        if (now.equipment[e] != wanted.equipment[e]) {
            if (const IoResult r = WriteEquipment(stream, wanted.equipment[e], e, member); !r)
                return r;
        }
    }
    if (now.missRate != wanted.missRate) {
        if (const IoResult r = WriteMissRate(stream, wanted.missRate, member); !r)
            return r;
    }
    for (int k = 0; k < kResistanceCount; ++k) {
        if (now.resistances[k] != wanted.resistances[k]) {
            if (const IoResult r = WriteResistance(stream, wanted.resistances[k], k, member); !r)
                return r;
        }
    }
    return {};
}

// Replaces a whole byte field of the party's own. The switch admits only the fields listed; others
// are refused with EINVAL before anything is written.
IoResult PartyData::WriteGameBytes(SaveStream stream, Field field, const std::uint8_t* bytes, int count)
{
    std::uint8_t* mirror = nullptr;
    switch (field) {
    case Field::PlayerShortName: mirror = game.playerShortName; break;
    case Field::PlayerName: mirror = game.playerName; break;
    case Field::DogName: mirror = game.dogName; break;
    case Field::FavouriteFood: mirror = game.favouriteFood; break;
    case Field::FavouriteThing: mirror = game.favouriteThing; break;
    case Field::StoredGoods: mirror = game.storedGoods; break;
    default: return {IoStep::Write, EINVAL};
    }
    const FieldLayout& row = LayoutOf(field);
    // The count must be the field's full size, so a shorter name has to be padded by the caller.
    // It also bounds the copy into the mirror below.
    if (count != row.width * row.slotCount)
        return {IoStep::Write, EINVAL};
    const IoResult written = WriteField(stream, place, field, 0, 0, bytes, count);
    if (written)
        std::memcpy(mirror, bytes, static_cast<std::size_t>(count));
    return written;
}

IoResult PartyData::WriteMoneyInBank(SaveStream stream, std::int32_t value)
{
    return WriteAndMirror(stream, place, Field::MoneyInBank, 0, 0, value, moneyInBank);
}

IoResult PartyData::WriteMoneyOnHand(SaveStream stream, std::int32_t value)
{
    return WriteAndMirror(stream, place, Field::MoneyOnHand, 0, 0, value, moneyOnHand);
}

// Narrows without any range check: 300 for a level is stored as 44, 70000 for HP as 4464, and -1
// for HP as 65535. Callers must therefore check the range beforehand, and the member and slot as
// well, since both index arrays.
IoResult PartyData::WriteValue(SaveStream f, Field field, std::int64_t value, int member, int slot)
{
    const auto byte = static_cast<std::uint8_t>(value);
    const auto word = static_cast<std::int32_t>(value & 0xFFFF);
    const auto dword = static_cast<std::int32_t>(value);
    switch (field) {
    case Field::Level: return WriteLevel(f, byte, member);
    case Field::Exp: return WriteExp(f, static_cast<std::uint32_t>(value), member);
    case Field::HP: return WriteHP(f, word, member);
    case Field::MaxHP: return WriteMaxHP(f, word, member);
    case Field::PP: return WritePP(f, word, member);
    case Field::MaxPP: return WriteMaxPP(f, word, member);
    case Field::Offense: return WriteOffense(f, byte, member);
    case Field::Defense: return WriteDefense(f, byte, member);
    case Field::Speed: return WriteSpeed(f, byte, member);
    case Field::Guts: return WriteGuts(f, byte, member);
    case Field::Luck: return WriteLuck(f, byte, member);
    case Field::Vitality: return WriteVitality(f, byte, member);
    case Field::IQ: return WriteIQ(f, byte, member);
    case Field::BaseStats: return WriteBaseStat(f, byte, slot, member);
    case Field::Goods: return WriteGoodsSlot(f, byte, slot, member);
    case Field::MoneyOnHand: return WriteMoneyOnHand(f, dword);
    case Field::MoneyInBank: return WriteMoneyInBank(f, dword);
    case Field::Afflictions:
        // The cases written directly here have no method of their own. Fields of the party as a
        // whole pass member 0.
        return WriteAndMirror(f, place, field, member, slot, byte, members[member].afflictions[slot]);
    case Field::StoredGoods: return WriteAndMirror(f, place, field, 0, slot, byte, game.storedGoods[slot]);
    case Field::TextSpeed: return WriteAndMirror(f, place, field, 0, 0, byte, game.textSpeed);
    case Field::Sound: return WriteAndMirror(f, place, field, 0, 0, byte, game.sound);
    case Field::Flavour: return WriteAndMirror(f, place, field, 0, 0, byte, game.flavour);
    case Field::HPMeter: return WriteAndMirror(f, place, field, member, 0, word, members[member].hpMeter);
    case Field::PPMeter: return WriteAndMirror(f, place, field, member, 0, word, members[member].ppMeter);
    // Listed by name and without a default, so a compiler that warns about unhandled enumerators
    // can point out a new field. These cannot be set through this method and end in EINVAL.
    case Field::PartyMembers:
    case Field::Name:
    case Field::Equipment:
    case Field::MissRate:
    case Field::Resistances:
    case Field::Boosts:
    case Field::PlayerShortName:
    case Field::PlayerName:
    case Field::DogName:
    case Field::FavouriteFood:
    case Field::FavouriteThing: break;
    }
    return {IoStep::Write, EINVAL};
}
