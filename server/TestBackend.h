#pragma once

#include "FaultSwitches.h"
#include "ServerLimits.h"

#include "platform/HttpSession.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

class BackendServer;

// The local backend for other folders' tests: runs in this process on a free
// loopback port with a temporary data folder, signs test users in without the
// browser, and switches faults on. Use it from the main thread.
class TestBackend
{
public:
    struct Options
    {
        qint64 accessTokenLifetime = 3600;
        bool refreshRotation = true;
        int chunkIntervalMs = 10; // replies stream quickly in tests
        QString avatarTemplatesPath;
        QString dataPath; // empty: a fresh temporary folder
        QString callbackScheme = QStringLiteral("murrowvane"); // of the sign-in callback
        ServerLimits limits; // sizes and time-outs (tests shorten them)
        QString updateVersion; // offered by the update feed; empty: this build's
        bool logRequests = false; // a line for each request and refusal
    };

    struct User
    {
        QString id;
        QString accessToken;
        QString refreshToken;
        qint64 expiresIn = 0;
        QString deviceKey; // accepted by every route
    };

    TestBackend();
    explicit TestBackend(const Options &options);
    ~TestBackend();
    TestBackend(const TestBackend &) = delete;
    TestBackend &operator=(const TestBackend &) = delete;

    QUrl baseUrl() const;      // http://127.0.0.1:<port>
    QString baseUrlText() const; // the same, as API_BASE_URL holds it
    QUrl url(const QString &pathAndQuery) const;
    quint16 port() const;
    QString dataPath() const;
    BackendServer &server();

    // A signed-in user with a token pair, made on first use of the account.
    // With `completeProfile` the user has a name, gender and birth date.
    User signIn(const QString &account = QStringLiteral("test.user@murrowvane.local"), bool completeProfile = true);

    // A request to the backend as `user` would send it (bearer token, device
    // key, JSON accept; JSON content type when there is a body).
    HttpRequest request(const User &user, const QByteArray &method, const QString &pathAndQuery,
                        const QByteArray &body = {}) const;
    QUrl chatSocketUrl(const User &user, const std::optional<QString> &avatarId = std::nullopt) const;

    // An avatar of the avatar-service stand-in, as the creator's Export makes
    // it ("feminine" or "masculine"); returns its id.
    QString createServiceAvatar(const QString &body = QStringLiteral("feminine"));

    // "[METHOD ]PATH[*]=500|401|drop[:COUNT]", or the parts of such a rule.
    void setFault(const QString &rule);
    void setFault(const QString &path, FaultMode mode, int times = -1);
    void clearFaults();

    // Moves the server's token clock (expiry of codes and tokens).
    void advanceClock(qint64 seconds);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<BackendServer> m_server;
};
