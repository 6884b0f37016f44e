/*
 * Runs the main window of an editor for a game's saved party: it opens a save file or a game
 * running in RetroArch, shows one member at a time in a form, and writes changes back. LoadPath
 * and OnConnect fill m_save, m_filePath and m_party; ShowParty puts the party into the form's
 * variables and controls. The form, the goods and game dialogs and the presets turn choices into
 * edits, which JudgeEdits may refuse before WriteEdit writes them. A null m_save means nothing is
 * open, and m_shown holds the texts last shown, from which TypedChanges tells what is not yet
 * applied. Modal dialogs let events run, so m_save is checked again after them.
 */
#include "PartyEditorDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "AboutBoxDlg.h"
#include "Afx.h"
#include "formats/BatterySave.h"
#include "CFileDialog.h"
#include "CorePath.h"
#include "EditRefusal.h"
#include "NameFields.h"
#include "CWinApp.h"
#include "game/Equipment.h"
#include "game/Edits.h"
#include "game/GameText.h"
#include "GameDlg.h"
#include "GoodsDlg.h"
#include "game/GameFields.h"
#include "game/ItemCatalog.h"
#include "game/Legality.h"
#include "Prompts.h"
#include "ResourceIds.h"
#include "formats/SaveDoctor.h"
#include "formats/SaveFormats.h"
#include "formats/StateFileCheck.h"

namespace {

// ShowParty adds " (read-only)" to this for a file that may not be written; a running game gets a
// title naming its content instead.
const QString kTitleLoaded = QStringLiteral("Pomander 1.5 - File Loaded");
const QString kTitleEmpty = QStringLiteral("Pomander 1.5 - No File Loaded");

// The title goes on the program's main window, not on the dialog that calls this; where there is
// no main window yet, or no longer, nothing happens.
void SetMainWindowTitle(const QString& title)
{
    if (CDialog* main = AfxGetMainWnd())
        main->SetWindowText(title);
}

}  // namespace

// clang-format off
const Route<CPartyEditorDlg> CPartyEditorDlg::s_routes[] = {
    {Event::Command,   ID_FILE_OPEN,       &CPartyEditorDlg::OnFileOpen},
    {Event::Command,   ID_FILE_CONNECT,    &CPartyEditorDlg::OnConnect},
    {Event::Command,   ID_FILE_REFRESH,    &CPartyEditorDlg::OnRefresh},
    {Event::Command,   ID_FILE_COPY_GAME,  &CPartyEditorDlg::OnCopyGame},
    {Event::Command,   ID_FILE_SLOTS,      &CPartyEditorDlg::OnSlots},
    {Event::Command,   ID_FILE_BACKUPS,    &CPartyEditorDlg::OnBackups},
    {Event::Command,   ID_FILE_CLOSE,      &CPartyEditorDlg::OnFileClose},
    {Event::Command,   ID_FILE_EXIT,       &CPartyEditorDlg::OnFileExit},
    {Event::Command,   IDC_APPLY_CHANGES,  &CPartyEditorDlg::OnApplyChanges},
    {Event::SelChange, IDC_MEMBER_LIST,    &CPartyEditorDlg::OnSelChangeMember},
    {Event::Command,   IDC_GOODS,          &CPartyEditorDlg::OnGoods},
    {Event::Command,   ID_EDIT_GAME,       &CPartyEditorDlg::OnGame},
    {Event::Command,   ID_PARTY_HEAL,      &CPartyEditorDlg::OnPreset},
    {Event::Command,   ID_PARTY_REVIVE,    &CPartyEditorDlg::OnPreset},
    {Event::Command,   ID_PARTY_LEVEL_UP,  &CPartyEditorDlg::OnPreset},
    {Event::Command,   ID_PARTY_MAX,       &CPartyEditorDlg::OnPreset},
    {Event::Command,   ID_PARTY_LEGAL,     &CPartyEditorDlg::OnPreset},
    {Event::Command,   ID_PARTY_CHECK,     &CPartyEditorDlg::OnCheck},
    {Event::Command,   ID_HELP_HELP,       &CPartyEditorDlg::OnHelpTopic},
    {Event::Command,   ID_HELP_ABOUT,      &CPartyEditorDlg::OnAbout},
    {Event::KillFocus, IDC_MONEY_IN_BANK,  &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_DEFENSE,        &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_EXP,            &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_GUTS,           &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_HP,             &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_MAX_HP,         &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_IQ,             &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_LEVEL,          &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_LUCK,           &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_MONEY_ON_HAND,  &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_NAME,           &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_OFFENSE,        &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_PP,             &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_MAX_PP,         &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_SPEED,          &CPartyEditorDlg::OnKillFocusField},
    {Event::KillFocus, IDC_VITALITY,       &CPartyEditorDlg::OnKillFocusField},
    {Event::Change,    IDC_MONEY_IN_BANK, &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_DEFENSE,       &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_EXP,           &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_GUTS,          &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_HP,            &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_MAX_HP,        &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_IQ,            &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_LEVEL,         &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_LUCK,          &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_MONEY_ON_HAND, &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_OFFENSE,       &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_PP,            &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_MAX_PP,        &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_SPEED,         &CPartyEditorDlg::OnFieldTyped},
    {Event::Change,    IDC_VITALITY,      &CPartyEditorDlg::OnFieldTyped},
};

// The order here is the order in which TypedChanges lists what was typed. It cuts one character
// off the end, so a label has to end in its colon: "Exp.:" becomes "Exp.". The two maxima have no
// row, as they share their row's label, and TypedChanges and OnInitDialog name them separately.
// The member list has a row for its accessible name, but it is not among the texts TypedChanges
// compares.
const CPartyEditorDlg::FieldLabel CPartyEditorDlg::s_labels[] = {
    {"Member:",   IDC_MEMBER_LIST},
    {"Name:",     IDC_NAME},
    {"HP:",       IDC_HP},
    {"PP:",       IDC_PP},
    {"Exp.:",     IDC_EXP},
    {"Level:",    IDC_LEVEL},
    {"Offense:",  IDC_OFFENSE},
    {"Defense:",  IDC_DEFENSE},
    {"Speed:",    IDC_SPEED},
    {"Guts:",     IDC_GUTS},
    {"Vitality:", IDC_VITALITY},
    {"IQ:",       IDC_IQ},
    {"Luck:",     IDC_LUCK},
    {"On hand:",  IDC_MONEY_ON_HAND},
    {"ATM:",      IDC_MONEY_IN_BANK},
};

// Ties a control to the game field it edits and to the variable that holds its number. Exp. has no
// pointer because m_nExp is unsigned and 32 bits wide, while the pointers are to signed ones;
// OnKillFocusField treats the null as m_nExp. A number field added here also needs its line in
// DoDataExchange, in ShowParty, in ApplyForm's list of values and in s_routes, or it is shown
// without being read, clamped or written.
const CPartyEditorDlg::NumberField CPartyEditorDlg::s_numberFields[] = {
    {IDC_MONEY_IN_BANK, Field::MoneyInBank, &CPartyEditorDlg::m_nMoneyInBank},
    {IDC_DEFENSE,       Field::Defense,     &CPartyEditorDlg::m_nDefense},
    {IDC_EXP,           Field::Exp,         nullptr},
    {IDC_GUTS,          Field::Guts,        &CPartyEditorDlg::m_nGuts},
    {IDC_HP,            Field::HP,          &CPartyEditorDlg::m_nHP},
    {IDC_MAX_HP,        Field::MaxHP,       &CPartyEditorDlg::m_nMaxHP},
    {IDC_IQ,            Field::IQ,          &CPartyEditorDlg::m_nIQ},
    {IDC_LEVEL,         Field::Level,       &CPartyEditorDlg::m_nLevel},
    {IDC_LUCK,          Field::Luck,        &CPartyEditorDlg::m_nLuck},
    {IDC_MONEY_ON_HAND, Field::MoneyOnHand, &CPartyEditorDlg::m_nMoneyOnHand},
    {IDC_OFFENSE,       Field::Offense,     &CPartyEditorDlg::m_nOffense},
    {IDC_PP,            Field::PP,          &CPartyEditorDlg::m_nPP},
    {IDC_MAX_PP,        Field::MaxPP,       &CPartyEditorDlg::m_nMaxPP},
    {IDC_SPEED,         Field::Speed,       &CPartyEditorDlg::m_nSpeed},
    {IDC_VITALITY,      Field::Vitality,    &CPartyEditorDlg::m_nVitality},
};
// clang-format on

CPartyEditorDlg::CPartyEditorDlg(QWidget* parent) : CDialog(IDD_PARTY_EDITOR, parent)
{
    m_hIcon = LoadIconResource(IDR_MAINFRAME);
    // Its parent is this dialog, so Qt deletes it. LoadPath gives it the path of the open file and
    // CloseStream takes the path away again.
    m_watcher = new QFileSystemWatcher(this);
    // Queued: a change is looked at once the write that made it is done.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { OnFileChangedOnDisk(); },
            Qt::QueuedConnection);
}

CPartyEditorDlg::~CPartyEditorDlg()
{
    // The name's rule asks this window; its field outlives it by a little.
    if (auto* name = qobject_cast<QLineEdit*>(GetDlgItem(IDC_NAME)))
        name->setValidator(nullptr);
    // When OnCancel or OnFileExit has closed the save already, m_save is null and this does
    // nothing.
    CloseStream();
}

// Carries values both ways: UpdateData(false) sends the variables to the controls, and
// UpdateData(true) takes the controls' texts into the variables. All sixteen fields travel
// together, so a handler that wants to show one changed variable must have the others up to date
// first.
void CPartyEditorDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MONEY_IN_BANK, m_nMoneyInBank);
    DDX_Text(pDX, IDC_DEFENSE, m_nDefense);
    DDX_Text(pDX, IDC_EXP, m_nExp);
    DDX_Text(pDX, IDC_GUTS, m_nGuts);
    DDX_Text(pDX, IDC_HP, m_nHP);
    DDX_Text(pDX, IDC_MAX_HP, m_nMaxHP);
    DDX_Text(pDX, IDC_IQ, m_nIQ);
    DDX_Text(pDX, IDC_LEVEL, m_nLevel);
    DDX_Text(pDX, IDC_LUCK, m_nLuck);
    DDX_Text(pDX, IDC_MONEY_ON_HAND, m_nMoneyOnHand);
    DDX_Text(pDX, IDC_NAME, m_strName);
    // The limit comes from the edit table's row for the name, the same row ApplyForm makes its
    // edit from, so that the form does not take a name longer than that row allows.
    DDV_MaxChars(pDX, m_strName, static_cast<int>(FindEditField(Field::Name)->upper));
    DDX_Text(pDX, IDC_OFFENSE, m_nOffense);
    DDX_Text(pDX, IDC_PP, m_nPP);
    DDX_Text(pDX, IDC_MAX_PP, m_nMaxPP);
    DDX_Text(pDX, IDC_SPEED, m_nSpeed);
    DDX_Text(pDX, IDC_VITALITY, m_nVitality);
}

bool CPartyEditorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The About entry goes on the window's system menu where the platform gives
    // the program one to extend. Qt on Linux leaves that menu to the window
    // manager, so there is nothing to add to; OnSysCommand still answers the id.

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    // The name takes only characters that the game is known to draw, and the
    // placeholder only as often as the name as read has a byte it stands for.
    LimitCharacters(IDC_NAME, [this](const std::string& text) { return RefusedInName(text); }, kNameCodePage);
    OfferCharacters(IDC_NAME, QStringLiteral("Insert PSI Letter"), PsiLetters());

    // QRect takes a width and a height, not a right and a bottom edge, hence the subtractions: the
    // list starts at 75, 30 and is 170 - 75 = 95 wide and 115 - 30 = 85 high. It is created in
    // code, and has to exist before RefreshParty, which empties and fills it.
    m_cbMembers.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(75, 30, 170 - 75, 115 - 30), this,
                       IDC_MEMBER_LIST);
    m_cbMembers.SetFont(GetFont());
    m_cbMembers.ResetContent();
    m_cbMembers.SetCurSel(0);

    // A path given at the start is opened later, from the timer below, so there is no save yet and
    // this shows the empty form: fields disabled, numbers at 0, and the title that says no file is
    // loaded.
    RefreshParty(true);

    // Screen readers name each field after its label. The two maxima share
    // their row's label, with a "/" between, and are named for what they hold.
    for (const auto& [label, id] : s_labels)
        SetLabelFor(QString::fromLatin1(label), id);
    GetDlgItem(IDC_MAX_HP)->setAccessibleName(QStringLiteral("Maximum HP"));
    GetDlgItem(IDC_MAX_PP)->setAccessibleName(QStringLiteral("Maximum PP"));

    DragAcceptFiles(true);
    // std::exchange empties m_startPath as it hands the path over, so the start file is opened
    // once.
    if (!m_startPath.isEmpty()) {
        // Once the window is up, so that a refusal has a window to belong to.
        QTimer::singleShot(0, this, [this] { OpenPath(std::exchange(m_startPath, QString())); });
    }
    return true;
}

// The table is asked first, and the base class sees the event where no row took it. Several ids
// share a handler: the five party commands that change something all reach OnPreset, which tells
// them apart by the id it is passed.
bool CPartyEditorDlg::OnRoute(Event event, int id)
{
    return Dispatch(this, s_routes, event, id) || CDialog::OnRoute(event, id);
}

// Shows the party again and tells the player when it could not be read. The warning comes after
// ShowParty has finished, so the form, the title and the menu already match m_save when the box
// opens. With firstMember the form goes to the first member and the focus to the name; without it
// the selected member stays. With no save open, ShowParty reads nothing and its default result
// counts as success, so there is no warning.
void CPartyEditorDlg::RefreshParty(bool firstMember)
{
    if (const IoResult read = ShowParty(firstMember); !read) {
        MessageBox(QStringLiteral("The party could not be read from %1: %2.")
                       .arg(QDir::toNativeSeparators(m_filePath), QString::fromStdString(read.Describe())),
                   {}, MB_OK | MB_ICONWARNING);
    }
    // A save just opened is edited from its first field, not from the button
    // that had the focus before.
    if (firstMember && m_save)
        GetDlgItem(IDC_NAME)->setFocus(Qt::OtherFocusReason);
}

// Reads the party from the open save and fills the form with one member, or empties and disables
// the form when no save is open. Texts typed and not applied are overwritten, so a caller that
// wants to keep them must save them first, as ReloadFile does. The form is filled even when the
// read fails, with what m_party then holds, and the result goes back to the caller to report.
IoResult CPartyEditorDlg::ShowParty(bool firstMember)
{
    IoResult read;
    if (m_save) {
        // The selection has to be read here, before ResetContent below clears the list, and is put
        // back once the names are in again. A list with no selection gives a negative index, which
        // the clamp turns into the first member.
        int member = 0;
        if (firstMember)
            m_cbMembers.SetCurSel(0);
        else
            member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);

        read = m_save->ReadParty(m_party);

        for (const NumberField& f : s_numberFields)
            GetDlgItem(f.id)->setEnabled(true);
        GetDlgItem(IDC_NAME)->setEnabled(true);

        const MemberData& m = m_party.members[member];
        m_nMoneyOnHand = m_party.moneyOnHand;
        m_nMoneyInBank = m_party.moneyInBank;
        m_nHP = m.hp;
        m_nMaxHP = m.maxHp;
        m_nPP = m.pp;
        m_nMaxPP = m.maxPp;
        m_nExp = m.exp;
        m_nLevel = m.level;
        m_nOffense = m.stats[Stat::Offense];
        m_nDefense = m.stats[Stat::Defense];
        m_nSpeed = m.stats[Stat::Speed];
        m_nGuts = m.stats[Stat::Guts];
        m_nVitality = m.stats[Stat::Vitality];
        m_nIQ = m.stats[Stat::IQ];
        m_nLuck = m.stats[Stat::Luck];
        m_strName = m.name;  // up to the first 0
        UpdateData(false);

        // The names are filled in afresh with the form, so a name that was just applied shows in
        // the list as well.
        m_cbMembers.ResetContent();
        for (const MemberData& each : m_party.members)
            m_cbMembers.AddString(QString::fromStdString(NameToUtf8(each.name)));
        m_cbMembers.SetCurSel(member);
        SetMainWindowTitle(m_save->IsLive() ? QStringLiteral("Pomander 1.5 - RetroArch: %1")
                                                  .arg(QString::fromStdString(m_save->Game().content))
                           : m_readOnly ? kTitleLoaded + QStringLiteral(" (read-only)")
                                        : kTitleLoaded);
    } else {
        // With nothing open the texts are set straight on the controls, and UpdateData(true) below
        // carries them into the variables, so that the closed file's numbers do not stay there.
        m_cbMembers.ResetContent();
        for (const NumberField& f : s_numberFields) {
            GetDlgItem(f.id)->setEnabled(false);
            SetDlgItemText(f.id, QStringLiteral("0"));
        }
        GetDlgItem(IDC_NAME)->setEnabled(false);
        SetDlgItemText(IDC_NAME, QString());
        SetMainWindowTitle(kTitleEmpty);
    }
    UpdateData(true);
    // Typed changes are measured from this point. It has to come after the controls are filled, or
    // a form just shown would already count as changed.
    m_shown = FormTexts();
    // A file open to read only is looked at: nothing offers to write it.
    const bool writable = m_save && !m_readOnly;
    // Apply stays enabled when no file is open, where ApplyForm simply returns, and is disabled
    // for a file open to read only, with the tooltip giving the reason.
    auto* apply = GetDlgItem(IDC_APPLY_CHANGES);
    apply->setEnabled(!m_save || writable);
    apply->setToolTip(m_save && m_readOnly ? QStringLiteral("%1 is open read-only: it may not be written.")
                                                 .arg(QDir::toNativeSeparators(m_filePath))
                                           : QString());
    // These two stay enabled with no file open, because OnSlots and OnBackups then tell the player
    // what to open. The party commands below work on a party that must be there, so without a save
    // they are disabled.
    for (const int command : {ID_FILE_SLOTS, ID_FILE_BACKUPS})
        EnableMenuItem(command, !m_save || writable);
    for (const int command : {ID_PARTY_HEAL, ID_PARTY_REVIVE, ID_PARTY_LEVEL_UP, ID_PARTY_MAX, ID_PARTY_LEGAL})
        EnableMenuItem(command, m_save && writable);
    EnableMenuItem(ID_PARTY_CHECK, m_save != nullptr);
    // Last, since the marks are worked out from the texts, the selection and the party set above.
    UpdateMarks();
    return read;
}

// Keyed by control id. The member list is left out, so that choosing another member does not count
// as something typed.
QMap<int, QString> CPartyEditorDlg::FormTexts() const
{
    QMap<int, QString> texts;
    for (const NumberField& f : s_numberFields)
        texts[f.id] = GetDlgItemText(f.id);
    texts[IDC_NAME] = GetDlgItemText(IDC_NAME);
    return texts;
}

// Names the fields whose text differs from m_shown, in the words of their labels, for the
// questions that list them. Texts are compared and not numbers, so 30 retyped as 030 counts as a
// change. Without a save the list is empty, and ConfirmClose relies on that: it uses m_save as
// soon as the list has something in it.
QStringList CPartyEditorDlg::TypedChanges() const
{
    QStringList changed;
    if (!m_save)
        return changed;
    const QMap<int, QString> now = FormTexts();
    for (const auto& [label, id] : s_labels) {
        if (now.contains(id) && now[id] != m_shown.value(id))
            changed << QString::fromLatin1(label).chopped(1);  // "Level:" -> "Level"
        // The maxima share their row's label.
        const int maximum = id == IDC_HP ? IDC_MAX_HP : id == IDC_PP ? IDC_MAX_PP : 0;
        // maximum is 0 in rows other than HP and PP. Both maxima are number fields, so FormTexts
        // has them and the lookup finds a text.
        if (maximum && now[maximum] != m_shown.value(maximum))
            changed << (id == IDC_HP ? QStringLiteral("Maximum HP") : QStringLiteral("Maximum PP"));
    }
    return changed;
}

// The question comes first, because a cancelled one must leave the file open. The stream is closed
// before the base class ends the dialog, so a failure to close is still reported with the window
// there.
void CPartyEditorDlg::OnCancel()
{
    if (!ConfirmClose())
        return;
    CloseStream();
    CDialog::OnCancel();
}

// Asks about typed changes before something that would lose them or work without them, and returns
// whether to go on. before completes the question: "healing" gives "Apply the changes to ...
// before healing?". With nothing typed it returns true without asking. Discard also returns true
// and leaves the typed texts in the form, to be overwritten by what the caller does next. Apply
// returns true once the form has been written.
bool CPartyEditorDlg::ConfirmClose(const QString& before)
{
    if (const QStringList changed = TypedChanges(); !changed.isEmpty()) {
        const QString file = QFileInfo(m_filePath).fileName();
        const int answer = MessageBox(
            QStringLiteral("Apply the changes to %1 before %2?\n\nTyped and not yet applied: %3.")
                .arg(m_save->IsLive() ? m_filePath : file, before, changed.join(QStringLiteral(", "))),
            {}, MB_APPLYDISCARDCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;  // the form stays as typed
        if (answer == IDYES && !ApplyForm())
            return false;  // not written: the window stays, with the message that said why
    }
    return true;
}

// Takes the form into the variables, holds the field just left to its limit, and shows the result,
// so an out-of-range number is corrected in front of the player. Other fields are not clamped
// here; their own loss of focus does that. The name matches no number row, so for it this is just
// the round trip through the variables.
void CPartyEditorDlg::OnKillFocusField(int id)
{
    // Disabling the focused field on the way to the empty form moves the
    // focus too; with no file there is nothing to take in.
    if (!m_save)
        return;
    // All fields are read, not just the one being left, because UpdateData(false) below writes
    // them all back and would otherwise undo texts not yet taken in.
    UpdateData(true);
    for (const NumberField& f : s_numberFields) {
        if (f.id != id)
            continue;
        const FieldLimit limit = *LimitOf(f.field);
        if (f.held)
            this->*f.held = static_cast<std::int32_t>(ClampToLimit(this->*f.held, limit));
        else
            m_nExp = static_cast<std::uint32_t>(ClampToLimit(m_nExp, limit));
    }
    UpdateData(false);
    UpdateMarks();
}

// Runs as the text changes and leaves the text and the variables alone: clamping a half-typed
// number would get in the way of typing the rest. The limit is applied when the focus leaves.
void CPartyEditorDlg::OnFieldTyped(int)
{
    UpdateMarks();
}

// Marks the number fields whose typed values the game could not have made. The values go into a
// copy of the party, so m_party stays as it was read until something is applied. The last loop
// visits the number fields whether or not they have a reason, so a field put right gets an empty
// mark in place of its old one, and with no save open they all do.
void CPartyEditorDlg::UpdateMarks()
{
    QMap<int, QStringList> reasons;
    if (m_save) {
        // The party as the form shows it: what is typed, within the fields' limits.
        const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);
        PartyData typed = m_party;
        // A text that is no number, such as an empty field, makes no edit, so the copy keeps the
        // value as read. A number outside the limit is judged as the value it will be clamped to
        // when the focus leaves.
        for (const NumberField& f : s_numberFields) {
            bool number = false;
            const qulonglong value = GetDlgItemText(f.id).toULongLong(&number);
            if (number)
                PreviewEdit(typed, MakeEdit(*FindEditField(f.field), ClampToLimit(static_cast<long long>(value),
                                                                                  *LimitOf(f.field))), member);
        }
        // Each finding goes beside the field that shows it: a base statistic's
        // beside its statistic, the meters' beside HP and PP.
        const auto fieldOf = [](const Finding& finding) -> int {
            // rfind from position 0 tests whether the key starts with "base.", and substr(5) cuts
            // those five characters off: base.iq is looked up as iq. The two meter keys become hp
            // and pp, and other keys stay as they are.
            const std::string key = finding.key.rfind("base.", 0) == 0 ? finding.key.substr(5)
                                    : finding.key == "hp.meter"       ? std::string("hp")
                                    : finding.key == "pp.meter"       ? std::string("pp")
                                                                      : finding.key;
            // Two lookups in turn: the key gives the edit table's row, and that row's field gives
            // the control. A finding about something that has no number field on this form ends at
            // 0 and is left out of the marks.
            for (const EditField& row : kEditFields) {
                if (key != row.key)
                    continue;
                for (const NumberField& f : s_numberFields) {
                    if (f.field == row.field)
                        return f.id;
                }
            }
            return 0;
        };
        // Notes are not marked, and neither are findings about another member. A finding with a
        // negative member belongs to no single one and is kept, whichever member is shown.
        for (const Finding& finding : CheckParty(typed, member).findings) {
            if (finding.note || (finding.member != member && finding.member >= 0))
                continue;
            if (const int id = fieldOf(finding))
                reasons[id] << QString::fromStdString(DescribeFinding(finding));
        }
    }
    // A field with several findings gets one mark, with the reasons joined by semicolons.
    for (const NumberField& f : s_numberFields) {
        const QStringList why = reasons.value(f.id);
        SetFieldMark(f.id, why.isEmpty() ? QString()
                                         : QStringLiteral("Not made by the game: %1").arg(why.join(QStringLiteral("; "))));
    }
}

// The way LoadPath lets OpenSave open the file: its lambda ignores the path it is handed and
// passes the Qt path here. An empty path gives null, the same answer as a file that could not be
// opened.
std::FILE* CPartyEditorDlg::OpenStateFile(const QString& path, bool forUpdate)
{
    if (path.isEmpty())
        return nullptr;
    return OpenSaveStream(CorePath(path).c_str(), forUpdate);
}

void CPartyEditorDlg::OnFileOpen()
{
    // The core's formats give the patterns; they only choose what the chooser lists.
    CFileDialog chooser(true, QStringLiteral(".zst"), QString(), OFN_HIDEREADONLY | OFN_ENABLESIZING,
                        QString::fromStdString(OpenChooserFilter()), this);
    chooser.DoModal();
    // Cancelling is told by the empty path, so DoModal's own result is not needed.
    const QString path = chooser.GetPathName();
    if (path.isEmpty())
        return;  // cancelled: keep what is open
    OpenPath(path);
}

// Keeps the path for OnInitDialog, which opens it once the window is up. It has to be called
// before the dialog is initialised; a path set after that is not looked at.
void CPartyEditorDlg::OpenAtStart(const QString& path)
{
    m_startPath = path;
}

// One save is open at a time, so a drop of several files is ignored rather than one of them being
// picked.
void CPartyEditorDlg::OnDropFiles(const QStringList& paths)
{
    if (paths.size() == 1)
        OpenPath(paths.first());
}

void CPartyEditorDlg::OpenPath(const QString& path)
{
    (void)LoadPath(path, 0);
}

// Opens a file in place of the current one. The new file is opened, checked and read into locals
// first, so a refusal or a cancelled slot chooser returns false with the old file still open. A
// knownSlot above 0 is the slot, counted from 1, to reopen without asking; 0 lets the player
// choose. When it is called to reopen the current file, path must be a copy: OnFileClose empties
// m_filePath, and a reference to it would go empty too.
bool CPartyEditorDlg::LoadPath(const QString& path, int knownSlot)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    QString kind = QStringLiteral("a save state");
    auto refuse = [&](const QString& why) {
        MessageBox(QStringLiteral("%1 cannot be opened as %2.\n\n%3").arg(shownPath, kind, why), {},
                   MB_OK | MB_ICONWARNING);
        return false;
    };

    // A file too short to hold the party would grow with every write, a pipe
    // or device would hang a read, and a file of no known kind would be
    // written at offsets that mean nothing in it: refuse them, and say why.
    // A file that may not be written is opened to be looked at.
    OpenFailure failure;
    // With orReading set, a file that may not be written is still opened, and ReadOnly() below
    // tells which of the two happened.
    std::unique_ptr<OpenSave> save =
        OpenSave::OpenFile(CorePath(path), true, failure, /*anyVersion=*/false, /*orReading=*/true,
                           [this, &path](const std::string&, bool forUpdate) { return OpenStateFile(path, forUpdate); });
    // Set before the refusals below, whose message names the kind through the lambda's reference.
    // Until here it stands at "a save state".
    kind = QString::fromLatin1(failure.kind);
    if (!save && failure.outOfMemory)
        return refuse(QStringLiteral("There is not enough memory to open it."));
    // A failure to open is told apart from a file that was looked at and refused. The first gets a
    // sentence about opening it, with the reason when there is one; a refusal brings a whole
    // sentence of its own in why.
    if (!save && !failure.refused)
        return refuse(failure.why.empty() ? QStringLiteral("It could not be opened for editing.")
                                          : QStringLiteral("It could not be opened for editing: %1.")
                                                .arg(QString::fromStdString(failure.why)));
    if (!save)
        return refuse(QString::fromStdString(failure.why));
    const bool readOnly = save->ReadOnly();
    if (const std::string why = save->WhyNotWritable(); !why.empty())
        return refuse(QString::fromStdString(why));

    // The new file's party is read before anything of the old one is given up,
    // so a file that cannot be read never shows, or receives, another's party.
    PartyData party{};
    // A battery save holds several games, so a slot must be settled before the party can be read.
    // A slot known from before may have been emptied or damaged since, hence the test of its
    // state. Slots count from 1 and the array from 0, so slot 1 is saveSlots[0].
    if (save->IsBatterySave()) {
        QString why;
        int slot = knownSlot;
        if (knownSlot > 0) {
            if (save->Slots().saveSlots[knownSlot - 1].state != SlotState::Game)
                why = QStringLiteral("Slot %1 no longer holds a game.").arg(knownSlot);
        } else {
            slot = ChooseSlot(save->Slots(), shownPath, why);
        }
        // ChooseSlot gives -1 in two cases. When no slot holds a game it also fills in why, and
        // the file is refused with a message. When the player cancelled, why is empty, and Choose
        // below turns the -1 down without one.
        if (!why.isEmpty())
            return refuse(why);
        if (!save->Choose(slot))
            return false;  // the slot chooser cancelled: keep what is open
    } else {
        (void)save->Choose(0);
    }
    if (const IoResult read = save->ReadParty(party); !read)
        return refuse(QStringLiteral("Its party could not be read: %1.").arg(QString::fromStdString(read.Describe())));

    // From here nothing can refuse any more. The close comes before the members are set, because
    // CloseStream resets m_save, empties m_filePath and drops the watched path, and would wipe the
    // new ones.
    OnFileClose();
    m_save = std::move(save);
    m_filePath = path;
    m_party = party;
    // A file just opened has had no change reported, so OnFileChangedOnDisk may speak again.
    m_toldOfChange = false;
    m_readOnly = readOnly;
    m_watcher->addPath(path);
    RefreshParty(true);
    return true;
}

// Decides whether a change on disk is worth telling the player, and offers to open the file again.
// One write can signal more than once, and the player may have answered No, so m_toldOfChange
// keeps it to one question until LoadPath opens a file. A running game has no file to watch.
void CPartyEditorDlg::OnFileChangedOnDisk()
{
    if (!m_save || m_save->IsLive() || m_toldOfChange)
        return;
    // A file renamed over is a new file: the watch follows the path.
    if (!m_watcher->files().contains(m_filePath) && QFile::exists(m_filePath))
        m_watcher->addPath(m_filePath);
    const IoResult still = m_save->CheckOnDisk();
    if (still)
        return;  // this program's own write, or nothing that matters
    // Set before the message boxes below: they run events while they are open, and another signal
    // for the same file would otherwise bring up a second question over the first.
    m_toldOfChange = true;
    if (!QFile::exists(m_filePath)) {
        OfferToPutBack();
        return;
    }
    // The path exists by now, or the branch above would have returned. ENOENT therefore means the
    // file was missing when CheckOnDisk looked and another has appeared since, which is described
    // as a rename or deletion and not as a change.
    const QString what = still.failed == IoStep::Replaced && still.error == ENOENT
                             ? QStringLiteral("was renamed or deleted by another program")
                             : QStringLiteral("was changed by another program");
    const int answer = MessageBox(
        QStringLiteral("%1 %2 since it was opened.\n\nOpen it again? The form then shows what it holds now, and what "
                       "you typed and did not apply is lost. (With No, the form stays as it is, and Apply writes "
                       "nothing until the file is opened again.)")
            .arg(QDir::toNativeSeparators(m_filePath), what),
        {}, MB_YESNO | MB_ICONWARNING);
    // The message has said that typed texts are lost, so they are not kept.
    if (answer == IDYES)
        (void)ReloadFile(false);
}

// Called when nothing is left at the open file's path. It ends with the newest backup put back and
// opened, or with the file closed: there is no way to go on editing a file that is gone. The path
// and slot are copied first, because CloseStream empties m_filePath and resets m_save.
void CPartyEditorDlg::OfferToPutBack()
{
    const QString path = m_filePath, shownPath = QDir::toNativeSeparators(path);
    const int slot = m_save->Slot();
    const std::vector<Backup> backups = m_save->Backups();
    if (backups.empty()) {
        MessageBox(QStringLiteral("%1 was renamed or deleted by another program since it was opened, and it has no "
                                  "backup to put back. It is closed.")
                       .arg(shownPath),
                   {}, MB_OK | MB_ICONWARNING);
        OnFileClose();
        return;
    }
    // Backups come newest first. The list is a local copy, so this reference stays good after
    // CloseStream has let m_save go.
    const Backup& newest = backups.front();
    const int answer = MessageBox(
        QStringLiteral("%1 was renamed or deleted by another program since it was opened.\n\nPut back its newest "
                       "backup, made %2, and open it? (No closes the file; what you typed and did not apply is let "
                       "go.)")
            .arg(shownPath, QString::fromStdString(newest.time)),
        {}, MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES) {
        OnFileClose();
        return;
    }
    CloseStream();
    std::string made, why;
    // OnBackups passes true as the third argument, where the file as it is now is backed up first;
    // here there is no file at the path to back up.
    const IoResult restored = RestoreBackup(newest.path, CorePath(path), false, made, false, why);
    if (!restored) {
        MessageBox(QStringLiteral("%1 could not be put back: %2. Nothing was written.")
                       .arg(shownPath, QString::fromStdString(why.empty() ? restored.Describe() : why)),
                   {}, MB_OK | MB_ICONERROR);
        // The stream is closed already, so this shows the empty form.
        RefreshParty(true);
        return;
    }
    // Goes back to the slot that was being edited. If the file put back cannot be opened, nothing
    // is open, and the form has to be emptied to say so.
    if (!LoadPath(path, slot))
        RefreshParty(true);
}

// Opens the current file again on the same slot and member. With keepTyped, the texts that differ
// from m_shown are put back over the new values. If the level was shown as 30, typed as 35 and is
// 31 in the file now, the field shows 35 and the untouched fields show the file's values. False
// means that the file could not be opened again, and the old one is then still held.
bool CPartyEditorDlg::ReloadFile(bool keepTyped)
{
    const QString path = m_filePath;
    const int slot = m_save ? m_save->Slot() : 0;
    const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);
    // Only the fields typed since the form was read: the others show what the file holds now.
    QMap<int, QString> typed;
    // Gathered before LoadPath, which fills the controls anew and takes a new m_shown.
    if (keepTyped) {
        const QMap<int, QString> now = FormTexts();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (it.value() != m_shown.value(it.key()))
                typed[it.key()] = it.value();
        }
    }
    if (!LoadPath(path, slot))
        return false;
    // LoadPath has shown the first member, so the earlier one is selected again and the form
    // refilled before typed texts go back in; the other way round, the refill would overwrite
    // them.
    m_cbMembers.SetCurSel(member);
    RefreshParty(false);
    // m_shown now holds the file's own texts, so the ones put back still count as typed and not
    // applied, and ApplyForm or ConfirmClose finds them.
    if (keepTyped) {
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            SetDlgItemText(it.key(), it.value());
        UpdateData(true);
    }
    return true;
}

// Returns the chosen slot counted from 1, or -1. All slots are listed so that the player sees the
// whole save, but those without a game cannot be chosen. When there is no game at all, nothing is
// asked and why gets the reason; a cancelled chooser leaves why as it was.
int CPartyEditorDlg::ChooseSlot(const BatterySave& save, const QString& shownPath, QString& why)
{
    QStringList lines;
    QList<bool> choosable;
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        lines << QString::fromStdString(NameToUtf8(DescribeSlot(slot, save.saveSlots[slot - 1])));
        choosable << (save.saveSlots[slot - 1].state == SlotState::Game);
    }
    if (!choosable.contains(true)) {
        why = QStringLiteral("It holds no game: every slot is empty or damaged.");
        return -1;
    }
    const int index = Prompts::Current().ChooseFromList(
        this, QStringLiteral("Choose a Game"),
        QStringLiteral("Which game of %1 do you want to edit?")
            .arg(fontMetrics().elidedText(shownPath, Qt::ElideMiddle, fontMetrics().averageCharWidth() * 60)),
        lines, choosable);
    // The index counts from 0, so the first line is slot 1. value() gives false for an index
    // outside the list, which then comes back as -1 like a cancelled choice.
    return index >= 0 && choosable.value(index) ? index + 1 : -1;
}

// Closes the open save and clears what belongs to it, without touching the form: a caller that
// goes on must load another file or refresh the form. Whether it is live has to be read before the
// reset. The message comes last, with the members already cleared, so events that run while it is
// open find no file. It may be called with nothing open.
void CPartyEditorDlg::CloseStream()
{
    if (!m_save)
        return;
    const bool live = m_save->IsLive();
    const IoResult closed = m_save->Close();
    m_save.reset();
    const QString path = std::exchange(m_filePath, QString());
    // Qt prints a warning when removePaths is given an empty list, as it would be for a running
    // game or a file whose watch was lost.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!closed && !live) {
        MessageBox(QStringLiteral("%1 could not be closed: %2.\n\nChanges applied to it may not all have reached the disk.")
                       .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(closed.error))),
                   {}, MB_OK | MB_ICONERROR);
    }
}

// The connection is made before the open file is given up, so a wrong address or a RetroArch that
// does not answer leaves everything as it was. The check runs inside the prompt and fills address
// through its reference, so when a text comes back, address already holds its parsed form.
void CPartyEditorDlg::OnConnect()
{
    RetroArchAddress address;
    std::string error;
    // An address that is none stays in the dialog, with the reason under it.
    const auto check = [&address, &error](const QString& typed) {
        if (!ParseRetroArchAddress(typed.trimmed().toStdString(), address, error))
            return QStringLiteral("\u201C%1\u201D is not an address: %2.").arg(typed, QString::fromStdString(error));
        if (!AddressResolves(address, error))
            return QStringLiteral("\u201C%1\u201D cannot be reached: %2.").arg(typed, QString::fromStdString(error));
        return QString();
    };
    const QString text = Prompts::Current().AskText(
        this, QStringLiteral("Connect to RetroArch"),
        QStringLiteral("The address of RetroArch's network commands (Settings \u203A Network \u203A Network Commands):"),
        m_lastAddress.isEmpty() ? QStringLiteral("127.0.0.1:55355") : m_lastAddress, check);
    // A null text is a cancelled prompt, which is not the same as an empty one; an empty one goes
    // through the check.
    if (text.isNull())
        return;  // cancelled: keep what is open
    auto fail = [this](const std::string& why) {
        MessageBox(QString::fromStdString(why), {}, MB_OK | MB_ICONWARNING);
    };
    auto save = OpenSave::Connect(address, error);
    if (!save)
        return fail(error + ".");

    OnFileClose();
    // Kept as the next prompt's suggestion, in the form the parsed address prints, and set after
    // connecting, so that an address that failed is not offered again.
    m_lastAddress = QString::fromStdString(address.Text());
    m_save = std::move(save);
    (void)m_save->Choose(0);
    m_filePath = FromCorePath(m_save->Path());
    m_readOnly = false;
    // RefreshParty reads the game's party next. Should that read fail, the form shows an empty
    // party, not the one of the file just closed.
    m_party = PartyData{};
    RefreshParty(true);
}

// A running game is fetched anew first, and when that fails the form is left alone. For a file,
// ShowParty's own read is enough. Either way a successful refresh replaces what was typed and not
// applied.
void CPartyEditorDlg::OnRefresh()
{
    if (!m_save)
        return;
    if (m_save->IsLive()) {
        std::string error;
        if (!m_save->Refresh(error)) {
            MessageBox(QStringLiteral("The game in RetroArch could not be read: %1.\n\nThe form keeps what it showed.")
                           .arg(QString::fromStdString(error)),
                       {}, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    RefreshParty(false);
}

// Takes the game out of a save state or a running game and puts it in a slot of a battery save.
// Nothing is written before PutGameInBatterySave near the end; until then the target is only
// looked at, and leaving a prompt or answering No ends it with no change. The open save remains
// the one being edited.
void CPartyEditorDlg::OnCopyGame()
{
    if (!m_save || m_save->IsBatterySave()) {
        MessageBox(QStringLiteral("Open a save state, or connect to the game running in RetroArch, to copy its game "
                                  "into a battery save. A battery save's own slots are moved with File \u203A Slots."),
                   {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A battery save to write into, an existing one or a new name: a Save-style chooser.
    CFileDialog chooser(false, QStringLiteral(".srm"), QString(), OFN_HIDEREADONLY | OFN_ENABLESIZING,
                        QString::fromStdString(BatteryChooserFilter()), this);
    chooser.SetTitle(QStringLiteral("Copy the Game to a Battery Save"));
    chooser.DoModal();
    const QString path = chooser.GetPathName();
    if (path.isEmpty())
        return;
    const std::string target = CorePath(path);
    const QString shownPath = QDir::toNativeSeparators(path);

    // The slots as the game lists them now; a new file's are empty.
    BatterySave held;
    for (SlotSummary& summary : held.saveSlots)
        summary.state = SlotState::Empty;
    if (FileExists(target)) {
        // A blank battery save, as an emulator makes one, takes a game as a new one does.
        OpenFailure failure;
        // Opened without asking to write, and with versions accepted that the editor would
        // otherwise turn away, so that a blank file can be recognised first. A file with games in
        // it is then put through VersionProblem below. existing is let go at the end of this
        // block, before the slot is written.
        const auto existing = OpenSave::OpenFile(target, false, failure, /*anyVersion=*/true);
        OpenSave::SlotsNow slotsNow;
        const bool blank = existing && existing->IsBatterySave() && existing->LookAtSlots(slotsNow) && slotsNow.blank;
        const std::string problem = existing && existing->IsBatterySave() && !blank
                                        ? existing->Slots().VersionProblem()
                                        : std::string();
        if (!existing || !existing->IsBatterySave() || !problem.empty()) {
            MessageBox(QStringLiteral("%1 cannot take the game: %2")
                           .arg(shownPath, !existing ? QString::fromStdString(failure.why)
                                           : problem.empty() ? QStringLiteral("it is not a battery save.")
                                                             : QString::fromStdString(problem)),
                       {}, MB_OK | MB_ICONWARNING);
            return;
        }
        // A blank file keeps the empty slots set above, so the chooser lists it like a new one.
        if (!blank)
            held = existing->Slots();
    }
    QStringList lines;
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        lines << QString::fromStdString(NameToUtf8(DescribeSlot(slot, held.saveSlots[slot - 1])));
    // Empty and damaged slots can be chosen too, unlike in ChooseSlot, because here the slot
    // receives a game and is not read from.
    const int index = Prompts::Current().ChooseFromList(
        this, QStringLiteral("Copy the Game to a Slot"),
        QStringLiteral("Which slot of %1 takes the game?").arg(shownPath), lines, QList<bool>{true, true, true});
    if (index < 0)
        return;
    const int slot = index + 1;
    // Over a game, No is the default: Enter must not be what loses it.
    const SlotState there = held.saveSlots[slot - 1].state;
    const QString content = QString::fromStdString(NameToUtf8(SlotContent(slot, held)));
    // A slot with a game and a damaged one each have their own question, and an empty slot needs
    // none.
    if (there == SlotState::Game &&
        MessageBox(QStringLiteral("Slot %1 of %2 holds %3.\n\nReplace that game with this one? It is lost.")
                       .arg(slot)
                       .arg(shownPath, content),
                   {}, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    if (there == SlotState::Damaged &&
        MessageBox(QStringLiteral("Slot %1 of %2 is damaged (%3).\n\nPut this game there?").arg(slot).arg(shownPath, content),
                   {}, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;

    SavedGame game{};
    std::string why, warning;
    // The game is taken after the questions, so it is as fresh as can be. When why is empty, the
    // result's own description is used and gets its full stop here.
    if (const IoResult taken = m_save->TakeGame(0, game, why, warning); !taken) {
        MessageBox(QStringLiteral("The game could not be taken from %1: %2")
                       .arg(QDir::toNativeSeparators(m_filePath),
                            QString::fromStdString(why.empty() ? taken.Describe() + "." : why)),
                   {}, MB_OK | MB_ICONWARNING);
        return;
    }
    BatterySave after;
    std::string backup;
    // Over a game only where the player was asked: a game that came since is not replaced unasked.
    const bool replace = held.saveSlots[slot - 1].state != SlotState::Empty;
    // m_save goes along so that, where RetroArch is running this battery save's game, the slot can
    // go into the running game as well; the flag tells the message below that it did.
    bool intoRunningGame = false;
    const IoResult put =
        PutGameInBatterySave(target, slot, game, replace, true, why, after, backup, m_save.get(), &intoRunningGame);
    if (!put) {
        MessageBox(QStringLiteral("Nothing was written to %1: %2.%3")
                       .arg(shownPath, QString::fromStdString(why.empty() ? put.Describe() : why),
                            put.landed.empty() ? QString() : QStringLiteral("\n\n") + QString::fromStdString(put.landed)),
                   {}, MB_OK | MB_ICONERROR);
        return;
    }
    QString text = QStringLiteral("The game is in slot %1 of %2. The game will list it as:\n\n%3")
                       .arg(slot)
                       .arg(shownPath, QString::fromStdString(NameToUtf8(DescribeSlot(slot, after.saveSlots[slot - 1]))));
    if (intoRunningGame)
        text += QStringLiteral("\n\nRetroArch runs this battery save's game: the slot went into the running "
                               "game's battery RAM too, which RetroArch writes to the file when the content closes.");
    if (!warning.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(warning);
    if (!put.note.empty())
        text += QStringLiteral("\n\nBut %1.").arg(QString::fromStdString(put.note));
    if (!backup.empty())
        text += QStringLiteral("\n\nIts backup: %1").arg(QDir::toNativeSeparators(FromCorePath(backup)));
    // The game is in the slot either way, but a warning from taking it, or a write not known to be
    // durable, changes the icon.
    MessageBox(text, {}, MB_OK | (warning.empty() && put.durable ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// Shows the slots with what can be done to them as one list, asks for a second slot where the
// action needs one, confirms, and hands one action to ChangeSlot. The slots are looked at anew
// here, because the file may differ from when it was opened.
void CPartyEditorDlg::OnSlots()
{
    if (!m_save || !m_save->IsBatterySave()) {
        MessageBox(QStringLiteral("Open a battery save to copy, swap, clear or repair its slots."), {},
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString shownPath = QDir::toNativeSeparators(m_filePath);
    OpenSave::SlotsNow slotsNow;
    if (const IoResult read = m_save->LookAtSlots(slotsNow); !read) {
        MessageBox(QStringLiteral("The slots of %1 could not be read: %2.")
                       .arg(shownPath, QString::fromStdString(read.Describe())),
                   {}, MB_OK | MB_ICONERROR);
        return;
    }
    const BatterySave& held = slotsNow.held;
    const DoctorReport& doctor = slotsNow.doctor;
    QString listed;
    for (int slot = 1; slot <= kSaveSlotCount; ++slot)
        listed += QStringLiteral("\n") + QString::fromStdString(NameToUtf8(DescribeSlot(slot, held.saveSlots[slot - 1])));

    // The repairs first, then what each slot can do.
    struct Action {
        QString line;
        char what;  // 'r'epair, 'c'opy, 's'wap, 'x' clear
        int slot;
        bool choosable = true;
    };
    std::vector<Action> actions;
    // A finding without a repair has nothing to offer and is not listed. Slot 0 stands for the
    // save as a whole.
    for (const DoctorFinding& f : doctor.findings) {
        if (!f.repair.empty())
            actions.push_back({QStringLiteral("Repair %1: %2")
                                   .arg(f.slot ? QStringLiteral("slot %1").arg(f.slot) : QStringLiteral("the save"),
                                        QString::fromStdString(NameToUtf8(f.repair))),
                               'r', f.slot});
    }
    for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
        const bool empty = held.saveSlots[slot - 1].state == SlotState::Empty;
        // A slot is copied only where it holds a game the game would load; one that holds none says so.
        if (const std::string& why = slotsNow.whyNotCopyable[slot - 1]; why.empty())
            actions.push_back({QStringLiteral("Copy slot %1 to...").arg(slot), 'c', slot});
        else if (!empty)
            actions.push_back({QStringLiteral("Copy slot %1 to...: %2").arg(slot).arg(QString::fromStdString(NameToUtf8(why))),
                               'c', slot, false});
        // Offered for an empty slot as well: swapping it with a game moves that game.
        actions.push_back({QStringLiteral("Swap slot %1 with...").arg(slot), 's', slot});
        if (!empty)
            actions.push_back({QStringLiteral("Clear slot %1").arg(slot), 'x', slot});
    }
    QStringList lines;
    QList<bool> choosable;
    for (const Action& a : actions) {
        lines << a.line;
        choosable << a.choosable;
    }
    const int chosen = Prompts::Current().ChooseFromList(
        this, QStringLiteral("Slots"),
        QStringLiteral("The slots of %1, as the game lists them:%2")
            .arg(fontMetrics().elidedText(shownPath, Qt::ElideMiddle, fontMetrics().averageCharWidth() * 60), listed),
        lines, choosable);
    if (chosen < 0)
        return;
    // One line was added per action and in the same order, so the chosen line's index is the
    // action's index, including the lines that cannot be chosen.
    const Action action = actions[static_cast<std::size_t>(chosen)];
    // Stays 0 for a repair or a clear, which concern one slot.
    int other = 0;
    if (action.what == 'c' || action.what == 's') {
        QStringList others;
        // Maps a line of the second list back to its slot, since the first slot is left out of it.
        // With slot 2 chosen before, the numbers start 1, 3, so the second line, pick 1, is slot
        // 3.
        std::vector<int> numbers;
        for (int slot = 1; slot <= kSaveSlotCount; ++slot) {
            if (slot == action.slot)
                continue;
            others << QString::fromStdString(NameToUtf8(DescribeSlot(slot, held.saveSlots[slot - 1])));
            numbers.push_back(slot);
        }
        const int pick = Prompts::Current().ChooseFromList(
            this, action.what == 'c' ? QStringLiteral("Copy to") : QStringLiteral("Swap with"),
            action.what == 'c' ? QStringLiteral("Copy slot %1 to which slot?").arg(action.slot)
                               : QStringLiteral("Swap slot %1 with which slot?").arg(action.slot),
            others, QList<bool>(others.size(), true));
        if (pick < 0)
            return;
        other = numbers[static_cast<std::size_t>(pick)];
    }
    QString question;
    // The question spells out what is lost: copying over a slot that is not empty names both
    // contents, and clearing describes the slot to be erased.
    switch (action.what) {
    case 'r': question = QStringLiteral("%1?").arg(action.line); break;
    case 'c':
        question = held.saveSlots[other - 1].state == SlotState::Empty
                       ? QStringLiteral("Copy slot %1 (%2) into slot %3, which is empty?")
                             .arg(action.slot)
                             .arg(QString::fromStdString(NameToUtf8(SlotContent(action.slot, held))))
                             .arg(other)
                       : QStringLiteral("Copy slot %1 (%2) over slot %3? Slot %3's own game (%4) is lost.")
                             .arg(action.slot)
                             .arg(QString::fromStdString(NameToUtf8(SlotContent(action.slot, held))))
                             .arg(other)
                             .arg(QString::fromStdString(NameToUtf8(SlotContent(other, held))));
        break;
    case 's': question = QStringLiteral("Swap slot %1 with slot %2?").arg(action.slot).arg(other); break;
    default:
        question = QStringLiteral("Clear slot %1 (%2)? Its game is erased, as the game's Delete erases it.")
                       .arg(action.slot)
                       .arg(QString::fromStdString(NameToUtf8(DescribeSlot(action.slot, held.saveSlots[action.slot - 1]))));
        break;
    }
    // Where a game would be lost, Enter must not be what loses it.
    const bool loses = (action.what == 'c' && held.saveSlots[other - 1].state != SlotState::Empty) ||
                       action.what == 'x';
    if (MessageBox(question, {}, MB_YESNO | MB_ICONQUESTION | (loses ? MB_DEFBUTTON2 : 0)) != IDYES)
        return;
    std::string why;
    using Kind = OpenSave::SlotAction::Kind;
    const Kind kind = action.what == 'r'   ? Kind::Repair  // only what the question named
                      : action.what == 'c' ? Kind::Copy
                      : action.what == 's' ? Kind::Swap
                                           : Kind::Clear;
    const IoResult written = m_save->ChangeSlot({kind, action.slot, other}, why);
    if (!written) {
        MessageBox(QStringLiteral("The slots of %1 could not be written: %2.%3")
                       .arg(shownPath, QString::fromStdString(written.Describe()),
                            written.landed.empty() ? QStringLiteral(" Nothing was written.")
                                                   : QStringLiteral("\n\n") + QString::fromStdString(written.landed)),
                   {}, MB_OK | MB_ICONERROR);
    }
    // Done after a failed write too, since part of it may have landed, as the message above can
    // say.
    ShowSlotsAgain();
}

// Brings the form in line after the slots changed. If the edited slot still holds a game, the same
// member stays on show. Otherwise, as after clearing that slot, the player picks another, which
// starts at its first member.
void CPartyEditorDlg::ShowSlotsAgain()
{
    const int slot = m_save->Slot();
    if (m_save->Choose(slot)) {
        RefreshParty(false);
        return;
    }
    // The slot being edited holds no game now: another, or none.
    QString why;
    // -1 stands for a cancelled chooser as well as for a save with no game left; in both cases the
    // file is closed, as there is no party to show.
    const int next = ChooseSlot(m_save->Slots(), QDir::toNativeSeparators(m_filePath), why);
    if (next > 0 && m_save->Choose(next))
        RefreshParty(true);
    else
        OnFileClose();
}

// Lists the open file's backups and puts the chosen one back in its place. The file has to be
// closed for that, so it is opened again afterwards on the slot that was being edited. A running
// game has no file and so is turned away like an empty window.
void CPartyEditorDlg::OnBackups()
{
    if (!m_save || m_save->IsLive()) {
        MessageBox(QStringLiteral("Open a file to see its backups."), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString shownPath = QDir::toNativeSeparators(m_filePath);
    const std::vector<Backup> backups = m_save->Backups();
    if (backups.empty()) {
        MessageBox(QStringLiteral("%1 has no backups yet: one is made before the first change is written to it.")
                       .arg(shownPath),
                   {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    QStringList lines;
    for (const Backup& b : backups)
        lines << QStringLiteral("%1, %2 bytes%3")
                     .arg(QString::fromStdString(b.time))
                     .arg(b.size)
                     .arg(b.folder.empty() ? QStringLiteral(" (made before backups were kept by folder: of any file of this name)")
                                           : QString());
    const int chosen = Prompts::Current().ChooseFromList(
        this, QStringLiteral("Backups"), QStringLiteral("The backups of %1, newest first:").arg(shownPath), lines,
        QList<bool>(lines.size(), true));
    if (chosen < 0)
        return;
    const Backup& backup = backups[static_cast<std::size_t>(chosen)];
    if (MessageBox(QStringLiteral("Put the backup of %1 back in place of %2? The file as it is now is backed up first.")
                       .arg(QString::fromStdString(backup.time), shownPath),
                   {}, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Copied out before CloseStream, which empties m_filePath and resets m_save. backups is a
    // local copy, so backup stays valid as well.
    const QString path = m_filePath;
    const int slot = m_save->Slot();
    const std::string target = CorePath(path);
    CloseStream();  // its lock and its stream let go: the file is replaced whole
    std::string made, why;
    const IoResult restored = RestoreBackup(backup.path, target, true, made, false, why);
    if (!restored)
        MessageBox(QStringLiteral("%1 could not be restored: %2. Nothing was written.")
                       .arg(QDir::toNativeSeparators(path),
                            QString::fromStdString(why.empty() ? restored.Describe() : why)),
                   {}, MB_OK | MB_ICONERROR);
    // Runs after a failed restore too, to go back to the file as it is. If it cannot be opened
    // either, nothing is open and the form is emptied.
    if (!LoadPath(path, slot))
        RefreshParty(true);
}

// LoadPath and OnConnect also come through here to give up the old file. CloseStream leaves m_save
// null, so the refresh shows the empty form.
void CPartyEditorDlg::OnFileClose()
{
    CloseStream();
    RefreshParty(true);
}

// With the save closed, TypedChanges is empty, so a ConfirmClose reached while the main window
// closes has nothing left to ask.
void CPartyEditorDlg::OnFileExit()
{
    if (!ConfirmClose())
        return;
    CloseStream();
    if (CDialog* main = AfxGetMainWnd())
        main->close();
}

// The list already holds the new selection, and passing false makes ShowParty keep it.
void CPartyEditorDlg::OnSelChangeMember()
{
    RefreshParty(false);
}

// Asks, right before something is written, whether the open file is still there and still of its
// kind, and says why when it is not. Call it after a modal dialog and before using m_save: while
// the dialog was open, OnFileChangedOnDisk may have closed the file and left m_save null.
bool CPartyEditorDlg::StillAStateFile()
{
    // A dialog that was open while the file was closed (gone from its path, and not put back).
    if (!m_save) {
        MessageBox(QStringLiteral("Nothing was written: the file was closed meanwhile."), {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A file held in memory is checked by its guard when it is written whole;
    // a running game has no file.
    const StateFileCheck check = m_save->CheckFile();
    if (check)
        return true;
    MessageBox(QStringLiteral("Nothing was written to %1.\n\n%2")
                   .arg(QDir::toNativeSeparators(m_filePath), QString::fromStdString(check.Describe())),
               {}, MB_OK | MB_ICONERROR);
    return false;
}

// Builds the message from what landed, if something did, and from how reading back went. The read
// back is an argument, so it is finished before this runs, and the text can speak of the form as
// it already is.
void CPartyEditorDlg::ReportWriteFailure(const IoResult& written, const IoResult& readBack)
{
    const QString landed = written.landed.empty() ? QString() : QString::fromStdString(written.landed) + QStringLiteral(" ");
    const QString after = landed + (readBack ? QStringLiteral("The form shows what the file holds now.")
                                   : QStringLiteral("Reading the file back failed too (%1): the form may not show what "
                                                    "it holds. Close it and open it again.")
                                         .arg(QString::fromStdString(readBack.Describe())));
    MessageBox(QStringLiteral("The changes could not be written to %1: %2.\n\n%3")
                   .arg(QDir::toNativeSeparators(m_filePath), QString::fromStdString(written.Describe()), after),
               {}, MB_OK | MB_ICONERROR);
}

void CPartyEditorDlg::OnApplyChanges()
{
    (void)ApplyForm();
}

// Writes the whole form for the selected member and returns true when it was written, which is
// what ConfirmClose waits for. The focused field is taken in first, then the file is checked, then
// the edits are judged together, and one refused edit stops them all before the first byte is
// written.
bool CPartyEditorDlg::ApplyForm()
{
    const int member = m_cbMembers.GetCurSel();
    if (!m_save || member < 0)
        return false;

    // Enter presses this button without moving the focus: take in the field
    // being edited, exactly as leaving it would, so the typed value is not lost.
    const int focused = GetFocusedItemId();
    if (focused == IDC_NAME || std::any_of(std::begin(s_numberFields), std::end(s_numberFields),
                                           [focused](const NumberField& f) { return f.id == focused; }))
        OnKillFocusField(focused);

    if (!StillAStateFile())
        return false;

    // The name as typed, in the game's alphabet (left as read, its bytes stay
    // exactly as the file holds them, even those the alphabet has no
    // character for), then the held values in the order Apply writes them.
    std::vector<PartyEdit> edits = {MakeTextEdit(*FindEditField(Field::Name), m_strName.substr(0, kNameLength))};
    // The fifteen number fields, typed in or not; with the name that makes sixteen edits. The
    // values are widened to 64 bits because Exp. is unsigned and the others are signed, and the
    // wider type holds both.
    const std::pair<Field, std::int64_t> values[] = {
        {Field::HP, m_nHP},           {Field::MaxHP, m_nMaxHP},       {Field::PP, m_nPP},
        {Field::MaxPP, m_nMaxPP},     {Field::Exp, m_nExp},           {Field::Level, m_nLevel},
        {Field::Offense, m_nOffense}, {Field::Defense, m_nDefense},   {Field::Speed, m_nSpeed},
        {Field::Guts, m_nGuts},       {Field::Vitality, m_nVitality}, {Field::IQ, m_nIQ},
        {Field::Luck, m_nLuck},       {Field::MoneyInBank, m_nMoneyInBank}, {Field::MoneyOnHand, m_nMoneyOnHand},
    };
    for (const auto& [field, value] : values)
        edits.push_back(MakeEdit(*FindEditField(field), value));
    if (!MayBeMade(edits, member))
        return false;
    const bool written = WriteEdits(edits, member, /*showForm=*/true);
    UpdateData(false);
    // Reads the party back and takes a new m_shown, so what was just applied no longer counts as
    // typed.
    if (written)
        RefreshParty(false);
    return written;
}

// The one way by which edits reach the save: writes is run by OpenSave::Apply with the stream to
// write to. showForm says that the edits came from the form, so a failure refills the form and a
// reopened file gets the typed texts again. After false, m_save may be null or a newly opened
// file, so callers must look at it again before using it.
bool CPartyEditorDlg::WriteEdit(const std::function<IoResult(SaveStream)>& writes, bool showForm)
{
    if (m_readOnly && !m_save->IsLive()) {
        MessageBox(QStringLiteral("Nothing was written: %1 is open read-only (it may not be written here).")
                       .arg(QDir::toNativeSeparators(m_filePath)),
                   {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    bool changed = false;
    const IoResult result = m_save->Apply(m_party, writes, &changed);
    if (m_save->IsLive()) {
        if (result)
            return true;
        // The form keeps what was typed.
        MessageBox(QStringLiteral("The changes could not be written to the game in RetroArch: %1.\n\nThe form keeps "
                                  "what you typed; File \u203A Refresh shows what the game holds.")
                       .arg(QString::fromStdString(result.Describe())),
                   {}, MB_OK | MB_ICONERROR);
        return false;
    }
    if (result) {
        // The changes are in the file, and the note tells what else there is to know; durable
        // decides between information and warning.
        if (!result.note.empty())
            MessageBox(QStringLiteral("The changes were written to %1, but %2.")
                           .arg(QDir::toNativeSeparators(m_filePath), QString::fromStdString(result.note)),
                       {}, MB_OK | (result.durable ? MB_ICONINFORMATION : MB_ICONWARNING));
        return true;
    }
    // In both cases the file still holds the other program's bytes. A replaced file where
    // something did land is not one of them and goes on to the general report. The typed fields
    // are listed before the party is read back, and the read brings m_party back from edits that
    // were not written.
    if (result.failed == IoStep::Changed || (result.landed.empty() && result.failed == IoStep::Replaced)) {
        // Nothing was written: the file is another program's now.
        const QStringList typedBefore = TypedChanges();
        (void)m_save->ReadParty(m_party);
        const bool renamed = result.failed == IoStep::Replaced;
        // The player hears of the change here, so OnFileChangedOnDisk must not ask about it again
        // while this question is open.
        m_toldOfChange = true;
        const int answer = MessageBox(
            QStringLiteral("Nothing was written to %1.\n\nIt %2 since it was opened. %3")
                .arg(QDir::toNativeSeparators(m_filePath),
                     renamed ? QStringLiteral("was renamed, replaced or deleted by another program")
                             : QStringLiteral("was changed by another program"),
                     showForm ? QStringLiteral("Open it again and apply what you changed (%1) to what it holds now? "
                                               "The other fields then show what it holds.")
                                    .arg(typedBefore.join(QStringLiteral(", ")))
                              : QStringLiteral("Open it again? What you chose is not written: choose it again once it is open.")),
            {}, MB_YESNO | MB_ICONWARNING);
        if (answer == IDYES && !QFile::exists(m_filePath)) {
            OfferToPutBack();
            return false;
        }
        // Applying again waits for a timer, so that this call has returned to ApplyForm before a
        // new one starts on the reopened file. This attempt counts as failed either way. Choices
        // from a dialog or preset are not repeated, since they were made on the values as read
        // before.
        if (answer == IDYES && ReloadFile(showForm))
            QTimer::singleShot(0, this, [this, showForm] {
                if (showForm)
                    OnApplyChanges();
            });
        return false;
    }
    if (result.failed == IoStep::Busy) {
        MessageBox(QStringLiteral("Nothing was written to %1.\n\nIt is being written by another program; try again.")
                       .arg(QDir::toNativeSeparators(m_filePath)),
                   {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A refused block may still have left some of its bytes in the file: take
    // the party from the file again, into the form too where it was written from.
    ReportWriteFailure(result, showForm ? ShowParty(false) : m_save->ReadParty(m_party));
    return false;
}

// Judges the edits against m_party without changing it, and shows the reason when one is refused.
// It belongs before the write, so that a list is not left half written because a later edit in it
// is refused.
bool CPartyEditorDlg::MayBeMade(const std::vector<PartyEdit>& edits, int member)
{
    const auto refused = JudgeEdits(m_party, edits, member);
    if (refused)
        MessageBox(EditRefusalText(*refused), {}, MB_OK | MB_ICONWARNING);
    return !refused;
}

// Applies a list to m_party and the stream together. On success m_party already holds the new
// values, and OnGoods and OnGame read them from there.
bool CPartyEditorDlg::WriteEdits(const std::vector<PartyEdit>& edits, int member, bool showForm)
{
    return WriteEdit([&](SaveStream f) { return ApplyEdits(m_party, f, edits, member).result; }, showForm);
}

// The rule the name field's validator asks. The leading :: is needed: the member has the same name
// as the function in NameFields.h and would call itself. With a save open it passes the selected
// member's bytes as read, so a name with one byte that is no character takes one ¤ and refuses a
// second. With none open it passes null, and no ¤ is taken.
std::string CPartyEditorDlg::RefusedInName(const std::string& text) const
{
    const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);
    return ::RefusedInName(text, m_save ? m_party.members[member].nameBytes : nullptr, kNameLength);
}

namespace {

// What an equipment change did, a line each: "Weapon: Cracked bat (goods slot 3),
// was none", "Offense 30 -> 38", as the message after the goods shows it.
std::string DescribeEquipmentChange(const MemberData& was, const MemberData& now)
{
    // held describes an equipment position, which counts goods slots from 1: 0 is nothing
    // equipped, and 3 is the item in goods[2]. A position past the goods is described by its
    // number, because there is no item to look up.
    std::string lines;
    const auto held = [](const MemberData& m, int s) -> std::string {
        const int position = m.equipment[s];
        if (position == 0)
            return "none";
        if (position > kGoodsSlotCount)
            return "position " + std::to_string(position) + ", past the goods";
        return std::string(ItemNames[m.goods[position - 1]]) + " (goods slot " + std::to_string(position) + ")";
    };
    static const char* const kKinds[kEquipmentCount] = {"Weapon", "Body", "Arms", "Other"};
    for (int s = 0; s < kEquipmentCount; ++s) {
        // The descriptions are compared, not the positions, so a position that stayed the same but
        // now holds another item counts as a change too.
        if (held(was, s) == held(now, s))
            continue;
        const int position = was.equipment[s];
        // True when the piece came off because its goods slot was given another item. The line
        // then adds what that slot holds now, so the player sees why. The range test keeps the
        // index inside the goods.
        const bool taken = now.equipment[s] == 0 && position >= 1 && position <= kGoodsSlotCount &&
                           was.goods[position - 1] != now.goods[position - 1];
        lines += std::string(kKinds[s]) + ": " + held(now, s) + ", was " + held(was, s) +
                 (taken ? std::string(": its slot now holds ") + ItemNames[now.goods[position - 1]] : std::string()) + "\n";
    }
    // The names are in the order of the stats array, and changing one order without the other
    // would label the numbers wrongly.
    static const char* const kStats[kStatCount] = {"Offense", "Defense", "Speed", "Guts", "Luck", "Vitality", "IQ"};
    for (int k = 0; k < kStatCount; ++k) {
        if (was.stats[k] != now.stats[k])
            lines += std::string(kStats[k]) + " " + std::to_string(was.stats[k]) + " -> " + std::to_string(now.stats[k]) + "\n";
    }
    if (was.missRate != now.missRate)
        lines += "Miss rate " + std::to_string(was.missRate) + " -> " + std::to_string(now.missRate) + " (sixteenths)\n";
    for (int k = 0; k < kResistanceCount; ++k) {
        if (was.resistances[k] != now.resistances[k])
            lines += std::string("Resistance to ") + kResistanceNames[k] + " " + std::to_string(was.resistances[k]) + " -> " +
                     std::to_string(now.resistances[k]) + "\n";
    }
    // Takes off the last line break. The test is needed because pop_back on an empty string is
    // undefined, and an empty result is how OnGoods knows that nothing changed.
    if (!lines.empty())
        lines.pop_back();
    return lines;
}

}  // namespace

// Lets the player choose goods and equipment in a dialog, then turns the differences from the
// party into edits: goods first, equipment after, because whether a piece may be equipped depends
// on the goods as they will be. The edits are written here and not with the form's Apply.
void CPartyEditorDlg::OnGoods()
{
    if (!m_save)
        return;
    const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);

    CGoodsDlg goods(this);
    int items[kGoodsSlotCount];
    MemberData& m = m_party.members[member];
    std::copy(std::begin(m.goods), std::end(m.goods), items);
    goods.SetUp(m.name, items);
    goods.SetEquipment(member, m.equipment);
    goods.DoModal();
    if (!goods.Applied() || !StillAStateFile())
        return;

    goods.CopySelections(items);
    std::uint8_t equipment[kEquipmentCount];
    goods.CopyEquipment(equipment);
    // The goods as chosen (an equipped position that now holds another item
    // is unequipped, as the game does when it takes an item), then each slot
    // equipped as chosen where the member may equip it.
    const MemberData was = m;
    std::vector<PartyEdit> edits;
    PartyData preview = m_party;
    // A reference into preview, so the edits previewed in the loops below show through it at once.
    const MemberData& chosen = preview.members[member];
    for (int slot = 0; slot < kGoodsSlotCount; ++slot) {
        // The dialog's items are ints while the party keeps bytes, hence the mask. A slot that
        // stays the same makes no edit.
        if ((items[slot] & 0xFF) == was.goods[slot])
            continue;
        edits.push_back(MakeEdit(*FindEditField(Field::Goods), items[slot] & 0xFF, slot));
        PreviewEdit(preview, edits.back(), member);
    }
    for (int s = 0; s < kEquipmentCount; ++s) {
        // Compared with the preview, where an earlier goods edit may already have unequipped
        // something. Say the weapon was at position 3 and goods slot 3 got another item: the
        // preview holds 0, the dialog still says 3, and so the new item is asked about.
        // Unequipping needs no such question, and a piece the member may not equip is left out
        // without a message.
        if (equipment[s] != chosen.equipment[s] &&
            (equipment[s] == 0 || WhyNotEquippable(chosen, member, static_cast<EquipSlot>(s), equipment[s]).empty())) {
            edits.push_back(MakeEdit(*FindEditField(Field::Equipment, s), equipment[s]));
            PreviewEdit(preview, edits.back(), member);
        }
    }
    if (!MayBeMade(edits, member))
        return;
    const bool written = WriteEdits(edits, member, /*showForm=*/false);
    if (!written)
        return;
    // WriteEdits has updated m_party, so this is the member as written, while was is a copy from
    // before the edits.
    const MemberData& now = m_party.members[member];
    const QString changes = QString::fromStdString(DescribeEquipmentChange(was, now));
    if (changes.isEmpty())
        return;
    // The form shows the recomputed statistics, so that the next Apply keeps them.
    for (const auto& [field, value] : {std::pair{&m_nOffense, now.stats[Stat::Offense]},
                                       std::pair{&m_nDefense, now.stats[Stat::Defense]},
                                       std::pair{&m_nSpeed, now.stats[Stat::Speed]},
                                       std::pair{&m_nGuts, now.stats[Stat::Guts]},
                                       std::pair{&m_nLuck, now.stats[Stat::Luck]}})
        *field = value;
    UpdateData(false);
    MessageBox(QStringLiteral("%1's equipment changed:\n%2\n\nRecomputed as the game's equip routines do.")
                   .arg(QString::fromStdString(NameToUtf8(now.name)), changes),
               {}, MB_OK | MB_ICONINFORMATION);
}

// Opens the dialog for the game's own fields and the member's afflictions. Its writer runs while
// the dialog is still open, and what it returns decides whether the dialog ends; so true does not
// mean written, and written is kept apart for the code after DoModal. The lambda's references are
// to locals that outlive the modal call.
void CPartyEditorDlg::OnGame()
{
    if (!m_save)
        return;
    const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);
    CGameDlg game(this);
    game.SetUp(m_party, member);
    // Written while the dialog is open: a write to the running game that fails
    // leaves it open as typed. (A file that fails is read again, or said to
    // be another program's: the dialog's choice, made on what was read, ends.)
    bool revived = false, written = false;
    game.SetWriter([&] {
        if (!StillAStateFile())
            return true;
        // A member cured of unconsciousness at HP 0 gets HP 1 with it: the
        // game never leaves a conscious member at 0.
        const std::int32_t hpBefore = m_party.members[member].hp;
        written = WriteEdits(game.Edits(), member, /*showForm=*/false);
        // HP 0 before and above 0 after the write means that curing the member brought HP with it.
        revived = written && hpBefore == 0 && m_party.members[member].hp > 0;
        // The dialog ends when the edits were written, when the save was closed meanwhile, and
        // when a file's write failed. It stays open in one case: a write to a running game that
        // failed.
        return written || !m_save || !m_save->IsLive();
    });
    game.DoModal();
    if (!game.Applied() || !written || !revived)
        return;
    // HP alone is taken over, because a RefreshParty here would drop what is typed in the other
    // fields.
    m_nHP = m_party.members[member].hp;
    UpdateData(false);
    MessageBox(QStringLiteral("%1 is conscious again, with HP 1: the game never leaves a conscious member at HP 0.")
                   .arg(QString::fromStdString(NameToUtf8(m_party.members[member].name))),
               {}, MB_OK | MB_ICONINFORMATION);
}

void CPartyEditorDlg::OnAbout()
{
    CAboutBoxDlg about(this);
    about.DoModal();
}

void CPartyEditorDlg::OnHelpTopic()
{
    ShowPartyEditorHelp(*this);
}

void CPartyEditorDlg::OnSysCommand(unsigned id)
{
    // The system uses the low four bits of a system command's id for itself, so they are masked
    // off before comparing: 0x0013 would be compared as 0x0010. IDM_ABOUTBOX therefore has to have
    // those bits at zero.
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
        OnAbout();
    else
        CDialog::OnSysCommand(id);
}

// A minimised window gets the program's icon drawn on a plain background; otherwise the base class
// paints the dialog.
void CPartyEditorDlg::OnPaint(QPainter& dc)
{
    if (!IsIconic()) {
        CDialog::OnPaint(dc);
        return;
    }
    const QSize iconSize(32, 32);
    dc.fillRect(rect(), palette().window());
    dc.drawPixmap(IconicIconOrigin(size(), iconSize), m_hIcon.pixmap(iconSize));
}

// Runs one of five party commands on the selected member. Level Up asks for a level, the others
// for a yes; then typed changes are settled, the preset is worked out and RunPreset writes it. The
// preset is made after ConfirmClose because applying the form changes m_party, from which it is
// worked out.
void CPartyEditorDlg::OnPreset(int id)
{
    if (!m_save || !StillAStateFile())
        return;
    const int member = std::clamp(m_cbMembers.GetCurSel(), 0, kMemberCount - 1);
    const MemberData& m = m_party.members[member];
    const QString who = QString::fromStdString(NameToUtf8(m.name));
    const QString character = QString::fromLatin1(MemberName(member));
    // A member who still has the character's own name is shown by it once, and so is one with an
    // empty name. A renamed one gets both, the given name first and the character's in brackets.
    const QString shown = who == character || who.isEmpty() ? character : QStringLiteral("%1 (%2)").arg(who, character);

    QString done;
    Preset preset;
    if (id == ID_PARTY_LEVEL_UP) {
        if (m.level >= kMaxLevel) {
            MessageBox(QStringLiteral("%1 is at level %2: the game's levels end at 99, and it never lowers one.")
                           .arg(shown).arg(m.level),
                       {}, MB_OK | MB_ICONINFORMATION);
            return;
        }
        // The lowest level allowed is one above the present one, and at least 2. The suggestion is
        // ten levels up within the bounds: at level 5 the lowest is 6 and 15 is suggested; at 95
        // the lowest is 96, and 105 is cut to 99.
        const int lowest = std::max(2, m.level + 1);
        const QString typed = Prompts::Current().AskText(
            this, QStringLiteral("Level Up To"),
            QStringLiteral("The game's level-ups for %1, one by one, from level %2 to:").arg(shown).arg(m.level),
            QString::number(std::max(lowest, std::min<int>(kMaxLevel, m.level + 10))), [lowest](const QString& text) {
                bool number = false;
                const int level = text.trimmed().toInt(&number);
                return number && level >= lowest && level <= kMaxLevel
                           ? QString()
                           : QStringLiteral("Give a level from %1 to 99: the game never lowers a level.").arg(lowest);
            });
        if (typed.isNull())
            return;
        // Converted without a test, since the prompt's check has accepted this text as a number
        // within the range.
        const int level = typed.trimmed().toInt();
        if (!ConfirmClose(QStringLiteral("levelling up")))
            return;
        // A new seed for each level-up, so two runs can draw different gains. It is shown in the
        // closing message, so the same draws can be had again.
        const std::uint32_t seed = std::random_device{}();
        preset = LevelPreset(m_party, member, level, SeededDraws(seed));
        done = QStringLiteral("%1 raised to level %2 by the game's level-ups (seed %3: pomander-cli preset level=%2 "
                              "--seed %3 draws the same).")
                   .arg(shown).arg(level).arg(seed);
    } else {
        // The name finds the preset's summary in kPresets. It must be there with a summary that is
        // not empty, because the first letter is made a capital below.
        const char* name = id == ID_PARTY_HEAL     ? "heal"
                           : id == ID_PARTY_REVIVE ? "revive"
                           : id == ID_PARTY_MAX    ? "max"
                                                   : "legal";
        QString summary;
        for (const PresetName& p : kPresets) {
            if (std::strcmp(p.name, name) == 0)
                summary = QString::fromLatin1(p.summary);
        }
        struct Words {
            int id;
            const char* verb;    // as asked: "Heal Ness?"
            const char* before;  // "Apply the changes ... before healing?"
            const char* done;    // "Ness healed."
        };
        static constexpr Words kWords[] = {
            {ID_PARTY_HEAL, "Heal", "healing", "%1 healed."},
            {ID_PARTY_REVIVE, "Revive", "reviving", "%1 revived."},
            {ID_PARTY_MAX, "Max out", "maxing out", "%1 maxed out: level 99 as the game's level-ups reach at best."},
            {ID_PARTY_LEGAL, "Make legal", "making legal",
             "%1 made legal: each value the game could not have made brought to the nearest it could."},
        };
        // The result is used without a test for the end of the table, so an id routed here, other
        // than Level Up, needs its row in kWords. A new preset also needs its place in the choices
        // by id above and below, where an unknown id would be taken for legal.
        const Words& words = *std::find_if(std::begin(kWords), std::end(kWords), [id](const Words& w) { return w.id == id; });
        summary[0] = summary[0].toUpper();
        const QString ask = QStringLiteral("%1 %2?\n\n%3.").arg(QString::fromLatin1(words.verb), shown, summary);
        if (MessageBox(ask, {}, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!ConfirmClose(QString::fromLatin1(words.before)))
            return;
        preset = id == ID_PARTY_HEAL     ? HealPreset(m_party, member)
                 : id == ID_PARTY_REVIVE ? RevivePreset(m_party, member)
                 : id == ID_PARTY_MAX    ? MaxPreset(m_party, member)
                                         : LegalPreset(m_party, member);
        done = QString::fromLatin1(words.done).arg(shown);
    }
    (void)RunPreset(preset, done);
}

// Reports on the whole party as it was last read or written; texts typed and not applied are not
// judged here, unlike in UpdateMarks. The report offers Make Legal when there are faults and the
// save may be written, and otherwise passes an empty button text.
void CPartyEditorDlg::OnCheck()
{
    if (!m_save)
        return;
    const PartyCheck check = CheckParty(m_party);
    QStringList lines;
    for (const std::string& line : CheckLines(check, 0, kMemberCount - 1))
        lines << QString::fromStdString(line);
    const bool writable = !m_readOnly || m_save->IsLive();
    const QString file = m_save->IsLive() ? m_filePath : QFileInfo(m_filePath).fileName();
    const QString prompt =
        check.Faults() == 0
            ? QStringLiteral("The game could have made every value of the party in %1.").arg(file)
            : QStringLiteral("Values of the party in %1 that the game could not have made. Make Legal brings each to "
                             "the nearest it could have made.")
                  .arg(file);
    const bool makeLegal = Prompts::Current().ShowReport(
        this, QStringLiteral("Check"), prompt, lines,
        check.Faults() > 0 && writable ? QStringLiteral("Make &Legal") : QString());
    // The order counts: the file is checked first, since it may have gone while the report was
    // open, and then typed changes are settled. LegalPreset runs after both and so judges the
    // party with those changes in it. The -1 it gets stands for the whole party, not for one
    // member.
    if (!makeLegal || !StillAStateFile() || !ConfirmClose(QStringLiteral("making the party legal")))
        return;
    (void)RunPreset(LegalPreset(m_party, -1), QStringLiteral("Make legal: done."));
}

// Writes a preset and tells what it changed. The lists are all judged before the first is written,
// so a refusal in a later list leaves the save untouched. A list that belongs to no one member has
// a negative number, which becomes 0 because the calls need a valid index.
bool CPartyEditorDlg::RunPreset(const Preset& preset, const QString& done)
{
    if (!preset.refused.empty()) {
        MessageBox(EditRefusalText(preset.refused), {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    for (const MemberEdits& list : preset.edits) {
        if (!MayBeMade(list.edits, std::max(list.member, 0)))
            return false;
    }
    QStringList said;
    // All the lists go through one WriteEdit, so they succeed or fail as one change to the save,
    // and the first failure ends the loop. The callback gathers the lines that describe the
    // changes; if none came, the message says that nothing changed.
    const bool written = WriteEdit(
        [&](SaveStream f) {
            for (const MemberEdits& list : preset.edits) {
                const EditsApplied applied = ApplyEdits(m_party, f, list.edits, std::max(list.member, 0),
                                                        [&](const std::string& line) { said << QString::fromStdString(line); });
                if (!applied.result)
                    return applied.result;
            }
            return IoResult{};
        },
        /*showForm=*/false);
    if (!written)
        return false;
    // The form is refreshed before the message, so the new values are already behind it when the
    // player reads the list.
    RefreshParty(false);
    MessageBox(said.isEmpty() ? QStringLiteral("%1\n\nNothing changed: the game would have made it so already.").arg(done)
                              : QStringLiteral("%1\n\n%2").arg(done, said.join(QLatin1Char('\n'))),
               {}, MB_OK | MB_ICONINFORMATION);
    return true;
}
