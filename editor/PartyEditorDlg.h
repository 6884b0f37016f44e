#pragma once
// The program's main window: the party of one open save state, shown and
// edited one member at a time.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QMap>

#include "CComboBox.h"
#include "CDialog.h"
#include "OpenSave.h"
#include "formats/BatterySave.h"
#include "game/Edits.h"
#include "game/Layout.h"
#include "game/PartyData.h"

class QFileSystemWatcher;

class CPartyEditorDlg : public CDialog {
public:
    explicit CPartyEditorDlg(QWidget* parent = nullptr);
    ~CPartyEditorDlg() override;

    // Shows the party of the open stream, or the empty form when there is none.
    // With `firstMember`, member 0 is shown; otherwise the member list's choice.
    void RefreshParty(bool firstMember);

    bool HasOpenFile() const { return m_save != nullptr; }
    // Whether the open file could only be opened to read (a read-only mount, no write permission).
    bool IsReadOnly() const { return m_save && m_readOnly; }
    // Opens a file as File, Open does once its chooser has closed: the same
    // checks, messages and, for a battery save, the slot chooser.
    void OpenPath(const QString& path);
    // A file to open as soon as the window is shown (from the command line).
    void OpenAtStart(const QString& path);
    void OnSysCommand(unsigned id) override;
    const PartyData& Party() const { return m_party; }

protected:
    bool OnInitDialog() override;
    // Escape, File > Exit and the close box: where the form holds changes not
    // yet applied, asks first whether to apply them, let them go or stay.
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnRoute(Event event, int id) override;
    void OnPaint(QPainter& dc) override;
    void OnDropFiles(const QStringList& paths) override;

    // Opens a chosen save state for update in place (or, not `forUpdate`, to
    // read only); nullptr when it cannot be.
    virtual std::FILE* OpenStateFile(const QString& path, bool forUpdate);

private:
    void OnFileOpen();
    void OnConnect();
    void OnRefresh();
    void OnCopyGame();
    void OnSlots();
    void OnBackups();
    void OnFileClose();
    void OnFileExit();
    void OnApplyChanges();
    // Writes what the form shows; true when it was written.
    bool ApplyForm();
    // Where the form holds changes not yet applied: asks whether to apply them
    // first (Apply), let them go (Discard) or stay (Cancel), before `before`
    // ("closing"). True to go on.
    bool ConfirmClose(const QString& before = QStringLiteral("closing"));
    void OnSelChangeMember();
    void OnGoods();
    void OnGame();
    void OnAbout();
    void OnHelpTopic();
    void OnKillFocusField(int id);
    // As each number is typed: the marks beside the fields follow it.
    void OnFieldTyped(int id);
    // Marks each field whose value, as the form shows it now, the game could
    // not have made (game/Legality.h), with the reason; nothing is refused.
    void UpdateMarks();
    // Party > Heal, Revive, Level Up To..., Max Out, Make Legal: for the
    // member shown, asked first, and each change said.
    void OnPreset(int id);
    // Party > Check...: what the game could not have made, with Make Legal for all.
    void OnCheck();
    // Judges and writes a preset's edits, then shows the form and says
    // `done` with each change; false when nothing was written.
    bool RunPreset(const struct Preset& preset, const QString& done);
    // Another program changed the open file (or its own write did: the guard
    // tells them apart): says so, and offers to read it again.
    void OnFileChangedOnDisk();
    // Opens `path` again for the slot being edited; with `keepTyped`, the
    // form keeps what was typed for the member being shown. False when the
    // file could not be opened again (said).
    bool ReloadFile(bool keepTyped);
    // The open file is gone from its path: offers to put its newest backup
    // back there and open it, or closes it.
    void OfferToPutBack();
    // Opens a file: for a battery save, `slot` is the game to edit, or 0 to
    // ask. Says why when it cannot, and keeps what was open.
    bool LoadPath(const QString& path, int slot);
    // After the open battery save's slots changed: the form shows the slot
    // being edited as it is now, or asks for another where it holds no game.
    void ShowSlotsAgain();
    // Why a name typed as `text` (8-bit) cannot be taken, or empty when it can.
    std::string RefusedInName(const std::string& text) const;

    // Asks which game of a battery save to edit: its slot, or -1 with `why`
    // set when the save cannot be edited (empty when the user cancelled).
    int ChooseSlot(const BatterySave& save, const QString& shownPath, QString& why);
    // Writes an edit through the open save (the file's lock, the guard, a
    // battery slot committed copy by copy, the running game's commands) and
    // says how it went: a failure is reported, and the party (and, with
    // `showForm`, the form) is read from the save again. `writes` runs the
    // party's writers on the stream it is given.
    bool WriteEdit(const std::function<IoResult(SaveStream)>& writes, bool showForm);
    // Whether the edits may be made to the member (game/Edits.h); where
    // not, says why and writes nothing.
    bool MayBeMade(const std::vector<PartyEdit>& edits, int member);
    // Writes the edits (WriteEdit), in the order given.
    bool WriteEdits(const std::vector<PartyEdit>& edits, int member, bool showForm);
    // Reads the party and shows it, without a word about a failed read.
    IoResult ShowParty(bool firstMember);
    // Closes the open stream, if any, and reports a close that failed.
    void CloseStream();
    // Refuses to write unless the open stream still holds a whole party.
    bool StillAStateFile();
    // After a failed write: what failed, and whether the file could be read back.
    void ReportWriteFailure(const IoResult& written, const IoResult& readBack);
    // The fields whose text differs from what the form showed when it was last
    // read, by their labels ("Level", "HP"), in the form's order.
    QStringList TypedChanges() const;
    // Each field's text as the form last showed it, read from the save.
    QMap<int, QString> FormTexts() const;

    static const Route<CPartyEditorDlg> s_routes[];

    // The fifteen number fields, in data-exchange order, with their held values.
    struct NumberField {
        int id;
        Field field;
        std::int32_t CPartyEditorDlg::*held;  // nullptr for experience, which is unsigned
    };
    static const NumberField s_numberFields[];

    // Each field with the label that names it.
    struct FieldLabel {
        const char* label;
        int id;
    };
    static const FieldLabel s_labels[];

    CComboBox m_cbMembers;
    PartyData m_party{};
    std::unique_ptr<OpenSave> m_save;  // the open file, or the running game
    QString m_filePath;  // as opened, or "RetroArch at HOST:PORT"
    QString m_startPath;
    QString m_lastAddress;
    QFileSystemWatcher* m_watcher = nullptr;  // the open file, for changes by other programs
    bool m_toldOfChange = false;  // the change was said once: Apply asks again
    QMap<int, QString> m_shown;   // each field's text as last read from the save
    bool m_readOnly = false;      // the file could be opened to read only: nothing is written to it

    // The form's held values.
    std::int32_t m_nMoneyInBank = 0;
    std::int32_t m_nDefense = 0;
    std::uint32_t m_nExp = 0;
    std::int32_t m_nGuts = 0;
    std::int32_t m_nHP = 0;
    std::int32_t m_nMaxHP = 0;
    std::int32_t m_nIQ = 0;
    std::int32_t m_nLevel = 0;
    std::int32_t m_nLuck = 0;
    std::int32_t m_nMoneyOnHand = 0;
    std::string m_strName;
    std::int32_t m_nOffense = 0;
    std::int32_t m_nPP = 0;
    std::int32_t m_nMaxPP = 0;
    std::int32_t m_nSpeed = 0;
    std::int32_t m_nVitality = 0;

    QIcon m_hIcon;
};
