#pragma once

#include "Avatar2DRenderParams.h"
#include "AvatarRenderParams.h"
#include "CreateAnonymousUserResponse.h"
#include "RPMAPIError.h"

#include "platform/CancellationToken.h"
#include "platform/HttpSession.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The avatar service's client: downloads of an avatar's model, metadata and
// image from the model-file endpoint, and the backend's routes under
// "ready-player-me/" (anonymous user, creator token, user link). Every
// request goes through AuthService::authorizedData; failures are
// RPMAPIError. Avatar and user ids must be plain ids ([A-Za-z0-9_-]+), else
// the call fails with invalidURL before anything is sent.
class ReadyPlayerMeAPI
{
public:
    // baseURL: the REST base (held, unused); modelsBaseURL: the model-file
    // base, without a trailing "/".
    ReadyPlayerMeAPI(QString baseURL, QString modelsBaseURL);
    // With the configured AVATAR_SERVICE_API_URL and AVATAR_MODELS_BASE_URL.
    static ReadyPlayerMeAPI fromEnvironment();

    const QString &baseURL() const { return m_baseURL; }
    const QString &modelsBaseURL() const { return m_modelsBaseURL; }

    // {modelsBaseURL}/{id}.glb[?params]
    QCoro::Task<QByteArray> fetchAvatarModel(QString avatarId, std::optional<AvatarRenderParams> params = std::nullopt,
                                             CancellationToken token = {}) const;
    // {modelsBaseURL}/{id}.json, as raw bytes (see AvatarMetadata::decode).
    QCoro::Task<QByteArray> fetchAvatarMetadata(QString avatarId, CancellationToken token = {}) const;
    // {modelsBaseURL}/{id}.png?params, or ?scene=…&size=… without params.
    QCoro::Task<QByteArray> fetchAvatarImage(QString avatarId, AvatarRenderParams::AvatarScene scene, qint64 size,
                                             std::optional<Avatar2DRenderParams> params = std::nullopt,
                                             CancellationToken token = {}) const;

    QCoro::Task<CreateAnonymousUserResponse> createAnonymousUser() const;
    // The creator page's token, for the given avatar-service user if any.
    QCoro::Task<QString> getToken(std::optional<QString> userId = std::nullopt) const;
    // Links the avatar-service user to the signed-in backend user; returns
    // the linked id.
    QCoro::Task<QString> linkRPMUser(QString rpmUserId) const;

private:
    QCoro::Task<QByteArray> download(QString avatarId, QString suffix, CancellationToken token) const;
    QCoro::Task<QByteArray> backendRoute(QByteArray method, QString path, QByteArray body) const;
    static QCoro::Task<QByteArray> performRequest(HttpRequest request, CancellationToken token);

    QString m_baseURL;
    QString m_modelsBaseURL;
};
