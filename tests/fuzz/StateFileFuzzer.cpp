// libFuzzer target: any file contents and length, through the length check,
// the reader, every writer and a second read.
//
// It checks that the length check and the reader agree (a file the check
// accepts always reads whole; one it refuses as short ends early), that the
// writers touch only their own bytes and never grow the file, and that the
// second read gives back what was written.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "formats/BatterySave.h"
#include "game/GameText.h"
#include "game/PartyData.h"
#include "io/Platform.h"
#include "SaveFile.h"
#include "formats/StateFileCheck.h"

namespace {

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

std::vector<std::uint8_t> Contents(std::FILE* f, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size + 1);
    std::fflush(f);
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    return bytes;
}

// Whether each offset belongs to a field that the writers of one member touch.
std::vector<bool> FieldMask(std::size_t size, int member)
{
    std::vector<bool> mask(size, false);
    for (const FieldLayout& row : kLayout) {
        const long width = static_cast<long>(row.slotCount) * row.width;
        const long first = FieldOffset(row.field, member);
        for (long i = first; i < first + width && i < static_cast<long>(size); ++i)
            mask[static_cast<std::size_t>(i)] = true;
    }
    return mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Short inputs are stretched to the state's size about half the time, so
    // that most runs reach the writers; the stretching byte comes from the input.
    std::vector<std::uint8_t> file(data, data + size);
    if (!file.empty() && (file[0] & 1) && file.size() < static_cast<std::size_t>(kMinimumStateSize))
        file.resize(static_cast<std::size_t>(kMinimumStateSize) + (file[0] >> 1), file.back());

    // A memory-backed file: a regular file to the length check, with no disk behind it.
    const int fd = memfd_create("state", 0);
    std::FILE* f = fd >= 0 ? fdopen(fd, "rb+") : nullptr;
    if (!f)
        return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fflush(f);

    const StateFileCheck check = CheckStateFile(f);
    if (check.kind == SaveKind::BatterySave) {
        // A battery save: every slot with a game reads whole from a good copy.
        BatterySave save;
        if (!ReadBatterySave(f, save))
            Fault("a battery save of the right size did not read");
        for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
            PartyData party{};
            party.place = save.PlaceOf(slot);
            if (save.saveSlots[slot - 1].state != SlotState::Game)
                continue;
            if (!ReadPartyData(f, party))
                Fault("a slot with a good copy did not read");
            // A write to it leaves a slot that the game shows, with the edit in it.
            const std::uint8_t level = static_cast<std::uint8_t>(party.members[1].level + 1);
            if (!WriteToSave(f, party, slot, nullptr, [&] { return party.WriteLevel(f, level, 1); }))
                Fault("a write to a slot with a good copy failed");
            BatterySave after;
            if (!ReadBatterySave(f, after))
                Fault("a written battery save did not read");
            const SlotSummary& written = after.saveSlots[slot - 1];
            if (written.state != SlotState::Game || !written.shown || written.source != 0 || written.NeedsRepair())
                Fault("a written slot is not sound in both copies");
            PartyData back{};
            back.place = after.PlaceOf(slot);
            if (!ReadPartyData(f, back) || back.members[1].level != level)
                Fault("the game does not show what was written");
            save = after;
        }
        std::fclose(f);
        return 0;
    }
    PartyData party{};
    const IoResult read = ReadPartyData(f, party);
    const bool longEnough = file.size() >= static_cast<std::size_t>(kMinimumStateSize);
    if (bool(check) != longEnough)
        Fault("the length check misjudged the size");
    if (bool(check) != bool(read))
        Fault("the length check and the reader disagree");
    if (!check && read.failed != IoStep::EndOfFile)
        Fault("a short file did not read as ending early");

    if (check) {
        // Values taken from the input, so the writers see everything.
        auto value = [&](std::size_t i) {
            std::uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v = (v << 8) | (size ? data[(i * 4 + b) % size] : 0);
            return v;
        };
        const int m = static_cast<int>(value(0) % kMemberCount);
        const std::uint8_t name[kNameLength] = {EncodeGameChar(static_cast<char>(value(1))),
                                                EncodeGameChar(static_cast<char>(value(2))), EncodeGameChar('a'), 0, 0};
        bool ok = party.WriteNameBytes(f, name, m) && party.WriteLevel(f, std::uint8_t(value(3)), m) &&
                  party.WriteExp(f, value(4), m) && party.WriteMaxHP(f, value(5) & 0xFFFF, m) &&
                  party.WriteMaxPP(f, value(6) & 0xFFFF, m) && party.WriteOffense(f, std::uint8_t(value(7)), m) &&
                  party.WriteDefense(f, std::uint8_t(value(8)), m) && party.WriteSpeed(f, std::uint8_t(value(9)), m) &&
                  party.WriteGuts(f, std::uint8_t(value(10)), m) && party.WriteLuck(f, std::uint8_t(value(11)), m) &&
                  party.WriteVitality(f, std::uint8_t(value(12)), m) && party.WriteIQ(f, std::uint8_t(value(13)), m) &&
                  party.WriteGoodsSlot(f, std::uint8_t(value(14)), static_cast<int>(value(15) % kGoodsSlotCount), m) &&
                  party.WriteHP(f, value(16) & 0xFFFF, m) && party.WritePP(f, value(17) & 0xFFFF, m) &&
                  party.WriteMoneyInBank(f, static_cast<std::int32_t>(value(18))) &&
                  party.WriteMoneyOnHand(f, static_cast<std::int32_t>(value(19))) && SyncFile(f);
        if (!ok)
            Fault("a write to a temporary file failed");

        const std::vector<std::uint8_t> after = Contents(f, file.size());
        if (after.size() != file.size())
            Fault("the writes changed the file's length");
        const std::vector<bool> inField = FieldMask(after.size(), m);
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (!inField[i] && after[i] != file[i])
                Fault("a byte outside the fields written changed");
        }

        PartyData reread{};
        if (!ReadPartyData(f, reread))
            Fault("the second read failed");
        const MemberData &a = party.members[m], &b = reread.members[m];
        if (a.level != b.level || a.exp != b.exp || a.hp != b.hp || a.maxHp != b.maxHp || a.pp != b.pp ||
            a.maxPp != b.maxPp || std::memcmp(a.stats, b.stats, sizeof a.stats) != 0 ||
            std::memcmp(a.goods, b.goods, sizeof a.goods) != 0 || party.moneyOnHand != reread.moneyOnHand ||
            party.moneyInBank != reread.moneyInBank)
            Fault("the second read disagrees with the values written");
    }
    std::fclose(f);
    return 0;
}
