/*
 * Keeps the session's access and refresh tokens in the shared SecretStore under one service name,
 * and their expiry in QSettings as a double of seconds since the epoch. Token reads go through
 * readSecret, which logs a SecretStoreError and turns it into an empty result. save writes both
 * tokens before the expiry, so a write that throws leaves the old expiry in place. clear drops the
 * expiry first, then each token, logging a failed removal and going on to the next.
 */
#include "TokenStore.h"

#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QSettings>

const QString TokenStore::accessTokenKey = QStringLiteral("auth_access_token");
const QString TokenStore::refreshTokenKey = QStringLiteral("auth_refresh_token");
const QString TokenStore::expiryKey = QStringLiteral("auth_token_expiry");

namespace {
const QString service = QStringLiteral("murrowvane.auth");

// Answers the store's value for the account, or nothing when the read throws; the failure is
// logged with the account name.
QCoro::Task<std::optional<QString>> readSecret(QString account)
{
    try {
        co_return co_await SecretStore::shared().read(service, account);
    } catch (const SecretStoreError &error) {
        Log::write(QStringLiteral("⚠️ TokenStore: Could not read %1: %2").arg(account, error.description()));
        co_return std::nullopt;
    }
}
} // namespace

QCoro::Task<std::optional<QString>> TokenStore::accessToken()
{
    return readSecret(accessTokenKey);
}

QCoro::Task<std::optional<QString>> TokenStore::refreshToken()
{
    return readSecret(refreshTokenKey);
}

std::optional<QDateTime> TokenStore::expiry()
{
    bool isNumber = false;
    const double seconds = QSettings().value(expiryKey).toDouble(&isNumber);
    if (!isNumber)
        return std::nullopt;
    // Seconds become whole milliseconds, with any remainder below a millisecond cut off: 12.3456
    // becomes 12345 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

void TokenStore::setExpiry(const std::optional<QDateTime> &expiry)
{
    QSettings settings;
    if (expiry)
        settings.setValue(expiryKey, double(expiry->toMSecsSinceEpoch()) / 1000.0);
    else
        settings.remove(expiryKey);
}

QCoro::Task<> TokenStore::save(AuthTokens tokens)
{
    co_await SecretStore::shared().write(service, accessTokenKey, tokens.accessToken);
    co_await SecretStore::shared().write(service, refreshTokenKey, tokens.refreshToken);
    // The expiry counts from the moment of saving: an expiresIn of 3600 means one hour after this
    // line runs.
    setExpiry(QDateTime::currentDateTimeUtc().addSecs(tokens.expiresIn));
}

QCoro::Task<> TokenStore::clear()
{
    // The expiry goes first, so expiry() reports nothing even when a token's removal fails below.
    setExpiry(std::nullopt);
    for (const QString &account : {accessTokenKey, refreshTokenKey}) {
        try {
            co_await SecretStore::shared().remove(service, account);
        } catch (const SecretStoreError &error) {
            Log::write(QStringLiteral("❌ TokenStore: Could not remove %1: %2").arg(account, error.description()));
        }
    }
}
