/*
 * Builds avatar-service requests and runs each through AuthService::authorizedData, turning every
 * failure into RPMAPIError. Model, metadata and image downloads go through download, which checks
 * the avatar id and joins it to the models base URL. Backend routes go through backendRoute, under
 * AuthService's base URL plus "/ready-player-me/". performRequest then maps auth errors and HTTP
 * statuses to error kinds.
 */
#include "ReadyPlayerMeAPI.h"

#include "AuthService.h"

#include "core/Environment.h"
#include "platform/JsonReader.h"
#include "platform/UrlText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
HttpRequest jsonRequest(const QByteArray &method, const QUrl &url, const QByteArray &body = {})
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    // Every request carries a JSON content type, including bodiless GETs and downloads.
    request.setHeader("Content-Type", "application/json");
    return request;
}

// Only network, decoding and unauthorized auth errors keep their meaning; every other kind becomes
// invalidResponse.
RPMAPIError translated(const AuthError &error)
{
    switch (error.kind()) {
    case AuthError::Kind::networkError:
        return RPMAPIError::networkError(error.underlying());
    case AuthError::Kind::decodingError:
        return RPMAPIError::decodingError(error.underlying());
    case AuthError::Kind::unauthorized:
        return RPMAPIError::unauthorized();
    default:
        return RPMAPIError::invalidResponse();
    }
}
} // namespace

ReadyPlayerMeAPI::ReadyPlayerMeAPI(QString baseURL, QString modelsBaseURL)
    : m_baseURL(std::move(baseURL))
    , m_modelsBaseURL(std::move(modelsBaseURL))
{
}

ReadyPlayerMeAPI ReadyPlayerMeAPI::fromEnvironment()
{
    return ReadyPlayerMeAPI(Environment::avatarServiceAPIURL(), Environment::avatarModelsBaseURL());
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::fetchAvatarModel(QString avatarId, std::optional<AvatarRenderParams> params,
                                                           CancellationToken token) const
{
    // The query is appended only when params are given, so the suffix is either ".glb" alone or
    // ".glb?" followed by the params' query string.
    const QString query = params ? QLatin1Char('?') + params->queryString() : QString();
    co_return co_await download(avatarId, QStringLiteral(".glb") + query, token);
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::fetchAvatarMetadata(QString avatarId, CancellationToken token) const
{
    co_return co_await download(avatarId, QStringLiteral(".json"), token);
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::fetchAvatarImage(QString avatarId, AvatarRenderParams::AvatarScene scene,
                                                           qint64 size, std::optional<Avatar2DRenderParams> params,
                                                           CancellationToken token) const
{
    // Given params replace scene and size entirely; without them, a size of 256 ends the query in
    // "&size=256" after the scene's raw value.
    const QString query = params ? params->queryString()
                                 : QStringLiteral("scene=%1&size=%2").arg(AvatarRenderParams::rawValue(scene)).arg(size);
    co_return co_await download(avatarId, QStringLiteral(".png?") + query, token);
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::download(QString avatarId, QString suffix, CancellationToken token) const
{
    // The id is checked before it is joined into the URL, so it cannot add path segments or a
    // query of its own.
    if (!UrlText::isSafeId(avatarId))
        throw RPMAPIError::invalidURL();
    const std::optional<QUrl> url = UrlText::parse(m_modelsBaseURL + QLatin1Char('/') + avatarId + suffix);
    if (!url)
        throw RPMAPIError::invalidURL();
    HttpRequest request = jsonRequest("GET", *url);
    co_return co_await performRequest(std::move(request), token);
}

QCoro::Task<CreateAnonymousUserResponse> ReadyPlayerMeAPI::createAnonymousUser() const
{
    const QByteArray method = "POST";
    const QByteArray body = co_await backendRoute(method, QStringLiteral("users/anonymous"), QByteArray("{}"));
    co_return decodedJsonAs<RPMAPIError>(body, &CreateAnonymousUserResponse::decode);
}

QCoro::Task<QString> ReadyPlayerMeAPI::getToken(std::optional<QString> userId) const
{
    if (userId && !UrlText::isSafeId(*userId))
        throw RPMAPIError::invalidURL();
    // The user id goes into the query without encoding; the safe-id check above is what keeps the
    // query well-formed.
    const QString path = userId ? QStringLiteral("auth/token?userId=") + *userId : QStringLiteral("auth/token");
    const QByteArray method = "GET";
    // A GET is sent with an empty body.
    const QByteArray body = co_await backendRoute(method, path, QByteArray());
    co_return decodedJsonAs<RPMAPIError>(body, [](const JsonReader &json) { return json.string(u"token"); });
}

QCoro::Task<QString> ReadyPlayerMeAPI::linkRPMUser(QString rpmUserId) const
{
    const QByteArray method = "PATCH";
    // The request and the decoded reply both use the key "rpm_user_id".
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("rpm_user_id"), rpmUserId}}).toJson(QJsonDocument::Compact);
    const QByteArray body = co_await backendRoute(method, QStringLiteral("users/link"), request);
    co_return decodedJsonAs<RPMAPIError>(body, [](const JsonReader &json) { return json.string(u"rpm_user_id"); });
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::backendRoute(QByteArray method, QString path, QByteArray body) const
{
    const std::optional<QUrl> url =
        UrlText::parse(AuthService::baseURLString() + QStringLiteral("/ready-player-me/") + path);
    if (!url)
        throw RPMAPIError::invalidURL();
    HttpRequest request = jsonRequest(method, *url, body);
    // Backend routes run with a default token, so only the downloads can be cancelled by their
    // caller.
    co_return co_await performRequest(std::move(request), {});
}

QCoro::Task<QByteArray> ReadyPlayerMeAPI::performRequest(HttpRequest request, CancellationToken token)
{
    HttpResponse response;
    // Auth failures are translated and cancellation passes unchanged; any other AppError is
    // reported as a network error with its description.
    try {
        response = co_await AuthService::authorizedData(std::move(request), token);
    } catch (const AuthError &error) {
        throw translated(error);
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        throw RPMAPIError::networkError(error.description());
    }
    if (response.isSuccess())
        co_return response.body;
    // 404 and every status from 500 to 599 get their own kinds; any other non-success status, such
    // as 403, becomes httpError with the reply's text.
    if (response.statusCode == 404)
        throw RPMAPIError::notFound();
    if (response.statusCode >= 500 && response.statusCode <= 599)
        throw RPMAPIError::serverError();
    throw RPMAPIError::httpError(response.statusCode, response.bodyText());
}
