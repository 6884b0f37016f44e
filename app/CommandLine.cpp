/*
 * Parses the editor's command line and answers what needs no window. ParseEditorCommandLine prints
 * nothing and does not exit: it returns a result that says whether to run and, if not, what to
 * print and with which code. AnswerWithoutDisplay calls it under a short-lived QCoreApplication
 * and does the printing; when it returns -1 the editor starts and parses the same arguments again.
 * The parser has to accept Qt's own options as well, or it would refuse them before QApplication
 * sees them.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "CWinApp.h"

#ifdef _WIN32
#include "WindowsShell.h"
#endif

int AnswerWithoutDisplay(int& argc, char** argv)
{
    // Parsed before the window system is brought up: help, the version and a
    // refused command line need no display.
    QCoreApplication core(argc, argv);
    // Comes before the parse, which reads the application's name and version for its messages.
    CWinApp::DescribeApplication();
    const EditorCommandLine command = ParseEditorCommandLine(QCoreApplication::arguments());
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // With no display and no platform asked for, Qt would end in "Reinstalling
    // the application may fix this problem": say what is missing instead.
    const bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
                               QCoreApplication::arguments().contains(QStringLiteral("-platform"));
    // Only a command line that would open the window is stopped here, so --help still works with
    // no display. A variable set to nothing counts as missing.
    if (command.run && !platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("pomander: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set): the editor needs a "
                   "desktop session.\npomander-cli shows and edits saves without one: pomander-cli show FILE, "
                   "pomander-cli set FILE --member 0 level=99 (see pomander-cli --help).\n",
                   stderr);
        return 1;
    }
#endif
    if (command.run)
        return -1;
#ifdef _WIN32
    UseParentConsole();
#endif
    // Cleared so that an error left by an earlier call is not blamed on this write; a failure that
    // sets no errno is reported as EIO.
    errno = 0;
    const QByteArray output = command.output.toLocal8Bit();
    // Short output sits in stdout's buffer, so a full disk may show only at the flush: both
    // results count.
    const bool written = std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stdout) ==
                             static_cast<std::size_t>(output.size()) &&
                         std::fflush(stdout) == 0;
    // Saved at once, since the write to stderr may change errno.
    const int error = errno;
    std::fputs(command.error.toLocal8Bit().constData(), stderr);
    if (!written) {
        std::fprintf(stderr, "pomander: writing the output failed: %s\n", std::strerror(error ? error : EIO));
        return 2;
    }
    return command.exitCode;
}

EditorCommandLine ParseEditorCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // -platform, as Qt spells it
    parser.setApplicationDescription(
        QStringLiteral("Edits the party in an EarthBound save state of ZSNES, Snes9x, RetroArch or Mesen 2, or in "
                       "the game's own battery save (.srm)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options, which QApplication takes for itself: accepted here
    // too, so that they may stand beside ours (pomander -platform offscreen --version).
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
                             "stylesheet", "session", "qwindowgeometry", "qwindowicon", "qwindowtitle", "geometry",
                             "title", "name", "fontengine", "dialogs", "qmljsdebugger"}) {
        // The value name makes the option take the next argument: in "-platform offscreen a.srm"
        // only a.srm is left as the file.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These take no value, so a file name after one of them stays a file name.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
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
    // parse() only reports, where process() would print and exit by itself. A bad option is
    // refused even beside --help.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // addHelpOption also adds --help-all but returns only the help option, so this one is asked
    // for by name.
    if (parser.isSet(QStringLiteral("help-all"))) {
        result.run = false;
        result.output = parser.helpText() +
                        QStringLiteral("\nQt's own options are taken too: -platform NAME, -display DISPLAY, -style "
                                       "STYLE, -stylesheet FILE, -geometry GEOMETRY, -reverse and the others its "
                                       "documentation lists under QApplication and QGuiApplication.\n");
        return result;
    }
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
