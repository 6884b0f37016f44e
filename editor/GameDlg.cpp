/*
 * Shows and edits the names, settings and stored goods of a game together with one member's
 * afflictions. SetUp must run before the dialog opens: it copies the party into m_party, from
 * which OnInitDialog fills the controls. OnApplyChanges turns the controls into a list of edits,
 * using the same copy to see which settings and afflictions changed, and has the list judged as a
 * whole. Accepted edits go to m_edits, and m_write, when set, decides whether the dialog may
 * close. The copy itself is not changed by the controls, so cancelling has nothing to undo.
 */
#include "GameDlg.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>

#include "EditRefusal.h"
#include "GoodsDlg.h"
#include "NameFields.h"
#include "ResourceIds.h"
#include "game/Edits.h"
#include "game/GameFields.h"
#include "game/GameText.h"

const Route<CGameDlg> CGameDlg::s_routes[] = {
    {Event::Command, IDC_GAME_APPLY, &CGameDlg::OnApplyChanges},
    {Event::Command, IDC_GAME_CANCEL, &CGameDlg::OnCancelButton},
    {Event::Command, IDC_CURE, &CGameDlg::OnCure},
};

namespace {

// A setting's list: its values 1 to `upper` by name. A value the game never
// sets (0 after a new game, say) shows as itself, last.
void FillSetting(CComboBox& list, int upper, const char* (*name)(int), int value)
{
    // Values start at 1 and rows at 0, so value v stands in row v - 1. The list must be empty on
    // entry for this to hold.
    for (int v = 1; v <= upper; ++v)
        list.AddString(QStringLiteral("%1 %2").arg(v).arg(QString::fromLatin1(name(v))));
    if (value >= 1 && value <= upper) {
        list.SetCurSel(value - 1);
    } else {
        // After `upper` named entries this one lands in row `upper`. OnApplyChanges relies on that
        // to tell it from a real choice.
        list.AddString(QStringLiteral("%1 (not one the game sets)").arg(value));
        list.SetCurSel(upper);
    }
}

}  // namespace

CGameDlg::CGameDlg(QWidget* parent) : CDialog(IDD_GAME, parent) {}

// `member` is used as an index unchecked. Clearing m_bApplied keeps an earlier run of the same
// dialog from counting as applied.
void CGameDlg::SetUp(const PartyData& party, int member)
{
    m_party = party;
    m_member = member;
    const MemberData& m = party.members[member];
    m_memberName = m.name;
    m_bApplied = false;
}

bool CGameDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Game"));

    // The names take the game's alphabet, as the member's name does, as
    // many characters as their rows of the table of fields say.
    const struct {
        int id;
        const std::uint8_t* held;
        Field field;
        std::string text;
    } names[] = {
        {IDC_PLAYER_NAME, m_party.game.playerName, Field::PlayerName, PlayerNameText(m_party.game)},
        {IDC_DOG_NAME, m_party.game.dogName, Field::DogName, DogNameText(m_party.game)},
        {IDC_FOOD, m_party.game.favouriteFood, Field::FavouriteFood, FoodText(m_party.game)},
        {IDC_THING, m_party.game.favouriteThing + kThingFrameLength, Field::FavouriteThing, ThingText(m_party.game)},
    };
    for (const auto& n : names) {
        const std::uint8_t* held = n.held;
        // For a text row, `upper` is the greatest length, not a greatest value. FindEditField's
        // result is used unchecked, so each of these fields needs its row in the table.
        const int length = static_cast<int>(FindEditField(n.field)->upper);
        // `held` and `length` are captured by value because the check can run after this loop's
        // variables are gone. `held` points into m_party, which lives as long as the dialog.
        LimitCharacters(n.id, [held, length](const std::string& text) { return RefusedInName(text, held, length); },
                        kNameCodePage);
        OfferCharacters(n.id, QStringLiteral("Insert PSI Letter"), PsiLetters());
        auto* edit = static_cast<QLineEdit*>(GetDlgItem(n.id));
        edit->setMaxLength(length);
        // Set after the maximum length, to which QLineEdit cuts its text. OnApplyChanges reads the
        // field back through FromDialogText, the counterpart of ToDialogText.
        edit->setText(ToDialogText(*edit, n.text));
    }

    // Each name field is named by its label, which its mnemonic reaches.
    const std::pair<const char*, int> labelled[] = {
        {"&Player:", IDC_PLAYER_NAME}, {"&Dog:", IDC_DOG_NAME}, {"F&ood:", IDC_FOOD}, {"&Thing:", IDC_THING}};
    for (const auto& [label, id] : labelled)
        SetLabelFor(QString::fromLatin1(label), id);
    GetDlgItem(IDC_PLAYER_NAME)->setAccessibleName(QStringLiteral("Player's name"));
    GetDlgItem(IDC_DOG_NAME)->setAccessibleName(QStringLiteral("Dog's name"));
    GetDlgItem(IDC_FOOD)->setAccessibleName(QStringLiteral("Favourite food"));
    GetDlgItem(IDC_THING)->setAccessibleName(QStringLiteral("Favourite thing"));

    // The order here (text speed, sound, flavour) is the order of m_cbSettings, and the two arrays
    // in OnApplyChanges must keep to it. Each `upper` must also agree with the one in that field's
    // row of the table.
    const struct {
        int top, upper;
        const char* (*name)(int);
        int value;
        const char* accessible;
        const char* label;
    } settings[] = {
        {160, 3, TextSpeedName, m_party.game.textSpeed, "Text speed", "Te&xt speed:"},
        {184, 2, SoundName, m_party.game.sound, "Sound", "&Sound:"},
        {208, 5, FlavourName, m_party.game.flavour, "Flavour", "&Flavour:"},
    };
    for (int k = 0; k < 3; ++k) {
        CComboBox& list = m_cbSettings[k];
        list.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(88, settings[k].top, 150, 120), this, 0);
        list.SetFont(GetFont());
        FillSetting(list, settings[k].upper, settings[k].name, settings[k].value);
        list.SetAccessibleName(QString::fromLatin1(settings[k].accessible));
        // The template's label is found by its exact text, ampersand included. If the wording
        // changes in only one of the two places, the list silently loses its mnemonic.
        for (QLabel* label : ClientArea()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->text() == QString::fromLatin1(settings[k].label))
                label->setBuddy(list.widget());
        }
    }

    // The member's seven status groups, each its values from the game's table.
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        // Rows are 22 pixels apart: group 0 is at 26, group 6 at 158.
        const int top = 26 + 22 * g;
        auto* label = new QLabel(QString::fromLatin1(AfflictionGroupName(g)) + u':', ClientArea());
        label->setGeometry(MapTemplatePixels(QRect(284, top + 2, 150, 17)));
        CComboBox& list = m_cbAfflictions[g];
        list.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(436, top, 150, 150), this, 0);
        list.SetFont(GetFont());
        int chosen = -1;
        for (int v = 0; v < 8; ++v) {
            // Values without a name get no entry, so a row need not equal its value: if 2 had no
            // name, 3 would stand in row 2. Each entry therefore carries its value as item data,
            // which OnApplyChanges reads.
            if (const auto name = AfflictionName(g, v)) {
                list.widget()->addItem(QString::fromStdString(*name), v);
                if (v == m_party.members[m_member].afflictions[g])
                    chosen = list.GetCount() - 1;
            }
        }
        // A held value without a name gets an entry of its own with that value as data, so leaving
        // it chosen makes no edit.
        if (chosen < 0) {
            list.widget()->addItem(QStringLiteral("%1 (not one the game sets)").arg(m_party.members[m_member].afflictions[g]), m_party.members[m_member].afflictions[g]);
            chosen = list.GetCount() - 1;
        }
        list.SetCurSel(chosen);
        list.SetAccessibleName(QStringLiteral("%1 affliction").arg(QString::fromLatin1(AfflictionGroupName(g))));
        label->setBuddy(list.widget());
    }
    GetDlgItem(IDC_CURE)->setToolTip(QStringLiteral("Clears every affliction, as the game's cures do"));
    // The group names the member whose afflictions it holds.
    for (QGroupBox* group : ClientArea()->findChildren<QGroupBox*>()) {
        if (group->title() == QStringLiteral("Afflictions:"))
            group->setTitle(QStringLiteral("Afflictions of %1:").arg(QString::fromStdString(NameToUtf8(m_memberName))));
    }

    // Thirty-six places in four columns, packed as the game keeps them.
    auto* items = new QStringListModel(CGoodsDlg::ItemLabels(), this);
    // Nine places to a column, filled downwards: p = 10 is column 1, row 1, at left 166 and top
    // 286.
    for (int p = 0; p < kStoredGoodsCount; ++p) {
        const int top = 264 + 22 * (p % 9);
        const int left = 16 + 150 * (p / 9);
        CGoodsDlg::CreateItemList(this, m_cbStored[p], items, QPoint(left, top), 120, p + 1, m_party.game.storedGoods[p],
                                  QStringLiteral("Stored place %1").arg(p + 1));
    }

    // Apply and Cancel in the platform's order and roles, where the template put them.
    auto* apply = qobject_cast<QPushButton*>(GetDlgItem(IDC_GAME_APPLY));
    auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(IDC_GAME_CANCEL));
    // Taken before the buttons join the box, whose layout then moves them.
    const QRect buttonsArea = apply->geometry().united(cancel->geometry());
    auto* buttons = new QDialogButtonBox(ClientArea());
    buttons->addButton(apply, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    buttons->setGeometry(buttonsArea);

    // Tab follows the layout: the names, the settings, the afflictions and
    // Cure, the stored goods, then the buttons as the platform orders them.
    std::vector<QWidget*> order = {GetDlgItem(IDC_PLAYER_NAME), GetDlgItem(IDC_DOG_NAME), GetDlgItem(IDC_FOOD),
                                   GetDlgItem(IDC_THING)};
    for (CComboBox& list : m_cbSettings)
        order.push_back(list.widget());
    for (CComboBox& list : m_cbAfflictions)
        order.push_back(list.widget());
    order.push_back(GetDlgItem(IDC_CURE));
    for (CComboBox& list : m_cbStored)
        order.push_back(list.widget());
    // buttons() lists them by role: laid out, left to right, they are in the platform's order.
    buttons->layout()->activate();
    const QList<QAbstractButton*> listed = buttons->buttons();
    std::vector<QAbstractButton*> laidOut(listed.begin(), listed.end());
    std::sort(laidOut.begin(), laidOut.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* button : laidOut)
        order.push_back(button);
    // Linked pair by pair from the front, as Qt needs for a chain: first to second, then second to
    // third.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    GetDlgItem(IDC_PLAYER_NAME)->setFocus(Qt::TabFocusReason);
    return true;
}

bool CGameDlg::OnRoute(Event event, int id)
{
    // The dialog's own table goes first; the base class sees an event only when no route here took
    // it.
    return Dispatch(this, s_routes, event, id) || CDialog::OnRoute(event, id);
}

void CGameDlg::OnCure()
{
    // Only the lists change. The cure becomes edits when Apply compares them with the held values,
    // and Cancel drops it.
    for (CComboBox& list : m_cbAfflictions)
        list.SetCurSel(0);  // "none"
}

void CGameDlg::OnApplyChanges()
{
    // What was chosen, as edits of the game's fields and the member's
    // afflictions (a field left as read is no edit).
    std::vector<PartyEdit> edits;
    const auto text = [this](int id) {
        auto* edit = static_cast<QLineEdit*>(GetDlgItem(id));
        return FromDialogText(*edit, edit->text());
    };
    // The four texts are added without a comparison here, and so is the stored list below;
    // settings and afflictions are added only when they differ from the held value.
    for (const auto& [id, field] : {std::pair{IDC_PLAYER_NAME, Field::PlayerName}, std::pair{IDC_DOG_NAME, Field::DogName},
                                    std::pair{IDC_FOOD, Field::FavouriteFood}, std::pair{IDC_THING, Field::FavouriteThing}})
        edits.push_back(MakeTextEdit(*FindEditField(field), text(id)));

    const std::uint8_t held[] = {m_party.game.textSpeed, m_party.game.sound, m_party.game.flavour};
    const Field settings[] = {Field::TextSpeed, Field::Sound, Field::Flavour};
    for (int k = 0; k < 3; ++k) {
        const EditField& row = *FindEditField(settings[k]);
        // Row 0 is value 1. For sound, whose values end at 2, the extra entry is row 2 and gives
        // 3, which is above the row's `upper` and so makes no edit.
        const int chosen = m_cbSettings[k].GetCurSel() + 1;
        if (chosen <= row.upper && chosen != held[k])  // the last entry, a value the game never sets, keeps it
            edits.push_back(MakeEdit(row, chosen));
    }

    std::uint8_t places[kStoredGoodsCount];
    // The row chosen is itself the item's id, so the labels must stay in id order with none left
    // out.
    for (int p = 0; p < kStoredGoodsCount; ++p)
        places[p] = static_cast<std::uint8_t>(m_cbStored[p].GetCurSel());
    edits.push_back(MakeStoredList(places));

    const MemberData& m = m_party.members[m_member];
    for (int g = 0; g < kAfflictionGroupCount; ++g) {
        // Read from the item data, not the row, since unnamed values leave gaps. The group g goes
        // along with the edit to say which affliction it sets.
        const int value = m_cbAfflictions[g].widget()->currentData().toInt();
        if (value != m.afflictions[g])
            edits.push_back(MakeEdit(*FindEditField(Field::Afflictions), value, g));
    }

    // The edits are judged together before m_edits is touched. A refusal leaves the dialog open
    // with everything as typed.
    if (const auto refused = JudgeEdits(m_party, edits, m_member)) {
        MessageBox(EditRefusalText(*refused), {}, MB_OK | MB_ICONWARNING);
        return;
    }
    // Must come before m_write, which takes no arguments and so cannot be handed the edits.
    // `edits` is moved from here and must not be used below.
    m_edits = std::move(edits);
    // With no m_write set, the dialog closes as applied and the edits wait in m_edits.
    if (m_write && !m_write())
        return;  // not written: the dialog stays as typed
    m_bApplied = true;
    EndDialog(IDOK);
}

// Ends with 0, where a successful Apply ends with IDOK.
void CGameDlg::OnCancelButton()
{
    m_bApplied = false;
    EndDialog(0);
}
