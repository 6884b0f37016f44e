#include "GoodsDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QStringListModel>

#include "game/GameText.h"
#include "ItemCatalog.h"
#include "ResourceIds.h"

const Route<CGoodsDlg> CGoodsDlg::s_routes[] = {
    {Event::Command, IDC_GOODS_APPLY, &CGoodsDlg::OnApplyChanges},
    {Event::Command, IDC_GOODS_CANCEL, &CGoodsDlg::OnCancelButton},
};

CGoodsDlg::CGoodsDlg(QWidget* parent) : CDialog(IDD_GOODS, parent) {}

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

void CGoodsDlg::SetUp(const std::string& name, const int items[kGoodsSlotCount])
{
    m_strName = name.substr(0, kNameLength);
    std::copy_n(items, kGoodsSlotCount, m_nSelections);
    m_bApplied = false;
}

void CGoodsDlg::CopySelections(int items[kGoodsSlotCount]) const
{
    std::copy_n(m_nSelections, kGoodsSlotCount, items);
}

bool CGoodsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QString::fromStdString(NameToUtf8(m_strName)) + QStringLiteral("'s Goods"));

    // The fourteen lists show one list of the 256 items, each with its own
    // selection: one model, filled once, instead of 3,584 entries added one by one.
    auto* items = new QStringListModel(ItemLabels(), this);

    // Two columns of seven, in slot order. The rectangles are in pixels of the
    // template font; their bottoms bound the dropped-down lists.
    for (int k = 0; k < kGoodsSlotCount; ++k) {
        const int top = 30 + 22 * (k / 2);
        const int left = k % 2 == 0 ? 25 : 200;
        const int right = k % 2 == 0 ? 185 : 360;
        CComboBox& list = m_cbSlots[k];
        list.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, QRect(left, top, right - left, 150), this, 0);
        list.SetFont(GetFont());
        list.SetEntries(items);
        list.SetCurSel(m_nSelections[k]);
        // Named by its place, not by the item it shows now.
        list.widget()->setAccessibleName(QStringLiteral("Goods slot %1").arg(k + 1));
    }
    return true;
}

bool CGoodsDlg::OnRoute(Event event, int id)
{
    return Dispatch(this, s_routes, event, id) || CDialog::OnRoute(event, id);
}

void CGoodsDlg::OnApplyChanges()
{
    for (int k = 0; k < kGoodsSlotCount; ++k)
        m_nSelections[k] = m_cbSlots[k].GetCurSel();
    m_bApplied = true;
    EndDialog(IDOK);
}

void CGoodsDlg::OnCancelButton()
{
    m_bApplied = false;
    EndDialog(0);
}
