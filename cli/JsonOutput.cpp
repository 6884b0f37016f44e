/*
 * Turns a party, a battery save's slots, a doctor's report or a check's result into JSON text,
 * indented by two spaces and ended by a newline. The objects are ordered_json, which prints keys
 * in the order they were first assigned, so moving an assignment here moves its key in the output.
 * PartyJson writes what belongs to the whole party itself and asks MemberJson for each member in
 * the range; the other three functions stand alone. Nothing is kept between calls, and each value
 * is read from the structures as handed in.
 */
#include "JsonOutput.h"

#include <algorithm>

#include "game/GameFields.h"

#include "formats/SaveDoctor.h"

#include <nlohmann/json.hpp>

#include "game/Equipment.h"
#include "game/GameText.h"
#include "game/ItemCatalog.h"
#include "game/Legality.h"
#include "PartyEdits.h"

namespace {

using Json = nlohmann::ordered_json;

// `index` picks from party.members unchecked, so the caller must pass a valid one.
Json MemberJson(const PartyData& party, int index)
{
    const MemberData& m = party.members[index];
    Json j;
    j["member"] = index;
    j["name"] = NameToUtf8(m.name);
    // A member's numbers by their keys of "set": "level", "offense"; the
    // base statistics under "base".
    Json base;
    // The keys come from the table of edit fields, so a new per-member number row there shows up
    // here with no further code.
    for (const EditField& row : kEditFields) {
        if (row.kind != EditKind::Number || !LayoutOf(row.field).perMember)
            continue;
        const long long value = NumberValue(party, row, index);
        if (row.field == Field::BaseStats) {
            // The 5 skips the letters of "base.", so each BaseStats key in the table must begin
            // with that prefix.
            base[row.key + 5] = value;  // "base.offense" -> "offense"
        } else {
            // The dots are replaced in a copy; the table's own key is left as it is.
            std::string key = row.key;  // "hp.meter" -> "hp_meter", as JSON keys are written here
            std::replace(key.begin(), key.end(), '.', '_');
            j[key] = value;
        }
    }
    // Assigned after the loop, so "base" follows the plain numbers wherever its rows stand in the
    // table.
    j["base"] = base;
    j["goods"] = Json::array();
    for (int g = 0; g < kGoodsSlotCount; ++g)
        j["goods"].push_back({{"slot", g}, {"id", m.goods[g]}, {"name", ItemNames[m.goods[g]]}});
    Json equipment;
    for (int e = 0; e < kEquipSlotCount; ++e) {
        // An equipment position counts from 1 into the member's goods: position 3 means goods[2].
        const int position = m.equipment[e];
        Json slot = {{"position", position}};
        // Outside 1 to kGoodsSlotCount there is no good to name, so the slot shows only its
        // "position"; the test also keeps the index below within the array.
        if (position >= 1 && position <= kGoodsSlotCount) {
            slot["id"] = m.goods[position - 1];
            slot["name"] = ItemNames[m.goods[position - 1]];
        }
        equipment[EquipSlotName(static_cast<EquipSlot>(e))] = slot;
    }
    j["equipment"] = equipment;
    j["miss_rate"] = m.missRate;
    Json resistances;
    for (int k = 0; k < kResistanceCount; ++k)
        resistances[kResistanceNames[k]] = m.resistances[k];
    j["resistances"] = resistances;
    Json afflictions = Json::array();
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        // A value without a name still prints its number, with an empty "name", so the key is
        // there in each row.
        const auto name = AfflictionName(g, m.afflictions[g]);
        afflictions.push_back({{"group", g}, {"value", m.afflictions[g]}, {"name", name ? *name : ""}});
    }
    j["afflictions"] = afflictions;
    return j;
}

}  // namespace

// `first` and `last` are both included; with `first` above `last`, "members" is an empty array.
std::string PartyJson(const PartyData& party, int first, int last, int slot, const JsonAbout& about)
{
    Json j;
    // ShownText makes control characters visible: a byte 1b in a path becomes the four characters
    // \x1b, whose backslash the JSON then doubles.
    for (const auto& [key, text] : about) {
        if (!text.empty())
            j[key] = ShownText(text);
    }
    if (slot > 0)
        j["slot"] = slot;
    // The game's money is unsigned.
    j["money"] = static_cast<std::uint32_t>(party.moneyOnHand);
    // Without the cast, a balance held as -1 in a signed number would print as -1 instead of
    // 4294967295.
    j["bank"] = static_cast<std::uint32_t>(party.moneyInBank);
    j["members"] = Json::array();
    for (int i = first; i <= last; ++i)
        j["members"].push_back(MemberJson(party, i));
    const GameData& g = party.game;
    j["player"] = NameToUtf8(PlayerNameText(g));
    j["dog"] = NameToUtf8(DogNameText(g));
    j["food"] = NameToUtf8(FoodText(g));
    j["thing"] = NameToUtf8(ThingText(g));
    j["text_speed"] = g.textSpeed;
    j["sound"] = g.sound;
    j["flavour"] = g.flavour;
    // Starts as an array so that an empty store prints [] and not null; only the places
    // StoredCount counts are listed.
    j["stored"] = Json::array();
    for (int i = 0; i < StoredCount(g.storedGoods); ++i)
        j["stored"].push_back({{"place", i}, {"id", g.storedGoods[i]}, {"name", ItemNames[g.storedGoods[i]]}});
    return j.dump(2) + "\n";
}

std::string SlotsJson(const BatterySave& save, const std::string& format)
{
    Json j;
    if (!format.empty())
        j["format"] = format;
    j["version"] = save.version;
    j["version_hex"] = VersionText(save.version);
    j["slots"] = Json::array();
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        // Slots are numbered from 1 for the reader and from 0 in the array.
        const SlotSummary& s = save.saveSlots[slot - 1];
        Json row;
        row["slot"] = slot;
        row["state"] = SlotStateName(s.state);
        // Two plain strings in braces become a JSON array; the library makes an object only when
        // each element is itself a pair starting with a string.
        row["copies"] = {CopyConditionName(s.copies[0]), CopyConditionName(s.copies[1])};
        // The keys below exist only for a slot that holds a game, so a reader of the JSON must
        // look at "state" before using them.
        if (s.state == SlotState::Game) {
            row["shown"] = s.shown;
            // The copy is held counting from 0 and printed counting from 1.
            row["source_copy"] = s.source + 1;
            row["level"] = s.firstLevel;
            row["names"] = Json::array();
            for (const std::string& name : s.names)
                row["names"].push_back(NameToUtf8(name));
        }
        j["slots"].push_back(row);
    }
    return j.dump(2) + "\n";
}

std::string DoctorJson(const DoctorReport& report, const std::vector<std::string>& repaired)
{
    nlohmann::ordered_json out;
    out["loses"] = report.loses;
    // Made an array at once, so a report without findings prints [] and not null.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const DoctorFinding& f : report.findings) {
        nlohmann::ordered_json row;
        row["slot"] = f.slot;
        row["found"] = NameToUtf8(f.found);
        row["game_does"] = NameToUtf8(f.gameDoes);
        row["loses"] = f.loses;
        row["repair"] = NameToUtf8(f.repair);
        findings.push_back(row);
    }
    out["findings"] = findings;
    out["repaired"] = repaired;
    return out.dump(2) + "\n";
}

std::string CheckJson(const PartyData& party, const PartyCheck& check, int first, int last, const JsonAbout& about)
{
    Json out;
    for (const auto& [key, text] : about) {
        if (!text.empty())
            out[key] = text;
    }
    // Picks one member's findings in the order the check holds them; -1 picks those of the party
    // itself.
    const auto findings = [&](int member) {
        Json list = Json::array();
        for (const Finding& f : check.findings) {
            if (f.member != member)
                continue;
            Json j;
            j["key"] = f.key;
            j["value"] = f.value;
            j["allowed"] = f.allowed;
            j["why"] = f.why;
            j["note"] = f.note;
            list.push_back(j);
        }
        return list;
    };
    Json members = Json::array();
    for (int i = first; i <= last; ++i) {
        Json j;
        j["member"] = i;
        j["character"] = MemberName(i);
        j["name"] = NameToUtf8(party.members[i].name);
        // Any standing other than the two named here reads "checked".
        j["standing"] = check.standing[i] == Standing::NeverMet    ? "never met"
                        : check.standing[i] == Standing::NotJoined ? "not joined"
                                                                   : "checked";
        j["findings"] = findings(i);
        members.push_back(j);
    }
    out["members"] = members;
    out["party"] = findings(-1);
    // Faults() is not given `first` and `last`, so the number need not match the findings listed
    // for the members asked for.
    out["faults"] = check.Faults();
    return out.dump(2) + "\n";
}
