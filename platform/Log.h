#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <concepts>
#include <cstddef>

// Each library is compiled with MURROWVANE_LOG_FOLDER naming its folder in
// CamelCase ("Stage", "NodeRuntime"; see mv_add_library); code built without
// it logs to the application's own category.
#ifndef MURROWVANE_LOG_FOLDER
#define MURROWVANE_LOG_FOLDER ""
#endif

// A folder name as a template argument.
template<std::size_t N>
struct LogFolderName
{
    constexpr LogFolderName(const char (&text)[N]) { std::copy_n(text, N, name); }
    char name[N];
};

// Where every log line goes: standard error, exactly as the caller composed
// it, and every LogCapture alive. Safe from any thread.
class LogSink
{
public:
    static void write(const QString &line);

    // "<application id>.<folder>"; the application id alone for no folder.
    static QString categoryName(const char *folder);

    // The URL for a log line, with the values of secret query items (tokens,
    // codes, OAuth state) replaced by "<redacted>".
    static QString redacted(const QUrl &url);
};

// The log of one folder: the Qt logging category
// "app.murrowvane.Murrowvane.<Folder>", on at info level and above, so the
// usual QT_LOGGING_RULES switch it ("app.murrowvane.Murrowvane.Stage.debug=true",
// "app.murrowvane.Murrowvane.Server.info=false", "app.murrowvane.Murrowvane.*.debug=true").
// Code uses it as `Log`, which names the log of the folder it is built in.
template<LogFolderName Folder>
class FolderLog
{
public:
    static const QLoggingCategory &category()
    {
        // The category keeps a pointer to its name.
        static const QByteArray name = LogSink::categoryName(Folder.name).toUtf8();
        static const QLoggingCategory category(name.constData(), QtInfoMsg);
        return category;
    }

    // One line at info level: an emoji for the kind of event, usually the
    // type name and a colon, then the message ("✅ AuthManager: Signed in").
    static void write(const QString &line)
    {
        if (category().isInfoEnabled())
            LogSink::write(line);
    }

    // One line at debug level, for what happens every frame or every audio
    // buffer: off unless the category's debug level is turned on. The line is
    // built only then.
    template<std::invocable MakeLine>
    static void debug(MakeLine &&makeLine)
    {
        if (category().isDebugEnabled())
            LogSink::write(makeLine());
    }

    // Use it for every URL that may carry a credential.
    static QString redacted(const QUrl &url) { return LogSink::redacted(url); }
};

// Inline code in headers does not use `Log`, which names another log in each
// folder that includes it: it names its own, FolderLog<"Stage">.
using Log = FolderLog<MURROWVANE_LOG_FOLDER>;

// Test helper: collects every line written while it exists (what the
// categories let through).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const; // any line containing text
    int count(const QString &text) const;     // lines containing text
    void clear();

private:
    friend class LogSink;
    void append(const QString &line);
    QStringList m_lines;
};
