#pragma once
// The game dialog: the game's own fields beside the party (the player's,
// the dog's and the favourite food's names, the favourite thing, text speed,
// sound and window flavour, the delivery service's stored goods) and the
// chosen member's afflictions, with Cure. The caller's writer writes what
// Apply chose, while the dialog is still open: where it cannot, the dialog
// stays open with what was typed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CComboBox.h"
#include "CDialog.h"
#include "game/Edits.h"
#include "game/PartyData.h"

class CGameDlg : public CDialog {
public:
    explicit CGameDlg(QWidget* parent);

    void SetUp(const PartyData& party, int member);
    // What Apply runs with the choice made (Edits()): true when it was
    // written, and the dialog then ends; false keeps it open as typed.
    void SetWriter(std::function<bool()> write) { m_write = std::move(write); }
    bool Applied() const { return m_bApplied; }
    // What Apply chose, judged against the party it was set up with: the
    // game's fields and the member's afflictions as edits (game/Edits.h).
    const std::vector<PartyEdit>& Edits() const { return m_edits; }

    // For tests.
    CComboBox& StoredList(int place) { return m_cbStored[place]; }
    CComboBox& AfflictionList(int group) { return m_cbAfflictions[group]; }
    CComboBox& SettingList(int k) { return m_cbSettings[k]; }

protected:
    bool OnInitDialog() override;
    bool OnRoute(Event event, int id) override;

private:
    void OnApplyChanges();
    void OnCancelButton();
    void OnCure();

    static const Route<CGameDlg> s_routes[];

    PartyData m_party{};
    int m_member = 0;
    std::vector<PartyEdit> m_edits;
    std::string m_memberName;
    CComboBox m_cbSettings[3];  // text speed, sound, flavour
    CComboBox m_cbAfflictions[kAfflictionGroupCount];
    CComboBox m_cbStored[kStoredGoodsCount];
    bool m_bApplied = false;
    std::function<bool()> m_write;
};
