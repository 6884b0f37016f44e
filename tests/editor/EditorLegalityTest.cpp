// What the game could have made, in the editor: the marks beside the fields
// as a save is read and as the player types, and the Party menu's presets and
// check, driven as a user drives them, the file's bytes read back by the
// record's own offsets.

#include <QAction>
#include <QLabel>
#include <QMenuBar>

#include "Afx.h"
#include "EditorHarness.h"
#include "game/Edits.h"
#include "game/Legality.h"

namespace {

using EditorLegality = EditorHarness<>;

constexpr long kImage = 41'992;  // the image in a ZSNES state
// Both count from kImage, not from the start of the file. The first member's record begins at
// 41992 + 473 = 42465, so the level at record + 5 is byte 42470.
constexpr long kRecord = 473, kStride = 95;

// Adds kImage itself, so callers pass offsets within the image. The low byte comes first: bytes 2C
// 01 with width 2 give 0x2C + (0x01 << 8) = 300. Nothing checks the range, so at + width has to
// stay inside the state.
long long Get(const std::vector<std::uint8_t>& bytes, long at, int width)
{
    long long value = 0;
    for (int b = 0; b < width; ++b)
        value |= static_cast<long long>(bytes[static_cast<std::size_t>(kImage + at + b)]) << (8 * b);
    return value;
}

// A state whose every byte but the party is random, the four in the party;
// with `legal`, each value brought to one the game could have made.
std::vector<std::uint8_t> State(bool legal)
{
    StateFixture fixture;
    // Image bytes 122 to 127 become 1, 2, 3, 4, 0, 0.
    for (int i = 0; i < 6; ++i)
        fixture.bytes[kImage + 122 + i] = static_cast<std::uint8_t>(i < 4 ? i + 1 : 0);
    if (legal) {
        PartyData party{};
        // EXPECT and not ASSERT here: ASSERT returns without a value, which does not compile in a
        // function that returns one.
        EXPECT_TRUE(ReadPartyData(SaveStream(fixture.bytes), party));
        // Each list carries the member its edits are for. A negative member is raised to 0, so
        // ApplyEdits is not handed a negative index.
        for (const MemberEdits& list : LegalPreset(party, -1).edits)
            EXPECT_TRUE(ApplyEdits(party, SaveStream(fixture.bytes), list.edits, std::max(list.member, 0)).result);
    }
    return fixture.bytes;
}

// Reads the file afresh, so the verdict is on the bytes that were written and not on what the form
// shows.
PartyCheck CheckOf(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes = ReadAll(path);
    PartyData party{};
    EXPECT_TRUE(ReadPartyData(SaveStream(bytes), party));
    return CheckParty(party);
}

}  // namespace

TEST_F(EditorLegality, AValueTheGameCouldNotHaveMadeIsMarkedAsReadAndAsTypedAndStillWritten)
{
    const auto path = Open(State(true));
    // Starting with no marks ties the later one to the typing. QString() equals any empty string,
    // so null and empty both pass.
    for (const int id : {IDC_LEVEL, IDC_EXP, IDC_HP, IDC_MAX_HP, IDC_OFFENSE, IDC_LUCK, IDC_MONEY_ON_HAND})
        EXPECT_EQ(dlg->FieldMark(id), QString()) << id;

    const QString level = Text(IDC_LEVEL);
    // 150 is over the game's 99 but still fits the record's one-byte level, so it can be both
    // marked and written.
    Type(IDC_LEVEL, QStringLiteral("150"));
    const QString mark = dlg->FieldMark(IDC_LEVEL);
    EXPECT_TRUE(mark.contains(QStringLiteral("level 150: the game allows 1 to 99"))) << mark.toStdString();
    EXPECT_EQ(Edit(IDC_LEVEL)->accessibleDescription(), mark);
    EXPECT_EQ(Edit(IDC_LEVEL)->toolTip(), mark);
    // The sign is beside the field, shown, and named for a screen reader.
    QLabel* sign = nullptr;
    // The property picks out the mark labels; the tooltip, equal to the level's mark, picks the
    // level's own among them.
    for (QLabel* label : dlg->findChildren<QLabel*>()) {
        if (label->property("pomanderMark").toBool() && label->isVisible() && label->toolTip() == mark)
            sign = label;
    }
    ASSERT_NE(sign, nullptr);
    // Each geometry is relative to the widget's parent, so this comparison means something only
    // while the sign and the field share one.
    EXPECT_FALSE(sign->geometry().intersects(Edit(IDC_LEVEL)->geometry()));
    EXPECT_EQ(sign->accessibleName(), QStringLiteral("Not made by the game"));
    EXPECT_EQ(sign->accessibleDescription(), mark);

    // Nothing is refused for it: the level is written as typed.
    Button(IDC_APPLY_CHANGES)->click();
    EXPECT_EQ(Get(ReadAll(path), kRecord + 5, 1), 150);
    // Only typed, not applied: the file still holds 150, so the mark has to follow the form. The
    // sign is then hidden and not destroyed, as the pointer found above is used again.
    Type(IDC_LEVEL, level);
    EXPECT_EQ(dlg->FieldMark(IDC_LEVEL), QString());
    EXPECT_FALSE(sign->isVisible());

    // Jeff has no PP; a base statistic out of its window marks its statistic.
    ChooseMember(2);
    Type(IDC_MAX_PP, QStringLiteral("5"));
    EXPECT_TRUE(dlg->FieldMark(IDC_MAX_PP).contains(QStringLiteral("Jeff never gains PP")));
    // The current PP may stay unmarked when the maximum changes, but a mark there has to be about
    // pp.
    EXPECT_TRUE(dlg->FieldMark(IDC_PP).isEmpty() || dlg->FieldMark(IDC_PP).contains(QStringLiteral("pp")));

    // A save read with such values shows their marks at once.
    Open(State(false));
    // The exact numbers rest on the fixture giving the same bytes on every run. Changing its first
    // member means changing these texts.
    EXPECT_TRUE(dlg->FieldMark(IDC_EXP).contains(QStringLiteral("exp 1007: the game allows at least 1844 at level 10")))
        << dlg->FieldMark(IDC_EXP).toStdString();
    EXPECT_TRUE(dlg->FieldMark(IDC_OFFENSE).contains(QStringLiteral("base.offense 15")))
        << dlg->FieldMark(IDC_OFFENSE).toStdString();
}

TEST_F(EditorLegality, EachPresetAsksFirstWritesAsTheGameWouldAndSaysWhatChanged)
{
    const auto path = Open(State(true));
    const std::vector<std::uint8_t> before = ReadAll(path);
    const long ness = kRecord;

    prompts.yesNoAnswers = {IDNO};
    dlg->SendCommand(ID_PARTY_HEAL);
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.messages.last().text.startsWith(QStringLiteral("Heal Ness?"))) << prompts.messages.last().text.toStdString();
    EXPECT_EQ(ReadAll(path), before) << "nothing written when the answer is No";

    prompts.yesNoAnswers = {IDYES};
    dlg->SendCommand(ID_PARTY_HEAL);
    std::vector<std::uint8_t> after = ReadAll(path);
    // The maxima are read after healing, and the record holds HP twice (+69, +71) and PP twice
    // (+75, +77). Heal has to fill both copies; the form's HP field and the report's "hp" go by
    // +71.
    const long long maxHp = Get(after, ness + 10, 2), maxPp = Get(after, ness + 12, 2);
    EXPECT_EQ(Get(after, ness + 69, 2), maxHp);
    EXPECT_EQ(Get(after, ness + 71, 2), maxHp);
    EXPECT_EQ(Get(after, ness + 75, 2), maxPp);
    EXPECT_EQ(Get(after, ness + 77, 2), maxPp);
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ(Get(after, ness + 14 + g, 1), 0);
    EXPECT_TRUE(prompts.messages.last().text.startsWith(QStringLiteral("Ness healed.")));
    // The old HP comes from the bytes read before healing, since the file now holds the new one.
    EXPECT_TRUE(prompts.messages.last().text.contains(QStringLiteral("member 0 hp: %1 -> %2").arg(Get(before, ness + 71, 2)).arg(maxHp)))
        << prompts.messages.last().text.toStdString();
    EXPECT_EQ(Text(IDC_HP), QString::number(maxHp)) << "the form shows what was written";

    // Level Up To: a level below the member's is refused in the dialog, the next taken.
    const long long level = Get(after, ness + 5, 1);
    // One dialog takes both answers: level - 1 is refused and 60 accepted, which needs Ness to
    // start no higher than 60.
    prompts.textAnswers = {QString::number(level - 1), QStringLiteral("60")};
    dlg->SendCommand(ID_PARTY_LEVEL_UP);
    ASSERT_EQ(prompts.refusedText.size(), 1);
    EXPECT_TRUE(prompts.refusedText[0].second.contains(QStringLiteral("never lowers a level")));
    after = ReadAll(path);
    EXPECT_EQ(Get(after, ness + 5, 1), 60);
    EXPECT_GE(Get(after, ness + 6, 4), 1'259'054) << "the experience table's threshold for Ness's level 60 at least";
    EXPECT_TRUE(prompts.messages.last().text.contains(QStringLiteral("--seed ")));
    EXPECT_EQ(CheckOf(path).Faults(), 0);
    EXPECT_EQ(Text(IDC_LEVEL), QStringLiteral("60"));

    // Max Out: level 99 at the top of every window (Ness: 179, 51, 42, 70, luck 61, 51, 51).
    prompts.yesNoAnswers = {IDYES};
    dlg->SendCommand(ID_PARTY_MAX);
    after = ReadAll(path);
    EXPECT_EQ(Get(after, ness + 5, 1), 99);
    // In the record's order, one byte each from +28 to +34. These are the base statistics: luck,
    // at index 4, is +32 here, apart from the +25 that the luck field writes.
    const int best[7] = {179, 51, 42, 70, 61, 51, 51};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(Get(after, ness + 28 + k, 1), best[k]) << k;
    EXPECT_EQ(CheckOf(path).Faults(), 0);
    // Only Ness's record changed.
    for (long i = 0; i < static_cast<long>(after.size()); ++i) {
        if (i < kImage + ness || i >= kImage + ness + kStride) {
            ASSERT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
        }
    }
}

TEST_F(EditorLegality, WhatIsTypedIsAskedAboutBeforeAPresetAndKeptWhenTheAnswerIsCancel)
{
    const auto path = Open(State(true));
    const std::vector<std::uint8_t> before = ReadAll(path);
    Type(IDC_LUCK, QStringLiteral("77"));
    prompts.yesNoAnswers = {IDYES, IDCANCEL};  // heal, then Cancel at "Apply the changes ... before healing?"
    dlg->SendCommand(ID_PARTY_HEAL);
    EXPECT_TRUE(prompts.messages.last().text.contains(QStringLiteral("before healing?")))
        << prompts.messages.last().text.toStdString();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Text(IDC_LUCK), QStringLiteral("77"));

    // The 77 is still in the form after the Cancel, so the same command is given again without
    // retyping.
    prompts.yesNoAnswers = {IDYES, IDYES};  // heal, then Apply first
    dlg->SendCommand(ID_PARTY_HEAL);
    const std::vector<std::uint8_t> after = ReadAll(path);
    EXPECT_EQ(Get(after, kRecord + 25, 1), 77) << "the typed luck was applied first";
    EXPECT_EQ(Get(after, kRecord + 71, 2), Get(after, kRecord + 10, 2)) << "and then healed";
}

TEST_F(EditorLegality, CheckListsWhatTheGameCouldNotHaveMadeAndMakeLegalMendsItAll)
{
    const auto path = Open(State(false));
    const std::vector<std::uint8_t> before = ReadAll(path);
    prompts.reportAnswers = {false};
    dlg->SendCommand(ID_PARTY_CHECK);
    ASSERT_EQ(prompts.reports.size(), 1);
    // A reference into the list of reports, so it is used only before the next command: another
    // report added could move the elements and leave it dangling.
    const QStringList& lines = prompts.reports[0].lines;
    EXPECT_TRUE(lines.contains(QStringLiteral("member 2 (Jeff) maxpp 42: the game allows 0 (Jeff never gains PP)")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" values the game could not have made")));
    EXPECT_EQ(prompts.reportActions[0], QStringLiteral("Make &Legal"));
    EXPECT_EQ(ReadAll(path), before) << "closed: nothing written";

    // True stands for pressing the report's button, false for closing it.
    prompts.reportAnswers = {true};
    dlg->SendCommand(ID_PARTY_CHECK);
    EXPECT_EQ(CheckOf(path).Faults(), 0);
    EXPECT_TRUE(prompts.messages.last().text.startsWith(QStringLiteral("Make legal: done.")));
    // The file was checked just above; this shows that the form was refreshed from it too.
    for (const int id : {IDC_LEVEL, IDC_EXP, IDC_HP, IDC_PP, IDC_OFFENSE, IDC_DEFENSE, IDC_LUCK})
        EXPECT_EQ(dlg->FieldMark(id), QString()) << id;

    dlg->SendCommand(ID_PARTY_CHECK);
    ASSERT_EQ(prompts.reports.size(), 3);
    EXPECT_TRUE(prompts.reports[2].prompt.startsWith(QStringLiteral("The game could have made every value")));
    EXPECT_EQ(prompts.reportActions[2], QString()) << "nothing to make legal";
}

TEST_F(EditorLegality, ThePartyMenuWaitsForAFileThatMayBeWritten)
{
    // Matches the whole text, "&" included. The return type is spelled out because a QAction* and
    // a nullptr would not deduce to one type.
    const auto action = [&](const QString& text) -> QAction* {
        for (QAction* a : dlg->findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    };
    ASSERT_NE(action(QStringLiteral("&Heal")), nullptr);
    // No file has been opened yet, so the actions exist but cannot be chosen.
    EXPECT_FALSE(action(QStringLiteral("&Heal"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("&Check..."))->isEnabled());
    const auto path = Open(State(true));
    EXPECT_TRUE(action(QStringLiteral("&Heal"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Make &Legal"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("&Check..."))->isEnabled());
    EXPECT_EQ(action(QStringLiteral("&Check..."))->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
}
