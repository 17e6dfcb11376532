/*
 * Calls AuthService's static routes directly against the fake backend. It checks the requests the
 * backend records and the values or AuthError kinds that come back. failure() hands each task to
 * failureOf with AuthError::invalidResponse() as its second argument and returns the AuthError it
 * yields. The tests cover the encoded state parameter, authorize failures, reading tokens from
 * callback reply headers, forwarding the callback query, stored-token refresh, logout, the user
 * and profile routes, and base URL checking.
 */
#include "BackendFixture.h"

#include "backend/AuthService.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

namespace {
using AuthServiceTest = BackendTest;

// This works for any task result type, so void, URL, token and user routes share one helper.
template<typename T>
AuthError failure(QCoro::Task<T> task)
{
    return failureOf(std::move(task), AuthError::invalidResponse());
}
} // namespace

TEST_F(AuthServiceTest, StateCarriesClientRedirectAndNonceInURLSafeBase64)
{
    QSet<QString> nonces;
    // The redirects include query separators, spaces, tildes and non-ASCII text, so the state must
    // carry arbitrary content.
    for (const QString &redirect : {QStringLiteral("murrowvane://oauth/callback"),
                                   QStringLiteral("x://cb?a=b&c=d~~~?? >>>"), QStringLiteral("ü/ñ+=")}) {
        const QUrl page = awaitTask(AuthService::authorizationURL(QStringLiteral("google"), redirect));
        // The state is read from the request the backend received, not from the returned page.
        const QString state = QUrlQuery(backend.last(QStringLiteral("/oauth2/google/authorize"))->query)
                                  .queryItemValue(QStringLiteral("state"));
        // The state uses the URL-safe alphabet with no padding.
        EXPECT_FALSE(state.contains(QLatin1Char('+')) || state.contains(QLatin1Char('/')) || state.contains(QLatin1Char('=')));
        const QJsonObject decoded =
            QJsonDocument::fromJson(QByteArray::fromBase64(state.toLatin1(), QByteArray::Base64UrlEncoding)).object();
        EXPECT_EQ(decoded.value(QStringLiteral("client")), QStringLiteral("desktop"));
        EXPECT_EQ(decoded.value(QStringLiteral("redirect_url")), redirect);
        // Exactly three keys: client, redirect_url and nonce.
        EXPECT_EQ(decoded.size(), 3);
        EXPECT_EQ(page.path(), QStringLiteral("/signin/google"));
        nonces.insert(decoded.value(QStringLiteral("nonce")).toString());
    }
    // Every sign-in's state is its own: nobody can forge the callback of one.
    EXPECT_EQ(nonces.size(), 3);
    // 16 random bytes are 128 bits; at 6 bits per character that needs 22 characters without
    // padding.
    EXPECT_EQ(nonces.begin()->size(), 22); // 128 bits
}

TEST_F(AuthServiceTest, AuthorizationURLFailures)
{
    LogCapture log;
    // 201 is refused even though it is a 2xx status. The log hides the state and includes the
    // reply body.
    backend.authorizeStatus = 201;
    EXPECT_EQ(failure(AuthService::authorizationURL(QStringLiteral("apple"), QStringLiteral("m://cb"))).kind(),
              AuthError::Kind::invalidResponse);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ HTTP Error: 201 for URL: ") + backend.baseURL()
                             + QStringLiteral("/oauth2/apple/authorize?state=<redacted>")));
    EXPECT_TRUE(log.contains(QStringLiteral("Response body: {\"authorization_url\"")));

    backend.authorizeStatus = 200;
    // A 200 reply without authorization_url fails as networkError.
    backend.authorizeBody = R"({"url":"x"})";
    const AuthError missing = failure(AuthService::authorizationURL(QStringLiteral("apple"), QStringLiteral("m://cb")));
    EXPECT_EQ(missing.kind(), AuthError::Kind::networkError);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Network error: ")));
}

TEST_F(AuthServiceTest, CallbackTokensComeFromTheReplyHeaders)
{
    struct Case
    {
        QByteArray authorization;
        std::optional<QByteArray> expiry;
        QString accessToken;
        qint64 expiresIn;
    };
    // The "Bearer " prefix is removed only in that exact case, and the doubled form also gives
    // "abc". An absent, empty, non-numeric or overflowing expiry header becomes 3600, while "-5"
    // and "+90" parse as -5 and 90.
    const Case cases[] = {
        {"Bearer abc", "7200", QStringLiteral("abc"), 7200},
        {"bearer abc", std::nullopt, QStringLiteral("bearer abc"), 3600},
        {"Bearer Bearer abc", QByteArray(""), QStringLiteral("abc"), 3600},
        {"abc", QByteArray("soon"), QStringLiteral("abc"), 3600},
        {"abc", QByteArray("-5"), QStringLiteral("abc"), -5},
        {"abc", QByteArray("+90"), QStringLiteral("abc"), 90},
        {"abc", QByteArray("99999999999999999999"), QStringLiteral("abc"), 3600},
    };
    const QUrl callback(QStringLiteral("murrowvane://oauth/callback?code=good-code&state=s"));
    for (const Case &c : cases) {
        HttpHeaders headers{{"Authorization", c.authorization}, {"X-Refresh-Token", "refresh-x"}};
        if (c.expiry)
            headers.append({"X-Access-Token-Exp", *c.expiry});
        backend.callbackHeaders = headers;
        const AuthTokens tokens = awaitTask(AuthService::exchangeCode(callback, QStringLiteral("google")));
        EXPECT_EQ(tokens.accessToken, c.accessToken) << c.authorization.toStdString();
        EXPECT_EQ(tokens.refreshToken, QStringLiteral("refresh-x"));
        EXPECT_EQ(tokens.tokenType, QStringLiteral("Bearer"));
        EXPECT_EQ(tokens.expiresIn, c.expiresIn) << c.expiry.value_or("<absent>").toStdString();
    }

    // Without X-Refresh-Token the exchange fails even though an access token is present.
    backend.callbackHeaders = HttpHeaders{{"Authorization", "Bearer abc"}};
    EXPECT_EQ(failure(AuthService::exchangeCode(callback, QStringLiteral("google"))).kind(),
              AuthError::Kind::noTokensInResponse);
}

TEST_F(AuthServiceTest, CallbackQueryGoesOnUnchangedAndTheCodeIsNeverLogged)
{
    LogCapture log;
    awaitTask(AuthService::exchangeCode(
        QUrl(QStringLiteral("murrowvane://oauth/callback?state=st%2Bx&code=good-code&extra=1")), QStringLiteral("apple")));
    const RecordedRequest seen = *backend.last(QStringLiteral("/oauth2/apple/callback"));
    EXPECT_EQ(seen.query, QStringLiteral("state=st%2Bx&code=good-code&extra=1"));
    EXPECT_FALSE(seen.hasHeader("Authorization"));
    EXPECT_FALSE(seen.hasHeader("X-Device-Key"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Extracted OAuth code from callback URL for provider: apple")));
    // The log names the provider but never the code.
    EXPECT_FALSE(log.contains(QStringLiteral("good-code")));

    const AuthError refused = failure(AuthService::exchangeCode(
        QUrl(QStringLiteral("murrowvane://oauth/callback?code=bad")), QStringLiteral("apple")));
    EXPECT_EQ(refused.kind(), AuthError::Kind::unauthorized);
}

TEST_F(AuthServiceTest, CallbackWithoutACodeSendsNothing)
{
    // The third URL has a valueless "code" item first. It counts as no code even though a later
    // item holds a good one.
    for (const QString &url : {QStringLiteral("murrowvane://oauth/callback"),
                              QStringLiteral("murrowvane://oauth/callback?state=s"),
                              QStringLiteral("murrowvane://oauth/callback?code&code=good-code")}) {
        LogCapture log;
        EXPECT_EQ(failure(AuthService::exchangeCode(QUrl(url), QStringLiteral("google"))).kind(),
                  AuthError::Kind::invalidResponse);
        EXPECT_TRUE(log.contains(QStringLiteral("❌ No code found in callback URL: ")));
    }
    // None of the three failures reached the backend.
    EXPECT_EQ(backend.count(QStringLiteral("/oauth2/google/callback")), 0);
    // An empty code is a code: it goes to the backend, which refuses it.
    EXPECT_EQ(failure(AuthService::exchangeCode(QUrl(QStringLiteral("murrowvane://oauth/callback?code=")),
                                                QStringLiteral("google")))
                  .kind(),
              AuthError::Kind::unauthorized);
    EXPECT_EQ(backend.count(QStringLiteral("/oauth2/google/callback")), 1);
}

TEST_F(AuthServiceTest, StoredTokenRefresh)
{
    // With no stored tokens it returns false and sends nothing.
    EXPECT_FALSE(awaitTask(AuthService::refreshStoredTokens()));
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 0);

    storeCurrentTokens();
    const QString oldRefresh = backend.refreshToken;
    EXPECT_TRUE(awaitTask(AuthService::refreshStoredTokens()));
    EXPECT_EQ(QJsonDocument::fromJson(backend.last(QStringLiteral("/auth/refresh"))->body).object(),
              (QJsonObject{{QStringLiteral("refresh_token"), oldRefresh}}));
    EXPECT_EQ(storedAccessToken(), backend.accessToken);
    EXPECT_EQ(storedRefreshToken(), backend.refreshToken);
    // The new expiry lies about 3600 seconds ahead, within 5 seconds.
    const qint64 lifetime = QDateTime::currentDateTimeUtc().secsTo(*TokenStore::expiry());
    EXPECT_NEAR(double(lifetime), 3600.0, 5.0);

    // A reply without a token type does not decode; the old pair stays.
    const QString keptRefresh = backend.refreshToken;
    // This body lacks token_type, so decoding fails.
    backend.refreshBody = R"({"access_token":"a","refresh_token":"r","expires_in":60})";
    EXPECT_EQ(failure(AuthService::refresh(keptRefresh)).kind(), AuthError::Kind::decodingError);
    // The backend's valid refresh token is set back to the stored one, so the next refresh fails
    // only because of the body. The stored pair is left unchanged.
    backend.refreshToken = keptRefresh;
    EXPECT_FALSE(awaitTask(AuthService::refreshStoredTokens()));
    EXPECT_EQ(storedRefreshToken(), keptRefresh);
}

TEST_F(AuthServiceTest, LogoutAndUserRoutes)
{
    storeCurrentTokens();
    // A 204 with an empty body counts as success.
    awaitTask(AuthService::logout(backend.refreshToken)); // 204, empty body
    backend.logoutStatus = 500;
    EXPECT_EQ(failure(AuthService::logout(backend.refreshToken)).kind(), AuthError::Kind::invalidResponse);

    const AuthUser user = awaitTask(AuthService::getCurrentUser());
    EXPECT_EQ(user.id, QStringLiteral("user-1"));
    EXPECT_EQ(user.rpmUser->rpmUserId, QStringLiteral("rpm-1"));

    // The birth date spelled only in snake case counts on the profile route alone.
    backend.user.remove(QStringLiteral("birthDate"));
    backend.user.insert(QStringLiteral("birth_date"), QStringLiteral("1991-02-03"));
    EXPECT_FALSE(awaitTask(AuthService::getCurrentUser()).birthDate);
    backend.user.remove(QStringLiteral("birth_date"));
    backend.profileInSnakeCase = true;
    // The profile route accepts the snake-case reply. A nullopt gender is left out of the request
    // body.
    const AuthUser updated =
        awaitTask(AuthService::updateProfile(QStringLiteral("Ada L"), std::nullopt, QStringLiteral("1991-02-03")));
    EXPECT_EQ(QJsonDocument::fromJson(backend.last(QStringLiteral("/users/profile"))->body).object(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada L")},
                           {QStringLiteral("birthDate"), QStringLiteral("1991-02-03")}}));
    EXPECT_EQ(updated.name, QStringLiteral("Ada L"));
    EXPECT_EQ(updated.birthDate, QStringLiteral("1991-02-03"));

    // A user with only an id fails to decode.
    backend.userBody = R"({"id":"user-1"})";
    EXPECT_EQ(failure(AuthService::getCurrentUser()).kind(), AuthError::Kind::decodingError);
}

TEST_F(AuthServiceTest, BaseURLIsCheckedAndJoinedWithOneSlash)
{
    // A base URL containing a space is refused before any request, and the description quotes it.
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), QStringLiteral("http://bad base")}});
    const AuthError error = failure(AuthService::getCurrentUser());
    EXPECT_EQ(error.kind(), AuthError::Kind::invalidBaseURL);
    EXPECT_EQ(error.description(), QStringLiteral("Invalid base URL configuration: http://bad base. Please check "
                                                  "API_BASE_URL in environment settings."));

    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), backend.baseURL() + QLatin1Char('/')}});
    // A trailing slash on the base plus the leading slash on the route still gives a single slash
    // in the path.
    EXPECT_EQ(AuthService::routeURL(QStringLiteral("/users/me")).path(), QStringLiteral("/users/me"));
}
