#include "CommandLine.h"

#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "CWinApp.h"

int AnswerWithoutDisplay(int& argc, char** argv)
{
    bool asked = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char* flag : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            asked = asked || std::strcmp(argv[i], flag) == 0;
    }
    if (!asked)
        return -1;
    QCoreApplication core(argc, argv);
    CWinApp::DescribeApplication();
    const EditorCommandLine command = ParseEditorCommandLine(QCoreApplication::arguments());
    std::fputs(command.output.toLocal8Bit().constData(), stdout);
    std::fputs(command.error.toLocal8Bit().constData(), stderr);
    return command.exitCode;
}

EditorCommandLine ParseEditorCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Edits the party in an EarthBound save state written by ZSNES, or in the game's own battery "
                       "save (.srm)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The save state or battery save to open."),
                                 QStringLiteral("[file]"));

    EditorCommandLine result;
    const QString name = arguments.isEmpty() ? QStringLiteral("pomander") : QCoreApplication::applicationName();
    auto fail = [&](const QString& why) {
        result.run = false;
        result.exitCode = 1;
        result.error = name + QStringLiteral(": ") + why + QStringLiteral("\nTry '") + name +
                       QStringLiteral(" --help' for more information.\n");
        return result;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.run = false;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.run = false;
        result.output = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("one file at a time, please: %1 were given").arg(files.size()));
    if (!files.isEmpty())
        result.path = files.first();
    return result;
}
