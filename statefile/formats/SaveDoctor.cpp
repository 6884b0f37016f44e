/*
 * Examines an 8 KiB battery save and reports, for its version word and for each slot, what the
 * game would do with it, whether that loses a game, and what was repaired. It works on two images:
 * the save as given, which is not written to and tells how the game would act, and a copy in the
 * report, which takes the repairs. Damaged signatures are rewritten in the copy first, because the
 * slot loop compares the two images to choose its case.
 */
#include "formats/SaveDoctor.h"

#include <cstring>

namespace {

// Low byte first: the bytes 34 12 give 0x1234.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool ChecksumsPass(const std::uint8_t* block)
{
    const std::uint8_t* body = block + kBlockBodyOffset;
    return Word(block + kBlockSumOffset) == BodySum(body) && Word(block + kBlockXorOffset) == BodyXor(body);
}

bool Signed(const std::uint8_t* block)
{
    return std::memcmp(block, kBlockSignature, kSignatureLength) == 0;
}

bool HoldsGame(const std::uint8_t* block)
{
    return block[kBlockBodyOffset + kGameFlagImageOffset] != 0;
}

// A copy whose game the game would keep: signed, its checksums passing, a game in it.
bool Sound(const std::uint8_t* block)
{
    return Signed(block) && ChecksumsPass(block);
}

// Copies count from 0 in the code and from 1 in the messages, so Copy(0) is "copy 1". Slots count
// from 1 in both.
std::string Copy(int c)
{
    return "copy " + std::to_string(c + 1);
}

}  // namespace

DoctorReport ExamineBatterySave(const std::uint8_t (&save)[kBatterySaveSize])
{
    DoctorReport report;
    std::memcpy(report.repaired.save, save, sizeof report.repaired.save);
    std::uint8_t* fixed = report.repaired.save;

    // Every block whose signature alone is damaged: its checksums (which do
    // not cover the signature) pass, and it holds a game.
    bool signatureOnly[kSaveSlotCount][kCopiesPerSlot] = {};
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        for (int c = 0; c < kCopiesPerSlot; ++c) {
            std::uint8_t* block = fixed + BlockStart(slot, c);
            if (!Signed(block) && ChecksumsPass(block) && HoldsGame(block)) {
                // Noted here because the memcpy below removes the damage from `fixed`, and the
                // slot loop needs to know which signatures were rewritten.
                signatureOnly[slot - 1][c] = true;
                std::memcpy(block, kBlockSignature, kSignatureLength);
            }
        }
    }

    // The version word: a wrong one wipes everything.
    DoctorFinding version;
    const std::uint16_t word = Word(save + kSaveVersionOffset);
    // Both are taken from the save as given, before any repair. `everySignedSound` stays true when
    // no block is signed, so a wrong version word is repaired in that case too.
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
        // The Japanese edition's word is not damage: no loss is reported and no repair is offered,
        // whatever the blocks hold.
        if (word == kJapaneseSaveVersion) {
            version.found += ", the Japanese edition's: this is not a save of the US game";
            version.gameDoes = "(the US game) wipes all 8 KiB";
            version.loses = false;
        } else if (everySignedSound) {
            version.repair = "write the US game's version word " + VersionText(kUsSaveVersion);
            fixed[kSaveVersionOffset] = static_cast<std::uint8_t>(kUsSaveVersion);
            fixed[kSaveVersionOffset + 1] = static_cast<std::uint8_t>(kUsSaveVersion >> 8);
        } else {
            version.repair.clear();  // not sure: some signed block fails its checksums
        }
    }
    report.findings.push_back(version);

    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        DoctorFinding f;
        f.slot = slot;
        // `was` tells what the game would do, `now` what can be brought back.
        const std::uint8_t* was[2] = {save + BlockStart(slot, 0), save + BlockStart(slot, 1)};
        std::uint8_t* now[2] = {fixed + BlockStart(slot, 0), fixed + BlockStart(slot, 1)};
        const bool sound[2] = {Sound(was[0]), Sound(was[1])};
        const bool soundNow[2] = {Sound(now[0]), Sound(now[1])};
        const bool game = HoldsGame(was[0]) || HoldsGame(was[1]);
        std::string repair;
        for (int c = 0; c < 2; ++c) {
            if (signatureOnly[slot - 1][c])
                repair += (repair.empty() ? "" : "; ") + std::string("rewrite the signature of ") + Copy(c);
        }
        if (sound[0] && sound[1]) {
            f.found = game ? "both copies sound" : "empty";
            f.gameDoes = game ? "shows the game" : "shows it empty";
        } else if (!game) {
            f.found = "empty, a copy unsigned or damaged";
            f.gameDoes = "erases it, and shows the slot empty";
        } else if (soundNow[0] != soundNow[1]) {
            // One copy the game keeps, the other damaged: copy the sound one over it.
            const int good = soundNow[0] ? 0 : 1, bad = 1 - good;
            f.found = Copy(bad) + (Signed(was[bad]) ? " fails its checksums" : " has no signature");
            // The outcome hangs on copy 1's signature. While it is there, copy 2 can replace a
            // copy 1 that fails its checksums; without it the game erases the slot, even when copy
            // 2 is sound.
            if (good == 0 || Signed(was[0]) || signatureOnly[slot - 1][0]) {
                f.gameDoes = sound[good] ? "restores it from " + Copy(good) + ", and loses nothing"
                                         : "shows the game once its signature is back";
                f.loses = !sound[good];
            } else {
                f.gameDoes = "erases copy 1 and shows the slot empty: copy 2's game is never shown";
                f.loses = true;
            }
            // Copied from `now`, not `was`, so that a rewritten signature goes along. When copy 1
            // has only its signature damaged and copy 2 fails its checksums, `repair` reads
            // "rewrite the signature of copy 1; copy 1 over copy 2".
            std::memcpy(now[bad], now[good], kSaveBlockSize);
            repair += (repair.empty() ? "" : "; ") + Copy(good) + " over " + Copy(bad);
        } else if (soundNow[0] && soundNow[1]) {
            // Both copies are sound now but were not both so before, so at least one signature was
            // rewritten. If both were, copy 1 is named, since its missing signature is what makes
            // the game show the slot empty.
            const int c = signatureOnly[slot - 1][0] ? 0 : 1;
            f.found = Copy(c) + "'s signature is damaged, its checksums pass";
            f.gameDoes = c == 0 ? "erases copy 1 and shows the slot empty: copy 2's game is never shown"
                                : "erases copy 2, and keeps copy 1's game";
            f.loses = c == 0;
        } else {
            f.found = "both copies fail their checksums";
            f.gameDoes = "erases the slot and says it was corrupted";
            f.loses = true;  // nothing sure can bring it back
        }
        f.repair = repair;
        report.findings.push_back(f);
    }
    // The two flags are independent: a loss is what happens if the save is left as it is, so it
    // stays reported even where a repair exists.
    for (const DoctorFinding& f : report.findings) {
        report.loses = report.loses || f.loses;
        report.repairable = report.repairable || !f.repair.empty();
    }
    // Copy 1 before copy 2 in each slot, the version word last.
    for (int b = 0; b < kSaveSlotCount * kCopiesPerSlot; ++b)
        report.repaired.order[report.repaired.count++] = b;
    return report;
}
