#pragma once

#include "AuthError.h"
#include "AuthTokens.h"
#include "AuthUser.h"

#include "platform/CancellationToken.h"
#include "platform/HttpSession.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// The backend's sign-in, token and user routes, and the authorized request
// path that every backend client sends through. Stateless: the base URL,
// the tokens and the device key are read afresh at every call. Main thread.
class AuthService
{
public:
    using User = AuthUser;

    // Sends a request. One for the backend's own host (isAPIRequest) leaves
    // with "Authorization" ("Bearer " and the stored access token) and
    // "Accept" ("application/json") unless the caller set them, and always
    // with "X-Device-Key"; it follows redirects to the same origin only. A
    // first 401 during a user session renews the tokens (concurrent 401s
    // share one renewal) and repeats the request once. No stored token, a
    // 401 outside a session, a renewal the backend turns down, or a second
    // 401 post "userUnauthorized" and throw AuthError::unauthorized.
    // Requests for other hosts go out exactly as built, and their 401 comes
    // back like any status. Transport errors arrive as TransportError;
    // every status but a handled 401 comes back for the caller to judge.
    static QCoro::Task<HttpResponse> authorizedData(HttpRequest request, CancellationToken token = {});

    // Same host, scheme and port as API_BASE_URL.
    static bool isAPIRequest(const QUrl &url);
    // API_BASE_URL exactly as configured.
    static QString baseURLString();
    // Throws invalidBaseURL when the text is not a URL.
    static void validateBaseURL(const QString &base);

    // The provider's sign-in page, as the backend names it.
    static QCoro::Task<QUrl> authorizationURL(QString provider, QString redirectURL);
    // Turns the OAuth callback into a token pair.
    static QCoro::Task<AuthTokens> exchangeCode(QUrl callbackURL, QString provider);
    static QCoro::Task<AuthTokens> refresh(QString refreshToken);
    // Renews the stored pair with the stored refresh token and stores the
    // new one. Concurrent calls share one renewal. Throws AuthError
    // (unauthorized when no refresh token is stored), or SecretStoreError
    // when the new pair cannot be stored.
    static QCoro::Task<AuthTokens> renewStoredTokens();
    // renewStoredTokens() as a yes or no.
    static QCoro::Task<bool> refreshStoredTokens();
    static QCoro::Task<> logout(QString refreshToken);
    static QCoro::Task<AuthUser> getCurrentUser();
    static QCoro::Task<AuthUser> updateProfile(std::optional<QString> name, std::optional<QString> gender,
                                               std::optional<QString> birthDate);

    // The base URL with the route's path appended as text; throws
    // invalidBaseURL or invalidURL.
    static QUrl routeURL(const QString &path);

private:
    static QCoro::Task<HttpResponse> send(HttpRequest request, bool isRetry, CancellationToken token);
    static QCoro::Task<> setBearerHeader(HttpRequest &request);
    // Sends directly or authorized and fails on statuses outside 200..299
    // (401: unauthorized, else invalidResponse); transport errors become
    // networkError.
    static QCoro::Task<HttpResponse> sendChecked(HttpRequest request, bool authorized);
};
