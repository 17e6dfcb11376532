/*
 * Tests the creator routes under /rpm of a TestBackend: the creator page, the export that makes an
 * avatar, and the model, metadata and thumbnail files served for each avatar id. openCreator loads
 * the page, takes the creator user id from its data-rpm-user attribute and the session cookie from
 * Set-Cookie, and exportAvatar posts a JSON body with that cookie set by hand. The shared
 * HttpSession keeps a cookie jar, so forgetCookies replaces it whenever a case must start without
 * a session or must send only the cookie it sets itself. Later cases cover refused ids, installed
 * templates, hand-placed model files and the limits on anonymous creator users.
 */
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// The creator's session lives in a cookie; each case starts without one.
void forgetCookies()
{
    // Replaces the jar of the shared network manager, which drops every stored cookie; the manager
    // takes ownership of the new jar.
    HttpSession::shared().manager()->setCookieJar(new QNetworkCookieJar);
}

// What a visit to the creator page hands back: the creator user id and the cookie to send with
// exports.
struct CreatorSession
{
    QString rpmUserId;
    QByteArray cookie; // "rpm-uid=..."
};

// Fetches the creator page with frameApi plus query. The id is empty when the attribute is
// missing, and the cookie stays empty when the response has no Set-Cookie.
CreatorSession openCreator(const TestBackend &backend, const QString &query)
{
    const HttpResponse page = send(plainRequest("GET", backend.url(QStringLiteral("/rpm/creator/avatar?frameApi") + query)));
    EXPECT_EQ(page.statusCode, 200);
    // Captures hex digits only, taken from the page's data attribute.
    static const QRegularExpression user(QStringLiteral("data-rpm-user=\"([0-9a-f]+)\""));
    CreatorSession session;
    session.rpmUserId = user.match(QString::fromUtf8(page.body)).captured(1);
    const auto cookies = QNetworkCookie::parseCookies(page.header("Set-Cookie"));
    if (!cookies.isEmpty())
        session.cookie = cookies.first().name() + '=' + cookies.first().value();
    return session;
}

// The Cookie header comes from session, so a test can send an altered cookie.
HttpResponse exportAvatar(const TestBackend &backend, const CreatorSession &session, const QJsonObject &body)
{
    HttpRequest request = plainRequest("POST", backend.url(QStringLiteral("/rpm/creator/export")), compact(body));
    request.setHeader("Cookie", session.cookie);
    return send(request);
}

// Checks a binary glTF header: the magic at bytes 0 to 3, version 2 at 4 to 7, a total length at 8
// to 11 equal to the data size, and the first chunk type JSON at 16 to 19. The first 20 bytes
// cover all of these. It also requires a node named Armature in the data.
void expectGlb(const QByteArray &data)
{
    // A failed ASSERT returns only from this helper; the calling test keeps running.
    ASSERT_GE(data.size(), 20);
    EXPECT_EQ(data.left(4), "glTF");
    EXPECT_EQ(qFromLittleEndian<quint32>(data.constData() + 4), 2u);
    EXPECT_EQ(qFromLittleEndian<quint32>(data.constData() + 8), quint32(data.size()));
    EXPECT_EQ(data.mid(16, 4), "JSON");
    EXPECT_TRUE(data.contains("\"Armature\""));
}
} // namespace

// With a signed-in user's token, the page is served under both paths with the frame messaging
// names and body buttons. It carries the linked creator id and sets that id in the rpm-uid cookie.
TEST(AvatarServiceTest, CreatorPageTalksTheFrameProtocolAndSetsTheCreatorCookie)
{
    forgetCookies();
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    // The token ties the page to the signed-in user; linked is that user's creator id as read from
    // /users/me.
    const QString token = jsonObject(send(backend.request(user, "GET", QStringLiteral("/ready-player-me/auth/token"))))
                              .value(QStringLiteral("token"))
                              .toString();
    const QString linked = jsonObject(send(backend.request(user, "GET", QStringLiteral("/users/me"))))
                               .value(QStringLiteral("rpmUser")).toObject().value(QStringLiteral("rpmUserId")).toString();

    for (const QString &path : {QStringLiteral("/rpm/creator/avatar"), QStringLiteral("/rpm/creator/en/avatar")}) {
        const HttpResponse page = send(plainRequest(
            "GET", backend.url(path + QStringLiteral("?frameApi&token=%1&gender=male&selectBodyType").arg(token))));
        ASSERT_EQ(page.statusCode, 200) << path.toStdString();
        // Strings the page must contain for the frame protocol and for its export and body
        // controls.
        for (const char *needle : {"\"readyplayerme\"", "v1.frame.ready", "\"subscribe\"", "v1.user.set",
                                   "v1.avatar.exported", "id=\"export\"", "id=\"body-feminine\"", "id=\"body-masculine\""})
            EXPECT_TRUE(page.body.contains(needle)) << needle;
        EXPECT_TRUE(page.body.contains("data-rpm-user=\"" + linked.toLatin1() + '"'));
        // gender=male in the query selects the masculine body.
        EXPECT_TRUE(page.body.contains("data-body=\"masculine\""));
        EXPECT_TRUE(page.header("Set-Cookie").contains("rpm-uid=" + linked.toLatin1()));
    }
    // Without a token or a cookie the page makes a creator user of its own.
    forgetCookies();
    // An empty query gives no token and, after forgetCookies, no cookie.
    const CreatorSession anonymous = openCreator(backend, {});
    // A new 24-character creator id, not the linked one.
    EXPECT_EQ(anonymous.rpmUserId.size(), 24);
    EXPECT_NE(anonymous.rpmUserId, linked);
}

// An export returns the new avatar's id, owner and model URL, and the model, metadata and
// thumbnail are then served without sign-in. Exporting again with edit_id updates that same
// avatar.
TEST(AvatarServiceTest, ExportMakesAnAvatarWithModelMetadataAndThumbnail)
{
    TestBackend backend;
    const CreatorSession session = openCreator(backend, QStringLiteral("&bodyType=fullbody"));
    const HttpResponse exported = exportAvatar(backend, session,
                                               {{QStringLiteral("body"), QStringLiteral("masculine")},
                                                {QStringLiteral("rpm_user_id"), session.rpmUserId}});
    ASSERT_EQ(exported.statusCode, 201) << exported.body.toStdString();
    const QJsonObject event = jsonObject(exported);
    const QString avatarId = event.value(QStringLiteral("avatarId")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(avatarId).hasMatch());
    EXPECT_EQ(event.value(QStringLiteral("userId")).toString(), session.rpmUserId);
    EXPECT_EQ(event.value(QStringLiteral("url")).toString(), backend.baseUrlText() + QStringLiteral("/rpm/models/%1.glb").arg(avatarId));

    const QString models = QStringLiteral("/rpm/models/") + avatarId;
    const HttpResponse model = send(plainRequest(
        "GET", backend.url(models + QStringLiteral(".glb?scene=fullbody-portrait-v1&armature=standard&pose=A&lod=0"
                                                   "&textureSizeLimit=1024&morphTargets=ARKit"))));
    ASSERT_EQ(model.statusCode, 200);
    EXPECT_EQ(model.header("Content-Type"), "model/gltf-binary");
    expectGlb(model.body);

    const QJsonObject metadata = jsonObject(send(plainRequest("GET", backend.url(models + QStringLiteral(".json")))));
    EXPECT_EQ(metadata.value(QStringLiteral("id")).toString(), avatarId);
    EXPECT_EQ(metadata.value(QStringLiteral("outfitGender")).toString(), QStringLiteral("masculine"));
    EXPECT_EQ(metadata.value(QStringLiteral("bodyType")).toString(), QStringLiteral("fullbody"));
    // Kept for comparison with the time after the re-export, and sent as uat in the thumbnail URL.
    const QString updatedAt = metadata.value(QStringLiteral("updatedAt")).toString();
    EXPECT_FALSE(updatedAt.isEmpty());

    const HttpResponse thumbnail = send(plainRequest(
        "GET", backend.url(models + QStringLiteral(".png?scene=fullbody-portrait-v1&size=512&camera=portrait&cacheControl=true&uat=")
                           + updatedAt)));
    ASSERT_EQ(thumbnail.statusCode, 200);
    // The eight-byte PNG file signature.
    EXPECT_EQ(thumbnail.body.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));

    // Re-exporting the avatar being edited keeps its id and moves its time.
    const HttpResponse again = exportAvatar(backend, session,
                                            {{QStringLiteral("body"), QStringLiteral("feminine")},
                                             {QStringLiteral("rpm_user_id"), session.rpmUserId},
                                             {QStringLiteral("edit_id"), avatarId}});
    EXPECT_EQ(jsonObject(again).value(QStringLiteral("avatarId")).toString(), avatarId);
    const QJsonObject edited = jsonObject(send(plainRequest("GET", backend.url(models + QStringLiteral(".json")))));
    EXPECT_EQ(edited.value(QStringLiteral("outfitGender")).toString(), QStringLiteral("feminine"));
    // Compared as text: the re-export must give a later updatedAt string.
    EXPECT_GT(edited.value(QStringLiteral("updatedAt")).toString(), updatedAt);
}

// An export with a cookie naming another creator user gets 403; the right cookie with an unknown
// body gets 400.
TEST(AvatarServiceTest, ExportNeedsTheCreatorSessionAndAKnownBody)
{
    forgetCookies();
    TestBackend backend;
    const CreatorSession session = openCreator(backend, {});
    // Cleared so the jar cannot add the real session cookie to the altered request.
    forgetCookies();
    CreatorSession wrongCookie = session;
    // A well-formed 24-character id that is not the session's id.
    wrongCookie.cookie = "rpm-uid=aaaaaaaaaaaaaaaaaaaaaaaa";
    EXPECT_EQ(exportAvatar(backend, wrongCookie,
                           {{QStringLiteral("body"), QStringLiteral("feminine")}, {QStringLiteral("rpm_user_id"), session.rpmUserId}})
                  .statusCode,
              403);
    EXPECT_EQ(exportAvatar(backend, session,
                           {{QStringLiteral("body"), QStringLiteral("robot")}, {QStringLiteral("rpm_user_id"), session.rpmUserId}})
                  .statusCode,
              400);
}

// A well-formed but unknown id gives 404 for each of the three file types. An encoded path
// traversal may give 400 or 404, and a dot inside the id gives 400.
TEST(AvatarServiceTest, UnknownAndMalformedIdsAreRefused)
{
    TestBackend backend;
    for (const char *suffix : {".glb", ".json", ".png"})
        EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/0123456789abcdef01234567") + QLatin1String(suffix))))
                      .statusCode,
                  404)
            << suffix;
    // %2F encodes a slash; either refusal status is accepted.
    const int traversal = send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/..%2Fmurrowvane.sqlite.glb")))).statusCode;
    EXPECT_TRUE(traversal == 400 || traversal == 404) << traversal;
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/a.b.glb")))).statusCode, 400);
}

// Template files in avatarTemplatesPath are served for their body as the model and as the creator
// preview, and a body without a template gets the built-in model. Files put in the data folder's
// models directory are served by file name, with metadata and a thumbnail.
TEST(AvatarServiceTest, ServesModelsPlacedInTheDataFolderAndUsesInstalledTemplates)
{
    QTemporaryDir templates;
    for (const char *name : {"feminine.glb", "feminine.png"}) {
        QFile file(templates.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds text that names it, so each response shows which file was served.
        file.write(QByteArray("template ") + name);
    }
    TestBackend::Options options;
    options.avatarTemplatesPath = templates.path();
    TestBackend backend(options);

    const CreatorSession session = openCreator(backend, {});
    const QString avatarId = jsonObject(exportAvatar(backend, session,
                                                     {{QStringLiteral("body"), QStringLiteral("feminine")},
                                                      {QStringLiteral("rpm_user_id"), session.rpmUserId}}))
                                 .value(QStringLiteral("avatarId"))
                                 .toString();
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/%1.glb").arg(avatarId)))).body,
              "template feminine.glb");
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/creator/preview/feminine.png")))).body,
              "template feminine.png");
    // No masculine template: the built-in model stands in.
    expectGlb(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/%1.glb")
                                                       .arg(backend.createServiceAvatar(QStringLiteral("masculine"))))))
                  .body);

    // A file put in the models folder by hand, not made by an export.
    QFile placed(backend.dataPath() + QStringLiteral("/models/handmade_1.glb"));
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
    placed.write("glTF placed by hand");
    placed.close();
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/handmade_1.glb")))).body, "glTF placed by hand");
    const QJsonObject metadata = jsonObject(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/handmade_1.json")))));
    EXPECT_EQ(metadata.value(QStringLiteral("id")).toString(), QStringLiteral("handmade_1"));
    // Metadata for a hand-placed model carries its id but no outfitGender.
    EXPECT_FALSE(metadata.contains(QStringLiteral("outfitGender")));
    // A thumbnail is served even for the hand-placed model.
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/handmade_1.png")))).statusCode, 200);
}

// Creator users made by page visits alone are kept few: the oldest goes,
// with what it exported that no account has added. Each creator user may
// export only so many avatars; new versions of one are not counted.
TEST(AvatarServiceTest, AnonymousCreatorUsersAndTheirExportsAreBounded)
{
    // Limits of two anonymous creator users and two avatars each make the evictions happen within
    // a few visits.
    TestBackend::Options options;
    options.limits.maxAnonymousCreatorUsers = 2;
    options.limits.maxAvatarsPerCreatorUser = 2;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    // Each visit starts without cookies, so the page makes a new anonymous creator user.
    const auto visit = [&] {
        forgetCookies();
        return openCreator(backend, {});
    };
    const auto exportFor = [&](const CreatorSession &session, const std::optional<QString> &editId = std::nullopt) {
        QJsonObject body{{QStringLiteral("body"), QStringLiteral("feminine")}, {QStringLiteral("rpm_user_id"), session.rpmUserId}};
        if (editId)
            body.insert(QStringLiteral("edit_id"), *editId);
        forgetCookies(); // only the session's own cookie goes along
        return exportAvatar(backend, session, body);
    };
    const auto modelStatus = [&](const QString &id) {
        return send(plainRequest("GET", backend.url(QStringLiteral("/rpm/models/%1.glb").arg(id)))).statusCode;
    };

    // first exports an avatar that no account adds; second's avatar is added by the signed-in user
    // just below.
    const CreatorSession first = visit();
    const QString unclaimed = jsonObject(exportFor(first)).value(QStringLiteral("avatarId")).toString();
    const CreatorSession second = visit();
    const QString claimed = jsonObject(exportFor(second)).value(QStringLiteral("avatarId")).toString();
    ASSERT_EQ(send(backend.request(user, "POST", QStringLiteral("/avatars"),
                                   compact({{QStringLiteral("rpm_avatar_id"), claimed}, {QStringLiteral("gender"), QStringLiteral("female")}})))
                  .statusCode,
              201);
    // second's second export reaches its limit of 2, so the next one gets 429.
    EXPECT_EQ(exportFor(second).statusCode, 201);
    EXPECT_EQ(exportFor(second).statusCode, 429);
    // With edit_id the export updates an existing avatar and is not counted against the limit.
    EXPECT_EQ(exportFor(second, claimed).statusCode, 201); // a new version

    // The third visit makes a third anonymous user, so the oldest, first, is dropped with its
    // unclaimed avatar. Its cookie then gives 403, and its model gives 404.
    const CreatorSession third = visit(); // the first goes
    EXPECT_EQ(exportFor(first).statusCode, 403);
    EXPECT_EQ(modelStatus(unclaimed), 404);
    EXPECT_EQ(modelStatus(claimed), 200);
    // second is now the oldest and goes, yet the model its account claimed is still served.
    visit(); // the second goes; the avatar an account added stays
    EXPECT_EQ(exportFor(second).statusCode, 403);
    EXPECT_EQ(modelStatus(claimed), 200);
    // third is still one of the two newest, so its export succeeds.
    EXPECT_EQ(exportFor(third).statusCode, 201);

    // Signed-in users' creator users are not anonymous and stay.
    const QString token = jsonObject(send(backend.request(user, "GET", QStringLiteral("/ready-player-me/auth/token"))))
                              .value(QStringLiteral("token")).toString();
    forgetCookies();
    // Opened with the token, so this creator user is not counted as anonymous, and the two visits
    // that follow do not remove it.
    const CreatorSession owned = openCreator(backend, QStringLiteral("&token=") + token);
    visit();
    visit();
    EXPECT_EQ(exportFor(owned).statusCode, 201);

    // And anonymous ones expire with time too.
    options.limits.maxAnonymousCreatorUsers = 100;
    // A zero lifetime with a count limit of 100, so only age can remove a user here.
    options.limits.anonymousCreatorLifetime = 0s;
    TestBackend expiring(options);
    forgetCookies();
    const CreatorSession old = openCreator(expiring, {});
    // Waits 5 ms so that the next visit gets a later time than old.
    processEventsFor(5ms); // a later timestamp
    forgetCookies();
    // After this second visit on the expiring backend, old's export is refused with 403.
    openCreator(expiring, {});
    EXPECT_EQ(exportAvatar(expiring, old, {{QStringLiteral("body"), QStringLiteral("feminine")},
                                            {QStringLiteral("rpm_user_id"), old.rpmUserId}})
                  .statusCode,
              403);
}
