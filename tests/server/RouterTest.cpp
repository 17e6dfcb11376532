/*
 * Exercises the server's request routing, its id check, the fault-injection rules and the
 * command-line options, each through its public entry points. Router::match reports one of Found,
 * NotFound, MethodNotAllowed or BadParameter and carries the matched route, the path parameters
 * and the methods a path accepts. FaultSwitches hands out a parsed rule's mode only while its
 * count lasts. ServerOptions::fromArguments either returns options or fills the error text.
 */
#include "server/FaultSwitches.h"
#include "server/Router.h"
#include "server/ServerOptions.h"

#include <gtest/gtest.h>

TEST(RouterTest, LiteralRoutesWinAndParametersAreChecked)
{
    Router router;
    // Builds handlers that answer with their own name, so a test can tell which route a match
    // picked; the captured pointer is always a string literal here.
    const auto named = [](const char *name) {
        return [name](ApiRequest &) { return ApiResponse::json(QJsonObject{{QStringLiteral("route"), QLatin1String(name)}}); };
    };
    router.add("GET", QStringLiteral("/persona/{id}"), Router::Access::SignedIn, named("profile"));
    // The literal route is added after the parameter route it overlaps, so the match below shows
    // the literal winning regardless of the order the routes were added in.
    router.add("GET", QStringLiteral("/persona/presets"), Router::Access::SignedIn, named("presets"));
    router.add("PATCH", QStringLiteral("/avatars/{id}/set-active"), Router::Access::SignedIn, named("active"));
    router.add("GET", QStringLiteral("/rpm/models/{id}.glb"), Router::Access::Public, named("model"));

    // "presets" would also pass as an id, so this path fits both GET routes; the literal pattern
    // is the one returned.
    EXPECT_EQ(router.match("GET", QStringLiteral("/persona/presets")).route->pattern, QStringLiteral("/persona/presets"));
    const Router::Match profile = router.match("GET", QStringLiteral("/persona/abc_12-3"));
    EXPECT_EQ(profile.kind, Router::Match::Kind::Found);
    EXPECT_EQ(profile.params.value(QStringLiteral("id")), QStringLiteral("abc_12-3"));
    // The path fits the {id} shape but the dot is not an id character, so the answer is
    // BadParameter rather than NotFound.
    EXPECT_EQ(router.match("GET", QStringLiteral("/persona/a.b")).kind, Router::Match::Kind::BadParameter);
    // An empty trailing segment still selects the route, and the empty id is refused.
    EXPECT_EQ(router.match("GET", QStringLiteral("/persona/")).kind, Router::Match::Kind::BadParameter);
    // A 405 names every method the path takes, through any of its routes.
    const Router::Match refused = router.match("DELETE", QStringLiteral("/persona/presets"));
    EXPECT_EQ(refused.kind, Router::Match::Kind::MethodNotAllowed);
    // Only GET is registered for this path so far.
    EXPECT_EQ(refused.allowedMethods, (QList<QByteArray>{"GET"}));
    // A second method on the parameter route also applies to the literal path, so the 405 below
    // lists both methods.
    router.add("DELETE", QStringLiteral("/persona/{id}"), Router::Access::SignedIn, named("delete"));
    EXPECT_EQ(router.match("POST", QStringLiteral("/persona/presets")).allowedMethods,
              (QList<QByteArray>{"DELETE", "GET"}));
    EXPECT_EQ(router.match("PATCH", QStringLiteral("/avatars/x/set-active")).kind, Router::Match::Kind::Found);
    // A path that stops partway through a pattern matches nothing.
    EXPECT_EQ(router.match("GET", QStringLiteral("/avatars/x")).kind, Router::Match::Kind::NotFound);
    // The parameter ends where the literal ".glb" suffix begins, so the id is "ab12".
    EXPECT_EQ(router.match("GET", QStringLiteral("/rpm/models/ab12.glb")).params.value(QStringLiteral("id")), QStringLiteral("ab12"));
    // A different suffix fails the pattern itself, giving NotFound rather than BadParameter.
    EXPECT_EQ(router.match("GET", QStringLiteral("/rpm/models/ab12.png")).kind, Router::Match::Kind::NotFound);
}

TEST(RouterTest, IdsAreCheckedWhole)
{
    struct Case
    {
        QString id;
        bool valid;
    };
    // 128 characters is the longest accepted id and 129 is refused. Newlines at the start, middle
    // or end, CR, the Unicode line separator, spaces, dots, non-ASCII letters and NUL are all
    // rejected, so the check covers the whole string and not just its first line.
    const QList<Case> cases{
        {QStringLiteral("nl-test"), true},
        {QStringLiteral("A_z-09"), true},
        {QString(128, QLatin1Char('a')), true},
        {QString(129, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral("nl-test\n"), false},
        {QStringLiteral("nl\ntest"), false},
        {QStringLiteral("\nnl-test"), false},
        {QStringLiteral("nl-test\r\n"), false},
        {QStringLiteral("nl-test\r"), false},
        {QString::fromUtf16(u"nl-test\u2028"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a.b"), false},
        {QString::fromUtf16(u"caf\u00e9"), false},
        {QString(QChar(0)), false},
    };
    for (const Case &item : cases)
        EXPECT_EQ(Router::isValidId(item.id), item.valid) << item.id.toStdString();

    // Through the router, as a path parameter arrives decoded from "%0A".
    Router router;
    router.add("GET", QStringLiteral("/persona/{id}"), Router::Access::SignedIn,
               [](ApiRequest &) { return ApiResponse::noContent(); });
    // The path here already holds the decoded newline, as it would after percent-decoding.
    EXPECT_EQ(router.match("GET", QStringLiteral("/persona/nl-test\n")).kind, Router::Match::Kind::BadParameter);
}

TEST(RouterTest, FaultRulesParseAndCountDown)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    // Accepted rules take an optional method, a path starting with '/', an optional trailing '*',
    // a mode (500, 401 or drop) and an optional count after ':'. A path without its leading slash,
    // the mode 404, a count of 0 and an empty path are all refused.
    for (const Case &item : {Case{"/users/me=500", true}, Case{"GET /avatars*=401:2", true}, Case{"/ws/=drop", true},
                             Case{"users/me=500", false}, Case{"/x=404", false}, Case{"/x=500:0", false}, Case{"=500", false}})
        EXPECT_EQ(FaultRule::parse(QString::fromUtf8(item.text)).has_value(), item.valid) << item.text;

    FaultSwitches faults;
    faults.add(*FaultRule::parse(QStringLiteral("GET /avatars*=401:2")));
    // The rule is for GET only, so a POST takes nothing and leaves the count at 2.
    EXPECT_FALSE(faults.take("POST", QStringLiteral("/avatars")));
    // The trailing '*' matches any path that begins with "/avatars".
    EXPECT_EQ(faults.take("GET", QStringLiteral("/avatars/overview")), FaultMode::Unauthorized);
    // When only Drop is offered, the 401 rule does not fire, and the next two takes show its count
    // was not spent.
    EXPECT_FALSE(faults.take("GET", QStringLiteral("/avatars"), {FaultMode::Drop}));
    // This second firing uses up the count of 2, so the take after it returns nothing.
    EXPECT_EQ(faults.take("GET", QStringLiteral("/avatars")), FaultMode::Unauthorized);
    EXPECT_FALSE(faults.take("GET", QStringLiteral("/avatars")));
}

TEST(RouterTest, CommandLineOptions)
{
    QString error;
    const auto options = ServerOptions::fromArguments(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), QStringLiteral("/tmp/x"),
         QStringLiteral("--access-token-lifetime"), QStringLiteral("30"), QStringLiteral("--refresh-rotation"),
         QStringLiteral("off"), QStringLiteral("--fault"), QStringLiteral("/users/me=401"), QStringLiteral("--quiet"),
         QStringLiteral("--callback-scheme"), QStringLiteral("My.App")},
        &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->dataPath, QStringLiteral("/tmp/x"));
    EXPECT_EQ(options->accessTokenLifetime, 30);
    EXPECT_FALSE(options->refreshRotation);
    EXPECT_EQ(options->faults.size(), 1);
    EXPECT_FALSE(options->logRequests);
    EXPECT_TRUE(options->listenAddress.isLoopback());
    // The callback scheme is lowercased, so "My.App" becomes "my.app".
    EXPECT_EQ(options->callbackScheme, QStringLiteral("my.app"));
    EXPECT_EQ(ServerOptions{}.callbackScheme, QStringLiteral("murrowvane"));

    // Each of these must be refused with an error: a port above 65535, an option with no value, a
    // non-boolean rotation value, an unreadable listen address, a scheme that starts with a digit
    // or holds a space, and an unknown option.
    for (const QStringList &bad : {QStringList{QStringLiteral("--port"), QStringLiteral("70000")},
                                   QStringList{QStringLiteral("--port")},
                                   QStringList{QStringLiteral("--refresh-rotation"), QStringLiteral("maybe")},
                                   QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")},
                                   QStringList{QStringLiteral("--callback-scheme"), QStringLiteral("1app")},
                                   QStringList{QStringLiteral("--callback-scheme"), QStringLiteral("my app")},
                                   QStringList{QStringLiteral("--colour"), QStringLiteral("blue")}}) {
        EXPECT_FALSE(ServerOptions::fromArguments(bad, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}
