/*
 * Exercises the backend's sign-in flows over HTTP against a TestBackend run in the test: the
 * browser road with its authorize, consent and callback steps, refresh and logout, the token and
 * device-key checks on signed-in routes, profile updates and the avatar-service user routes. The
 * anonymous-namespace helpers build the refresh and consent requests and turn a callback's headers
 * into a TestBackend::User, which backend.request then uses for authenticated requests. Each test
 * builds its own backend, some with Options that change rotation, lifetimes or the callback
 * scheme. advanceClock moves the backend's time so expiry can be reached without waiting.
 */
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Builds a POST to /auth/refresh that carries no user credentials; the refresh token travels in a
// JSON body made by compact.
HttpRequest refreshRequest(const TestBackend &backend, const QString &refreshToken)
{
    return plainRequest("POST", backend.url(QStringLiteral("/auth/refresh")),
                        compact({{QStringLiteral("refresh_token"), refreshToken}}));
}

// Posts the sign-in page's form with its fields as given (encoded).
HttpResponse postConsent(const TestBackend &backend, const QByteArray &form)
{
    HttpRequest request = plainRequest("POST", backend.url(QStringLiteral("/oauth2/google/consent")));
    // The body goes out exactly as given, so callers must percent-encode the fields themselves.
    // With this content type the form is read as a browser would send it, where "+" stands for a
    // space.
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = form;
    return send(request);
}

// Rebuilds a signed-in user from the callback's headers: the access token from Authorization with
// its "Bearer " prefix removed, and the refresh token from X-Refresh-Token. The device key is a
// fixed value because the callback carries none, and signed-in routes answer 400 without one.
TestBackend::User userFromCallback(const HttpResponse &callback)
{
    TestBackend::User user;
    user.accessToken = QString::fromLatin1(callback.header("Authorization")).remove(QStringLiteral("Bearer "));
    user.refreshToken = QString::fromLatin1(callback.header("X-Refresh-Token"));
    user.deviceKey = QStringLiteral("6F1C2A4E-0D43-4B7A-9E55-1A2B3C4D5E6F");
    return user;
}
} // namespace

TEST(SignInTest, BrowserRoadGivesTokensForANewUserWithAnIncompleteProfile)
{
    TestBackend backend;
    // The 200 callback carries the tokens in headers. X-Access-Token-Exp is the access lifetime in
    // seconds, and its 3600 matches the expires_in a refresh returns.
    const HttpResponse callback = signInThroughBrowser(backend, QStringLiteral("google"), QStringLiteral("jane.doe@example.org"));
    ASSERT_EQ(callback.statusCode, 200) << callback.body.toStdString();
    EXPECT_TRUE(callback.header("Authorization").startsWith("Bearer "));
    EXPECT_FALSE(callback.header("X-Refresh-Token").isEmpty());
    EXPECT_EQ(callback.header("X-Access-Token-Exp"), "3600");

    const TestBackend::User user = userFromCallback(callback);
    const HttpResponse me = send(backend.request(user, "GET", QStringLiteral("/users/me")));
    ASSERT_EQ(me.statusCode, 200);
    const QJsonObject record = jsonObject(me);
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Jane Doe"));
    EXPECT_EQ(record.value(QStringLiteral("email")).toString(), QStringLiteral("jane.doe@example.org"));
    EXPECT_FALSE(record.value(QStringLiteral("id")).toString().isEmpty());
    // An incomplete profile leaves gender and birthDate out of the record entirely rather than
    // setting them to null.
    EXPECT_FALSE(record.contains(QStringLiteral("gender")));
    EXPECT_FALSE(record.contains(QStringLiteral("birthDate")));

    // The same account signs in as the same user, also through Apple.
    const HttpResponse again = signInThroughBrowser(backend, QStringLiteral("google"), QStringLiteral("jane.doe@example.org"));
    const HttpResponse meAgain = send(backend.request(userFromCallback(again), "GET", QStringLiteral("/users/me")));
    // The second sign-in's record has the same id as the first, so no second user was created.
    EXPECT_EQ(jsonObject(meAgain).value(QStringLiteral("id")), record.value(QStringLiteral("id")));
    EXPECT_EQ(signInThroughBrowser(backend, QStringLiteral("apple"), QStringLiteral("a@b.c")).statusCode, 200);
}

TEST(SignInTest, AuthorizeChecksProviderAndRedirectAddress)
{
    TestBackend backend;
    // The state parameter carries the redirect address as stateFor encodes it. The server takes
    // the redirect from the state, so a state that is not base64, or a missing state, is refused
    // with 400.
    const auto authorize = [&](const QString &provider, const QString &state) {
        return send(plainRequest("GET", backend.url(QStringLiteral("/oauth2/%1/authorize?state=%2").arg(provider, state))));
    };
    const HttpResponse good = authorize(QStringLiteral("google"), stateFor(QStringLiteral("murrowvane://oauth/callback")));
    ASSERT_EQ(good.statusCode, 200);
    // The authorization URL starts with this backend's own base address rather than the
    // provider's.
    EXPECT_TRUE(jsonObject(good).value(QStringLiteral("authorization_url")).toString().startsWith(backend.baseUrlText()));
    // A loopback http address (here on port 9) is accepted as well as the application's scheme.
    EXPECT_EQ(authorize(QStringLiteral("apple"), stateFor(QStringLiteral("http://127.0.0.1:9/cb"))).statusCode, 200);

    // An unknown provider gives 404 even when its state is good.
    EXPECT_EQ(authorize(QStringLiteral("github"), stateFor(QStringLiteral("murrowvane://oauth/callback"))).statusCode, 404);
    // Codes go only to the application or to this machine.
    for (const QString &redirect : {QStringLiteral("https://evil.example/steal"), QStringLiteral("javascript:alert(1)"),
                                    QStringLiteral("murrowvane://elsewhere/x"), QStringLiteral("otherapp://oauth/callback"),
                                    QStringLiteral("vscode://oauth/callback")})
        EXPECT_EQ(authorize(QStringLiteral("google"), stateFor(redirect)).statusCode, 400) << redirect.toStdString();
    EXPECT_EQ(authorize(QStringLiteral("google"), QStringLiteral("not*base64")).statusCode, 400);
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/oauth2/google/authorize")))).statusCode, 400);

    // The application's scheme is a setting of the server.
    TestBackend::Options options;
    // Against a backend whose callbackScheme is otherapp, that scheme passes and murrowvane is
    // refused, so murrowvane is only the default.
    options.callbackScheme = QStringLiteral("otherapp");
    TestBackend configured(options);
    const auto authorizeAt = [&](const QString &redirect) {
        return send(plainRequest("GET", configured.url(QStringLiteral("/oauth2/google/authorize?state=") + stateFor(redirect))))
            .statusCode;
    };
    EXPECT_EQ(authorizeAt(QStringLiteral("otherapp://oauth/callback")), 200);
    EXPECT_EQ(authorizeAt(QStringLiteral("murrowvane://oauth/callback")), 400);
}

TEST(SignInTest, CodeIsGoodOnceAndForAShortTime)
{
    TestBackend backend;
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    const auto codeFor = [&] {
        const HttpResponse redirect = postConsent(backend, "state=" + state.toLatin1() + "&account=x%40y.z");
        EXPECT_EQ(redirect.statusCode, 303);
        return QUrlQuery(QUrl(QString::fromUtf8(redirect.header("Location")))).queryItemValue(QStringLiteral("code"));
    };
    // Trades a code at the callback route, as the application would after the redirect, and
    // returns only the status.
    const auto exchange = [&](const QString &code, const QString &withState) {
        QUrl url = backend.url(QStringLiteral("/oauth2/google/callback"));
        url.setQuery(QUrlQuery{{QStringLiteral("code"), code}, {QStringLiteral("state"), withState}});
        return send(plainRequest("GET", url)).statusCode;
    };

    // At six bits per character, 22 characters hold 132 bits, which is the shortest length that
    // reaches 128.
    const QString code = codeFor();
    EXPECT_GE(code.size(), 22); // at least 128 random bits
    EXPECT_EQ(exchange(code, state), 200);
    // A second exchange of the same code fails, because a code is good only once.
    EXPECT_EQ(exchange(code, state), 401);

    const QString late = codeFor();
    // One second past TokenService::codeLifetime, a code that was never used no longer exchanges.
    backend.advanceClock(TokenService::codeLifetime + 1);
    EXPECT_EQ(exchange(late, state), 401);

    // A code is bound to the state it was issued with. A state for a different redirect, here
    // differing only by a query, makes a fresh code fail.
    EXPECT_EQ(exchange(codeFor(), stateFor(QStringLiteral("murrowvane://oauth/callback?other"))), 401);
    EXPECT_EQ(exchange(QStringLiteral("made-up"), state), 401);
}

// The sign-in page's account is an e-mail address on one line; an empty
// one is no account, and none of these gets a code.
TEST(SignInTest, ConsentRefusesEmptyAndMultiLineAccounts)
{
    TestBackend backend;
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    const auto consent = [&](const QString &account) {
        return postConsent(backend, "state=" + state.toLatin1() + "&account=" + QUrl::toPercentEncoding(account));
    };
    // The refused accounts are: empty, blank, a line or paragraph separator inside or at the end,
    // a zero-width no-break space, and a control character. Each must get 400 with no Location, so
    // no code is handed out.
    for (const QString &account : {QString(), QStringLiteral("   "), QString::fromUtf16(u"ada\u2028eve@example.org"),
                                   QString::fromUtf16(u"ada@example.org\u2029x"), QString::fromUtf16(u"ada\uFEFF@example.org"),
                                   QStringLiteral("ada\u0001@example.org")}) {
        const HttpResponse refused = consent(account);
        EXPECT_EQ(refused.statusCode, 400) << account.toStdString();
        EXPECT_TRUE(refused.header("Location").isEmpty()) << account.toStdString();
    }
    EXPECT_EQ(consent(QStringLiteral("ada@example.org")).statusCode, 303);
}

// The form comes as a browser encodes it: "+" is a space there, and a plus
// is "%2B". A space typed into the account is no account; it must not sign
// in the account with a plus in its place.
TEST(SignInTest, ConsentDecodesTheFormAsBrowsersEncodeIt)
{
    TestBackend backend;
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    struct Case
    {
        QByteArray account; // as the form carries it
        QString signedIn; // none: refused
    };
    // Each case pairs the account as the form carries it with the address expected to sign in, or
    // with an empty string where 400 is expected. In the last case the outer "+" signs decode to
    // spaces that are trimmed; the inner ones in the second case are kept and refused.
    const QList<Case> cases{
        {"sp%2Bace%40b.c", QStringLiteral("sp+ace@b.c")},
        {"sp+ace%40b.c", {}},
        {"sp%20ace%40b.c", {}},
        {"+ada%40example.org+", QStringLiteral("ada@example.org")}, // spaces around are trimmed
    };
    for (const Case &item : cases) {
        const HttpResponse redirect = postConsent(backend, "state=" + state.toLatin1() + "&account=" + item.account);
        // An empty signedIn marks a case where the consent must be refused.
        if (item.signedIn.isEmpty()) {
            EXPECT_EQ(redirect.statusCode, 400) << item.account.toStdString();
            continue;
        }
        ASSERT_EQ(redirect.statusCode, 303) << item.account.toStdString();
        QUrl exchange = backend.url(QStringLiteral("/oauth2/google/callback"));
        // The redirect's query is copied fully encoded and set in strict mode. This way the code
        // and state reach the callback exactly as the server wrote them, with no second decoding
        // of "+" or "%".
        exchange.setQuery(QUrl(QString::fromUtf8(redirect.header("Location"))).query(QUrl::FullyEncoded), QUrl::StrictMode);
        const TestBackend::User user = userFromCallback(send(plainRequest("GET", exchange)));
        const HttpResponse me = send(backend.request(user, "GET", QStringLiteral("/users/me")));
        EXPECT_EQ(jsonObject(me).value(QStringLiteral("email")).toString(), item.signedIn) << item.account.toStdString();
    }
}

TEST(SignInTest, RefreshRotatesTheRefreshTokenWhenSwitchedOn)
{
    TestBackend backend;
    // backend.signIn gives a signed-in user directly. Rotation is on in the default Options.
    const TestBackend::User user = backend.signIn();
    const HttpResponse first = send(refreshRequest(backend, user.refreshToken));
    ASSERT_EQ(first.statusCode, 200);
    const QJsonObject pair = jsonObject(first);
    EXPECT_EQ(pair.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
    EXPECT_EQ(pair.value(QStringLiteral("expires_in")).toInteger(), 3600);
    const QString rotated = pair.value(QStringLiteral("refresh_token")).toString();
    // Each refresh returns a new access token and a new refresh token.
    EXPECT_NE(rotated, user.refreshToken);
    EXPECT_NE(pair.value(QStringLiteral("access_token")).toString(), user.accessToken);

    // Once replaced, the old refresh token is refused with 401, while the rotated one still works.
    EXPECT_EQ(send(refreshRequest(backend, user.refreshToken)).statusCode, 401);
    EXPECT_EQ(send(refreshRequest(backend, rotated)).statusCode, 200);
    EXPECT_EQ(send(refreshRequest(backend, QStringLiteral("unknown"))).statusCode, 401);
    // A body without refresh_token is a bad request (400), not an unauthorised one.
    EXPECT_EQ(send(plainRequest("POST", backend.url(QStringLiteral("/auth/refresh")), "{}")).statusCode, 400);
}

TEST(SignInTest, RefreshKeepsTheRefreshTokenWhenRotationIsOffAndHonoursTheLifetime)
{
    TestBackend::Options options;
    options.refreshRotation = false;
    options.accessTokenLifetime = 60;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    // Twice in a row the same refresh token comes back, so with rotation off it stays usable.
    // expires_in follows accessTokenLifetime rather than the default 3600.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject pair = jsonObject(send(refreshRequest(backend, user.refreshToken)));
        EXPECT_EQ(pair.value(QStringLiteral("refresh_token")).toString(), user.refreshToken);
        EXPECT_EQ(pair.value(QStringLiteral("expires_in")).toInteger(), 60);
    }
    // The access token expires; a refreshed one works.
    backend.advanceClock(61);
    // 61 seconds is one past the 60-second lifetime, so the signed-in access token gets 401 while
    // its refresh token still refreshes.
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 401);
    // Only the access token is replaced; the refresh token and the device key stay as they were.
    TestBackend::User refreshed = user;
    refreshed.accessToken =
        jsonObject(send(refreshRequest(backend, user.refreshToken))).value(QStringLiteral("access_token")).toString();
    EXPECT_EQ(send(backend.request(refreshed, "GET", QStringLiteral("/users/me"))).statusCode, 200);
}

TEST(SignInTest, SignedInRoutesNeedATokenAndADeviceKey)
{
    TestBackend backend;
    TestBackend::User user = backend.signIn();
    const QStringList routes{QStringLiteral("/users/me"), QStringLiteral("/avatars"), QStringLiteral("/topics"),
                             QStringLiteral("/persona/presets"), QStringLiteral("/avatars/overview")};
    // For every route: no credentials gives 401 with WWW-Authenticate "Bearer", an unknown token
    // gives 401, a good token without a device key gives 400, and the full request gives 200.
    for (const QString &route : routes) {
        const HttpResponse anonymous = send(plainRequest("GET", backend.url(route)));
        EXPECT_EQ(anonymous.statusCode, 401) << route.toStdString();
        EXPECT_EQ(anonymous.header("WWW-Authenticate"), "Bearer");
        HttpRequest forged = backend.request(user, "GET", route);
        forged.setHeader("Authorization", "Bearer forged");
        EXPECT_EQ(send(forged).statusCode, 401) << route.toStdString();
        HttpRequest keyless = backend.request(user, "GET", route);
        // backend.request sends the device key as an X-Device-Key header; removing that header
        // leaves the Authorization token in place.
        keyless.headers.removeIf([](const auto &header) { return header.first == "X-Device-Key"; });
        EXPECT_EQ(send(keyless).statusCode, 400) << route.toStdString();
        EXPECT_EQ(send(backend.request(user, "GET", route)).statusCode, 200) << route.toStdString();
    }
}

TEST(SignInTest, LogoutRevokesTheSession)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // A second sign-in gives a separate session, which shows that logout ends only the session
    // named.
    const TestBackend::User other = backend.signIn();
    // Logout is an authenticated POST that names the refresh token. Afterwards both that refresh
    // token and the session's access token are refused.
    const HttpResponse logout = send(backend.request(user, "POST", QStringLiteral("/auth/logout"),
                                                     compact({{QStringLiteral("refresh_token"), user.refreshToken}})));
    EXPECT_EQ(logout.statusCode, 204);
    EXPECT_TRUE(logout.body.isEmpty());
    EXPECT_EQ(send(refreshRequest(backend, user.refreshToken)).statusCode, 401);
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 401);
    // Another session of the same user stays signed in.
    EXPECT_EQ(send(backend.request(other, "GET", QStringLiteral("/users/me"))).statusCode, 200);
}

TEST(SignInTest, ProfileUpdateCompletesTheUserAndChecksItsFields)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn(QStringLiteral("new@example.org"), false);
    const auto patch = [&](const QJsonObject &body) {
        return send(backend.request(user, "PATCH", QStringLiteral("/users/profile"), compact(body)));
    };
    const HttpResponse updated = patch({{QStringLiteral("name"), QStringLiteral("Ada")},
                                        {QStringLiteral("gender"), QStringLiteral("female")},
                                        {QStringLiteral("birthDate"), QStringLiteral("1990-05-17")}});
    ASSERT_EQ(updated.statusCode, 200);
    const QJsonObject record = jsonObject(updated);
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(record.value(QStringLiteral("gender")).toString(), QStringLiteral("female"));
    EXPECT_EQ(record.value(QStringLiteral("birthDate")).toString(), QStringLiteral("1990-05-17"));

    // Each of the following is refused with 400: a date not written as year-month-day, a date far
    // in the future, a blank name, and a name that is not a string.
    EXPECT_EQ(patch({{QStringLiteral("birthDate"), QStringLiteral("17.05.1990")}}).statusCode, 400);
    EXPECT_EQ(patch({{QStringLiteral("birthDate"), QStringLiteral("2999-01-01")}}).statusCode, 400);
    EXPECT_EQ(patch({{QStringLiteral("name"), QStringLiteral("  ")}}).statusCode, 400);
    EXPECT_EQ(patch({{QStringLiteral("name"), 5}}).statusCode, 400);
    // Names are one line of text: no NUL, no line breaks, no other controls.
    for (const QString &name : {QString(QChar(0)), QStringLiteral("Ada\n"), QString::fromUtf16(u"A\u0000da", 4),
                                QStringLiteral("Ada\tL."), QString::fromUtf16(u"Ada\u0085"), QString::fromUtf16(u"Ada\u2028L."),
                                QString::fromUtf16(u"Ada\u2029L."), QString::fromUtf16(u"Ada\uFEFF")})
        EXPECT_EQ(patch({{QStringLiteral("name"), name}}).statusCode, 400) << name.toStdString();
    EXPECT_EQ(patch({{QStringLiteral("gender"), QString(QChar(0))}}).statusCode, 400);
    // None of the refused patches changed the stored name.
    EXPECT_EQ(jsonObject(send(backend.request(user, "GET", QStringLiteral("/users/me")))).value(QStringLiteral("name")),
              QStringLiteral("Ada"));
    // Only what is sent changes.
    const QJsonObject renamed = jsonObject(patch({{QStringLiteral("name"), QStringLiteral("Ada L.")}}));
    // The gender set by the first patch survives a patch that sends only a name.
    EXPECT_EQ(renamed.value(QStringLiteral("gender")).toString(), QStringLiteral("female"));
}

TEST(SignInTest, AvatarServiceUsersAreCreatedLinkedAndTokenised)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // Creating an anonymous avatar-service user answers 201 with a 24-character id and a non-empty
    // token.
    const HttpResponse created =
        send(backend.request(user, "POST", QStringLiteral("/ready-player-me/users/anonymous"), "{}"));
    ASSERT_EQ(created.statusCode, 201);
    const QString rpmUserId = jsonObject(created).value(QStringLiteral("id")).toString();
    EXPECT_EQ(rpmUserId.size(), 24);
    EXPECT_FALSE(jsonObject(created).value(QStringLiteral("token")).toString().isEmpty());

    const QJsonObject me = jsonObject(send(backend.request(user, "GET", QStringLiteral("/users/me"))));
    EXPECT_EQ(me.value(QStringLiteral("rpmUser")).toObject().value(QStringLiteral("rpmUserId")).toString(), rpmUserId);
    // The user record links the avatar-service user back through the user's own id.
    EXPECT_EQ(me.value(QStringLiteral("rpmUser")).toObject().value(QStringLiteral("userId")), me.value(QStringLiteral("id")));

    // The owner gets a token whether userId is left out or names their linked user; an unknown id
    // gives 404.
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/ready-player-me/auth/token"))).statusCode, 200);
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/ready-player-me/auth/token?userId=") + rpmUserId)).statusCode,
              200);
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/ready-player-me/auth/token?userId=nobody"))).statusCode,
              404);

    // Another user can neither use nor link this avatar-service user.
    const TestBackend::User stranger = backend.signIn(QStringLiteral("stranger@example.org"));
    // For another user, asking for a token for someone else's avatar-service user gives 403, and
    // linking it gives 409. The owner may still link it.
    EXPECT_EQ(send(backend.request(stranger, "GET", QStringLiteral("/ready-player-me/auth/token?userId=") + rpmUserId))
                  .statusCode,
              403);
    const QByteArray link = compact({{QStringLiteral("rpm_user_id"), rpmUserId}});
    EXPECT_EQ(send(backend.request(stranger, "PATCH", QStringLiteral("/ready-player-me/users/link"), link)).statusCode, 409);
    const HttpResponse linked = send(backend.request(user, "PATCH", QStringLiteral("/ready-player-me/users/link"), link));
    EXPECT_EQ(linked.statusCode, 200);
    EXPECT_EQ(jsonObject(linked).value(QStringLiteral("rpm_user_id")).toString(), rpmUserId);
}
