#include "CComboBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "CDialog.h"

namespace {
// At the templates' own font a closed list is 21 pixels high and each entry of
// the dropped-down list 13.
constexpr int kClosedHeight = 21;
constexpr int kEntryHeight = 13;
// A list with a name of its own: Qt's own interface for a combo box names it
// by its current entry on Linux, so that two lists showing "Null" could not
// be told apart. This one names it by its accessible name, and keeps the rest
// of what Qt's gives a screen reader: the entry shown as its value, the list
// of entries as its child (to browse), and the actions that open the list.
class NamedList : public QAccessibleWidget {
public:
    explicit NamedList(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return Box()->accessibleName();
        if (t == QAccessible::Value)
            return Box()->currentText();
        return QAccessibleWidget::text(t);
    }

    // The dropped-down list: each entry an item of its own.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == Box()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.expanded = Box()->view()->isVisible();
        st.collapsed = !st.expanded;
        st.hasPopup = true;
        return st;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    QString localizedActionDescription(const QString& action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the list of entries");
        return QAccessibleWidget::localizedActionDescription(action);
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (Box()->view()->isVisible())
                Box()->hidePopup();
            else
                Box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// A list that, where its entry is wider than the box, shortens the entry's
// name with an ellipsis and keeps what follows its last " - [" (an item's id)
// whole; its dropped-down list is as wide as its widest entry.
class EntryBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        const QFontMetrics metrics(font());
        if (metrics.horizontalAdvance(option.currentText) > field.width()) {
            const qsizetype cut = option.currentText.lastIndexOf(QStringLiteral(" - ["));
            if (cut > 0) {
                const QString kept = option.currentText.mid(cut);
                option.currentText =
                    metrics.elidedText(option.currentText.left(cut), Qt::ElideRight,
                                       field.width() - metrics.horizontalAdvance(kept)) + kept;
            } else {
                option.currentText = metrics.elidedText(option.currentText, Qt::ElideRight, field.width());
            }
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    void showPopup() override
    {
        // The entries whole in the dropped-down list, however narrow the box.
        int widest = 0;
        const QFontMetrics metrics(view()->font());
        for (int i = 0; i < count(); ++i)
            widest = qMax(widest, metrics.horizontalAdvance(itemText(i)));
        view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QComboBox::showPopup();
    }
};

constexpr const char kOwnName[] = "pomanderOwnName";

QAccessibleInterface* NamedListFactory(const QString&, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    return box && box->property(kOwnName).toBool() ? new NamedList(box) : nullptr;
}

}  // namespace

void CComboBox::SetAccessibleName(const QString& name)
{
    static const bool installed = (QAccessible::installFactory(NamedListFactory), true);
    (void)installed;
    m_box->setProperty(kOwnName, true);
    // An interface Qt made for the list before (for an event) is dropped, so
    // that the next one asked for is this kind.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(m_box); made && !dynamic_cast<NamedList*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    m_box->setAccessibleName(name);
}

void CComboBox::Create(unsigned style, const QRect& rect, CDialog* parent, int id)
{
    m_box = new EntryBox(parent->ClientArea());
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
