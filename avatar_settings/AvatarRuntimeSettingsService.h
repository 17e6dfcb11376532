#pragma once

#include "AvatarSettingsResponse.h"
#include "AvatarSettingsUpdateRequest.h"

#include "persona/PersonaError.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The client of the backend's per-avatar runtime switches and their resets
// ("/avatar-settings/{avatar id}"). Ids are avatar-service ids. Every request
// carries the stored access token and goes through the authorized request
// path. Fails with PersonaError (notAuthenticated without a token,
// invalidURL, invalidResponse for a status outside 200..299); the authorized
// request's own errors, transport errors and DecodingError for a reply that
// is not the expected record reach the caller unchanged. Holds only the base
// URL; shows, posts and logs nothing. Main thread.
class AvatarRuntimeSettingsService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString baseURL READ baseURL CONSTANT)

public:
    // With the configured API_BASE_URL.
    explicit AvatarRuntimeSettingsService(QObject *parent = nullptr);
    // The backend base URL, used as it is: each route's path is appended.
    explicit AvatarRuntimeSettingsService(QString baseURL, QObject *parent = nullptr);

    const QString &baseURL() const { return m_baseURL; }

    // GET
    QCoro::Task<AvatarSettingsResponse> fetchSettings(QString avatarId) const;
    // PUT with the request's switches
    QCoro::Task<AvatarSettingsResponse> updateSettings(QString avatarId, AvatarSettingsUpdateRequest request) const;
    // POST ".../reset-relationship", ".../reset-tone", ".../reset-memory"
    QCoro::Task<> resetRelationship(QString avatarId) const;
    QCoro::Task<> resetTone(QString avatarId) const;
    QCoro::Task<> resetMemory(QString avatarId) const;

private:
    // The body of a 2xx answer to the avatar's route followed by `suffix`.
    QCoro::Task<QByteArray> send(QByteArray method, QString avatarId, QString suffix,
                                 std::optional<QByteArray> body = std::nullopt) const;
    QCoro::Task<> reset(QString avatarId, QString suffix) const;

    QString m_baseURL;
};
