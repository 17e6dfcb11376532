#pragma once

#include <QString>
#include <QUrl>

// Usage analytics: named signals posted as JSON to a configured endpoint.
// Off while no endpoint or application id is configured. The user
// identifier leaves the machine only as a SHA-256 hash. Main thread only.
class AnalyticsClient
{
public:
    static AnalyticsClient &shared();

    void configure(const QString &appId, const QUrl &endpoint);
    bool isEnabled() const;

    // The user that signals without one of their own are sent for; empty
    // clears it.
    void setDefaultUser(const QString &user);
    const QString &defaultUser() const { return m_defaultUser; }

    // Posts {"appId", "signal", "user", "sentAt"} and does not wait for it.
    // An empty user means the default user.
    void signal(const QString &name, const QString &user = {});

    static QString hashedUser(const QString &user);

private:
    AnalyticsClient() = default;

    QString m_appId;
    QUrl m_endpoint;
    QString m_defaultUser;
};
