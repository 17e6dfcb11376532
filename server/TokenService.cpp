/*
 * Issues and checks the server's secrets: one-time sign-in codes, sessions named by refresh
 * tokens, and access tokens tied to a session. Every lookup hashes the presented secret with
 * hashed() and compares it to the stored hash. Every expiry is compared against now(), so the test
 * clock shift moves all of them together. Issuing a code or an access token first purges the
 * expired rows of its table.
 */
#include "TokenService.h"

#include "Database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

QString TokenService::randomSecret()
{
    // The 32 bytes are filled as eight 32-bit words. Base64url without padding turns them into 43
    // characters that need no escaping in a URL.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TokenService::hashed(const QString &secret)
{
    // Hex SHA-256 is 64 characters. A given secret always maps to the same hash, which is what the
    // lookups by hash rely on.
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TokenService::TokenService(const Database &database, qint64 accessTokenLifetime, bool refreshRotation)
    : m_database(database)
    , m_accessTokenLifetime(accessTokenLifetime)
    , m_refreshRotation(refreshRotation)
{
}

qint64 TokenService::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockShift;
}

QString TokenService::issueCode(const QString &userId, const QString &provider, const QString &state)
{
    const QString code = randomSecret();
    m_database.run(QStringLiteral("DELETE FROM auth_codes WHERE expires_at <= ?"), {now()});
    m_database.run(QStringLiteral("INSERT INTO auth_codes (code_hash, user_id, provider, state, expires_at) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {hashed(code), userId, provider, hashed(state), now() + codeLifetime});
    return code;
}

std::optional<QString> TokenService::redeemCode(const QString &code, const QString &provider, const QString &state)
{
    std::optional<QString> userId;
    m_database.transaction([&] {
        QSqlQuery row = m_database.run(
            QStringLiteral("SELECT user_id, provider, state, expires_at FROM auth_codes WHERE code_hash = ?"),
            {hashed(code)});
        if (!row.next())
            return;
        // Expiry is strict: a code issued at t=1000 expires at 1120 and is refused when now() is
        // 1120.
        const bool good = row.value(1).toString() == provider && row.value(2).toString() == hashed(state)
                          && row.value(3).toLongLong() > now();
        const QString owner = row.value(0).toString();
        // The select is finished before the DELETE in the same transaction, so its result set is
        // released first.
        row.finish();
        // A code is spent by its first use, good or not.
        m_database.run(QStringLiteral("DELETE FROM auth_codes WHERE code_hash = ?"), {hashed(code)});
        if (good)
            userId = owner;
    });
    return userId;
}

QString TokenService::issueAccessToken(qint64 sessionId)
{
    const QString token = randomSecret();
    m_database.run(QStringLiteral("DELETE FROM access_tokens WHERE expires_at <= ?"), {now()});
    m_database.run(QStringLiteral("INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES (?, ?, ?)"),
                   {hashed(token), sessionId, now() + m_accessTokenLifetime});
    return token;
}

IssuedTokens TokenService::startSession(const QString &userId)
{
    IssuedTokens tokens;
    tokens.refreshToken = randomSecret();
    tokens.expiresIn = m_accessTokenLifetime;
    // The session row and its first access token are written in one transaction, and the new
    // session's id comes from lastInsertId.
    m_database.transaction([&] {
        const QSqlQuery insert = m_database.run(
            QStringLiteral("INSERT INTO sessions (user_id, refresh_hash, created_at) VALUES (?, ?, ?)"),
            {userId, hashed(tokens.refreshToken), now()});
        tokens.accessToken = issueAccessToken(insert.lastInsertId().toLongLong());
    });
    return tokens;
}

std::optional<IssuedTokens> TokenService::refresh(const QString &refreshToken)
{
    std::optional<IssuedTokens> tokens;
    m_database.transaction([&] {
        QSqlQuery row = m_database.run(
            QStringLiteral("SELECT id FROM sessions WHERE refresh_hash = ? AND revoked = 0"), {hashed(refreshToken)});
        if (!row.next())
            return;
        const qint64 sessionId = row.value(0).toLongLong();
        row.finish();
        IssuedTokens issued;
        // Without rotation, the caller's refresh token is handed back unchanged and stays valid.
        // With rotation, the stored hash is replaced, so the old token no longer finds the
        // session.
        issued.refreshToken = refreshToken;
        if (m_refreshRotation) {
            issued.refreshToken = randomSecret();
            m_database.run(QStringLiteral("UPDATE sessions SET refresh_hash = ? WHERE id = ?"),
                           {hashed(issued.refreshToken), sessionId});
        }
        // Earlier access tokens of the session are not touched; they stay valid until they expire.
        issued.accessToken = issueAccessToken(sessionId);
        issued.expiresIn = m_accessTokenLifetime;
        tokens = issued;
    });
    return tokens;
}

bool TokenService::revoke(const QString &refreshToken, const QString &userId)
{
    bool revoked = false;
    m_database.transaction([&] {
        // The user id must match too, so a refresh token revokes only a session of the user named
        // here.
        QSqlQuery row = m_database.run(
            QStringLiteral("SELECT id FROM sessions WHERE refresh_hash = ? AND user_id = ? AND revoked = 0"),
            {hashed(refreshToken), userId});
        if (!row.next())
            return;
        const qint64 sessionId = row.value(0).toLongLong();
        row.finish();
        m_database.run(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id = ?"), {sessionId});
        // Deleting the session's access tokens ends them at once rather than at expiry;
        // verifyAccessToken would also refuse them through s.revoked.
        m_database.run(QStringLiteral("DELETE FROM access_tokens WHERE session_id = ?"), {sessionId});
        revoked = true;
    });
    return revoked;
}

std::optional<AuthContext> TokenService::verifyAccessToken(const QString &accessToken) const
{
    // An empty token is refused without a query.
    if (accessToken.isEmpty())
        return std::nullopt;
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT s.user_id, s.id, a.expires_at FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
                       "WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked = 0"),
        {hashed(accessToken), now()});
    if (!row.next())
        return std::nullopt;
    AuthContext context;
    context.userId = row.value(0).toString();
    context.sessionId = row.value(1).toLongLong();
    context.tokenExpiresAt = row.value(2).toLongLong();
    return context;
}

bool TokenService::isSessionLive(qint64 sessionId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT revoked FROM sessions WHERE id = ?"), {sessionId});
    // An unknown session id counts as not live.
    return row.next() && row.value(0).toInt() == 0;
}
