#pragma once
// The goods dialog: a member's fourteen goods slots, each a choice among the
// 256 items, and beside each whether it is equipped and as what. A slot may be
// equipped as the game's equip menu allows (equipment of that kind that the
// member may use), one slot per kind. Nothing is written here; the caller
// writes the slots and the equipment when the dialog ends with "Apply Changes".

#include <cstdint>
#include <string>

#include <QPoint>
#include <QStringList>

#include "CComboBox.h"
#include "CDialog.h"
#include "Afx.h"
#include "game/Layout.h"

class QAbstractItemModel;
class QCheckBox;

class CGoodsDlg : public CDialog {
public:
    explicit CGoodsDlg(QWidget* parent);

    // Called before the modal run with the member's name and slot contents.
    void SetUp(const std::string& name, const int items[kGoodsSlotCount]);
    // The member (0 Ness to 3 Poo) and the four equipment bytes (goods
    // positions 1 to 14, 0 for none; past 14 kept as they are).
    void SetEquipment(int member, const std::uint8_t equipment[kEquipmentCount]);
    bool Applied() const { return m_bApplied; }
    void CopySelections(int items[kGoodsSlotCount]) const;
    void CopyEquipment(std::uint8_t equipment[kEquipmentCount]) const;

    // The 256 entries every slot list shows, "Cookie - [88]" and so on.
    static const QStringList& ItemLabels();
    // A list of `items` at `at` (pixels of the template font), `width` wide,
    // with `number` beside it as its label, named `name` for assistive
    // technology (by its place, not by the item it shows).
    static void CreateItemList(CDialog* dialog, CComboBox& list, QAbstractItemModel* items, QPoint at, int width,
                               int number, int selected, const QString& name);

    // For tests: the slot list of one slot, and its equip box.
    CComboBox& SlotList(int slot) { return m_cbSlots[slot]; }
    QCheckBox* EquipBox(int slot) const { return m_equipBoxes[slot]; }

protected:
    bool OnInitDialog() override;
    bool OnRoute(Event event, int id) override;

private:
    void OnApplyChanges();
    void OnCancelButton();
    // The slot's list chose another item: a slot naming it is unequipped,
    // as the game's take-away does.
    void OnItemChosen(int slot);
    void OnEquipToggled(int slot, bool on);
    // Shows each box's kind, its state and whether it may be ticked.
    void ShowEquipment();
    // The slot (0 to 3) that names goods position `position`, first in the
    // order weapon, body, arms, other; -1 for none.
    int KindEquippedAt(int position) const;

    static const Route<CGoodsDlg> s_routes[];

    int m_nSelections[kGoodsSlotCount] = {};
    int m_nInitial[kGoodsSlotCount] = {};
    std::uint8_t m_equipment[kEquipmentCount] = {};
    int m_nMember = 0;
    std::string m_strName;  // at most five characters
    CComboBox m_cbSlots[kGoodsSlotCount];
    QCheckBox* m_equipBoxes[kGoodsSlotCount] = {};
    bool m_bApplied = false;
};
