#pragma once
// Prompts for tests: records every message box and help request, and answers
// the file chooser with a path chosen in advance.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Prompts.h"

struct ShownMessage {
    QWidget* owner;
    QString text;
    QString caption;
    unsigned type;
};

class FakePrompts : public Prompts {
public:
    FakePrompts() : previous_(Prompts::Install(this)) {}
    ~FakePrompts() override { Prompts::Install(previous_); }

    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type) override
    {
        messages.append({owner, text, caption, type});
        if ((type & 0x0F) == 0x0004)  // MB_YESNO
            return yesNoAnswers.isEmpty() ? 7 : yesNoAnswers.takeFirst();  // IDNO unless told
        if ((type & 0x0F) == 0x0003)  // MB_APPLYDISCARDCANCEL
            return yesNoAnswers.isEmpty() ? 2 : yesNoAnswers.takeFirst();  // IDCANCEL unless told
        return 1;  // IDOK
    }

    QString ChooseFileToOpen(QWidget*, const FileChooserOptions& options) override
    {
        chooserOptions.append(options);
        return chosenPaths.isEmpty() ? QString() : chosenPaths.takeFirst();
    }

    int ChooseFromList(QWidget*, const QString& title, const QString& prompt, const QStringList& lines,
                       const QList<bool>& choosable) override
    {
        lists.append({title, prompt, lines, choosable});
        return listAnswers.isEmpty() ? -1 : listAnswers.takeFirst();
    }

    bool ShowReport(QWidget*, const QString& title, const QString& prompt, const QStringList& lines,
                    const QString& action) override
    {
        reports.append({title, prompt, lines, {}});
        reportActions.append(action);
        return !reportAnswers.isEmpty() && reportAnswers.takeFirst();
    }

    // Each answer in turn, as typed into the one dialog: one its check
    // refuses is kept in `refusedText` with the reason, and the next is tried.
    QString AskText(QWidget*, const QString& title, const QString&, const QString& initial,
                    const std::function<QString(const QString&)>& check = {}) override
    {
        asked.append({title, initial});
        while (!textAnswers.isEmpty()) {
            const QString answer = textAnswers.takeFirst();
            const QString why = check ? check(answer) : QString();
            if (why.isEmpty())
                return answer;
            refusedText.append({answer, why});
        }
        return QString();
    }

    bool OpenHelpPage(const QUrl& page) override
    {
        helpPages.append(page);
        return browserAvailable;
    }

    void ShowHelpWindow(QWidget*, const QUrl& page) override { helpWindows.append(page); }

    QList<int> yesNoAnswers;  // IDYES (6) or IDNO (7), in turn

    struct ShownList {
        QString title;
        QString prompt;
        QStringList lines;
        QList<bool> choosable;
    };

    QStringList chosenPaths;  // answers for the chooser in turn; empty means cancelled
    QList<int> listAnswers;   // answers for the list chooser in turn; empty means cancelled
    QStringList textAnswers;  // answers for AskText in turn; empty means cancelled
    QList<QPair<QString, QString>> asked;  // each AskText's title and the text it offered
    QList<QPair<QString, QString>> refusedText;  // answers a check refused, each with its reason
    QList<ShownList> lists;
    QList<ShownList> reports;    // each report shown (its lines; `choosable` unused)
    QStringList reportActions;   // each report's action button, or empty
    QList<bool> reportAnswers;   // whether the action is chosen, in turn; empty means closed
    QList<FileChooserOptions> chooserOptions;
    QList<ShownMessage> messages;
    QList<QUrl> helpPages;
    QList<QUrl> helpWindows;     // pages shown in the program's own help window
    bool browserAvailable = true;

private:
    Prompts* previous_;
};
