#pragma once
// A drop-down list made at run time: no free text, entries kept in the order
// added. It reports a selection change only for the user's own choice of
// another entry: never for a change made from code, nor for choosing again
// the entry already shown.

#include <QRect>
#include <QString>

class QAbstractItemModel;
class QComboBox;
class QFont;
class CDialog;

inline constexpr unsigned WS_VISIBLE = 0x10000000;
inline constexpr unsigned WS_VSCROLL = 0x00200000;
inline constexpr unsigned WS_TABSTOP = 0x00010000;
inline constexpr unsigned CBS_DROPDOWNLIST = 0x0003;

inline constexpr int CB_ERR = -1;

class CComboBox {
public:
    CComboBox() = default;
    CComboBox(const CComboBox&) = delete;  // its widget reports to this object
    CComboBox& operator=(const CComboBox&) = delete;

    // `rect` is in pixels of the templates' own font (see CDialog::MapTemplatePixels);
    // its bottom bounds the dropped-down list.
    void Create(unsigned style, const QRect& rect, CDialog* parent, int id);

    void SetFont(const QFont& font);
    void ResetContent();
    int AddString(const QString& text);  // returns the new entry's index
    void SetCurSel(int index);           // -1 clears the selection
    int GetCurSel() const;               // CB_ERR when none is selected
    int GetCount() const;
    QString GetLBText(int index) const;
    // Shows the entries of `entries`, which several lists may share (each
    // keeps its own selection), instead of entries of its own. The caller
    // keeps `entries` alive as long as the list.
    void SetEntries(QAbstractItemModel* entries);

    // A name of its own for assistive technology, read in place of the
    // entry shown (which Qt reports as a list's name on Linux), with the
    // entry shown as its value.
    void SetAccessibleName(const QString& name);

    QComboBox* widget() const { return m_box; }

private:
    void Remember();

    QComboBox* m_box = nullptr;
    int m_shown = -1;  // the entry shown before the user's next choice
};
