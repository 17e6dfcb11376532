/*
 * Talks to the backend for the sign-in flow and for every authorized request. Routes are built
 * from the configured base URL. send adds the bearer token, a JSON Accept header and the device
 * key to requests bound for that origin. On a 401 it renews the tokens once, through a
 * process-wide SingleFlight, and then retries. sendChecked turns transport failures and
 * non-success statuses into AuthError, and the sign-in, refresh, logout and profile calls decode
 * their replies through it. Each verdict that the user is unauthorized is also posted on the event
 * bus, where the session observes it to sign out.
 */
#include "AuthService.h"

#include "DeviceKeyStore.h"
#include "ProfileUpdateRequest.h"
#include "TokenStore.h"

#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "platform/SingleFlight.h"
#include "platform/UrlText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {
[[noreturn]] void failUnauthorized()
{
    // Posting before throwing lets the session's bus observer clear the sign-in even when the
    // caller swallows the error.
    EventBus::shared().post(BusEvents::UserUnauthorized);
    throw AuthError::unauthorized();
}

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The state carried through the provider's sign-in page: the client kind,
// where the page sends the browser back to, and a random nonce that makes
// each sign-in's state unguessable (the callback must bring back exactly
// this state), in URL-safe Base64.
QString signInState(const QString &redirectURL)
{
    // 16 bytes come from the system generator, so the nonce is 22 Base64 characters once the
    // padding is dropped.
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    const QJsonObject state{
        {QStringLiteral("client"), QStringLiteral("desktop")},
        {QStringLiteral("redirect_url"), redirectURL},
        {QStringLiteral("nonce"),
         QString::fromLatin1(nonce.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}};
    return QString::fromLatin1(
        jsonBody(state).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The raw value of the first query item named exactly "code"; nothing when
// there is none or it has no "=".
std::optional<QString> codeOf(const QUrl &callbackURL)
{
    if (!callbackURL.isValid() || !callbackURL.hasQuery())
        return std::nullopt;
    // The encoded query is split by hand, so the code's value is returned still percent-encoded,
    // exactly as it came.
    const QStringList items = callbackURL.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Only the name is decoded for the match. An item without '=' has the whole item as its
        // name, since left(-1) returns everything.
        if (QUrl::fromPercentEncoding(item.left(equals).toUtf8()) != QLatin1String("code"))
            continue;
        // Example: a query of 'code&state=x' matches the bare 'code' item and yields nothing
        // rather than an empty code.
        if (equals < 0)
            return std::nullopt;
        return item.mid(equals + 1);
    }
    return std::nullopt;
}

// A lifetime header: a decimal 64-bit integer with an optional sign, else
// 3600 seconds.
qint64 lifetime(const QByteArray &header)
{
    const QByteArray digits = header.startsWith('+') || header.startsWith('-') ? header.mid(1) : header;
    const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    bool ok = false;
    // Example: '+120' is checked and parsed as '120', giving 120. '-5' is checked as '5' but
    // parsed whole, giving -5. '12s' or an empty header fails the digit check and gives 3600.
    const qint64 value = header.startsWith('+') ? digits.toLongLong(&ok) : header.toLongLong(&ok);
    return plain && ok ? value : 3600;
}

SingleFlight<AuthTokens> &renewal()
{
    // One renewal is shared by the whole process, so concurrent 401s and the session's own refresh
    // all await a single refresh call.
    static SingleFlight<AuthTokens> flight;
    return flight;
}
} // namespace

bool AuthService::isAPIRequest(const QUrl &url)
{
    // An empty URL, or a base that does not parse, never counts as an API request, so such
    // requests go out without credentials.
    if (url.isEmpty())
        return false;
    const std::optional<QUrl> base = UrlText::parse(baseURLString());
    if (!base)
        return false;
    // The origin must match: host, scheme and port all equal the base's, and the path is ignored.
    // For example, the base host on another port gets no token.
    return url.host() == base->host() && url.scheme() == base->scheme() && url.port() == base->port();
}

QString AuthService::baseURLString()
{
    return Environment::apiBaseURL();
}

void AuthService::validateBaseURL(const QString &base)
{
    if (!UrlText::parse(base))
        throw AuthError::invalidBaseURL(base);
}

QUrl AuthService::routeURL(const QString &path)
{
    const QString base = baseURLString();
    validateBaseURL(base);
    // The path is appended as plain text, not resolved against the base, so a path in the base is
    // kept in front of it.
    const QString text = base + path;
    if (auto url = UrlText::parse(text))
        return *url;
    throw AuthError::invalidURL(text);
}

QCoro::Task<HttpResponse> AuthService::authorizedData(HttpRequest request, CancellationToken token)
{
    co_return co_await send(std::move(request), false, token);
}

QCoro::Task<> AuthService::setBearerHeader(HttpRequest &request)
{
    const std::optional<QString> access = co_await TokenStore::accessToken();
    // With no stored access token the earlier header stays in place.
    if (access)
        request.setHeader("Authorization", bearer(*access));
}

QCoro::Task<HttpResponse> AuthService::send(HttpRequest request, bool isRetry, CancellationToken token)
{
    const bool api = isAPIRequest(request.url);
    if (api) {
        // An Authorization header set by the caller is kept. A missing access token fails as
        // unauthorized before anything is sent.
        if (!request.hasHeader("Authorization")) {
            const std::optional<QString> access = co_await TokenStore::accessToken();
            if (!access)
                failUnauthorized();
            request.setHeader("Authorization", bearer(*access));
        }
        if (!request.hasHeader("Accept"))
            request.setHeader("Accept", "application/json");
        // The device key is loaded, or created, before each API request and goes only to the API
        // origin.
        const QString deviceKey = co_await DeviceKeyStore::loadOrCreate();
        request.setHeader("X-Device-Key", deviceKey.toUtf8());
        // The bearer token never follows a redirect to another origin.
        request.redirectPolicy = QNetworkRequest::SameOriginRedirectPolicy;
    }

    HttpResponse response = co_await HttpSession::shared().send(request, token);
    // A reply with no HTTP status becomes invalidResponse with status 0.
    if (!response.isHttp())
        throw AuthError::invalidResponse();
    // Only a 401 from the API origin is handled further; any other status goes back to the caller.
    if (response.statusCode != 401 || !api)
        co_return response;
    // A 401 on the retry, or one while no user is current, is final.
    if (isRetry || !UserSessionTaskManager::shared().currentUserId())
        failUnauthorized();

    // When another request renewed the tokens while this one was under
    // way, its fresh token is all this one needs.
    const std::optional<QString> current = co_await TokenStore::accessToken();
    // Comparing the whole header value catches a renewal that finished while this request was out.
    // A missing token also leads to a renewal.
    if (!current || bearer(*current) == request.header("Authorization")) {
        try {
            co_await renewStoredTokens();
        } catch (const AuthError &error) {
            if (error.isRejection())
                failUnauthorized();
            throw; // no answer is no verdict: the session stays
        }
    }
    // The retry carries isRetry, so a further 401 ends in failUnauthorized instead of another
    // renewal.
    co_await setBearerHeader(request);
    co_return co_await send(std::move(request), true, token);
}

QCoro::Task<HttpResponse> AuthService::sendChecked(HttpRequest request, bool authorized)
{
    HttpResponse response;
    try {
        // Only transport failures become networkError. AuthErrors thrown by send, such as
        // unauthorized, pass through unchanged.
        if (authorized)
            response = co_await authorizedData(std::move(request));
        else
            response = co_await HttpSession::shared().send(std::move(request));
    } catch (const TransportError &error) {
        throw AuthError::networkError(error.description());
    }
    if (!response.isHttp())
        throw AuthError::invalidResponse();
    if (!response.isSuccess())
        throw response.statusCode == 401 ? AuthError::unauthorized() : AuthError::invalidResponse(response.statusCode);
    co_return response;
}

QCoro::Task<QUrl> AuthService::authorizationURL(QString provider, QString redirectURL)
{
    // The provider name goes into the path as given.
    QUrl url = routeURL(QStringLiteral("/oauth2/") + provider + QStringLiteral("/authorize"));
    // The query holds only the state. The backend answers with the provider's page URL in a JSON
    // field.
    url.setQuery(QStringLiteral("state=") + signInState(redirectURL));
    Log::write(QStringLiteral("🌐 Requesting authorization URL from: ") + Log::redacted(url));

    HttpRequest request;
    request.url = url;
    request.setHeader("Accept", "application/json");
    try {
        const HttpResponse response = co_await HttpSession::shared().send(request);
        if (!response.isHttp())
            throw AuthError::invalidResponse();
        // Only exactly 200 is accepted here, not the wider success check that sendChecked uses.
        if (response.statusCode != 200) {
            Log::write(QStringLiteral("❌ HTTP Error: %1 for URL: %2").arg(response.statusCode).arg(Log::redacted(url)));
            if (const std::optional<QString> body = response.bodyText())
                Log::write(QStringLiteral("Response body: ") + *body);
            throw response.statusCode == 401 ? AuthError::unauthorized()
                                             : AuthError::invalidResponse(response.statusCode);
        }
        const QString text = JsonReader::parse(response.body).string(u"authorization_url");
        Log::write(QStringLiteral("✅ Received authorization URL: ") + Log::redacted(QUrl(text)));
        const std::optional<QUrl> signInPage = UrlText::parse(text);
        if (!signInPage)
            throw AuthError::invalidURL(text);
        Log::write(QStringLiteral("✅ Parsed authorization URL successfully"));
        co_return *signInPage;
    } catch (const AuthError &error) {
        Log::write(QStringLiteral("❌ AuthError: ") + error.description());
        throw;
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        Log::write(QStringLiteral("❌ Network error: ") + error.description());
        throw AuthError::networkError(error.description());
    }
}

QCoro::Task<AuthTokens> AuthService::exchangeCode(QUrl callbackURL, QString provider)
{
    // The code's presence is only checked here; below, the whole callback query is forwarded.
    if (!codeOf(callbackURL)) {
        Log::write(QStringLiteral("❌ No code found in callback URL: ") + Log::redacted(callbackURL));
        throw AuthError::invalidResponse();
    }
    Log::write(QStringLiteral("✅ Extracted OAuth code from callback URL for provider: ") + provider);

    QUrl url;
    try {
        url = routeURL(QStringLiteral("/oauth2/") + provider + QStringLiteral("/callback"));
    } catch (const AuthError &error) {
        // A route that does not parse keeps the invalidURL kind but gets a fixed description
        // without the URL text.
        if (error.kind() == AuthError::Kind::invalidURL)
            throw AuthError::invalidURL(QStringLiteral("Failed to build callback URL"));
        throw;
    }
    // The callback's items, code and state among them, go on unchanged.
    url.setQuery(callbackURL.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // With StrictMode an invalid encoded query leaves the URL invalid, and that is caught here.
    if (!url.isValid())
        throw AuthError::invalidURL(QStringLiteral("Failed to build callback URL"));
    Log::write(QStringLiteral("🌐 Exchanging code for tokens at: ") + Log::redacted(url));

    HttpRequest request;
    request.url = url;
    request.setHeader("Accept", "application/json");
    // The exchange is sent without a bearer token. The tokens come back in response headers, not
    // in the body.
    const HttpResponse response = co_await sendChecked(request, false);
    if (!HttpHeader::contains(response.headers, "Authorization")
        || !HttpHeader::contains(response.headers, "X-Refresh-Token"))
        throw AuthError::noTokensInResponse();
    AuthTokens tokens;
    // Every 'Bearer ' substring is removed, not only a leading one.
    tokens.accessToken = QString::fromUtf8(response.header("Authorization")).remove(QStringLiteral("Bearer "));
    tokens.refreshToken = QString::fromUtf8(response.header("X-Refresh-Token"));
    tokens.tokenType = QStringLiteral("Bearer");
    // Example: 'X-Access-Token-Exp: 900' gives 900 seconds, and an absent header gives 3600.
    tokens.expiresIn = HttpHeader::contains(response.headers, "X-Access-Token-Exp")
        ? lifetime(response.header("X-Access-Token-Exp"))
        : 3600;
    co_return tokens;
}

QCoro::Task<AuthTokens> AuthService::refresh(QString refreshToken)
{
    const QUrl url = routeURL(QStringLiteral("/auth/refresh"));
    HttpRequest request = HttpRequest::json("POST", url, jsonBody({{QStringLiteral("refresh_token"), refreshToken}}));
    // The refresh goes out without authorization, so a 401 here is returned as an error and never
    // leads to another renewal.
    const HttpResponse response = co_await sendChecked(std::move(request), false);
    co_return decodedJsonAs<AuthError>(response.body, &AuthTokens::decode);
}

QCoro::Task<AuthTokens> AuthService::renewStoredTokens()
{
    co_return co_await renewal().run([]() -> QCoro::Task<AuthTokens> {
        const std::optional<QString> refreshToken = co_await TokenStore::refreshToken();
        // A missing refresh token is reported as unauthorized, which isRejection counts as a
        // refusal.
        if (!refreshToken)
            throw AuthError::unauthorized();
        const AuthTokens tokens = co_await refresh(*refreshToken);
        // The new tokens are saved before the flight completes, so every waiter finds them stored.
        co_await TokenStore::save(tokens);
        co_return tokens;
    });
}

QCoro::Task<bool> AuthService::refreshStoredTokens()
{
    try {
        co_await renewStoredTokens();
        co_return true;
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &) {
        co_return false;
    }
}

QCoro::Task<> AuthService::logout(QString refreshToken)
{
    const QUrl url = routeURL(QStringLiteral("/auth/logout"));
    HttpRequest request = HttpRequest::json("POST", url, jsonBody({{QStringLiteral("refresh_token"), refreshToken}}));
    // Logout uses the authorized path, so an expired access token is renewed once before the
    // logout is sent.
    co_await sendChecked(std::move(request), true);
}

QCoro::Task<AuthUser> AuthService::getCurrentUser()
{
    HttpRequest request;
    request.url = routeURL(QStringLiteral("/users/me"));
    const HttpResponse response = co_await sendChecked(request, true);
    co_return decodedJsonAs<AuthError>(response.body, &AuthUser::decode);
}

QCoro::Task<AuthUser> AuthService::updateProfile(std::optional<QString> name, std::optional<QString> gender,
                                                 std::optional<QString> birthDate)
{
    const QUrl url = routeURL(QStringLiteral("/users/profile"));
    const ProfileUpdateRequest body{name, gender, birthDate};
    HttpRequest request = HttpRequest::json("PATCH", url, body.toJson());
    const HttpResponse response = co_await sendChecked(std::move(request), true);
    // The profile reply's keys are converted from snake_case before decoding, unlike the /users/me
    // reply, which is decoded as it comes.
    co_return decodedJsonAs<AuthError>(response.body,
                                       [](const JsonReader &json) { return AuthUser::decode(json.withKeysFromSnakeCase()); });
}
