#pragma once
// The editor's command line: `pomander [FILE]`, with --help and --version.
// Qt's own options (-platform, -style, ...) are taken by Qt before this.

#include <QString>
#include <QStringList>

struct EditorCommandLine {
    bool run = true;      // false: print `output` or `error` and end with `exitCode`
    int exitCode = 0;
    QString output;       // for stdout: the help or the version
    QString error;        // for stderr
    QString path;         // the file to open at start, or empty
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
EditorCommandLine ParseEditorCommandLine(const QStringList& arguments);

// Answers --help and --version before the window system is brought up, so
// that they work in a terminal with no display. Returns the exit code when it
// answered, or -1 when the program should start as usual.
int AnswerWithoutDisplay(int& argc, char** argv);
