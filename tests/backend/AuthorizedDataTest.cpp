/*
 * Tests AuthService::authorizedData and AuthService::isAPIRequest against the loopback FakeBackend
 * that the BackendTest fixture starts, with app state isolated per test. Requests to the API
 * origin get the stored bearer token, a JSON Accept and a persisted device key, while requests to
 * any other origin go out bare. A 401 on an API request triggers one token refresh and one repeat,
 * but only while a user session is running, and concurrent requests share that refresh. When
 * access finally fails, an unauthorized AuthError is thrown and one UserUnauthorized bus event
 * follows asynchronously, which is why the tests wait for events.
 */
#include "BackendFixture.h"

#include "backend/AuthService.h"
#include "backend/DeviceKeyStore.h"
#include "platform/Tasks.h"

#include <QRegularExpression>

namespace {
class AuthorizedDataTest : public BackendTest
{
protected:
    // A request with an empty body is a GET and any other is a POST, so the retry test can check
    // that the repeat keeps both method and body.
    HttpRequest protectedRequest(const QByteArray &body = {}) const
    {
        HttpRequest request;
        request.url = backend.url(QStringLiteral("/protected"));
        request.method = body.isEmpty() ? "GET" : "POST";
        request.body = body;
        return request;
    }

    // awaitTask runs the task to completion and rethrows whatever it ended with, so AuthError
    // surfaces here as a C++ exception.
    HttpResponse send(HttpRequest request) { return awaitTask(AuthService::authorizedData(std::move(request))); }

    // Passes only if an unauthorized AuthError with that exact description is thrown. A normal
    // return records a failure, and an exception of another type escapes the helper.
    void expectUnauthorized(HttpRequest request)
    {
        try {
            send(std::move(request));
            ADD_FAILURE() << "no error";
        } catch (const AuthError &error) {
            EXPECT_EQ(error.kind(), AuthError::Kind::unauthorized);
            EXPECT_EQ(error.description(), QStringLiteral("Unauthorized access"));
        }
    }
};
} // namespace

TEST_F(AuthorizedDataTest, APIRequestsCarryTokenAcceptAndDeviceKey)
{
    storeCurrentTokens();
    EXPECT_EQ(send(protectedRequest()).statusCode, 200);
    const RecordedRequest first = *backend.last(QStringLiteral("/protected"));
    EXPECT_EQ(first.header("Authorization"), "Bearer " + backend.accessToken.toUtf8());
    EXPECT_EQ(first.header("Accept"), "application/json");
    const QString deviceKey = QString::fromUtf8(first.header("X-Device-Key"));
    // The device key must be an uppercase version-4 UUID. The stream insertion prints the actual
    // key when the match fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(deviceKey)
                    .hasMatch())
        << deviceKey.toStdString();
    // The key that was sent is the one persisted, so later requests reuse it rather than minting a
    // new one.
    EXPECT_EQ(awaitTask(DeviceKeyStore::load()), deviceKey);

    // The caller's own Authorization and Accept stay, whatever token is
    // stored; its device key does not.
    const QByteArray callerAuthorization = "Bearer " + backend.accessToken.toUtf8();
    // The stored token is now "other", which the backend would refuse, so the 200 below proves
    // that the caller's own Authorization header was kept rather than overwritten.
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("other"), backend.refreshToken, QStringLiteral("Bearer"), 60}));
    HttpRequest own = protectedRequest();
    // Lowercase names check that the caller's headers are matched regardless of case.
    own.setHeader("authorization", callerAuthorization);
    own.setHeader("accept", "text/plain");
    own.setHeader("x-device-key", "caller-key");
    EXPECT_EQ(send(own).statusCode, 200);
    const RecordedRequest second = *backend.last(QStringLiteral("/protected"));
    EXPECT_EQ(second.header("Authorization"), callerAuthorization);
    EXPECT_EQ(second.header("Accept"), "text/plain");
    EXPECT_EQ(second.header("X-Device-Key"), deviceKey.toUtf8());
}

TEST_F(AuthorizedDataTest, OnlySameHostSchemeAndPortCountAsAPI)
{
    const QUrl base(backend.baseURL());
    EXPECT_TRUE(AuthService::isAPIRequest(backend.url(QStringLiteral("/any/path?x=1"))));
    EXPECT_FALSE(AuthService::isAPIRequest(QUrl()));
    EXPECT_FALSE(AuthService::isAPIRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(base.port()))));
    EXPECT_FALSE(AuthService::isAPIRequest(QUrl(QStringLiteral("http://localhost:%1/").arg(base.port()))));
    EXPECT_FALSE(AuthService::isAPIRequest(QUrl(QStringLiteral("http://127.0.0.1/"))));

    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), QStringLiteral("http://api.example")}});
    EXPECT_TRUE(AuthService::isAPIRequest(QUrl(QStringLiteral("http://api.example/users/me"))));
    // With a port-less base, an explicit :80 is not treated as the implied default port, so it
    // counts as another origin.
    EXPECT_FALSE(AuthService::isAPIRequest(QUrl(QStringLiteral("http://api.example:80/users/me"))));
}

TEST_F(AuthorizedDataTest, NoStoredTokenSendsNothing)
{
    EventRecorder events;
    expectUnauthorized(protectedRequest());
    // Without a stored token, nothing reaches the backend at all.
    EXPECT_EQ(backend.count(QStringLiteral("/protected")), 0);
    EXPECT_TRUE(waitUntil([&] { return events.count(BusEvents::UserUnauthorized) == 1; }));
}

TEST_F(AuthorizedDataTest, OtherStatusesComeBackUnchecked)
{
    storeCurrentTokens();
    EventRecorder events;
    for (int status : {403, 500}) {
        backend.protectedStatus = status;
        EXPECT_EQ(send(protectedRequest()).statusCode, status);
    }
    // Other statuses are returned as responses rather than errors. The pause gives any queued bus
    // event time to arrive before asserting there was none.
    processEventsFor(20ms);
    EXPECT_EQ(events.count(BusEvents::UserUnauthorized), 0);
}

// Without startSession, a 401 is final: no refresh is attempted even though the stored refresh
// token would still work.
TEST_F(AuthorizedDataTest, UnauthorizedWithoutSessionDoesNotRefresh)
{
    storeCurrentTokens();
    backend.issueTokens(); // the stored access token is now stale
    EventRecorder events;
    expectUnauthorized(protectedRequest());
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 0);
    EXPECT_TRUE(waitUntil([&] { return events.count(BusEvents::UserUnauthorized) == 1; }));
}

TEST_F(AuthorizedDataTest, ExpiredTokenIsRefreshedAndTheRequestRepeatedOnce)
{
    storeCurrentTokens();
    const QString oldAccess = backend.accessToken;
    // A token the backend no longer takes, with a refresh token it does.
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("stale"), backend.refreshToken, QStringLiteral("Bearer"), 60}));
    // Starting a session is what allows the refresh-and-retry path.
    UserSessionTaskManager::shared().startSession(QStringLiteral("user-1"));
    EventRecorder events;

    const HttpResponse response = send(protectedRequest("payload"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "protected:payload");
    ASSERT_EQ(backend.count(QStringLiteral("/protected")), 2);
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 1);
    const RecordedRequest first = backend.requests.first();
    const RecordedRequest retry = *backend.last(QStringLiteral("/protected"));
    EXPECT_EQ(first.header("Authorization"), "Bearer stale");
    EXPECT_EQ(retry.header("Authorization"), "Bearer " + backend.accessToken.toUtf8());
    EXPECT_NE(backend.accessToken, oldAccess);
    EXPECT_EQ(retry.header("X-Device-Key"), first.header("X-Device-Key"));
    EXPECT_EQ(retry.method, "POST");
    EXPECT_EQ(retry.body, "payload");
    EXPECT_EQ(storedAccessToken(), backend.accessToken);
    EXPECT_EQ(storedRefreshToken(), backend.refreshToken);
    EXPECT_EQ(events.count(BusEvents::UserUnauthorized), 0);
}

TEST_F(AuthorizedDataTest, SecondUnauthorizedEndsTheSession)
{
    storeCurrentTokens();
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("stale"), backend.refreshToken, QStringLiteral("Bearer"), 60}));
    UserSessionTaskManager::shared().startSession(QStringLiteral("user-1"));
    // The refresh hands out a token that the backend refuses as well.
    backend.refreshBody = R"({"access_token":"also-stale","refresh_token":"r","token_type":"bearer","expires_in":60})";
    EventRecorder events;

    expectUnauthorized(protectedRequest());
    EXPECT_EQ(backend.count(QStringLiteral("/protected")), 2);
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 1);
    EXPECT_EQ(backend.last(QStringLiteral("/protected"))->header("Authorization"), "Bearer also-stale");
    EXPECT_TRUE(waitUntil([&] { return events.count(BusEvents::UserUnauthorized) == 1; }));
    processEventsFor(20ms);
    EXPECT_EQ(events.count(BusEvents::UserUnauthorized), 1);
}

// Each successful refresh rotates the refresh token, so a second refresh presenting the old one
// would be refused. One refresh and four 200s mean the requests waited on a shared refresh.
TEST_F(AuthorizedDataTest, ConcurrentUnauthorizedRequestsShareOneRefresh)
{
    storeCurrentTokens();
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("stale"), backend.refreshToken, QStringLiteral("Bearer"), 60}));
    UserSessionTaskManager::shared().startSession(QStringLiteral("user-1"));

    int done = 0;
    QList<int> statuses;
    auto one = [&]() -> QCoro::Task<> {
        const HttpResponse response = co_await AuthService::authorizedData(protectedRequest());
        statuses.append(response.statusCode);
        ++done;
    };
    for (int i = 0; i < 4; ++i)
        spawn(one(), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return done == 4; }));
    EXPECT_EQ(statuses, (QList<int>{200, 200, 200, 200}));
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 1);
}

TEST_F(AuthorizedDataTest, ForeignHostGetsNoCredentialsAndItsUnauthorizedComesBack)
{
    storeCurrentTokens();
    UserSessionTaskManager::shared().startSession(QStringLiteral("user-1"));
    // Both fakes start at access-1. Advancing the foreign one keeps the stored token from matching
    // it, so only a missing header explains the answers below.
    FakeBackend foreign; // another port: another origin
    foreign.issueTokens();
    EventRecorder events;
    HttpRequest request;
    request.url = foreign.url(QStringLiteral("/protected"));
    EXPECT_EQ(send(request).statusCode, 401);
    const RecordedRequest seen = *foreign.last(QStringLiteral("/protected"));
    EXPECT_FALSE(seen.hasHeader("Authorization"));
    EXPECT_FALSE(seen.hasHeader("X-Device-Key"));
    EXPECT_EQ(backend.count(QStringLiteral("/auth/refresh")), 0);
    EXPECT_EQ(foreign.count(QStringLiteral("/auth/refresh")), 0);
    processEventsFor(20ms);
    EXPECT_EQ(events.count(BusEvents::UserUnauthorized), 0);

    // With no token stored a foreign request still goes out.
    awaitTask(TokenStore::clear());
    foreign.protectedStatus = 200;
    // protectedStatus is 200, yet the answer is 401 because no Authorization header was sent. The
    // foreign 401 is returned as a response instead of becoming an unauthorized error.
    EXPECT_EQ(send(request).statusCode, 401);
}

TEST_F(AuthorizedDataTest, RefreshWithoutAnAnswerKeepsTheSession)
{
    storeCurrentTokens();
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("stale"), backend.refreshToken, QStringLiteral("Bearer"), 60}));
    UserSessionTaskManager::shared().startSession(QStringLiteral("user-1"));
    backend.refreshStatus = 503;
    EventRecorder events;
    try {
        send(protectedRequest());
        ADD_FAILURE() << "no error";
    } catch (const AuthError &error) {
        // A 503 from refresh is not a rejection, so the session, the stored refresh token and the
        // event count stay untouched. A 400 is treated as a definite refusal and ends the session.
        EXPECT_EQ(error.kind(), AuthError::Kind::invalidResponse);
        EXPECT_FALSE(error.isRejection());
    }
    processEventsFor(20ms);
    EXPECT_EQ(events.count(BusEvents::UserUnauthorized), 0);
    EXPECT_EQ(storedRefreshToken(), backend.refreshToken);

    backend.refreshStatus = 400; // a definite no
    expectUnauthorized(protectedRequest());
    EXPECT_TRUE(waitUntil([&] { return events.count(BusEvents::UserUnauthorized) == 1; }));
}
