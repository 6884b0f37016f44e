/*
 * Fills a byte buffer with seeded noise and overlays the values that tests look for, so a read at
 * a wrong offset is unlikely to find a plausible number. Party values go through free functions
 * that take an image base, which lets the same writers serve other containers; the class methods
 * pass the base of a save state. Multi-byte numbers are written by one little-endian helper and
 * can be read back by its counterpart. The rest puts such buffers in a temporary directory and
 * loads files back.
 */
#include "StateFixture.h"

#include <algorithm>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "game/GameText.h"

namespace {
const char kHeader[] = "ZSNES Save State File V143";
}

// Order matters: the filler covers the whole buffer, so the header, party and timer bytes must
// come after it or they would be lost.
StateFixture::StateFixture(std::uint32_t seed) : bytes(kZsnesStateSize)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> nonZero(1, 255);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(nonZero(random));
    // strlen leaves out the terminating zero, so the text fills bytes 0 to 25 and the two bytes
    // set next follow it directly.
    std::memcpy(bytes.data(), kHeader, std::strlen(kHeader));
    bytes[26] = 0x1A;
    bytes[27] = 0x8F;
    Place(KnownParty());
    PutDistinctAroundTimer(bytes, kZsnesWorkRam);
}

void PutDistinctAroundTimer(std::vector<std::uint8_t>& bytes, long ramBase)
{
    // Each value is its address plus 0x10, so $A3 holds 0xB3 and $AC holds 0xBC.
    for (long a = 0xA3; a <= 0xAC; ++a)
        bytes[static_cast<std::size_t>(ramBase + a)] = static_cast<std::uint8_t>(0x10 + a);
}

PartyData StateFixture::KnownParty()
{
    PartyData party{};
    party.moneyOnHand = 1234;
    party.moneyInBank = 567890;
    const char* names[kMemberCount] = {"Ness", "Paula", "Jeff", "Poo"};
    for (int i = 0; i < kMemberCount; ++i) {
        MemberData& m = party.members[i];
        // strncpy fills the rest of the array with zeros, which the loop below encodes too.
        // PlaceParty later reads the name as a C string, so a zero must follow even the longest
        // one.
        std::strncpy(m.name, names[i], sizeof m.name);
        for (int c = 0; c < kNameLength; ++c)
            m.nameBytes[c] = EncodeGameChar(m.name[c]);
        m.level = static_cast<std::uint8_t>(10 + i);
        m.exp = 1000u * static_cast<std::uint32_t>(i + 1) + 7;
        m.hp = 100 + i;
        m.maxHp = 120 + i;
        m.pp = 30 + i;
        m.maxPp = 40 + i;
        for (int s = 0; s < kStatCount; ++s) {
            // Values differ by member and by slot, so a mix-up shows: member 2, stat 3 gets 20 +
            // 20 + 3 = 43, and its base stat 38.
            m.stats[s] = static_cast<std::uint8_t>(20 + 10 * i + s);
            m.baseStats[s] = static_cast<std::uint8_t>(m.stats[s] - 5);
        }
        for (int g = 0; g < kGoodsSlotCount; ++g)
            m.goods[g] = static_cast<std::uint8_t>(1 + 16 * i + g);
    }
    return party;
}

// The offset counts from the start of the file, whereas PutName and Place work from the image
// base.
void StateFixture::Put(long offset, std::uint32_t value, int width)
{
    PutLittleEndian(bytes, offset, value, width);
}

void StateFixture::PutName(int member, const std::string& characters)
{
    PutGameName(bytes, kStateImageBase, member, characters);
}

void StateFixture::Place(const PartyData& party)
{
    PlaceParty(bytes, kStateImageBase, party);
}

void PutLittleEndian(std::vector<std::uint8_t>& bytes, long offset, std::uint32_t value, int width)
{
    // Lowest byte first: 1234 (0x04D2) at width 2 becomes D2 04. Bits above the width are dropped,
    // the width may be at most 4, and at() throws if an offset falls outside the buffer.
    for (int i = 0; i < width; ++i)
        bytes.at(static_cast<std::size_t>(offset + i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutGameName(std::vector<std::uint8_t>& bytes, long imageBase, int member, const std::string& characters)
{
    for (int c = 0; c < kNameLength; ++c) {
        // Longer names are cut at kNameLength; shorter ones are padded, so no filler or earlier
        // name shows through.
        const char ch = c < static_cast<int>(characters.size()) ? characters[static_cast<std::size_t>(c)] : 0;
        PutLittleEndian(bytes, imageBase + ImageOffset(Field::Name, member) + c, EncodeGameChar(ch), 1);
    }
}

void PlaceParty(std::vector<std::uint8_t>& bytes, long imageBase, const PartyData& party)
{
    auto put = [&](Field field, int member, int slot, std::uint32_t value) {
        PutLittleEndian(bytes, imageBase + ImageOffset(field, member, slot), value, LayoutOf(field).width);
    };
    // A game in progress: its favourite thing begins with "PSI " in the game's text.
    const std::uint8_t psi[4] = {0x80, 0x83, 0x79, 0x50};
    // Unlike the other writes, this copy has no bounds check: the buffer must reach at least 52
    // bytes past imageBase.
    std::copy(std::begin(psi), std::end(psi), bytes.begin() + imageBase + 48);
    put(Field::MoneyOnHand, 0, 0, static_cast<std::uint32_t>(party.moneyOnHand));
    put(Field::MoneyInBank, 0, 0, static_cast<std::uint32_t>(party.moneyInBank));
    for (int i = 0; i < kMemberCount; ++i) {
        const MemberData& m = party.members[i];
        PutGameName(bytes, imageBase, i, m.name);
        put(Field::Level, i, 0, m.level);
        put(Field::Exp, i, 0, m.exp);
        put(Field::MaxHP, i, 0, static_cast<std::uint32_t>(m.maxHp));
        put(Field::MaxPP, i, 0, static_cast<std::uint32_t>(m.maxPp));
        for (int s = 0; s < kStatCount; ++s) {
            // Current stats are addressed as consecutive single bytes starting at Offense, so this
            // relies on m.stats having the image's order; base stats are slots of one field.
            PutLittleEndian(bytes, imageBase + ImageOffset(Field::Offense, i) + s, m.stats[s], 1);
            put(Field::BaseStats, i, s, m.baseStats[s]);
        }
        for (int g = 0; g < kGoodsSlotCount; ++g)
            put(Field::Goods, i, g, m.goods[g]);
        put(Field::HP, i, 0, static_cast<std::uint32_t>(m.hp));
        put(Field::PP, i, 0, static_cast<std::uint32_t>(m.pp));
    }
}

TempDir::TempDir()
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("pomander-test-" + std::to_string(entropy()));
        // False means the name is already taken, so another is tried; other failures throw. path_
        // is set only after creation, so the destructor never deletes a directory that existed
        // before.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write fixture " + file.string());
    return file;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an exception.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, long offset, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(static_cast<std::size_t>(offset + i))) << (8 * i);
    return value;
}
