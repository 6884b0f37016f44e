#pragma once
// Prompts for tests: records every message box and help request, and answers
// the file chooser with a path chosen in advance.

#include <QList>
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
        return 1;  // IDOK
    }

    QString ChooseFileToOpen(QWidget*, const FileChooserOptions& options) override
    {
        chooserOptions.append(options);
        return chosenPaths.isEmpty() ? QString() : chosenPaths.takeFirst();
    }

    bool OpenHelpPage(const QUrl& page) override
    {
        helpPages.append(page);
        return true;
    }

    QStringList chosenPaths;  // answers for the chooser in turn; empty means cancelled
    QList<FileChooserOptions> chooserOptions;
    QList<ShownMessage> messages;
    QList<QUrl> helpPages;

private:
    Prompts* previous_;
};
