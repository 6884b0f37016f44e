/*
 * Diagnoses an 8 KiB battery save: what is wrong with the version word and each slot, what the
 * game would do about it, and what a repaired save would hold. ExamineBatterySave keeps the input
 * as it came and works on a copy, first restoring signatures, then the version word, then
 * simulating the game's power-on to learn which games would be shown. Those results decide the
 * repair of each slot in turn, and an earlier slot's repair can affect a later one. RepairOf runs
 * the same examination but takes over only the changes belonging to one finding.
 */
#include "formats/SaveDoctor.h"

#include "game/Layout.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first: the bytes 93 04 make 0x0493.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Both stored words must match, the sum and the exclusive-or of the body. The signature is tested
// apart, which lets a block with only its signature damaged be told from one whose contents are.
bool ChecksumsPass(const std::uint8_t* block)
{
    const std::uint8_t* body = block + kBlockBodyOffset;
    return Word(block + kBlockSumOffset) == BodySum(body) && Word(block + kBlockXorOffset) == BodyXor(body);
}

bool Signed(const std::uint8_t* block)
{
    return std::memcmp(block, kBlockSignature, kSignatureLength) == 0;
}

// Looks at one flag in the body and at neither signature nor checksums, so callers that need a
// trustworthy answer test those as well.
bool HoldsGame(const std::uint8_t* block)
{
    return block[kBlockBodyOffset + kGameFlagImageOffset] != 0;
}

// A copy whose game the game would keep: signed, its checksums passing.
bool Sound(const std::uint8_t* block)
{
    return Signed(block) && ChecksumsPass(block);
}

// Whether two copies hold the same game, as a player tells games apart: the
// same money and the same members (names, levels, experience, HP and PP,
// goods). Bytes the player does not see may differ in one game's two copies
// as another tool wrote them.
bool SameGame(const std::uint8_t* a, const std::uint8_t* b)
{
    const Field identity[] = {Field::MoneyOnHand, Field::MoneyInBank, Field::Name, Field::Level, Field::Exp,
                              Field::MaxHP,       Field::MaxPP,       Field::HP,   Field::PP,    Field::Goods};
    for (const Field field : identity) {
        const FieldLayout& row = LayoutOf(field);
        // A field that belongs to no member, such as the money, is compared once; the others are
        // compared for each member over their full width and all their slots.
        for (int member = 0; member < (row.perMember ? kMemberCount : 1); ++member) {
            const long at = kBlockBodyOffset + ImageOffset(field, member);
            if (std::memcmp(a + at, b + at, static_cast<std::size_t>(row.width) * row.slotCount) != 0)
                return false;
        }
    }
    return true;
}

std::string Copy(int c)
{
    // Copies count from 0 in the code and from 1 in the text, so Copy(0) is "copy 1".
    return "copy " + std::to_string(c + 1);
}

// "Ness, level 11", as a slot's game is listed.
std::string GameOf(const std::uint8_t* block)
{
    // JudgeBatterySave takes a whole save, so one is made up around the block: the block as both
    // copies of slot 1, and the US version word. The other slots stay zero and only the first is
    // read.
    std::uint8_t save[kBatterySaveSize] = {};
    std::memcpy(save, block, kSaveBlockSize);
    std::memcpy(save + kSaveBlockSize, block, kSaveBlockSize);
    save[kSaveVersionOffset] = static_cast<std::uint8_t>(kUsSaveVersion);
    save[kSaveVersionOffset + 1] = static_cast<std::uint8_t>(kUsSaveVersion >> 8);
    const std::string line = DescribeSlot(1, JudgeBatterySave(save).saveSlots[0]);
    // Drops everything up to and including the first ": ", leaving just the game's own
    // description.
    return line.substr(line.find(": ") + 2);
}

}  // namespace

DoctorReport ExamineBatterySave(const std::uint8_t (&save)[kBatterySaveSize])
{
    DoctorReport report;
    // The repaired save starts out equal to the input, so the early returns below hand back an
    // unchanged one.
    std::memcpy(report.repaired.save, save, sizeof report.repaired.save);
    const std::uint16_t word = Word(save + kSaveVersionOffset);

    // What is not this game's battery save at all is said as such, and nothing is repaired.
    bool anySigned = false;
    for (int b = 0; b < kSaveSlotCount * kCopiesPerSlot; ++b)
        anySigned = anySigned || Signed(save + b * kSaveBlockSize);
    if (word == kJapaneseSaveVersion) {
        report.notThisGame = "it is a battery save of the Japanese edition (version word 0x048A), whose slots are "
                             "laid out otherwise; the US game would wipe it, and Pomander reads the US game's only";
        return report;
    }
    if (word == kPrototypeSaveVersion) {
        report.notThisGame = "it is a battery save of the game's prototype (version word 0x0492), whose favourite "
                             "thing is 11 bytes and every later field one byte off; the US game would wipe it, and "
                             "its version word made 0x0493 would not make it a save of the US game, so Pomander "
                             "does not repair it";
        return report;
    }
    // Has to come before the signature test: a blank save has no signed block either, and would be
    // refused there as not being this game's.
    if (IsBlankBatterySave(save)) {
        DoctorFinding blank;
        blank.found = std::string("blank (every byte ") + (save[0] ? "0xFF" : "0x00") + ", as an emulator makes one)";
        blank.gameDoes = "formats it when switched on and shows three empty slots";
        report.findings.push_back(blank);
        return report;
    }
    if (!anySigned) {
        report.notThisGame = "none of its six blocks begins with the game's signature \"HAL Laboratory, inc.\": it "
                             "holds no game of EarthBound's, and is not a battery save of this game";
        return report;
    }

    // An alias, not a copy: what is written through `fixed` lands in the report's own save.
    std::uint8_t* fixed = report.repaired.save;
    // Every block whose signature alone is damaged: its checksums (which do
    // not cover the signature) pass, and it holds a game.
    bool signatureOnly[kSaveSlotCount][kCopiesPerSlot] = {};
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        for (int c = 0; c < kCopiesPerSlot; ++c) {
            std::uint8_t* block = fixed + BlockStart(slot, c);
            // An unsigned block with no game in it is left alone, as there is nothing in it to
            // bring back.
            if (!Signed(block) && ChecksumsPass(block) && HoldsGame(block)) {
                // Noted here because the next line makes the block look sound, and the findings
                // must still tell what was wrong with it.
                signatureOnly[slot - 1][c] = true;
                std::memcpy(block, kBlockSignature, kSignatureLength);
            }
        }
    }

    // The version word: a wrong one wipes everything.
    DoctorFinding version;
    // Both are judged on the input, not on `fixed`. An unsigned block does not count against
    // `everySignedSound`; one signed block that fails its checksums does.
    bool anyGame = false, everySignedSound = true;
    for (int b = 0; b < kSaveSlotCount * kCopiesPerSlot; ++b) {
        const std::uint8_t* block = save + b * kSaveBlockSize;
        anyGame = anyGame || (Signed(block) && HoldsGame(block));
        everySignedSound = everySignedSound && (!Signed(block) || ChecksumsPass(block));
    }
    version.found = "version word " + VersionText(word);
    if (word == kUsSaveVersion) {
        version.gameDoes = "keeps the save";
    } else {
        version.gameDoes = "wipes all 8 KiB";
        version.loses = anyGame;
        // The version word is rewritten only if every signed block passes its checksums. Otherwise
        // the finding still says that the save is wiped, but offers no repair and leaves the word
        // as it was.
        if (everySignedSound) {
            version.repair = "write the US game's version word " + VersionText(kUsSaveVersion);
            fixed[kSaveVersionOffset] = static_cast<std::uint8_t>(kUsSaveVersion);
            fixed[kSaveVersionOffset + 1] = static_cast<std::uint8_t>(kUsSaveVersion >> 8);
        }
    }
    report.findings.push_back(version);

    // The game each slot shows once the sure repairs are made, for a hidden game to be looked for.
    std::uint8_t played[kBatterySaveSize];
    // The power-on runs on a copy, so whatever it changes stays out of the repair.
    std::memcpy(played, fixed, sizeof played);
    bool corrupted[kSaveSlotCount];
    RunGamePowerOn(played, corrupted);
    // Another slot than `slot` that shows the game `block` holds, or 0.
    auto shownByOther = [&](const std::uint8_t* block, int slot) {
        // Copy 1 of each slot in `played` stands for what that slot shows. The lambda sees
        // `played` by reference, so games the repairs below put there are found when later slots
        // ask.
        for (int s = 1; s <= kSaveSlotCount; ++s) {
            const std::uint8_t* shown = played + BlockStart(s, 0);
            if (s != slot && HoldsGame(shown) && SameGame(shown, block))
                return s;
        }
        return 0;
    };

    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        DoctorFinding f;
        f.slot = slot;
        // `was` points into the input and `now` into the repaired save, which already has its
        // signatures restored and may hold a game that an earlier slot's repair placed there. What
        // the game does is told from `was`, what can be repaired from `now`.
        const std::uint8_t* was[2] = {save + BlockStart(slot, 0), save + BlockStart(slot, 1)};
        std::uint8_t* now[2] = {fixed + BlockStart(slot, 0), fixed + BlockStart(slot, 1)};
        const bool sound[2] = {Sound(was[0]), Sound(was[1])};
        const bool soundNow[2] = {Sound(now[0]), Sound(now[1])};
        // A copy the player could have loaded a game from: signed, with a game in it.
        const bool signedGame[2] = {Signed(was[0]) && HoldsGame(was[0]), Signed(was[1]) && HoldsGame(was[1])};
        std::string repair;
        for (int c = 0; c < 2; ++c) {
            if (signatureOnly[slot - 1][c])
                repair += (repair.empty() ? "" : "; ") + std::string("rewrite the signature of ") + Copy(c);
        }
        if (soundNow[0] && soundNow[1] && (signatureOnly[slot - 1][0] || signatureOnly[slot - 1][1])) {
            // If both signatures were damaged, copy 1 is the one named. The loss depends on it:
            // without copy 1's signature the slot is shown empty even though copy 2 is sound,
            // while a damaged copy 2 costs nothing.
            const int c = signatureOnly[slot - 1][0] ? 0 : 1;
            f.found = Copy(c) + "'s signature is damaged, its checksums pass";
            f.gameDoes = c == 0 ? "erases copy 1 and shows the slot empty: copy 2's game is never shown"
                                : "erases copy 2, and keeps copy 1's game";
            f.loses = c == 0;
        } else if (soundNow[0] && soundNow[1]) {
            const bool game[2] = {HoldsGame(now[0]), HoldsGame(now[1])};
            // With both copies sound the slot shows copy 1, so a game found only in copy 2 stays
            // unseen.
            const std::string shown = game[0] ? GameOf(now[0]) : std::string("the slot empty");
            if (!game[0] && !game[1]) {
                f.found = "empty";
                f.gameDoes = "shows it empty";
            } else if (SameGame(now[0], now[1])) {
                f.found = "both copies sound";
                f.gameDoes = "shows " + shown;
            } else if (!game[1]) {
                f.found = "copy 2 holds no game beside copy 1's";
                f.gameDoes = "shows " + shown + ", and loses nothing";
            } else if (const int elsewhere = shownByOther(now[1], slot)) {
                f.found = "the two copies hold different games, copy 2 the one slot " + std::to_string(elsewhere) +
                          " shows";
                f.gameDoes = "shows " + shown + ", and loses nothing";
            } else {
                // Copy 2's game is shown nowhere: it is named, and brought back
                // where that hides no other.
                f.found = "the two copies hold different games (as a swap or copy stopped part-way leaves them)";
                f.gameDoes = "shows " + shown + " and never copy 2's, " + GameOf(now[1]);
                f.loses = true;
                int free = 0;
                // Takes the first other slot that shows no game after power-on; 0 means there is
                // none.
                for (int s = 1; s <= kSaveSlotCount && !free; ++s) {
                    if (s != slot && !HoldsGame(played + BlockStart(s, 0)))
                        free = s;
                }
                // Copy 1 may be overwritten only if that loses no game: it holds none, or another
                // slot shows the same one.
                if (!game[0] || shownByOther(now[0], slot)) {
                    std::memcpy(now[0], now[1], kSaveBlockSize);
                    std::memcpy(played + BlockStart(slot, 0), now[1], kSaveBlockSize);  // shown from now on
                    repair += (repair.empty() ? "" : "; ") + std::string("copy 2 over copy 1, bringing back ") +
                              GameOf(now[1]) + (game[0] ? " (copy 1's game is shown by another slot too)" : "");
                } else if (free) {
                    // Both copies of the empty slot are written, so it comes out as a sound pair.
                    // `played` is updated as well, so a later slot does not take the same place
                    // for its own hidden game.
                    std::memcpy(fixed + BlockStart(free, 0), now[1], kSaveBlockSize);
                    std::memcpy(fixed + BlockStart(free, 1), now[1], kSaveBlockSize);
                    std::memcpy(played + BlockStart(free, 0), now[1], kSaveBlockSize);
                    // Named by hand, since the comparison at the end of the loop covers only this
                    // slot's own blocks. Blocks count from 0, two to a slot: slot 3 has 4 and 5.
                    f.blocks = {2 * (free - 1), 2 * (free - 1) + 1};
                    repair += (repair.empty() ? "" : "; ") + std::string("copy 2's game, ") + GameOf(now[1]) +
                              ", into the empty slot " + std::to_string(free);
                } else {
                    f.gameDoes += "; clear a slot for it, and the doctor's repair brings it back there";
                }
            }
        } else if (soundNow[0] != soundNow[1]) {
            // One copy the game keeps, the other damaged: copy the sound one over it.
            const int good = soundNow[0] ? 0 : 1, bad = 1 - good;
            f.found = Copy(bad) + (Signed(was[bad]) ? " fails its checksums" : " has no signature");
            // A damaged copy 1 is restored from copy 2 only if it still has its signature. With
            // copy 1 signed but failing its checksums and copy 2 sound, nothing is lost; with copy
            // 1 unsigned, the branches below apply and copy 2's game is not shown.
            if (good == 0 || Signed(was[0]) || signatureOnly[slot - 1][0]) {
                f.gameDoes = sound[good] ? "restores it from " + Copy(good) + ", and loses nothing"
                                         : "shows the game once its signature is back";
                // A copy that is sound only because its signature was rewritten above does not
                // help the game with the save as it came, so that counts as a loss.
                f.loses = !sound[good];
            } else if (HoldsGame(now[1])) {
                f.gameDoes = "erases copy 1 and shows the slot empty: copy 2's game is never shown";
                f.loses = true;
            } else {
                f.gameDoes = "erases copy 1 and shows the slot empty";
            }
            // If neither copy holds a game there is nothing to preserve, and the slot is left as
            // it is.
            if (HoldsGame(now[good]) || HoldsGame(now[bad])) {
                std::memcpy(now[bad], now[good], kSaveBlockSize);
                repair += (repair.empty() ? "" : "; ") + Copy(good) + " over " + Copy(bad);
            }
        } else {
            // Neither copy is sound: what the game does comes of which were signed.
            const bool unsigned_[2] = {!Signed(was[0]), !Signed(was[1])};
            if (unsigned_[0] && unsigned_[1]) {
                f.found = "both copies unsigned or blank";
                f.gameDoes = "erases both and shows the slot empty, with no message";
            } else if (unsigned_[0] || unsigned_[1]) {
                // `s` is the signed copy. Since it is not sound, its checksums must be what fails.
                const int s = unsigned_[0] ? 1 : 0;
                f.found = Copy(s) + " fails its checksums, " + Copy(1 - s) + " has no signature";
                f.gameDoes = "erases both and shows the slot empty, with no message";
            } else {
                f.found = "both copies fail their checksums";
                f.gameDoes = "erases the slot and says it was corrupted";
            }
            f.loses = signedGame[0] || signedGame[1];
        }
        f.repair = repair;
        // Comparing with the input catches rewritten signatures and copied blocks alike. Copy 1 of
        // slot 2 is block 2 * (2 - 1) + 0 = 2.
        for (int c = 0; c < kCopiesPerSlot; ++c) {
            if (std::memcmp(now[c], was[c], kSaveBlockSize) != 0)
                f.blocks.push_back(2 * (slot - 1) + c);
        }
        report.findings.push_back(f);
    }
    for (const DoctorFinding& f : report.findings) {
        report.loses = report.loses || f.loses;
        report.repairable = report.repairable || !f.repair.empty();
    }
    // Copy 1 before copy 2 in each slot, the version word last.
    std::uint8_t wanted[kBatterySaveSize];
    // `fixed` is the report's own save, so the result must be set aside before that save is put
    // back to the input. PutChangedBlocks then makes the changes again from there.
    std::memcpy(wanted, fixed, sizeof wanted);
    std::memcpy(report.repaired.save, save, sizeof report.repaired.save);
    report.repaired.PutChangedBlocks(wanted);
    return report;
}

// The whole save is examined even for one slot, because a slot's repair can depend on what the
// others show. Slot 0 stands for the version word. With nothing to repair, the plan holds the save
// unchanged.
SlotPlan RepairOf(const std::uint8_t (&save)[kBatterySaveSize], int slot)
{
    const DoctorReport report = ExamineBatterySave(save);
    std::uint8_t wanted[kBatterySaveSize];
    std::memcpy(wanted, save, sizeof wanted);
    for (const DoctorFinding& f : report.findings) {
        if (f.slot != slot || f.repair.empty())
            continue;
        // The blocks come from the finding, not from the slot number, because a hidden game may be
        // brought back into another slot.
        for (const int b : f.blocks)
            std::memcpy(wanted + b * kSaveBlockSize, report.repaired.save + b * kSaveBlockSize, kSaveBlockSize);
        if (slot == 0)
            std::memcpy(wanted + kSaveVersionOffset, report.repaired.save + kSaveVersionOffset, 2);
    }
    SlotPlan plan;
    std::memcpy(plan.save, save, sizeof plan.save);
    plan.PutChangedBlocks(wanted);
    return plan;
}
