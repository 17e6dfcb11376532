#pragma once

#include "AvatarCreateRequest.h"
#include "AvatarError.h"
#include "AvatarOverviewResponse.h"
#include "AvatarResponse.h"
#include "AvatarUpdateRequest.h"

#include "platform/CancellationToken.h"

#include <QString>

#include <QCoro/QCoroTask>

class StoredAvatar;

// The client of the backend's avatar records. Every request goes through the
// authorized request path (AuthService::authorizedData); its own failures
// (no token, a second 401, transport errors) reach the caller unchanged,
// everything else is an AvatarError. Ids are the avatar service's ids.
// Holds only the base URL; instances are cheap.
class AvatarService
{
public:
    // The backend base URL, without a trailing "/".
    explicit AvatarService(QString baseURL);
    // With the configured API_BASE_URL.
    static AvatarService fromEnvironment();

    const QString &baseURL() const { return m_baseURL; }

    // POST "/avatars"
    QCoro::Task<AvatarResponse> createAvatar(StoredAvatar avatar) const;
    // PATCH "/avatars/{id}"
    QCoro::Task<AvatarResponse> updateAvatar(QString id, AvatarUpdateRequest request) const;
    // GET "/avatars/overview"
    QCoro::Task<QList<AvatarOverviewResponse>> fetchOverview() const;
    // GET "/avatars"
    QCoro::Task<QList<AvatarResponse>> listAvatars(CancellationToken token = {}) const;
    // DELETE "/avatars/{id}"
    QCoro::Task<> deleteAvatar(QString id) const;
    // PATCH "/avatars/{id}/set-active"
    QCoro::Task<AvatarResponse> setActiveAvatar(QString id) const;

private:
    enum class NotFound { isError, isInvalidResponse };

    // The reply's body of a 2xx answer; fails by the client's rules.
    QCoro::Task<QByteArray> send(QByteArray method, QString path, std::optional<QByteArray> body, NotFound notFound,
                                 CancellationToken token = {}) const;
    // "/avatars/" and the id, percent-encoded, then the rest.
    static QString avatarPath(const QString &id, const QString &rest = {});

    QString m_baseURL;
};
