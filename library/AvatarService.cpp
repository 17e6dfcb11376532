/*
 * Turns each avatar call into one authorized HTTP request. The public methods choose the method,
 * path, optional JSON body and how a 404 counts, then hand these to send. send builds the URL,
 * attaches the body, awaits AuthService::authorizedData and throws an AvatarError for any status
 * that is not a success. Methods that return a record decode the reply body afterwards;
 * deleteAvatar ignores it.
 */
#include "AvatarService.h"

#include "core/StoredAvatar.h"

#include "backend/AuthService.h"
#include "core/Environment.h"
#include "platform/JsonReader.h"
#include "platform/UrlText.h"

namespace {
AvatarResponse decodeAvatar(const QByteArray &body)
{
    return decodedAs<AvatarError>(body, [](const QByteArray &bytes) { return AvatarResponse::decode(bytes); });
}
} // namespace

AvatarService::AvatarService(QString baseURL)
    : m_baseURL(std::move(baseURL))
{
}

AvatarService AvatarService::fromEnvironment()
{
    return AvatarService(Environment::apiBaseURL());
}

QString AvatarService::avatarPath(const QString &id, const QString &rest)
{
    // The id is percent-encoded so it stays one path segment: an id of "a/b" gives
    // "/avatars/a%2Fb". rest is appended as given, e.g. "/set-active".
    return QStringLiteral("/avatars/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + rest;
}

QCoro::Task<AvatarResponse> AvatarService::createAvatar(StoredAvatar avatar) const
{
    const QByteArray body = co_await send("POST", QStringLiteral("/avatars"), AvatarCreateRequest::from(avatar).encode(),
                                          NotFound::isError);
    co_return decodeAvatar(body);
}

QCoro::Task<AvatarResponse> AvatarService::updateAvatar(QString id, AvatarUpdateRequest request) const
{
    const QByteArray body = co_await send("PATCH", avatarPath(id), request.encode(), NotFound::isError);
    co_return decodeAvatar(body);
}

QCoro::Task<QList<AvatarOverviewResponse>> AvatarService::fetchOverview() const
{
    // For the collection routes a 404 is not a notFound: it falls through to invalidResponse with
    // the status and body text.
    const QByteArray body = co_await send("GET", QStringLiteral("/avatars/overview"), std::nullopt,
                                          NotFound::isInvalidResponse);
    co_return decodedAs<AvatarError>(body, &AvatarOverviewResponse::decodeList);
}

QCoro::Task<QList<AvatarResponse>> AvatarService::listAvatars(CancellationToken token) const
{
    const QByteArray body = co_await send("GET", QStringLiteral("/avatars"), std::nullopt,
                                          NotFound::isInvalidResponse, token);
    co_return decodedAs<AvatarError>(body, &AvatarResponse::decodeList);
}

QCoro::Task<> AvatarService::deleteAvatar(QString id) const
{
    co_await send("DELETE", avatarPath(id), std::nullopt, NotFound::isError);
}

QCoro::Task<AvatarResponse> AvatarService::setActiveAvatar(QString id) const
{
    const QByteArray body = co_await send("PATCH", avatarPath(id, QStringLiteral("/set-active")), std::nullopt,
                                          NotFound::isError);
    co_return decodeAvatar(body);
}

QCoro::Task<QByteArray> AvatarService::send(QByteArray method, QString path, std::optional<QByteArray> body,
                                            NotFound notFound, CancellationToken token) const
{
    const std::optional<QUrl> url = UrlText::parse(m_baseURL + path);
    if (!url)
        throw AvatarError::invalidURL();
    HttpRequest request;
    request.method = method;
    request.url = *url;
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = *body;
    }
    const HttpResponse response = co_await AuthService::authorizedData(std::move(request), token);
    if (!response.isSuccess()) {
        // A 404 becomes notFound only when the caller asked for it; every other failure carries
        // the status code and the body text.
        if (response.statusCode == 404 && notFound == NotFound::isError)
            throw AvatarError::notFound();
        throw AvatarError::invalidResponse(response.statusCode, response.bodyText());
    }
    co_return response.body;
}
