#pragma once

#include <QCommandLineParser>

#include <optional>

// The command line of a program in tools/: a QCommandLineParser with the
// options and positional arguments the program declares. --help prints the
// usage to standard output (exit status 0); there is no --help-all (Qt's
// own options, which it would list, are not taken where there is no
// display; see ToolApplication). An option the program does not
// know, an option without its value, or a count of positional arguments it
// does not take prints what is wrong and the usage to standard error (exit
// status 2), before the program has done anything. Needs a QCoreApplication:
// the usage names the program after its file.
class ToolCommandLine : public QCommandLineParser
{
public:
    explicit ToolCommandLine(const QString &description);

    // Reads the application's arguments. Nothing when the program may go on
    // (from `fewest` to `most` positional arguments, nothing unknown),
    // otherwise the status it exits with.
    std::optional<int> read(qsizetype fewest, qsizetype most);
    // For arguments the program cannot combine (e.g. neither of two modes):
    // prints the problem and the usage, and returns 2 to exit with.
    int refuse(const QString &problem) const;

    // The program's file name, as its messages begin.
    static QString programName();
};
