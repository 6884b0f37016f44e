#pragma once
// The file-open chooser, shown through Prompts.

#include <QString>

class QWidget;

inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;  // Qt's chooser has no read-only box
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
inline constexpr unsigned OFN_ENABLESIZING = 0x00800000;  // Qt's chooser is always resizable

// Converts a filter list of the form "Name|patterns|Name|patterns||" to Qt's
// "Name (patterns);;..." form. The visible name is kept as it stands; "*.*"
// means every file, as it does on the platform the form comes from.
QString QtNameFilters(const QString& barSeparated);

class CFileDialog {
public:
    CFileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName, unsigned flags,
                const QString& filter, QWidget* parent);

    int DoModal();  // IDOK when a path was chosen, IDCANCEL otherwise
    // The chooser's title, for one that is not a plain Open or Save.
    void SetTitle(const QString& title) { m_title = title; }
    QString GetPathName() const { return m_path; }

private:
    QWidget* m_parent;
    QString m_defaultExt;
    QString m_fileName;
    unsigned m_flags;
    QString m_filter;
    QString m_path;
    QString m_title;
    bool m_open;
};
