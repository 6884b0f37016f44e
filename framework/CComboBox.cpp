#include "CComboBox.h"

#include <QComboBox>

#include "CDialog.h"

namespace {
// At the templates' own font a closed list is 21 pixels high and each entry of
// the dropped-down list 13.
constexpr int kClosedHeight = 21;
constexpr int kEntryHeight = 13;
}  // namespace

void CComboBox::Create(unsigned style, const QRect& rect, CDialog* parent, int id)
{
    m_box = new QComboBox(parent->ClientArea());
    m_box->setEditable(false);
    m_box->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    m_box->setMaxVisibleItems(qMax(1, (rect.height() - kClosedHeight) / kEntryHeight));
    const QRect closed(rect.topLeft(), QSize(rect.width(), qMin(kClosedHeight, rect.height())));
    m_box->setGeometry(parent->MapTemplatePixels(closed));
    QObject::connect(m_box, &QComboBox::activated, parent, [this, parent, id](int index) {
        if (index == m_shown)
            return;
        m_shown = index;
        parent->SendNotify(Event::SelChange, id);
    });
    parent->RegisterControl(id, m_box);
    m_box->setVisible((style & WS_VISIBLE) != 0);
}

void CComboBox::SetFont(const QFont& font)
{
    // A list shows its dialog's font already; setting the same one again
    // would only make Qt resolve and polish it once more.
    if (font != m_box->font())
        m_box->setFont(font);
}

void CComboBox::ResetContent()
{
    m_box->clear();
    Remember();
}

int CComboBox::AddString(const QString& text)
{
    m_box->addItem(text);
    Remember();
    return m_box->count() - 1;
}

void CComboBox::SetCurSel(int index)
{
    m_box->setCurrentIndex(index);
    Remember();
}

void CComboBox::Remember()
{
    m_shown = m_box->currentIndex();
}

int CComboBox::GetCurSel() const
{
    return m_box->currentIndex();
}

int CComboBox::GetCount() const
{
    return m_box->count();
}

QString CComboBox::GetLBText(int index) const
{
    return m_box->itemText(index);
}

void CComboBox::SetEntries(QAbstractItemModel* entries)
{
    m_box->setModel(entries);
    Remember();
}
