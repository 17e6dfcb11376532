#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// One console line per event, written as the caller composed it: an emoji
// for the kind of event, usually the type name and a colon, then the message
// ("✅ AuthManager: Signed in"). Safe from any thread.
class Log
{
public:
    static void write(const QString &line);

    // The URL for a log line, with the values of secret query items (tokens,
    // codes, OAuth state) replaced by "<redacted>". Use it for every URL that
    // may carry a credential.
    static QString redacted(const QUrl &url);
};

// Test helper: collects every line written while it exists.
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
    friend class Log;
    void append(const QString &line);
    QStringList m_lines;
};
