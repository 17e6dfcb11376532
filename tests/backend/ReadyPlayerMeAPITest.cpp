/*
 * Tests the query strings built by the 3D model and 2D image render parameters, the parsing of
 * their raw values, and the API client's file downloads and backend routes against FakeBackend.
 * Downloads map avatar ids to model, metadata or image paths, and status codes map to error kinds.
 * Invalid ids or parameters fail before any request is sent. Backend routes carry the stored
 * bearer token, and with no token stored they fail as unauthorized without reaching the network.
 */
#include "BackendFixture.h"

#include "backend/ReadyPlayerMeAPI.h"

#include <QJsonDocument>

namespace {
using Scene = AvatarRenderParams::AvatarScene;

class ReadyPlayerMeAPITest : public BackendTest
{
protected:
    // The client is built from the environment on each call, so the environment change in
    // BackendRoutes applies to the next request.
    ReadyPlayerMeAPI api() const { return ReadyPlayerMeAPI::fromEnvironment(); }

    // Returns the RPMAPIError the task ended with. If the task succeeds instead, a failure is
    // recorded and an invalidResponse error is returned as a placeholder.
    template<typename T>
    static RPMAPIError failure(QCoro::Task<T> task)
    {
        return failureOf(std::move(task), RPMAPIError::invalidResponse());
    }

    QString lastFile() const
    {
        const RecordedRequest seen = backend.requests.last();
        // Gives path plus query of the newest request, such as
        // "/rpm/models/a1.png?scene=fullbody-portrait-v1&size=512", or the bare path when there is
        // no query.
        return seen.path + (seen.query.isEmpty() ? QString() : QLatin1Char('?') + seen.query);
    }
};

AvatarRenderParams modelParams()
{
    AvatarRenderParams params;
    params.scene = Scene::fullbodyPortraitV1;
    params.armature = AvatarRenderParams::AvatarArmature::standard;
    params.pose = AvatarRenderParams::AvatarPose::aPose;
    params.lod = 0;
    params.textureAtlas = AvatarRenderParams::TextureAtlas::none;
    params.textureSizeLimit = 1024;
    params.morphTargets = {QStringLiteral("ARKit")};
    return params;
}
} // namespace

TEST(RenderParamsTest, ModelQuery)
{
    AvatarRenderParams params = modelParams();
    // Parameters appear in a fixed order. A textureAtlas of none is omitted entirely, and the
    // unset boolean flags do not appear.
    EXPECT_EQ(params.queryString(),
              QStringLiteral("scene=fullbody-portrait-v1&armature=standard&pose=A&lod=0&textureSizeLimit=1024&morphTargets=ARKit"));
    params.textureAtlas = AvatarRenderParams::TextureAtlas::medium;
    params.useHands = true;
    params.useDracoMeshCompression = true;
    params.morphTargets.append(QStringLiteral("Oculus Visemes"));
    params.blendShapes = {{QStringLiteral("mouthSmile"), 1.0f}, {QStringLiteral("eyeBlinkLeft"), 0.25f}};
    // medium maps to 512, and boolean flags appear only when true. Morph targets are comma-joined
    // with the space encoded as %20. Blend shapes come out sorted by key, eyeBlinkLeft before
    // mouthSmile, although they were given the other way round, and 1.0f is written as "1.0".
    EXPECT_EQ(params.queryString(),
              QStringLiteral("scene=fullbody-portrait-v1&armature=standard&pose=A&lod=0&textureAtlas=512&textureSizeLimit=1024"
                             "&useDracoMeshCompression=true&useHands=true&morphTargets=ARKit,Oculus%20Visemes"
                             "&blendShapes[eyeBlinkLeft]=0.25&blendShapes[mouthSmile]=1.0"));
}

TEST(RenderParamsTest, ImageQuery)
{
    Avatar2DRenderParams params;
    params.size = 512;
    params.camera = Avatar2DRenderParams::Avatar2DCamera::portrait;
    params.cacheControl = true;
    params.uat = QStringLiteral("2024-05-01T10:00:00.000Z");
    EXPECT_EQ(params.queryString(), QStringLiteral("size=512&camera=portrait&cacheControl=true&uat=2024-05-01T10:00:00.000Z"));
    params.cacheControl = false;
    // Turning cacheControl off drops uat along with it, even though uat is still set.
    EXPECT_EQ(params.queryString(), QStringLiteral("size=512&camera=portrait"));

    params.scene = Scene::halfbodyPortraitV1;
    params.quality = 80;
    params.background = QStringLiteral("255,255,255");
    params.expression = Avatar2DRenderParams::Avatar2DExpression::lol;
    params.pose = Avatar2DRenderParams::Avatar2DPose::thumbsUp;
    params.blendShapes = {{QStringLiteral("jawOpen"), 0.1f}};
    // A set scene comes first, ahead of size.
    EXPECT_EQ(params.queryString(), QStringLiteral("scene=halfbody-portrait-v1&size=512&quality=80&camera=portrait"
                                                   "&background=255,255,255&expression=lol&pose=thumbs-up&blendShapes[jawOpen]=0.1"));
}

TEST(RenderParamsTest, RawValuesRoundTrip)
{
    EXPECT_EQ(AvatarRenderParams::sceneFromRawValue(u"fullbody-posture-v1"), Scene::fullbodyPostureV1);
    EXPECT_EQ(AvatarRenderParams::poseFromRawValue(u"T"), AvatarRenderParams::AvatarPose::tPose);
    EXPECT_EQ(AvatarRenderParams::textureAtlasFromRawValue(u"256"), AvatarRenderParams::TextureAtlas::low);
    // Raw values are matched exactly and case-sensitively: "Standard" gives no value.
    EXPECT_FALSE(AvatarRenderParams::armatureFromRawValue(u"Standard"));
    EXPECT_EQ(Avatar2DRenderParams::poseFromRawValue(u"power-stance"), Avatar2DRenderParams::Avatar2DPose::powerStance);
    EXPECT_EQ(Avatar2DRenderParams::cameraFromRawValue(u"fit"), Avatar2DRenderParams::Avatar2DCamera::fit);
    EXPECT_FALSE(Avatar2DRenderParams::expressionFromRawValue(u"angry"));
}

TEST_F(ReadyPlayerMeAPITest, DownloadsAskForTheAvatarsFiles)
{
    storeCurrentTokens();
    EXPECT_EQ(awaitTask(api().fetchAvatarModel(QStringLiteral("a1"))), "file-bytes");
    EXPECT_EQ(lastFile(), QStringLiteral("/rpm/models/a1.glb"));
    // Even a file download is sent with a JSON Content-Type.
    EXPECT_EQ(backend.requests.last().header("Content-Type"), "application/json");
    awaitTask(api().fetchAvatarModel(QStringLiteral("a1"), modelParams()));
    EXPECT_EQ(lastFile(), QStringLiteral("/rpm/models/a1.glb?") + modelParams().queryString());
    awaitTask(api().fetchAvatarMetadata(QStringLiteral("a1")));
    EXPECT_EQ(lastFile(), QStringLiteral("/rpm/models/a1.json"));
    awaitTask(api().fetchAvatarImage(QStringLiteral("a1"), Scene::fullbodyPortraitV1, 512));
    EXPECT_EQ(lastFile(), QStringLiteral("/rpm/models/a1.png?scene=fullbody-portrait-v1&size=512"));
    Avatar2DRenderParams image;
    image.size = 256;
    // Explicit image parameters replace the scene and size arguments: the query becomes size=256
    // plus the default camera, and the scene is dropped.
    awaitTask(api().fetchAvatarImage(QStringLiteral("a1"), Scene::fullbodyPortraitV1, 512, image));
    EXPECT_EQ(lastFile(), QStringLiteral("/rpm/models/a1.png?size=256&camera=portrait"));
}

TEST_F(ReadyPlayerMeAPITest, DownloadFailures)
{
    storeCurrentTokens();
    struct Case
    {
        int status;
        QByteArray body;
        RPMAPIError::Kind kind;
        QString description;
    };
    // 404 maps to notFound and 503 to serverError. Other statuses become httpError with the body
    // text, and a body that is not readable text falls back to "Unknown error".
    const Case cases[] = {
        {404, "", RPMAPIError::Kind::notFound, QStringLiteral("Resource not found")},
        {503, "", RPMAPIError::Kind::serverError, QStringLiteral("Server error")},
        {403, "forbidden here", RPMAPIError::Kind::httpError, QStringLiteral("HTTP Error 403: forbidden here")},
        {403, "\xff\xfe", RPMAPIError::Kind::httpError, QStringLiteral("HTTP Error 403: Unknown error")},
    };
    for (const Case &c : cases) {
        backend.fileStatus = c.status;
        backend.fileBody = c.body;
        const RPMAPIError error = failure(api().fetchAvatarMetadata(QStringLiteral("a1")));
        EXPECT_EQ(error.kind(), c.kind) << c.status;
        EXPECT_EQ(error.description(), c.description);
    }

    const int sent = int(backend.requests.size());
    // Ids with a space, a path step, a query or no characters at all are rejected as invalidURL.
    // The unchanged request count shows that nothing was sent.
    for (const QString &id : {QStringLiteral("a b"), QStringLiteral("../x"), QStringLiteral("a?b=c"), QString()})
        EXPECT_EQ(failure(api().fetchAvatarModel(id)).kind(), RPMAPIError::Kind::invalidURL) << id.toStdString();
    EXPECT_EQ(backend.requests.size(), sent);
}

TEST_F(ReadyPlayerMeAPITest, BackendRoutes)
{
    storeCurrentTokens();
    const CreateAnonymousUserResponse created = awaitTask(api().createAnonymousUser());
    EXPECT_EQ(created.id, QStringLiteral("rpm-anon-1"));
    const RecordedRequest anonymous = *backend.last(QStringLiteral("/ready-player-me/users/anonymous"));
    EXPECT_EQ(anonymous.method, "POST");
    EXPECT_EQ(anonymous.body, "{}");
    EXPECT_EQ(anonymous.header("Authorization"), "Bearer " + backend.accessToken.toUtf8());

    EXPECT_EQ(awaitTask(api().getToken()), QStringLiteral("creator-token"));
    EXPECT_TRUE(backend.last(QStringLiteral("/ready-player-me/auth/token"))->query.isEmpty());
    awaitTask(api().getToken(QStringLiteral("rpm-1")));
    EXPECT_EQ(backend.last(QStringLiteral("/ready-player-me/auth/token"))->query, QStringLiteral("userId=rpm-1"));
    // An id that would inject a second query parameter is rejected instead of being sent.
    EXPECT_EQ(failure(api().getToken(QStringLiteral("x&userId=y"))).kind(), RPMAPIError::Kind::invalidURL);

    EXPECT_EQ(awaitTask(api().linkRPMUser(QStringLiteral("rpm-2"))), QStringLiteral("rpm-2"));
    const RecordedRequest link = *backend.last(QStringLiteral("/ready-player-me/users/link"));
    EXPECT_EQ(link.method, "PATCH");
    EXPECT_EQ(QJsonDocument::fromJson(link.body).object().value(QStringLiteral("rpm_user_id")).toString(),
              QStringLiteral("rpm-2"));

    // With or without a trailing slash on the base, the same address.
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), backend.baseURL() + QLatin1Char('/')},
                                                 {QStringLiteral("AVATAR_SERVICE_API_URL"), QStringLiteral("http://x/v1")},
                                                 {QStringLiteral("AVATAR_MODELS_BASE_URL"), QStringLiteral("http://x/m")}});
    awaitTask(api().getToken());
    EXPECT_EQ(backend.requests.last().path, QStringLiteral("/ready-player-me/auth/token"));

    // A reply without the token field fails to decode.
    backend.anonymousBody = R"({"id":"rpm-anon-2"})";
    EXPECT_EQ(failure(api().createAnonymousUser()).kind(), RPMAPIError::Kind::decodingError);
}

TEST_F(ReadyPlayerMeAPITest, BackendRoutesNeedAToken)
{
    // With no stored token, the call fails as unauthorized before anything reaches the backend.
    EXPECT_EQ(failure(api().createAnonymousUser()).kind(), RPMAPIError::Kind::unauthorized);
    EXPECT_EQ(backend.count(QStringLiteral("/ready-player-me/users/anonymous")), 0);
}
