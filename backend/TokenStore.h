#pragma once

#include "AuthTokens.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The backend session's token pair and its expiry, one set for the whole
// installation. The tokens are secrets: they live in the shared SecretStore
// (service "murrowvane.auth", accounts "auth_access_token" and
// "auth_refresh_token"). Only the expiry, which is no secret, stays in the
// settings under "auth_token_expiry" (seconds since 1970, a double).
class TokenStore
{
public:
    // Nothing when none is stored or the store cannot be read (logged).
    static QCoro::Task<std::optional<QString>> accessToken();
    static QCoro::Task<std::optional<QString>> refreshToken();

    // Nothing when none is stored or the stored value is not a number.
    static std::optional<QDateTime> expiry();
    // Nothing removes it.
    static void setExpiry(const std::optional<QDateTime> &expiry);

    // Stores both tokens and an expiry expiresIn seconds from now. Throws
    // SecretStoreError when the secret store refuses.
    static QCoro::Task<> save(AuthTokens tokens);
    // Removes both tokens and the expiry; a failure is logged.
    static QCoro::Task<> clear();

    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString expiryKey;
};
