/*
 * Backs LogSink and LogCapture with two process-wide objects, a mutex and a list of live captures,
 * each created on first use. write sends a line to standard error and then to every registered
 * capture under that one mutex, so lines from different threads do not interleave and a capture
 * cannot be unregistered mid-append. redacted masks the values of query items whose key looks
 * secret.
 */
#include "Log.h"

#include "AppIdentity.h"

#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex &logMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<LogCapture *> &captures()
{
    static std::vector<LogCapture *> list;
    return list;
}

bool isSecretKey(const QString &key)
{
    // Matching is by substring of the lower-cased key, so "access_token", "apiKey" and
    // "client_secret" all match, and so does any key containing "code" or "state", such as
    // "country_code".
    static const QStringList secretParts{QStringLiteral("token"), QStringLiteral("code"),
                                         QStringLiteral("state"), QStringLiteral("key"),
                                         QStringLiteral("secret"), QStringLiteral("password")};
    const QString lower = key.toLower();
    return std::any_of(secretParts.begin(), secretParts.end(),
                       [&](const QString &part) { return lower.contains(part); });
}
} // namespace

void LogSink::write(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    std::lock_guard lock(logMutex());
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    for (LogCapture *capture : captures())
        capture->append(line);
}

QString LogSink::categoryName(const char *folder)
{
    const QString id = AppIdentity::applicationId();
    // An empty folder string, the default MURROWVANE_LOG_FOLDER, gives the bare application id;
    // "Stage" gives "<id>.Stage".
    return *folder ? id + QLatin1Char('.') + QLatin1String(folder) : id;
}

QString LogSink::redacted(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString();
    QUrlQuery query(url);
    // Keys are compared in fully decoded form, so a percent-encoded key still matches.
    auto items = query.queryItems(QUrl::FullyDecoded);
    for (auto &item : items) {
        if (isSecretKey(item.first))
            item.second = QStringLiteral("<redacted>");
    }
    QUrlQuery safe;
    safe.setQueryItems(items);
    QUrl copy(url);
    copy.setQuery(safe);
    return copy.toString(QUrl::DecodeReserved);
}

LogCapture::LogCapture()
{
    std::lock_guard lock(logMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(logMutex());
    auto &list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(logMutex());
    return m_lines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    std::lock_guard lock(logMutex());
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [&](const QString &line) { return line.contains(text); }));
}

void LogCapture::clear()
{
    std::lock_guard lock(logMutex());
    m_lines.clear();
}

void LogCapture::append(const QString &line)
{
    m_lines.append(line); // called with the log mutex held
}
