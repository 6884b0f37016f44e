#include "Prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "Afx.h"

namespace {
Prompts g_desktopPrompts;
Prompts* g_current = &g_desktopPrompts;
}  // namespace

int Prompts::MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

QString Prompts::ChooseFileToOpen(QWidget* owner, const FileChooserOptions& options)
{
    QFileDialog chooser(owner);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    chooser.setDefaultSuffix(options.defaultSuffix);
    chooser.setNameFilter(options.nameFilters);
    chooser.setOption(QFileDialog::HideNameFilterDetails);
    chooser.setSizeGripEnabled(true);
    if (!options.initialName.isEmpty())
        chooser.selectFile(options.initialName);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    return chooser.selectedFiles().constFirst();
}

bool Prompts::OpenHelpPage(const QUrl& page)
{
    return QDesktopServices::openUrl(page);
}

Prompts& Prompts::Current()
{
    return *g_current;
}

Prompts* Prompts::Install(Prompts* prompts)
{
    Prompts* previous = g_current;
    g_current = prompts ? prompts : &g_desktopPrompts;
    return previous;
}
