/*
 * Runs the editing of one member's goods and equipment on copies held by the dialog. The caller
 * must use SetUp and SetEquipment before the modal run, because OnInitDialog builds the controls
 * from what they stored. While the dialog is open, the lists hold the chosen items and m_equipment
 * the equipped positions; each choice or tick updates m_equipment and then redraws the boxes
 * through ShowEquipment. The lists are read back into m_nSelections only on Apply, whereas
 * m_equipment changes at once, so the caller checks Applied() before copying anything out.
 */
#include "GoodsDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStringListModel>

#include "game/Equipment.h"
#include "game/GameText.h"
#include "game/ItemCatalog.h"
#include "ResourceIds.h"

const Route<CGoodsDlg> CGoodsDlg::s_routes[] = {
    {Event::Command, IDC_GOODS_APPLY, &CGoodsDlg::OnApplyChanges},
    {Event::Command, IDC_GOODS_CANCEL, &CGoodsDlg::OnCancelButton},
};

namespace {

// The index is an EquipSlot value cast to int, so the labels must stay in that enum's order. The
// -1 that stands for no kind gives an empty label.
const char* KindLabel(int kind)
{
    static const char* const kLabels[kEquipSlotCount] = {"Weapon", "Body", "Arms", "Other"};
    return kind >= 0 && kind < kEquipSlotCount ? kLabels[kind] : "";
}

}  // namespace

CGoodsDlg::CGoodsDlg(QWidget* parent) : CDialog(IDD_GOODS, parent) {}

// Entry n is the label of item n, which lets a list's current index serve as the item id without
// any lookup.
const QStringList& CGoodsDlg::ItemLabels()
{
    // Formatted once for the program's life: the catalogue never changes.
    static const QStringList labels = [] {
        QStringList all;
        all.reserve(kItemCount);
        for (int id = 0; id < kItemCount; ++id)
            all << QString::fromLatin1(ItemLabel(id).c_str());
        return all;
    }();
    return labels;
}

// `at` is the corner of the number, and the list begins 22 pixels to its right. In the left
// column, with `at` at 16 and a width of 140, the list spans 38 to 178, leaving room for the box
// at 182.
void CGoodsDlg::CreateItemList(CDialog* dialog, CComboBox& list, QAbstractItemModel* items, QPoint at, int width,
                               int number, int selected, const QString& name)
{
    auto* label = new QLabel(QString::number(number), dialog->ClientArea());
    label->setGeometry(dialog->MapTemplatePixels(QRect(at.x(), at.y() + 2, 18, 17)));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(at.x() + 22, at.y(), width, 150), dialog, 0);
    list.SetFont(dialog->GetFont());
    // The entries go in before the selection, which needs them to refer to.
    list.SetEntries(items);
    list.SetCurSel(selected);
    list.SetAccessibleName(name);
    label->setBuddy(list.widget());
}

// Keeps the items twice: m_nInitial stays as given, so that a changed slot can be told from an
// untouched one. Clearing m_bApplied keeps an earlier run's answer from showing through.
void CGoodsDlg::SetUp(const std::string& name, const int items[kGoodsSlotCount])
{
    m_strName = name.substr(0, kNameLength);
    std::copy_n(items, kGoodsSlotCount, m_nSelections);
    std::copy_n(items, kGoodsSlotCount, m_nInitial);
    m_bApplied = false;
}

void CGoodsDlg::SetEquipment(int member, const std::uint8_t equipment[kEquipmentCount])
{
    m_nMember = member;
    std::copy_n(equipment, kEquipmentCount, m_equipment);
}

void CGoodsDlg::CopySelections(int items[kGoodsSlotCount]) const
{
    std::copy_n(m_nSelections, kGoodsSlotCount, items);
}

void CGoodsDlg::CopyEquipment(std::uint8_t equipment[kEquipmentCount]) const
{
    std::copy_n(m_equipment, kEquipmentCount, equipment);
}

bool CGoodsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QString::fromStdString(NameToUtf8(m_strName)) + QStringLiteral("'s Goods"));

    // The fourteen lists show one list of the 256 items, each with its own
    // selection: one model, filled once, instead of 3,584 entries added one by one.
    auto* items = new QStringListModel(ItemLabels(), this);

    // Two columns of seven, in slot order: the position, the list, and
    // whether it is equipped. The rectangles are in pixels of the template
    // font; the lists' bottoms bound the dropped-down lists.
    QWidget* previous = nullptr;
    // Even k goes left and odd k right: k = 5 gives top 30 + 22 * 2 = 74 and left 250, the third
    // row of the right column, numbered 6.
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        const int top = 30 + 22 * (k / 2);
        const int left = k % 2 == 0 ? 16 : 250;
        CComboBox& list = m_cbSlots[k];
        CreateItemList(this, list, items, QPoint(left, top), 140, k + 1, m_nSelections[k],
                       QStringLiteral("Goods slot %1").arg(k + 1));
        // activated comes only from the user's choice, so setting a selection from code does not
        // run OnItemChosen.
        QObject::connect(list.widget(), &QComboBox::activated, this, [this, k](int) { OnItemChosen(k); });

        auto* box = new QCheckBox(ClientArea());
        box->setGeometry(MapTemplatePixels(QRect(left + 166, top + 2, 62, 17)));
        box->setAccessibleName(QStringLiteral("Equip slot %1").arg(k + 1));
        // clicked, unlike toggled, is not sent by setChecked, so ShowEquipment can set the boxes
        // without calling back into OnEquipToggled.
        QObject::connect(box, &QCheckBox::clicked, this, [this, k](bool on) { OnEquipToggled(k, on); });
        m_equipBoxes[k] = box;

        // The slots first, each list then its box, then Apply and Cancel.
        if (previous)
            QWidget::setTabOrder(previous, list.widget());
        QWidget::setTabOrder(list.widget(), box);
        previous = box;
    }
    QWidget::setTabOrder(previous, GetDlgItem(IDC_GOODS_APPLY));
    QWidget::setTabOrder(GetDlgItem(IDC_GOODS_APPLY), GetDlgItem(IDC_GOODS_CANCEL));
    // Has to follow the loop, since it reads every list and writes to every box.
    ShowEquipment();
    m_cbSlots[0].widget()->setFocus(Qt::TabFocusReason);  // the first slot, not Apply
    return true;
}

// Positions count from 1 while slots count from 0, so callers pass slot + 1. Passing 0 would match
// a kind with nothing equipped.
int CGoodsDlg::KindEquippedAt(int position) const
{
    for (int s = 0; s < kEquipSlotCount; ++s) {
        if (m_equipment[s] == position)
            return s;
    }
    return -1;
}

// Judges the items the lists show now, not m_nSelections, which is behind until Apply. With
// m_equipment {0, 5, 0, 0}, the fifth box is ticked and reads "Body".
void CGoodsDlg::ShowEquipment()
{
    MemberData m{};
    for (int k = 0; k < kGoodsSlotCount; ++k)
        m.goods[k] = static_cast<std::uint8_t>(m_cbSlots[k].GetCurSel() & 0xFF);
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        QCheckBox* box = m_equipBoxes[k];
        const int equipped = KindEquippedAt(k + 1);
        const auto fits = SlotForItem(m.goods[k]);
        const bool may = fits && WhyNotEquippable(m, m_nMember, *fits, k + 1).empty();
        // What is equipped decides the label first, then what could be equipped; -1 leaves the box
        // without a label.
        const int kind = equipped >= 0 ? equipped : may ? static_cast<int>(*fits) : -1;
        box->setText(QString::fromLatin1(KindLabel(kind)));
        box->setChecked(equipped >= 0);
        // Ticked: it may always be unequipped; unticked: only what may be equipped.
        box->setEnabled(equipped >= 0 || may);
        // "Worn as body armour", "Equip as the other item": words for each kind.
        const auto kindWords = [](EquipSlot slot) {
            switch (slot) {
            case EquipSlot::Weapon: return QStringLiteral("weapon");
            case EquipSlot::Body: return QStringLiteral("body armour");
            case EquipSlot::Arms: return QStringLiteral("arms armour");
            case EquipSlot::Other: return QStringLiteral("other item");
            }
            return QString();
        };
        box->setToolTip(equipped >= 0 ? QStringLiteral("Equipped as the %1").arg(kindWords(static_cast<EquipSlot>(kind)))
                        : may         ? QStringLiteral("Equip as the %1").arg(kindWords(*fits))
                                      : QStringLiteral("Not equipment this member can use"));
    }
}

void CGoodsDlg::OnItemChosen(int slot)
{
    // activated is also sent when the same entry is picked again; the comparison with m_nInitial
    // keeps that from unequipping an unchanged slot.
    if (const int kind = KindEquippedAt(slot + 1); kind >= 0 && m_cbSlots[slot].GetCurSel() != m_nInitial[slot])
        m_equipment[kind] = 0;
    ShowEquipment();
}

void CGoodsDlg::OnEquipToggled(int slot, bool on)
{
    if (on) {
        const auto fits = SlotForItem(m_cbSlots[slot].GetCurSel());
        // Overwriting the byte takes the kind from its former slot: with the weapon at 2, ticking
        // the fifth box for a weapon stores 5, and the redraw unticks the second.
        if (fits)
            m_equipment[static_cast<int>(*fits)] = static_cast<std::uint8_t>(slot + 1);  // one per kind
    } else if (const int kind = KindEquippedAt(slot + 1); kind >= 0) {
        m_equipment[kind] = 0;
    }
    // Also puts right the tick Qt has already set when the item fits no kind and nothing was
    // stored.
    ShowEquipment();
}

bool CGoodsDlg::OnRoute(Event event, int id)
{
    return Dispatch(this, s_routes, event, id) || CDialog::OnRoute(event, id);
}

void CGoodsDlg::OnApplyChanges()
{
    MemberData m{};
    // All fourteen items are gathered before the equipment check below, which passes the whole set
    // to WhyNotEquippable.
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        m_nSelections[k] = m_cbSlots[k].GetCurSel();
        m.goods[k] = static_cast<std::uint8_t>(m_nSelections[k] & 0xFF);
    }
    // A kind left on a slot whose item changed and cannot go there is taken off.
    for (int s = 0; s < kEquipSlotCount; ++s) {
        const int position = m_equipment[s];
        // The range test comes first because position - 1 is used as an index: 0 would give -1. It
        // also leaves bytes past 14 untouched.
        if (position >= 1 && position <= kGoodsSlotCount && m_nSelections[position - 1] != m_nInitial[position - 1] &&
            !WhyNotEquippable(m, m_nMember, static_cast<EquipSlot>(s), position).empty())
            m_equipment[s] = 0;
    }
    m_bApplied = true;
    EndDialog(IDOK);
}

// m_nSelections still holds what SetUp stored, as only Apply writes the lists back to it.
void CGoodsDlg::OnCancelButton()
{
    m_bApplied = false;
    EndDialog(0);
}
