#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The application's command line (the arguments after the program name, Qt's
// own options already taken out by the application object).
struct LaunchOptions
{
    bool showHelp = false;
    bool registerUrlScheme = false;
    // `--tool NAME`: a developer tool's window, opened after the usual start-up.
    std::optional<QString> tool;
    // Links handed over by the browser (the sign-in callback).
    QList<QUrl> urls;
    // Not empty: the command line cannot be used; say so and end.
    QString error;

    // toolNames are the tools `--tool` accepts.
    static LaunchOptions parse(const QStringList &arguments, const QStringList &toolNames);
    // Whether the raw arguments ask for help, before anything else is made.
    static bool asksForHelp(const QStringList &arguments);
    // Usage, options and the developer tools with their one-line summaries.
    static QString helpText(const QList<std::pair<QString, QString>> &tools);
};
