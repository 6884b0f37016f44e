/*
 * Shows a file chooser through the current Prompts object, turning the stored constructor
 * arguments into its options and keeping the path that comes back.
 */
#include "CFileDialog.h"

#include <QStringList>

#include "Afx.h"
#include "Prompts.h"

QString QtNameFilters(const QString& barSeparated)
{
    const QStringList parts = barSeparated.split(u'|');
    QStringList filters;
    // Parts pair up as label, then patterns; a label without a partner is dropped.
    // "Text|*.txt;*.*||" gives "Text (*.txt *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;  // the "||" that ends the list
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // As a wildcard, "*.*" would miss names without a dot.
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

CFileDialog::CFileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName, unsigned flags,
                         const QString& filter, QWidget* parent)
    : m_parent(parent), m_defaultExt(defaultExt), m_fileName(fileName), m_flags(flags), m_filter(filter),
      m_open(openFileDialog)
{
}

int CFileDialog::DoModal()
{
    FileChooserOptions options;
    // ".txt" and "txt" both give "txt".
    options.defaultSuffix = m_defaultExt.startsWith(u'.') ? m_defaultExt.mid(1) : m_defaultExt;
    options.initialName = m_fileName;
    options.nameFilters = QtNameFilters(m_filter);
    options.mustExist = (m_flags & OFN_FILEMUSTEXIST) != 0;
    options.forSaving = !m_open;
    options.title = m_title;
    // Saving takes this call too, told apart by forSaving.
    m_path = Prompts::Current().ChooseFileToOpen(m_parent, options);
    // An empty path means cancelled, and has already replaced any earlier choice.
    return m_path.isEmpty() ? IDCANCEL : IDOK;
}
