/*
 * Puts each question or page before the user as a Qt dialog built on the spot, and gives the
 * answer back as a plain value once the dialog closes. Callers reach it through Current(), which
 * follows a pointer that Install can turn to another Prompts object; since the methods are
 * virtual, the replacement answers in their place. The modal dialogs live on the stack and own
 * their child widgets, so nothing of them is left after the return. The help methods differ: a
 * started opener process and the help window may both outlive the call that made them.
 */
#include "Prompts.h"

#ifdef _WIN32
#include "WindowsShell.h"
#endif

#include <algorithm>

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Afx.h"

namespace {
Prompts g_desktopPrompts;
// Never null: Install puts the address of g_desktopPrompts here when it is given nullptr, so
// Current() can dereference it unchecked.
Prompts* g_current = &g_desktopPrompts;
}  // namespace

// The low four bits of `type` choose the buttons and the next four the icon, so each part is
// masked out before it is compared. A button set other than the two handled here gets a single OK,
// and then IDOK is returned however the box was closed.
int Prompts::MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((type & 0x0F) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // MB_DEFBUTTON2 is looked at for Yes/No alone; it makes Enter answer No.
        box.setDefaultButton((type & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        // Escape and the window's close button count as No, so dismissing the question never
        // agrees to it.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    if ((type & 0x0F) == MB_APPLYDISCARDCANCEL) {
        box.setStandardButtons(QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Apply);
        box.setEscapeButton(QMessageBox::Cancel);
        box.exec();
        // The buttons are compared as objects, and whatever is neither Apply nor Discard, a
        // dismissed box included, ends as IDCANCEL.
        const QAbstractButton* pressed = box.clickedButton();
        if (pressed == box.button(QMessageBox::Apply))
            return IDYES;
        if (pressed == box.button(QMessageBox::Discard))
            return IDNO;
        return IDCANCEL;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

QString Prompts::ChooseFileToOpen(QWidget* owner, const FileChooserOptions& options)
{
    QFileDialog chooser(owner);
    chooser.setAcceptMode(options.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (options.forSaving)
        chooser.setOption(QFileDialog::DontConfirmOverwrite);  // the caller says what it does to a file there
    if (!options.title.isEmpty())
        chooser.setWindowTitle(options.title);
    // ExistingFile makes the chooser refuse a typed name that has no file; AnyFile lets one
    // through, which a file about to be created needs.
    chooser.setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    chooser.setDefaultSuffix(options.defaultSuffix);
    chooser.setNameFilter(options.nameFilters);
    chooser.setOption(QFileDialog::HideNameFilterDetails);
    chooser.setSizeGripEnabled(true);
    if (!options.initialName.isEmpty())
        chooser.selectFile(options.initialName);
    // Cancelling and an accepted chooser without a file both give the empty string, so
    // constFirst() is reached only with at least one entry.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    return chooser.selectedFiles().constFirst();
}

// Rows are added in the order of `lines`, so the row number returned is also the index into the
// caller's list.
int Prompts::ChooseFromList(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                            const QList<bool>& choosable)
{
    QDialog chooser(owner);
    chooser.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&chooser);
    auto* label = new QLabel(prompt, &chooser);
    // Plain text keeps a prompt with "<" or "&" in it from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* list = new QListWidget(&chooser);
    list->setAccessibleName(title);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i], list);
        // value(i) gives false past the end of `choosable`, so lines without an entry there are
        // shown as unavailable.
        if (!choosable.value(i)) {
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            // Screen readers are told in words too: Qt reports such an item as enabled.
            item->setData(Qt::AccessibleTextRole, lines[i] + QStringLiteral(" (unavailable)"));
        } else if (!list->currentItem()) {
            // The first choosable line becomes the current one. Where no line can be chosen there
            // is no current item, and the OK button is disabled below for that reason.
            list->setCurrentItem(item);
        }
    }
    label->setBuddy(list);
    // As wide as its longest line, within the screen; the prompt wraps to that width.
    const QRect screen = (owner ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    // The cap is four fifths of the screen's usable width: on one 1920 pixels wide, a list wanting
    // 1800 gets 1536 and scrolls sideways for the rest.
    list->setMinimumWidth(std::min(wanted, screen.width() * 4 / 5));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &chooser);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &chooser, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &chooser, &QDialog::reject);
    // Activating a line, by Enter or a double click as the platform has it, accepts the dialog
    // just as OK does.
    QObject::connect(list, &QListWidget::itemActivated, &chooser, &QDialog::accept);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (chooser.exec() != QDialog::Accepted || !list->currentItem())
        return -1;
    return list->currentRow();
}

bool Prompts::ShowReport(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                         const QString& action)
{
    QDialog report(owner);
    report.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&report);
    auto* label = new QLabel(prompt, &report);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* list = new QListWidget(&report);
    list->setAccessibleName(title);
    list->addItems(lines);
    list->setCurrentRow(0);
    label->setBuddy(list);
    const QRect screen = (owner ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(std::min(wanted, screen.width() * 4 / 5));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &report);
    bool acted = false;
    if (!action.isEmpty()) {
        QPushButton* act = buttons->addButton(action, QDialogButtonBox::AcceptRole);
        // The lambda writes to locals by reference, which holds because exec() below does not
        // return until the report is closed. Only this button sets `acted`; Close, Escape and the
        // window's own close button leave it false.
        QObject::connect(act, &QPushButton::clicked, &report, [&] {
            acted = true;
            report.accept();
        });
    }
    QObject::connect(buttons, &QDialogButtonBox::rejected, &report, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    report.exec();
    return acted;
}

// OK does not close the dialog by itself: the handler below runs `check` on the text first, and
// only an empty answer accepts. Without a `check`, the first OK accepts whatever was typed.
QString Prompts::AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& initial,
                         const std::function<QString(const QString&)>& check)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt, &dialog);
    label->setWordWrap(true);
    auto* field = new QLineEdit(initial, &dialog);
    label->setBuddy(field);
    // Wide enough that the prompt and a reason wrap to few lines, and never cut.
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 64);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* reason = new QLabel(&dialog);
    reason->setWordWrap(true);
    reason->setObjectName(QStringLiteral("reason"));
    // Hidden until a text is refused, so that it takes no room in the layout before then.
    reason->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(reason);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString why = check ? check(field->text()) : QString();
        if (why.isEmpty()) {
            dialog.accept();
            return;
        }
        // Kept open: the reason under the field, tied to it for a screen
        // reader, the text as typed, and the dialog grown to show it all.
        reason->setText(why);
        reason->show();
        reason->setAccessibleName(why);
        field->setAccessibleDescription(why);
        field->setFocus();
        field->selectAll();
        dialog.adjustSize();
    });
    field->selectAll();
    // Cancelling gives a null string, so callers should test isNull(); isEmpty() would also match
    // an empty text that was accepted.
    return dialog.exec() == QDialog::Accepted ? field->text() : QString();
}

bool Prompts::OpenHelpPage(const QUrl& page)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt hands the page to xdg-open and takes its start for success; but
    // xdg-open fails (exit 3) where it finds no browser. Asked directly, it
    // says so, and the help window takes over.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        // On the heap: a browser that xdg-open runs in its place must outlive this call.
        auto* process = new QProcess;
        // The page goes over as one argument with no shell between, so characters such as "#" or
        // "&" in it need no quoting. This wait and the next can each hold the caller for up to
        // five seconds.
        process->start(opener, {page.toString()});
        if (!process->waitForStarted(5000)) {
            delete process;
            return false;
        }
        if (!process->waitForFinished(5000)) {
            // Destroying a QProcess kills a child that is still running, so the object is freed
            // only when the child reports its end.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return true;  // still busy with a browser: it found one
        }
        // A crash leaves no meaningful exit code, hence the test of the exit status first. An exit
        // code of 3, for one, gives false here.
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
#endif
#ifdef _WIN32
    // The address keeps the #topic, which a file path cannot carry; the second argument is the
    // same page as a local path with backslashes.
    return OpenWithSystemBrowser(page.toString().toStdWString(),
                                 QDir::toNativeSeparators(page.toLocalFile()).toStdWString());
#else
    return QDesktopServices::openUrl(page);
#endif
}

// The first call builds the window and later calls reuse it, loading the new page into it. `owner`
// matters only when the window is built: its top-level window becomes the parent, and destroying
// that destroys the help window too.
void Prompts::ShowHelpWindow(QWidget* owner, const QUrl& page)
{
    // One help window at a time, kept until the user closes it.
    static QPointer<QDialog> window;
    if (!window) {
        window = new QDialog(owner ? owner->window() : nullptr, Qt::Window);
        // Closing deletes the dialog, and the QPointer then turns null by itself, so the next call
        // builds a new window instead of using a dead one.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Pomander Help"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(window);
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        window->resize(640, 560);
    }
    window->findChild<QTextBrowser*>()->setSource(page);
    window->show();
    // A window already open may lie behind others or be without focus, and show() alone would not
    // bring it forward.
    window->raise();
    window->activateWindow();
}

Prompts& Prompts::Current()
{
    return *g_current;
}

// Ownership does not pass: the caller keeps `prompts` alive for as long as it is installed.
// Handing the returned pointer to a later Install puts back what was in use before.
Prompts* Prompts::Install(Prompts* prompts)
{
    Prompts* previous = g_current;
    g_current = prompts ? prompts : &g_desktopPrompts;
    return previous;
}
