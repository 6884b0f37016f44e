// libFuzzer target: any text as a pomander-cli assignment, through the parser
// and, when it is accepted, through the writers onto a state in memory.
//
// It checks every accepted value against a reading of the text made here, by
// other means than the parser's, and that an edit changes its own bytes only.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "game/Edits.h"
#include "game/GameFields.h"
#include "game/GameText.h"
#include "game/ItemCatalog.h"
#include "io/Platform.h"
#include "PartyEdits.h"

namespace {

// Aborting is what makes libFuzzer report the input as a crash and keep it. Because the function
// never returns, code after a failed check can rely on the condition, as the clamp check does when
// it dereferences limit and number.
[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A whole number is one optional sign and at least one digit, nothing else.
// Its value saturates at the ends of a 64-bit integer.
std::optional<long long> ReadWholeNumber(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Catches both the empty text and a lone sign, so "+" and "" are not numbers.
    if (i == text.size())
        return std::nullopt;
    __int128 magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        // The cap keeps the 128-bit product from overflowing however many digits follow: a step
        // reaches at most ten times 2^64 plus 9. It lies beyond both 64-bit ends, so a capped
        // value still saturates. The loop runs on after the cap, because a later non-digit must
        // still refuse the text.
        if (magnitude > (static_cast<__int128>(1) << 64))
            magnitude = static_cast<__int128>(1) << 64;
    }
    // The sign is applied while the value is still 128 bits wide, so -9223372036854775808 comes
    // out exactly, although its magnitude does not fit a signed 64-bit integer.
    const __int128 value = negative ? -magnitude : magnitude;
    if (value > INT64_MAX)
        return INT64_MAX;
    if (value < INT64_MIN)
        return INT64_MIN;
    return static_cast<long long>(value);
}

// The keys of the number fields, as the help gives them.
bool IsNumberKey(const std::string& key)
{
    static const char* const kKeys[] = {"level", "exp", "hp", "maxhp", "pp", "maxpp", "money", "bank"};
    static const char* const kStats[] = {"offense", "defense", "speed", "guts", "vitality", "iq", "luck"};
    for (const char* k : kKeys) {
        if (key == k)
            return true;
    }
    // Each of these has two keys, such as "iq" and "base.iq"; the keys in the first list have no
    // base form.
    for (const char* k : kStats) {
        if (key == k || key == std::string("base.") + k)
            return true;
    }
    return false;
}

// A run of file offsets, from first up to but not including first + count.
struct Bytes {
    long first;
    int count;
};

// Gives only the bytes of the field itself. What an edit may change elsewhere is allowed
// separately by the derived and alongside lambdas of the caller.
Bytes FieldBytes(const PartyEdit& edit, int member)
{
    // The stored goods are kept packed: an edit may move every place.
    if (edit.field == Field::StoredGoods)
        return {FieldOffset(Field::StoredGoods), kStoredGoodsCount};
    return {FieldOffset(edit.field, member, edit.slot), LayoutOf(edit.field).width};
}

bool IsGameText(Field field)
{
    return field == Field::PlayerName || field == Field::DogName || field == Field::FavouriteFood ||
           field == Field::FavouriteThing;
}

std::string TextKey(Field field)
{
    return field == Field::PlayerName ? "player" : field == Field::DogName ? "dog" : field == Field::FavouriteFood ? "food" : "thing";
}

int TextLength(Field field)
{
    return field == Field::PlayerName ? kPlayerNameLength : field == Field::FavouriteThing ? kThingNameLength : kPetNameLength;
}

}  // namespace

// The first byte picks the party member and the rest is the assignment text. The parser's answer
// is checked first, by field; only an accepted edit goes on to be applied to a fresh state and
// compared byte by byte. Nothing is carried over between inputs, so a failure can be repeated from
// its input alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 256)
        return 0;
    const int member = data[0] % kMemberCount;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    PartyEdit edit;
    // ParseAssignment gives back something that tests false when it succeeds, hence the negation.
    const bool accepted = !ParseAssignment(text, edit);
    // The first '=' divides key from value, so "name=a=b" has the key "name" and the value "a=b".
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        if (accepted)
            Fault("an assignment without '=' was accepted");
        return 0;
    }
    const std::string key = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    const std::optional<long long> number = ReadWholeNumber(value);

    // Size is no ground for refusal: "level=-5" has to be accepted and is then held to the clamped
    // value further down.
    if (!accepted) {
        // A known number field with a whole number is never refused.
        if (number && IsNumberKey(key))
            Fault("a whole number was refused");
        return 0;
    }
    if (edit.key != key)
        Fault("the key was not kept as given");

    // The length is measured on the stored form, while the content is compared after conversion
    // back to UTF-8, so a character lost or replaced in parsing shows up.
    if (edit.field == Field::Name) {
        if (key != "name" || edit.name.size() > static_cast<std::size_t>(kNameLength) ||
            NameToUtf8(edit.name) != value)
            Fault("a name was accepted that is not the text given");
        for (const char c : edit.name) {
            if (!InGameAlphabet(c) && c != kNamePlaceholder)
                Fault("a name was accepted with a character the game cannot show");
        }
    } else if (edit.field == Field::Goods) {
        if (key != "goods[" + std::to_string(edit.slot) + "]" || edit.slot < 0 || edit.slot >= kGoodsSlotCount)
            Fault("a goods slot was accepted under another key");
        if (edit.value < 0 || edit.value >= kItemCount)
            Fault("an item id out of range was accepted");
        // A value that reads as a whole number must be the id itself, so "+88" means item 88;
        // anything else must be the item's exact name. The range check above has to come first,
        // since the id indexes ItemNames.
        if (number ? *number != edit.value : value != ItemNames[static_cast<std::size_t>(edit.value)])
            Fault("an item was accepted that is not the one given");
    } else if (edit.field == Field::Equipment) {
        // Positions count from 1 and 0 means nothing equipped, so kGoodsSlotCount itself is still
        // a valid position.
        if (key.rfind("equip.", 0) != 0 || !number || *number < 0 || *number > kGoodsSlotCount || *number != edit.value)
            Fault("an equipment position was read as another value");
    } else if (IsGameText(edit.field)) {
        if (key != TextKey(edit.field) || edit.name.size() > static_cast<std::size_t>(TextLength(edit.field)) ||
            NameToUtf8(edit.name) != value)
            Fault("a text was accepted that is not the text given, or longer than its field");
        for (const char c : edit.name) {
            if (!InGameAlphabet(c) && c != kNamePlaceholder)
                Fault("a text was accepted with a character the game cannot show");
        }
    } else if (edit.field == Field::StoredGoods) {
        if (key != "stored[" + std::to_string(edit.slot) + "]" || edit.slot < 0 || edit.slot >= kStoredGoodsCount)
            Fault("a stored place was accepted under another key");
        if (edit.value < 0 || edit.value > kLastStorableItem)
            Fault("a stored item past the game's items was accepted");
        if (number ? *number != edit.value : value != ItemNames[static_cast<std::size_t>(edit.value)])
            Fault("a stored item was accepted that is not the one given");
    } else if (edit.field == Field::Afflictions) {
        if (key != "affliction[" + std::to_string(edit.slot) + "]" || edit.slot < 0 || edit.slot >= kAfflictionGroupCount)
            Fault("an affliction group was accepted under another key");
        if (!AfflictionName(edit.slot, static_cast<int>(edit.value)))
            Fault("an affliction value the game never sets was accepted");
    } else if (edit.field == Field::TextSpeed || edit.field == Field::Sound || edit.field == Field::Flavour) {
        const int upper = edit.field == Field::TextSpeed ? 3 : edit.field == Field::Sound ? 2 : 5;
        if (edit.value < 1 || edit.value > upper)
            Fault("a setting out of its range was accepted");
    } else {
        const std::optional<FieldLimit> limit = LimitOf(edit.field);
        if (!limit || !number)
            Fault("a number field took something that is not a whole number");
        // ReadWholeNumber has already saturated the number, so a text of thirty digits is clamped
        // from INT64_MAX and ends at the field's upper limit.
        if (edit.value != ClampToLimit(*number, *limit))
            Fault("a number was read as another value");
    }

    // Apply it to a state in memory and compare every byte.
    std::vector<std::uint8_t> before(static_cast<std::size_t>(kMinimumStateSize));
    // The pattern starts 7, 138, 13 and, 131 being odd, goes through all 256 byte values before it
    // repeats. Neighbouring bytes therefore differ, and a write that lands one place off is
    // noticed.
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const int fd = memfd_create("state", 0);
    std::FILE* f = fd >= 0 ? fdopen(fd, "rb+") : nullptr;
    if (!f)
        return 0;
    std::fwrite(before.data(), 1, before.size(), f);
    PartyData party{};
    if (!ReadPartyData(f, party))
        Fault("a state in memory did not read");
    // A well-formed assignment may still not suit this party, so a refusal here ends the run
    // without a fault.
    if (RefusedForParty(party, edit, member)) {
        std::fclose(f);
        return 0;  // a placeholder the name has no byte for, an item that cannot be equipped
    }
    if (!ApplyEdit(party, f, edit, member) || !SyncFile(f))
        Fault("an edit of a state in memory failed");
    // One byte of room beyond the old size lets a file that has grown be seen; a buffer of exactly
    // the old size would cut the extra off unnoticed.
    std::vector<std::uint8_t> after(before.size() + 1);
    std::fseek(f, 0, SEEK_SET);
    after.resize(std::fread(after.data(), 1, after.size(), f));
    std::fclose(f);
    if (after.size() != before.size())
        Fault("an edit changed the file's length");
    const Bytes own = FieldBytes(edit, member);
    // Goods and equipment edits may also change what the game derives from
    // the equipment: the statistics, the equipment bytes, miss rate and resistances.
    const bool derives = edit.field == Field::Goods || edit.field == Field::Equipment;
    // Offsets count from the member's name, with both ends included: runs of 7, 4 and 6 bytes.
    auto derived = [member](long i) {
        const long record = FieldOffset(Field::Name, member);
        return (i >= record + 21 && i <= record + 27) || (i >= record + 49 && i <= record + 52) ||
               (i >= record + 81 && i <= record + 86);
    };
    // The player's name is written with its short form; a revived member's HP rises.
    auto alongside = [&edit, member](long i) {
        // These bytes are allowed to change, not required to.
        if (edit.field == Field::PlayerName)
            return i >= FieldOffset(Field::PlayerShortName) && i < FieldOffset(Field::PlayerShortName) + kPlayerShortNameLength;
        if (edit.field == Field::Afflictions)
            return i >= FieldOffset(Field::HP, member) && i < FieldOffset(Field::HP, member) + 2;
        return false;
    };
    // The comparison below lets everything in the field's own range change, so these first four
    // bytes need a check of their own.
    if (edit.field == Field::FavouriteThing) {
        for (long i = own.first; i < own.first + 4; ++i) {
            if (after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)])
                Fault("the favourite thing's frame was not kept");
        }
    }
    for (long i = 0; i < static_cast<long>(after.size()); ++i) {
        const bool inField =
            (i >= own.first && i < own.first + own.count) || (derives && derived(i)) || alongside(i);
        if (!inField && after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)])
            Fault("an edit changed a byte outside its field");
    }
    // Rebuilds the number from its bytes, lowest first: 300 in two bytes is 2C 01. Texts are not
    // numbers, and a stored item may land in another place than the one named because the list is
    // packed.
    if (edit.field != Field::Name && !IsGameText(edit.field) && edit.field != Field::StoredGoods) {
        std::uint32_t written = 0;
        for (int b = 0; b < own.count; ++b)
            written |= static_cast<std::uint32_t>(after[static_cast<std::size_t>(own.first + b)]) << (8 * b);
        // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. For two
        // bytes the mask is 0xFFFF.
        const std::uint32_t mask = own.count == 4 ? 0xFFFFFFFFu : (1u << (8 * own.count)) - 1;
        if (written != (static_cast<std::uint32_t>(edit.value) & mask))
            Fault("the bytes written are not the value");
    }
    return 0;
}
