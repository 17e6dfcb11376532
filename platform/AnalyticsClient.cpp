/*
 * Sends usage signals in the background. signal() checks the configuration, builds the JSON body
 * with a hashed user and a UTC timestamp, and hands the request to a detached task. That task only
 * logs a refusal or a transport failure. The configuration and default user live on the one shared
 * instance, so signals sent before configure() are dropped.
 */
#include "AnalyticsClient.h"

#include "HttpSession.h"
#include "Log.h"
#include "Tasks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QCoro::Task<> post(HttpRequest request, QString name)
{
    try {
        const HttpResponse response = co_await HttpSession::shared().send(request);
        // A refused signal is logged, never thrown, since the caller has already moved on.
        if (!response.isSuccess())
            Log::write(QStringLiteral("⚠️ AnalyticsClient: Signal \"%1\" refused with status %2")
                           .arg(name)
                           .arg(response.statusCode));
    } catch (const TransportError &error) {
        Log::write(QStringLiteral("⚠️ AnalyticsClient: Could not send \"%1\": %2").arg(name, error.description()));
    }
}
} // namespace

AnalyticsClient &AnalyticsClient::shared()
{
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::configure(const QString &appId, const QUrl &endpoint)
{
    m_appId = appId;
    m_endpoint = endpoint;
}

bool AnalyticsClient::isEnabled() const
{
    return !m_appId.isEmpty() && m_endpoint.isValid() && !m_endpoint.isEmpty();
}

void AnalyticsClient::setDefaultUser(const QString &user)
{
    m_defaultUser = user;
}

void AnalyticsClient::signal(const QString &name, const QString &user)
{
    if (!isEnabled())
        return;
    // An explicit user wins over the default. With both empty, the body's user is JSON null.
    const QString who = user.isEmpty() ? m_defaultUser : user;
    const QJsonObject body{
        {QStringLiteral("appId"), m_appId},
        {QStringLiteral("signal"), name},
        {QStringLiteral("user"), who.isEmpty() ? QJsonValue() : QJsonValue(hashedUser(who))},
        {QStringLiteral("sentAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    HttpRequest request = HttpRequest::json("POST", m_endpoint, QJsonDocument(body).toJson(QJsonDocument::Compact));
    request.timeout = std::chrono::seconds(15);
    spawn(post(std::move(request), name), QStringLiteral("AnalyticsClient"));
}

QString AnalyticsClient::hashedUser(const QString &user)
{
    // The lowercase hex of the SHA-256 digest is always 64 characters, and the same user gives the
    // same value.
    return QString::fromLatin1(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex());
}
