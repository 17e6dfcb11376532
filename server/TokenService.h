#pragma once

#include "ApiRequest.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Database;

struct IssuedTokens
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds
};

// Sign-in codes, sessions and their token pairs. Every secret is 256 random
// bits; only its SHA-256 is stored, and none is ever logged.
class TokenService
{
public:
    TokenService(const Database &database, qint64 accessTokenLifetime, bool refreshRotation);

    static QString randomSecret();
    static QString hashed(const QString &secret);

    // A one-time code for the user, good for `codeLifetime` seconds.
    QString issueCode(const QString &userId, const QString &provider, const QString &state);
    // The user of a code issued for this provider and state; the code is used up.
    std::optional<QString> redeemCode(const QString &code, const QString &provider, const QString &state);

    IssuedTokens startSession(const QString &userId);
    // A new access token (and, with rotation on, a new refresh token) for a
    // live session; none for an unknown, rotated-out or revoked refresh token.
    std::optional<IssuedTokens> refresh(const QString &refreshToken);
    // Revokes the caller's session named by its refresh token; false when
    // the token is not one of the user's live sessions.
    bool revoke(const QString &refreshToken, const QString &userId);
    std::optional<AuthContext> verifyAccessToken(const QString &accessToken) const;
    bool isSessionLive(qint64 sessionId) const;

    qint64 accessTokenLifetime() const { return m_accessTokenLifetime; }
    qint64 now() const; // seconds since 1970, shifted for tests
    void shiftClockForTesting(qint64 seconds) { m_clockShift += seconds; }

    static constexpr qint64 codeLifetime = 120;

private:
    QString issueAccessToken(qint64 sessionId);

    const Database &m_database;
    qint64 m_accessTokenLifetime;
    bool m_refreshRotation;
    qint64 m_clockShift = 0;
};
