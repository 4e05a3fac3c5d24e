// The command line, parsed with Qt's parser before any window exists, so that --help and a usage error
// need no display.
#include "CommandLine.h"

#include "FileName.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

QStringList commandLineArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromBytes(argv[i]);
    return arguments;
}

// The checks run in a fixed order: parse errors first, then help, version, and only then the
// number of files and an empty name. So "--help a b" still shows the help, though two files alone
// would be refused.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-page.html" is one unknown option, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("A small editor for writing web pages by hand."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The page to open; after \"--\" a name may begin with \"-\"."),
                                 QStringLiteral("[FILE]"));

    // Only the last part of the path is shown, "/usr/bin/quorvel" as "quorvel". An empty list has
    // no front() to read, hence the fixed name.
    const QString program = arguments.isEmpty() ? QStringLiteral("quorvel") : QFileInfo(arguments.front()).fileName();
    const QString usage = QStringLiteral("Usage: %1 [--help] [--version] [[--] FILE]").arg(program);
    // parse() only reports failure, where process() would print the message and end the program
    // itself.
    if (!parser.parse(arguments))
        return {
            // One arg() call with all three strings fills the places in a single pass, so a "%1"
            // inside the parser's message is left as typed. Chained calls would replace it.
            CommandLine::Action::UsageError, {}, QStringLiteral("%1: %2 %3").arg(program, parser.errorText(), usage)};
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), program);
        return {CommandLine::Action::Help, {}, text};
    }
    if (parser.isSet(version))
        return {
            CommandLine::Action::Version, {}, QStringLiteral("%1 %2\n").arg(program, QStringLiteral(QUORVEL_VERSION))};

    // After "--" the parser takes everything as positional, so "-- -page.html" gives the single
    // file "-page.html".
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return {CommandLine::Action::UsageError,
                {},
                QStringLiteral("%1: Only one FILE can be opened. %2").arg(program, usage)};
    // An empty name names no file; the system would take it for no name at all.
    if (files.size() == 1 && files.front().isEmpty())
        return {
            CommandLine::Action::UsageError, {}, QStringLiteral("%1: FILE cannot be empty. %2").arg(program, usage)};
    // value(0) gives an empty string when no file was named, where front() would need an element.
    return {CommandLine::Action::Edit, files.value(0), {}};
}

// The -1 for Edit cannot be mistaken for an exit code here, since the other actions return 0 or
// kUsageExitCode.
int reportCommandLine(const CommandLine& command)
{
    switch (command.action) {
    case CommandLine::Action::Edit: return -1;
    case CommandLine::Action::Help:
    // fputs adds no line break, so the version text carries its own; the usage error below gets
    // one from its format.
    case CommandLine::Action::Version: std::fputs(fileNameBytes(command.text).c_str(), stdout); return 0;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "%s\n", fileNameBytes(command.text).c_str());
        return kUsageExitCode;
    }
    return -1;
}
