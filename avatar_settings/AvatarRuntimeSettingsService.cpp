/*
 * Builds and sends the avatar-settings requests. Each public call hands a method, the avatar id
 * and a route suffix to send. send attaches the stored access token, percent-encodes the id into
 * one path segment, goes through AuthService::authorizedData and returns the body of a 2xx reply.
 * Fetch and update decode that body as an AvatarSettingsResponse, while the three resets only read
 * a status text from it.
 */
#include "AvatarRuntimeSettingsService.h"

#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "core/Environment.h"
#include "platform/HttpSession.h"
#include "platform/JsonReader.h"
#include "platform/UrlText.h"

AvatarRuntimeSettingsService::AvatarRuntimeSettingsService(QObject *parent)
    : AvatarRuntimeSettingsService(Environment::apiBaseURL(), parent)
{
}

AvatarRuntimeSettingsService::AvatarRuntimeSettingsService(QString baseURL, QObject *parent)
    : QObject(parent)
    , m_baseURL(std::move(baseURL))
{
}

QCoro::Task<AvatarSettingsResponse> AvatarRuntimeSettingsService::fetchSettings(QString avatarId) const
{
    const QByteArray body = co_await send("GET", std::move(avatarId), QString());
    co_return AvatarSettingsResponse::decode(body);
}

QCoro::Task<AvatarSettingsResponse> AvatarRuntimeSettingsService::updateSettings(QString avatarId,
                                                                                 AvatarSettingsUpdateRequest request) const
{
    const QByteArray body = co_await send("PUT", std::move(avatarId), QString(), request.encode());
    co_return AvatarSettingsResponse::decode(body);
}

QCoro::Task<> AvatarRuntimeSettingsService::resetRelationship(QString avatarId) const
{
    // Returns the task that reset builds rather than awaiting it; the suffix is appended after the
    // encoded id.
    return reset(std::move(avatarId), QStringLiteral("/reset-relationship"));
}

QCoro::Task<> AvatarRuntimeSettingsService::resetTone(QString avatarId) const
{
    return reset(std::move(avatarId), QStringLiteral("/reset-tone"));
}

QCoro::Task<> AvatarRuntimeSettingsService::resetMemory(QString avatarId) const
{
    return reset(std::move(avatarId), QStringLiteral("/reset-memory"));
}

QCoro::Task<> AvatarRuntimeSettingsService::reset(QString avatarId, QString suffix) const
{
    const QByteArray body = co_await send("POST", std::move(avatarId), std::move(suffix));
    // The reply must be {"status": text}; its value says nothing more.
    JsonReader::parse(body).string(u"status");
}

QCoro::Task<QByteArray> AvatarRuntimeSettingsService::send(QByteArray method, QString avatarId, QString suffix,
                                                           std::optional<QByteArray> body) const
{
    // Read before the first suspension: the client may be gone after it.
    const QString baseURL = m_baseURL;
    // The token is fetched anew for every request, and without one the call fails before any URL
    // is built.
    const std::optional<QString> token = co_await TokenStore::accessToken();
    if (!token)
        throw PersonaError::notAuthenticated();
    // The id stays one path segment whatever it holds; without one there is
    // no avatar to address.
    const QString path = QStringLiteral("/avatar-settings/") + QString::fromLatin1(QUrl::toPercentEncoding(avatarId));
    // An empty id is refused the same way as a base URL that does not parse, rather than sending
    // ".../avatar-settings/" plus the suffix. Example: the id a/b becomes a%2Fb, giving
    // ".../avatar-settings/a%2Fb/reset-tone".
    const std::optional<QUrl> url = avatarId.isEmpty() ? std::nullopt : UrlText::parse(baseURL + path + suffix);
    if (!url)
        throw PersonaError::invalidURL();

    HttpRequest request;
    request.method = std::move(method);
    request.url = *url;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    // Only the PUT passes a body, so the GET and the reset POSTs go without a Content-Type.
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = *body;
    }
    request.setHeader("Accept", "application/json");
    const HttpResponse response = co_await AuthService::authorizedData(std::move(request));
    // Any status outside 2xx becomes invalidResponse carrying the status and the body text, so
    // callers never decode an error body.
    if (!response.isSuccess())
        throw PersonaError::invalidResponse(response.statusCode, response.bodyText());
    co_return response.body;
}
