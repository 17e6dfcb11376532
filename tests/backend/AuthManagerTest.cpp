/*
 * Exercises AuthManager's session restore, sign-in, profile completion and sign-out against the
 * fixture's fake backend and token storage. Each test seeds tokens or settings, then start()
 * builds a fresh manager and awaits checkAuthStatus, so restore has finished before anything is
 * checked. The evidence is backend request counts, the last recorded request, captured log lines
 * and EventRecorder counts of AuthStateChanged. FakeWebAuthenticationSession replaces the browser
 * by following the sign-in page's redirect without any UI. TearDown destroys the manager and
 * unconfigures analytics before the base fixture's cleanup.
 */
#include "BackendFixture.h"

#include "backend/AuthManager.h"
#include "backend/WebAuthenticationSession.h"
#include "platform/AnalyticsClient.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QTcpServer>

#include <memory>

namespace {
// Stands in for the browser: opens the sign-in page and follows it to the
// first address on the callback scheme.
class FakeWebAuthenticationSession : public WebAuthenticationSession
{
public:
    // Redirects are not followed, so the sign-in page's Location header can be read as the
    // callback address. A target on any other scheme throws the failed error, as a session that
    // never returns to the app would.
    QCoro::Task<QUrl> start(QUrl url, QString callbackScheme) override
    {
        HttpRequest request;
        request.url = url;
        request.redirectPolicy = QNetworkRequest::ManualRedirectPolicy;
        const HttpResponse response = co_await HttpSession::shared().send(request);
        const QUrl target(QString::fromUtf8(response.header("Location")));
        if (target.scheme() != callbackScheme)
            throw WebAuthenticationError(WebAuthenticationError::Code::failed, QStringLiteral("No callback"));
        co_return target;
    }
    // Nothing runs in the background, so there is nothing to stop.
    void cancel() override {}
};

class AuthManagerTest : public BackendTest
{
protected:
    // The manager goes first, so none outlives the backend it talks to. The analytics client is
    // reset because the logout test points it at the backend.
    void TearDown() override
    {
        manager.reset();
        AnalyticsClient::shared().configure(QString(), QUrl());
        BackendTest::TearDown();
    }

    // Makes the manager (which starts its restore) and waits for it to settle.
    AuthManager &start()
    {
        // Construction already starts a restore, and checkAuthStatus joins it, as
        // ConcurrentRestoresShareOneRefresh shows. Calling start() again destroys the previous
        // manager, so earlier references to it must not be used afterwards.
        manager = std::make_unique<AuthManager>();
        awaitTask(manager->checkAuthStatus());
        return *manager;
    }

    // These count recorded requests by path over the whole test, so tests compare counts against
    // earlier values.
    int userRequests() const { return backend.count(QStringLiteral("/users/me")); }
    int refreshRequests() const { return backend.count(QStringLiteral("/auth/refresh")); }
    // The key is used verbatim; per-user keys look like "rpm_user_id.user-1".
    static QString rpmUserId(const QString &key) { return QSettings().value(key).toString(); }

    std::unique_ptr<AuthManager> manager;
};
} // namespace

TEST_F(AuthManagerTest, RestoreWithoutRefreshTokenSendsNothing)
{
    // An expiry with no refresh token: restore sends no request at all and leaves the expiry key
    // in place.
    QSettings().setValue(QStringLiteral("auth_token_expiry"), 5.0);
    EventRecorder events;
    AuthManager &session = start();
    EXPECT_TRUE(backend.requests.isEmpty());
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.currentUser());
    EXPECT_TRUE(QSettings().contains(QStringLiteral("auth_token_expiry")));
    // The pause gives any late AuthStateChanged event time to arrive before the count is read.
    processEventsFor(20ms);
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 0);
}

TEST_F(AuthManagerTest, RestoreWithAValidTokenLoadsTheUser)
{
    // With 60 as the expiry argument, the stored access token is usable, so restore skips the
    // refresh and loads the user once.
    storeCurrentTokens(60);
    EventRecorder events;
    LogCapture log;
    AuthManager &session = start();
    EXPECT_EQ(refreshRequests(), 0);
    EXPECT_EQ(userRequests(), 1);
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_FALSE(session.needsProfileCompletion());
    EXPECT_FALSE(session.isLoading());
    EXPECT_EQ(session.currentUser()->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(session.currentUserValue().value<AuthUser>().name, QStringLiteral("Ada"));
    EXPECT_EQ(activeUserId(), QStringLiteral("user-1"));
    // The avatar-service link comes from the record; nothing is created.
    EXPECT_EQ(rpmUserId(QStringLiteral("rpm_user_id.user-1")), QStringLiteral("rpm-1"));
    EXPECT_EQ(backend.count(QStringLiteral("/ready-player-me/users/anonymous")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ RMP user already exists: rpm-1")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);
}

TEST_F(AuthManagerTest, RestoreRefreshesFirstWhenTheTokenIsNotUsable)
{
    // Variant 0 stores an expiry of 0, variant 1 removes the expiry key, and variant 2 deletes the
    // access token from the secret store. Each must cost exactly one refresh.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        storeCurrentTokens(variant == 0 ? 0 : 60);
        if (variant == 1)
            QSettings().remove(QStringLiteral("auth_token_expiry"));
        if (variant == 2)
            awaitTask(secrets.remove(QStringLiteral("murrowvane.auth"), QStringLiteral("auth_access_token")));
        const int refreshes = refreshRequests();
        AuthManager &session = start();
        EXPECT_EQ(refreshRequests(), refreshes + 1);
        EXPECT_TRUE(session.isAuthenticated());
        EXPECT_EQ(storedAccessToken(), backend.accessToken);
        // The user load after the refresh carries the new access token.
        EXPECT_EQ(backend.last(QStringLiteral("/users/me"))->header("Authorization"), "Bearer " + backend.accessToken.toUtf8());
    }
}

TEST_F(AuthManagerTest, ConcurrentRestoresShareOneRefresh)
{
    storeCurrentTokens(0);
    manager = std::make_unique<AuthManager>(); // its own restore is under way
    awaitTask(manager->checkAuthStatus());     // joins it
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_TRUE(manager->isAuthenticated());
}

TEST_F(AuthManagerTest, RestoreWithoutAnAnswerKeepsTheTokens)
{
    storeCurrentTokens(0);
    // Listening on port 0 takes a free port, and closing it right away leaves an address that
    // refuses connections. All three base URLs point there.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString deadBase = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), deadBase},
                                                 {QStringLiteral("AVATAR_SERVICE_API_URL"), deadBase},
                                                 {QStringLiteral("AVATAR_MODELS_BASE_URL"), deadBase}});
    EventRecorder events;
    LogCapture log;
    AuthManager &session = start();
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.isLoading());
    // An unreachable backend keeps the stored refresh token, unlike the rejected refresh below,
    // which clears it.
    EXPECT_EQ(storedRefreshToken(), backend.refreshToken);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ AuthManager: Backend unreachable")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 0);
}

TEST_F(AuthManagerTest, RejectedRefreshClearsTheSession)
{
    storeCurrentTokens(0);
    // The key without a user suffix is removed when the session is cleared after a rejected
    // refresh.
    QSettings().setValue(QStringLiteral("rpm_user_id"), QStringLiteral("rpm-x"));
    // Issuing a new pair makes the backend refuse the refresh token stored just above.
    backend.issueTokens(); // the stored refresh token is no longer valid
    EventRecorder events;
    AuthManager &session = start();
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(storedAccessToken());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_FALSE(TokenStore::expiry());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("rpm_user_id")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);
}

TEST_F(AuthManagerTest, FailedUserLoadRefreshesAndLoadsOnceMore)
{
    storeCurrentTokens(60);
    // The next two /users/me replies fail.
    backend.brokenUserReplies = 2;
    AuthManager &session = start();
    // load, refresh, load again: the second failure after a refresh clears.
    EXPECT_EQ(userRequests(), 2);
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(storedRefreshToken());

    // Only the first load fails: signed in after the refresh, with the user.
    storeCurrentTokens(60);
    backend.brokenUserReplies = 1;
    // The first manager is destroyed here; only again is used from now on.
    AuthManager &again = start();
    EXPECT_TRUE(again.isAuthenticated());
    EXPECT_TRUE(again.currentUser());
    // The count is cumulative: one refresh from the first manager and one from this one.
    EXPECT_EQ(refreshRequests(), 2);
}

TEST_F(AuthManagerTest, IncompleteProfileWaitsForCompletion)
{
    // Without a birth date the profile counts as incomplete. Without rpmUser a new avatar-service
    // user is created and stored for user-1.
    backend.user.remove(QStringLiteral("birthDate"));
    backend.user.remove(QStringLiteral("rpmUser"));
    storeCurrentTokens(60);
    EventRecorder events;
    LogCapture log;
    AuthManager &session = start();
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_TRUE(session.needsProfileCompletion());
    EXPECT_EQ(activeUserId(), QStringLiteral("user-1"));
    EXPECT_EQ(rpmUserId(QStringLiteral("rpm_user_id.user-1")), QStringLiteral("rpm-anon-1"));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Creating RMP user...")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ RMP user created: rpm-anon-1")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);

    // QDate(1990, 3, 4) is sent as "1990-03-04", next to the name and gender.
    awaitTask(session.completeProfile(QStringLiteral("Ada"), QStringLiteral("female"), QDate(1990, 3, 4)));
    EXPECT_EQ(QJsonDocument::fromJson(backend.last(QStringLiteral("/users/profile"))->body).object(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                           {QStringLiteral("gender"), QStringLiteral("female")},
                           {QStringLiteral("birthDate"), QStringLiteral("1990-03-04")}}));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_FALSE(session.needsProfileCompletion());
    // Completing the profile posts the second state change.
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 2);
}

TEST_F(AuthManagerTest, AvatarServiceUserFailureDoesNotStopTheLoad)
{
    // Creating the avatar-service user fails with 500, yet the user still signs in and the failure
    // is only logged.
    backend.user.remove(QStringLiteral("rpmUser"));
    backend.anonymousStatus = 500;
    storeCurrentTokens(60);
    EventRecorder events;
    LogCapture log;
    AuthManager &session = start();
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to create RMP user: Server error")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);
}

TEST_F(AuthManagerTest, SignInThroughTheWebSession)
{
    AuthManager &session = start();
    FakeWebAuthenticationSession browser;
    const QString redirect = QStringLiteral("murrowvane://oauth/callback");
    const QUrl page = awaitTask(session.startGoogleSignIn(redirect));
    // startGoogleSignIn leaves loading on until handleOAuthCallback ends.
    EXPECT_TRUE(session.isLoading()); // until the callback
    // The fake browser turns the page into the murrowvane callback, which handleOAuthCallback then
    // exchanges.
    const QUrl callback = awaitTask(browser.start(page, QStringLiteral("murrowvane")));
    EXPECT_EQ(callback.host(), QStringLiteral("oauth"));
    awaitTask(session.handleOAuthCallback(callback, QStringLiteral("google")));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_FALSE(session.isLoading());
    EXPECT_TRUE(session.errorMessage().isEmpty());
    EXPECT_EQ(storedAccessToken(), backend.accessToken);
    EXPECT_EQ(backend.last(QStringLiteral("/users/me"))->header("Authorization"), "Bearer " + backend.accessToken.toUtf8());
}

TEST_F(AuthManagerTest, SignInFailures)
{
    AuthManager &session = start();
    // A 500 from the authorize route makes startAppleSignIn throw and set a prefixed message.
    backend.authorizeStatus = 500;
    LogCapture log;
    EXPECT_THROW(awaitTask(session.startAppleSignIn(QStringLiteral("murrowvane://oauth/callback"))), AuthError);
    EXPECT_EQ(session.errorMessage(), QStringLiteral("Failed to start authentication: Invalid response from server"));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Authentication error: Invalid response from server")));
    EXPECT_FALSE(session.isLoading());

    EventRecorder events;
    // The backend refuses code "bad". The manager records the message and still posts one state
    // change.
    awaitTask(session.handleOAuthCallback(QUrl(QStringLiteral("murrowvane://oauth/callback?code=bad")),
                                          QStringLiteral("google")));
    EXPECT_EQ(session.errorMessage(), QStringLiteral("Authentication failed: Unauthorized access"));
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.isLoading());
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);
}

TEST_F(AuthManagerTest, LogoutClearsEvenWhenTheBackendFails)
{
    // Analytics is pointed at the backend so the logout signal can be inspected.
    AnalyticsClient::shared().configure(QStringLiteral("test-app"), backend.url(QStringLiteral("/analytics")));
    storeCurrentTokens(60);
    AuthManager &session = start();
    ASSERT_TRUE(session.isAuthenticated());
    // The logout call fails with 500, yet all local state below is still cleared.
    backend.logoutStatus = 500;
    EventRecorder events;
    LogCapture log;
    awaitTask(session.logout());
    EXPECT_TRUE(log.contains(QStringLiteral("Logout API call failed: Invalid response from server")));
    EXPECT_EQ(backend.count(QStringLiteral("/auth/logout")), 1);
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.currentUser());
    EXPECT_FALSE(activeUserId());
    EXPECT_FALSE(storedAccessToken());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("rpm_user_id.user-1")));
    EXPECT_EQ(events.count(BusEvents::AuthStateChanged), 1);

    // "userLoggedOut" names the user by the SHA-256 of the e-mail only.
    ASSERT_TRUE(waitUntil([&] { return backend.count(QStringLiteral("/analytics")) == 1; }));
    const QByteArray body = backend.last(QStringLiteral("/analytics"))->body;
    const QJsonObject signal = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(signal.value(QStringLiteral("signal")).toString(), QStringLiteral("userLoggedOut"));
    EXPECT_EQ(signal.value(QStringLiteral("appId")).toString(), QStringLiteral("test-app"));
    // The user field must equal this fixed digest, and the raw e-mail must not appear anywhere in
    // the body.
    EXPECT_EQ(signal.value(QStringLiteral("user")).toString(),
              QStringLiteral("b5fc85e55755f9e0d030a10ab4429b6b2944855f9a0d60077fe832becbc41d72"));
    EXPECT_FALSE(body.contains("ada@example.com")) << body.toStdString();

    // Signed out already: nothing to send, and still cleared.
    awaitTask(session.logout());
    EXPECT_EQ(backend.count(QStringLiteral("/auth/logout")), 1);
    processEventsFor(20ms);
    EXPECT_EQ(backend.count(QStringLiteral("/analytics")), 1);
}

TEST_F(AuthManagerTest, UnauthorizedEventSignsOut)
{
    storeCurrentTokens(60);
    AuthManager &session = start();
    ASSERT_TRUE(session.isAuthenticated());
    QSettings().setValue(QStringLiteral("rpm_user_id"), QStringLiteral("bare"));
    // The bus delivers the event later, so the effects are awaited with waitUntil.
    EventBus::shared().post(BusEvents::UserUnauthorized);
    ASSERT_TRUE(waitUntil([&] { return !session.isAuthenticated() && !activeUserId(); }));
    EXPECT_TRUE(waitUntil([&] { return !storedRefreshToken(); }));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("rpm_user_id.user-1")));
    // Only the per-user key is removed here; the bare key survives, unlike after a rejected
    // refresh.
    EXPECT_EQ(QSettings().value(QStringLiteral("rpm_user_id")).toString(), QStringLiteral("bare"));
}
