// The command line: quorvel [FILE], --help and --version.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Edit, Help, Version, UsageError };
    Action action = Action::Edit;
    // Edit: the page to open as it was given (relative to the current folder), or empty.
    QString file;
    // Help and Version: what goes to standard output; UsageError: the one line for standard error.
    QString text;
};

// The exit code of a command line that cannot be used.
inline constexpr int kUsageExitCode = 2;

// argv as QStrings that keep every byte: a FILE that is not UTF-8 (a name from
// a Latin-1 system) still names its file (see fileNameBytes).
QStringList commandLineArguments(int argc, const char* const* argv);

// arguments as the program received them, its own name first. Every argument
// that is not an option is a file name as it stands; "--" ends the options, so
// a name that begins with "-" can follow it.
CommandLine parseCommandLine(const QStringList& arguments);

// Prints the help, the version or the usage error and returns the exit code;
// for Edit it prints nothing and returns -1.
int reportCommandLine(const CommandLine& command);
