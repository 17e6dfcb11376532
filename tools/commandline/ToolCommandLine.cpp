/*
 * Parses a tool's arguments and decides whether it runs. read answers --help on standard output
 * with status 0. It hands a parse error, or a wrong count of positional arguments, to refuse,
 * which prints the program's file name, the problem and the usage to standard error and returns 2.
 * Needs a QCoreApplication, since both the arguments and the file path come from it.
 */
#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

ToolCommandLine::ToolCommandLine(const QString &description)
{
    setApplicationDescription(description);
    // Qt's help option would offer --help-all as well.
    addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                 QStringLiteral("Displays help on commandline options.")));
}

std::optional<int> ToolCommandLine::read(qsizetype fewest, qsizetype most)
{
    if (!parse(QCoreApplication::arguments()))
        return refuse(errorText());
    if (isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    const qsizetype given = positionalArguments().size();
    if (given >= fewest && given <= most)
        return std::nullopt;
    // E.g. fewest 1, most 3, given 0 prints "takes 1 to 3 arguments, got 0"; fewest and most both
    // 1, given 2 prints "takes 1 argument, got 2".
    const QString count = fewest == most ? QString::number(fewest) : QStringLiteral("%1 to %2").arg(fewest).arg(most);
    return refuse(most == 0 ? QStringLiteral("takes no arguments, got %1").arg(given)
                            : QStringLiteral("takes %1 argument%2, got %3")
                                  .arg(count, most == 1 ? QString() : QStringLiteral("s"))
                                  .arg(given));
}

int ToolCommandLine::refuse(const QString &problem) const
{
    std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(programName()), qPrintable(problem), qPrintable(helpText()));
    return 2;
}

QString ToolCommandLine::programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
