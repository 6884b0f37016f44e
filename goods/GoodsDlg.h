#pragma once
// The goods dialog: a member's fourteen goods slots, each a choice among the
// 256 items. Nothing is written here; the caller writes the slots when the
// dialog ends with "Apply Changes".

#include <string>

#include <QStringList>

#include "CComboBox.h"
#include "CDialog.h"
#include "Afx.h"
#include "game/Layout.h"

class CGoodsDlg : public CDialog {
public:
    explicit CGoodsDlg(QWidget* parent);

    // Called before the modal run with the member's name and slot contents.
    void SetUp(const std::string& name, const int items[kGoodsSlotCount]);
    bool Applied() const { return m_bApplied; }
    void CopySelections(int items[kGoodsSlotCount]) const;

    // The 256 entries every slot list shows, "Cookie - [88]" and so on.
    static const QStringList& ItemLabels();

    // For tests: the slot list of one slot.
    CComboBox& SlotList(int slot) { return m_cbSlots[slot]; }

protected:
    bool OnInitDialog() override;
    bool OnRoute(Event event, int id) override;

private:
    void OnApplyChanges();
    void OnCancelButton();

    static const Route<CGoodsDlg> s_routes[];

    int m_nSelections[kGoodsSlotCount] = {};
    std::string m_strName;  // at most five characters
    CComboBox m_cbSlots[kGoodsSlotCount];
    bool m_bApplied = false;
};
