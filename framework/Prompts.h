#pragma once

#include <functional>
// The edges where the program waits on the user or hands off to the desktop:
// message boxes, the file chooser and the help viewer. Tests install their
// own Prompts so that nothing modal or external ever runs under them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

struct FileChooserOptions {
    QString defaultSuffix;  // without the dot
    QString initialName;
    QString nameFilters;    // in Qt's ";;" form
    bool mustExist = false;
    // A chooser that names a file to write to (a Save-style title and button;
    // an existing file is taken without asking), titled `title` where given.
    bool forSaving = false;
    QString title;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Returns the id of the button pressed (IDOK for a single OK button;
    // IDYES or IDNO for MB_YESNO; IDYES, IDNO or IDCANCEL for Apply, Discard
    // and Cancel with MB_APPLYDISCARDCANCEL).
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);
    // Returns the chosen path, or an empty string when cancelled.
    virtual QString ChooseFileToOpen(QWidget* owner, const FileChooserOptions& options);
    // A short modal list to pick one line from; lines not `choosable` are shown
    // but cannot be picked. Returns the index picked, or -1 when cancelled.
    virtual int ChooseFromList(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                               const QList<bool>& choosable);
    // A report to read, a line each, with one button that acts on it
    // (`action`, "Make Legal") beside Close; true when the action was chosen.
    // Without `action`, only Close.
    virtual bool ShowReport(QWidget* owner, const QString& title, const QString& prompt, const QStringList& lines,
                            const QString& action);
    // A line of text to type, offered with `initial`; a null string when
    // cancelled. `check` tells why a text cannot be taken (empty when it
    // can): the dialog then stays open, the reason under the field and the
    // text as typed.
    virtual QString AskText(QWidget* owner, const QString& title, const QString& prompt, const QString& initial,
                            const std::function<QString(const QString&)>& check = {});
    // Shows a page of the help in the desktop's browser; false when it could not.
    virtual bool OpenHelpPage(const QUrl& page);
    // Shows a page of the help in a window of the program's own, for a desktop
    // with no program to show it.
    virtual void ShowHelpWindow(QWidget* owner, const QUrl& page);

    static Prompts& Current();
    // Replaces the prompts in use and returns those it replaced; nullptr
    // restores the real ones.
    static Prompts* Install(Prompts* prompts);
};
