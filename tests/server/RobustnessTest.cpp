/*
 * Exercises the backend at its edges through a test backend, plain and raw HTTP exchanges, and a
 * chat socket client. The tests cover malformed and oversized requests, unknown routes, injected
 * faults, persistence across a restart on one data folder, the update feed, host-independent
 * addresses in answers, and writes against a locked database. Each test builds its own backend, so
 * faults and data do not carry between tests.
 */
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "support/TestSupport.h"

#include "platform/AppIdentity.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>


TEST(RobustnessTest, MalformedJsonGetsAJsonError)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // Takes one write route from each of several areas; every route must turn each of the three
    // bodies below into 400 with a JSON detail string.
    const QList<QPair<QByteArray, QString>> routes{
        {"POST", QStringLiteral("/avatars")},          {"PATCH", QStringLiteral("/users/profile")},
        {"POST", QStringLiteral("/persona/templates")}, {"POST", QStringLiteral("/auth/logout")},
        {"PATCH", QStringLiteral("/ready-player-me/users/link")}};
    for (const auto &[method, path] : routes) {
        for (const QByteArray &body : {QByteArray("{\"a\":"), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
            const HttpResponse response = send(backend.request(user, method, path, body));
            EXPECT_EQ(response.statusCode, 400) << method.constData() << ' ' << path.toStdString();
            EXPECT_TRUE(jsonObject(response).value(QStringLiteral("detail")).isString());
        }
    }
    // The refresh route is sent without the user's credentials, and a body that is not JSON still
    // gets 400.
    EXPECT_EQ(send(plainRequest("POST", backend.url(QStringLiteral("/auth/refresh")), "nope")).statusCode, 400);
}

TEST(RobustnessTest, OversizedAndUnboundedBodiesAreRefusedUnread)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // One byte over the limit must get 413 before the body is judged, with the error still in
    // JSON.
    const QByteArray large(ServerLimits{}.maxBodyBytes + 1, 'x');
    const HttpResponse refused = send(backend.request(user, "POST", QStringLiteral("/avatars"), large));
    EXPECT_EQ(refused.statusCode, 413);
    EXPECT_TRUE(jsonObject(refused).value(QStringLiteral("detail")).isString());

    // Just under the limit is read (and then judged as JSON).
    QByteArray fits = "{\"rpm_avatar_id\":\"abc\",\"gender\":\"male\",\"pad\":\"" + QByteArray(1000 * 1000, 'x') + "\"}";
    // The unknown pad key does not make the create fail.
    EXPECT_EQ(send(backend.request(user, "POST", QStringLiteral("/avatars"), fits)).statusCode, 201);

    // A chunked body has no declared length, and the server answers 411 rather than reading it; a
    // 40 KiB header line gets 431.
    EXPECT_TRUE(rawExchange(backend, "POST /auth/refresh HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
                    .startsWith("HTTP/1.1 411"));
    EXPECT_TRUE(rawExchange(backend, "GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n")
                    .startsWith("HTTP/1.1 431"));
    // The server is still serving.
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/health")))).statusCode, 200);
}

TEST(RobustnessTest, UnknownRoutesAndMethodsAnswerInJson)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/nothing/here"))).statusCode, 404);
    const HttpResponse refused = send(backend.request(user, "PUT", QStringLiteral("/avatars/overview"), "{}"));
    EXPECT_EQ(refused.statusCode, 405);
    EXPECT_EQ(refused.header("Allow"), "DELETE, GET, PATCH"); // of /avatars/overview and /avatars/{id}
}

TEST(RobustnessTest, FaultSwitchesFailChosenRoutes)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // The fault spec names a path and a status, and the number after the colon sets how many times
    // it fires: one 500, then normal service.
    backend.setFault(QStringLiteral("/users/me=500:1"));
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 500);
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 200);

    // A method before the path and a trailing star limit the fault to GETs whose path starts with
    // /avatars. The POST reaches the real handler and fails on its empty body with 400.
    backend.setFault(QStringLiteral("GET /avatars*=401"));
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/avatars"))).statusCode, 401);
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/avatars/overview"))).statusCode, 401);
    EXPECT_EQ(send(backend.request(user, "POST", QStringLiteral("/avatars"), "{}")).statusCode, 400);
    backend.clearFaults();
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/avatars"))).statusCode, 200);

    // Dropped without an answer (the client's one silent retry is dropped too).
    backend.setFault(QStringLiteral("/topics"), FaultMode::Drop);
    // A dropped request surfaces to the test as a TransportError rather than as a status code.
    EXPECT_THROW(send(backend.request(user, "GET", QStringLiteral("/topics"))), TransportError);
    backend.clearFaults();
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/topics"))).statusCode, 200);
}

TEST(RobustnessTest, DataSurvivesARestartWithTheSameDataFolder)
{
    QTemporaryDir folder;
    TestBackend::Options options;
    options.dataPath = folder.path();
    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    TestBackend::User user;
    QString topicId;
    QString modelId;
    {
        TestBackend backend(options);
        user = backend.signIn();
        send(backend.request(user, "POST", QStringLiteral("/avatars"),
                             compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("female")}})));
        send(backend.request(user, "PUT", QStringLiteral("/persona/") + avatarId,
                             compact({{QStringLiteral("is_custom"), false}, {QStringLiteral("preset_key"), QStringLiteral("tech_buddy")}})));
        ChatClient chat(backend.chatSocketUrl(user, avatarId));
        ASSERT_TRUE(chat.waitConnected());
        chat.sendMessage(QStringLiteral("Remember this conversation"));
        topicId = chat.waitForReply().last().value(QStringLiteral("topic_id")).toString();
        modelId = backend.createServiceAvatar();
    }
    TestBackend restarted(options);
    // Tokens issued before the restart stay valid. The topic still lists two messages, and the
    // model file created before the restart is still served.
    EXPECT_EQ(send(restarted.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 200);
    EXPECT_EQ(jsonArray(send(restarted.request(user, "GET", QStringLiteral("/avatars")))).size(), 1);
    EXPECT_EQ(jsonObject(send(restarted.request(user, "GET", QStringLiteral("/persona/") + avatarId))).value(QStringLiteral("preset_key")).toString(),
              QStringLiteral("tech_buddy"));
    const QJsonObject messages = jsonObject(send(restarted.request(
        user, "GET", QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=10&topicId=") + topicId)));
    EXPECT_EQ(messages.value(QStringLiteral("total")).toInt(), 2);
    EXPECT_EQ(send(plainRequest("GET", restarted.url(QStringLiteral("/rpm/models/%1.glb").arg(modelId)))).statusCode, 200);
    EXPECT_EQ(send(plainRequest("POST", restarted.url(QStringLiteral("/auth/refresh")),
                                compact({{QStringLiteral("refresh_token"), user.refreshToken}}))).statusCode,
              200);
}

TEST(RobustnessTest, UpdateFeedOffersAVersionAndAPage)
{
    TestBackend backend;
    const HttpResponse feed = send(plainRequest("GET", backend.url(QStringLiteral("/updates/appcast.json"))));
    ASSERT_EQ(feed.statusCode, 200);
    const QJsonObject appcast = jsonObject(feed);
    // The feed's version must match the app's own, and the page it points to must be reachable and
    // mention that version.
    EXPECT_EQ(appcast.value(QStringLiteral("version")).toString(), AppIdentity::version());
    const QString page = appcast.value(QStringLiteral("page_url")).toString();
    EXPECT_EQ(page, backend.baseUrlText() + QStringLiteral("/updates/"));
    EXPECT_TRUE(send(plainRequest("GET", QUrl(page))).body.contains(AppIdentity::version().toUtf8()));
}

// Addresses in answers are this server's own, whatever Host the client sent.
TEST(RobustnessTest, AddressesInAnswersComeFromTheServer)
{
    TestBackend backend;
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    struct Case
    {
        QByteArray path;
        QString key;
        QString expected;
    };
    // Both routes put a full address in the body. That address must be built from the backend's
    // base URL whatever Host header arrives, including an empty one and one with another port.
    const QList<Case> routes{
        {"/updates/appcast.json", QStringLiteral("page_url"), backend.baseUrlText() + QStringLiteral("/updates/")},
        {"/oauth2/google/authorize?state=" + state.toLatin1(), QStringLiteral("authorization_url"),
         backend.baseUrlText() + QStringLiteral("/oauth2/google/signin?state=") + state},
    };
    for (const QByteArray &host : {QByteArray("Host: evil.example\r\n"), QByteArray("Host: 127.0.0.1\r\n"),
                                   QByteArray("Host: evil.example:1\r\n"), QByteArray("Host: \r\n")}) {
        for (const Case &route : routes) {
            RawConnection connection(backend);
            connection.send("GET " + route.path + " HTTP/1.1\r\n" + host + "\r\n");
            const QByteArray response = connection.waitResponse();
            ASSERT_EQ(statusOf(response), 200) << host.toStdString() << route.path.toStdString();
            // The JSON body starts four bytes after the blank line that ends the headers.
            const QJsonObject body = QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
            EXPECT_EQ(body.value(route.key).toString(), route.expected) << host.toStdString();
        }
    }
}

// A database locked by another program makes writes fail fast with 503 (a
// short wait, not the whole event loop for seconds), and they work again
// once the lock is gone.
TEST(RobustnessTest, ALockedDatabaseAnswers503)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    const QByteArray rename = compact({{QStringLiteral("name"), QStringLiteral("Ada")}});
    {
        // Opens a second, named connection to the same SQLite file; BEGIN IMMEDIATE takes the
        // write lock and holds it until ROLLBACK.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(backend.dataPath() + QStringLiteral("/murrowvane.sqlite"));
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        const HttpResponse busy = send(backend.request(user, "PATCH", QStringLiteral("/users/profile"), rename));
        EXPECT_EQ(busy.statusCode, 503);
        EXPECT_TRUE(jsonObject(busy).value(QStringLiteral("detail")).toString().contains(QStringLiteral("busy")));
        // A Retry-After of 1 tells clients to wait one second before trying again.
        EXPECT_EQ(busy.header("Retry-After"), "1");
        chat.sendMessage(QStringLiteral("Hello"));
        // The chat socket refuses the message with one frame carrying code 503 instead of a reply.
        const QList<QJsonObject> refused = chat.waitForReply();
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().value(QStringLiteral("code")).toInt(), 503);
        // Reading goes on meanwhile.
        EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/users/me"))).statusCode, 200);

        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        // The query and the connection are released inside the scope. removeDatabase runs only
        // after the QSqlDatabase handle has gone out of scope, because Qt warns and keeps the
        // connection if it is still in use.
        lock = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(send(backend.request(user, "PATCH", QStringLiteral("/users/profile"), rename)).statusCode, 200);
    chat.sendMessage(QStringLiteral("Hello"));
    // Once the lock is gone, the same write gets 200 and the chat reply completes.
    EXPECT_TRUE(chat.waitForReply().last().value(QStringLiteral("data")).toObject().value(QStringLiteral("complete")).toBool());
}
