/*
 * Wraps a BackendServer for tests. The constructor copies Options into ServerOptions and starts
 * the server at once; the other methods read its address or reach into its context to make users,
 * avatars, faults and clock shifts without going through HTTP. request() and chatSocketUrl() take
 * a User returned by signIn, so signIn comes first.
 */
#include "TestBackend.h"

#include "BackendServer.h"

#include <QUuid>

TestBackend::TestBackend()
    : TestBackend(Options{})
{
}

TestBackend::TestBackend(const Options &options)
{
    ServerOptions serverOptions;
    serverOptions.port = 0;
    // m_folder is declared before m_server, so the temporary folder exists before the server uses
    // it and is removed only after the server is destroyed.
    serverOptions.dataPath = options.dataPath.isEmpty() ? m_folder.path() : options.dataPath;
    serverOptions.accessTokenLifetime = options.accessTokenLifetime;
    serverOptions.refreshRotation = options.refreshRotation;
    serverOptions.chunkIntervalMs = options.chunkIntervalMs;
    serverOptions.avatarTemplatesPath = options.avatarTemplatesPath;
    serverOptions.callbackScheme = options.callbackScheme;
    serverOptions.limits = options.limits;
    serverOptions.updateVersion = options.updateVersion;
    serverOptions.logRequests = options.logRequests;
    m_server = std::make_unique<BackendServer>(serverOptions);
    m_server->start();
}

// Defined here, where BackendServer is a complete type, because std::unique_ptr needs one to
// delete it.
TestBackend::~TestBackend() = default;

QUrl TestBackend::baseUrl() const
{
    return m_server->baseUrl();
}

QString TestBackend::baseUrlText() const
{
    return baseUrl().toString();
}

QUrl TestBackend::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrlText() + pathAndQuery);
}

quint16 TestBackend::port() const
{
    return m_server->port();
}

QString TestBackend::dataPath() const
{
    return m_server->dataPath();
}

BackendServer &TestBackend::server()
{
    return *m_server;
}

TestBackend::User TestBackend::signIn(const QString &account, bool completeProfile)
{
    ServerContext &context = m_server->context();
    const UserRecord record = context.users.findOrCreate(QStringLiteral("test"), account, account.section(QLatin1Char('@'), 0, 0),
                                                         account);
    // Only gender and birth date are filled, and only when one of them is missing; the name is
    // left as stored.
    if (completeProfile && (!record.gender || !record.birthDate))
        context.users.updateProfile(record.id, std::nullopt, QStringLiteral("female"), QStringLiteral("1990-04-12"));
    const IssuedTokens tokens = context.tokens.startSession(record.id);
    // Each call starts a new session and makes a new upper-case device key, so two sign-ins of one
    // account give two independent token pairs.
    return User{record.id, tokens.accessToken, tokens.refreshToken, tokens.expiresIn,
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
}

HttpRequest TestBackend::request(const User &user, const QByteArray &method, const QString &pathAndQuery,
                                 const QByteArray &body) const
{
    // With a body, HttpRequest::json supplies the JSON content type; without one the request
    // starts empty. In both cases method and URL are set again below.
    HttpRequest request = body.isEmpty() ? HttpRequest{} : HttpRequest::json(method, url(pathAndQuery), body);
    request.method = method;
    request.url = url(pathAndQuery);
    request.setHeader("Authorization", "Bearer " + user.accessToken.toLatin1());
    request.setHeader("Accept", "application/json");
    request.setHeader("X-Device-Key", user.deviceKey.toLatin1());
    return request;
}

QUrl TestBackend::chatSocketUrl(const User &user, const std::optional<QString> &avatarId) const
{
    QUrl socketUrl = baseUrl();
    socketUrl.setScheme(QStringLiteral("ws"));
    socketUrl.setPath(QStringLiteral("/ws/"));
    // The access token and device key travel in the query string of the socket URL.
    QUrlQuery query{{QStringLiteral("token"), user.accessToken}, {QStringLiteral("device_key"), user.deviceKey}};
    if (avatarId)
        query.addQueryItem(QStringLiteral("avatar_id"), *avatarId);
    socketUrl.setQuery(query);
    return socketUrl;
}

QString TestBackend::createServiceAvatar(const QString &body)
{
    return m_server->context().serviceAvatars.exportAvatar(body, std::nullopt, std::nullopt).id;
}

void TestBackend::setFault(const QString &rule)
{
    if (const auto parsed = FaultRule::parse(rule))
        m_server->context().faults.add(*parsed);
    else
        throw AppError(QStringLiteral("Not a fault rule: %1").arg(rule));
}

void TestBackend::setFault(const QString &path, FaultMode mode, int times)
{
    FaultRule rule;
    rule.path = path;
    rule.mode = mode;
    rule.remaining = times;
    // A trailing '*' makes the rule match by prefix: "/api/avatars*" is stored as path
    // "/api/avatars" with prefix set.
    if (rule.path.endsWith(QLatin1Char('*'))) {
        rule.prefix = true;
        rule.path.chop(1);
    }
    m_server->context().faults.add(rule);
}

void TestBackend::clearFaults()
{
    m_server->context().faults.clear();
}

void TestBackend::advanceClock(qint64 seconds)
{
    m_server->context().tokens.shiftClockForTesting(seconds);
}
