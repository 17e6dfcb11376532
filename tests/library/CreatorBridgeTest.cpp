/*
 * Tests WebViewController without a real web engine. A plain QQuickItem stands in for the view,
 * and its "url" property acts as the page address the controller checks. A recording delegate
 * collects every call the controller passes on. Messages are sent in the way a script handler
 * would deliver them, covering event dispatch, origin filtering, console forwarding, linking the
 * service user on the backend, and camera permission with consent.
 */
#include "LibraryFixture.h"

#include "library/WebViewController.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace {
// Records what the controller reports.
class RecordingDelegate : public WebViewDelegate
{
public:
    void handleAvatarExported(const AvatarExportedEvent &event) override { exported.append(event); }
    void setRpmUserId(const QString &rpmUserId) override { userIds.append(rpmUserId); }
    void handleUserLogout() override { ++logouts; }
    const ReadyPlayerMeAPI &api() const override { return m_api; }

    QList<AvatarExportedEvent> exported;
    QStringList userIds;
    int logouts = 0;

private:
    // Built from the environment and returned by reference to the controller whenever it asks for
    // the API.
    ReadyPlayerMeAPI m_api = ReadyPlayerMeAPI::fromEnvironment();
};

// A controller showing the creator page in a stand-in view: an item whose
// "url" property is what a web view would report.
class CreatorBridgeTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        controller = std::make_unique<WebViewController>();
        controller->setWebView(&view);
        controller->setWebViewDelegate(&delegate);
        ASSERT_TRUE(controller->loadAvatarCreator(false, QStringLiteral("secret-token")));
    }

    // Posts as the "macosListener" handler. The text overload wraps raw JSON as a string value,
    // which is how most events are sent here.
    void post(const QJsonValue &body) { controller->handleScriptMessage(QStringLiteral("macosListener"), body); }
    void post(const char *json) { post(QJsonValue(QString::fromUtf8(json))); }

    QQuickItem view;
    RecordingDelegate delegate;
    std::unique_ptr<WebViewController> controller;
};
} // namespace

TEST_F(CreatorBridgeTest, LoadsTheCreatorPageWithoutLoggingTheToken)
{
    LogCapture log;
    // Loading a second time logs exactly one line. That line names the webview URL but never the
    // token, even though the token is in the query.
    ASSERT_TRUE(controller->loadAvatarCreator(false, QStringLiteral("secret-token")));
    const QUrl url = view.property("url").toUrl();
    EXPECT_EQ(url.path(), QStringLiteral("/rpm/creator/avatar"));
    EXPECT_TRUE(url.query().contains(QStringLiteral("token=secret-token")));
    // The creator origin is the backend base URL.
    EXPECT_EQ(controller->creatorOrigin(), backend.baseUrlText());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("-> Webview URL: ")));
    EXPECT_FALSE(log.lines().first().contains(QStringLiteral("secret-token")));

    // A controller with no view refuses to load and returns false.
    WebViewController viewless;
    EXPECT_FALSE(viewless.loadAvatarCreator(false, std::nullopt));
}

TEST_F(CreatorBridgeTest, DispatchesTheCreatorsEvents)
{
    post(R"({"source":"readyplayerme","eventName":"v1.frame.ready"})");
    post(R"({"eventName":"v1.avatar.exported","data":{"url":"https://m.example/a.glb"}})");
    post(R"({"eventName":"v1.avatar.exported","data":{"url":"https://m.example/b.glb","avatarId":"b","userId":"u"}})");
    // An export with no url is dropped.
    post(R"({"eventName":"v1.avatar.exported","data":{"avatarId":"no-url"}})");
    // This export is dropped because its data holds a number. Data members must all be text, as
    // the decode test below shows.
    post(R"({"eventName":"v1.avatar.exported","data":{"url":"https://m.example/c.glb","size":3}})");
    post(R"({"eventName":"v1.user.set","data":{"id":"set"}})");
    post(R"({"eventName":"v1.user.updated","data":{"id":"updated"}})");
    // A user event whose data has no id, or that has no data at all, reaches no one.
    post(R"({"eventName":"v1.user.set","data":{}})");
    post(R"({"eventName":"v1.user.updated"})");
    post(R"({"eventName":"v1.asset.unlock","data":{"userId":"u","assetId":"a"}})");
    post(R"({"eventName":"v1.user.logout"})");
    // Messages with no event name, with an event name that is not text, or with text that is not
    // JSON are dropped. So is the logout sent to another handler.
    post(R"({"data":{"id":"nameless"}})");
    post(R"({"eventName":5,"data":{"id":"typed"}})");
    post("not json");
    post(QJsonValue(QJsonObject{{QStringLiteral("eventName"), QStringLiteral("v1.user.set")}}));
    controller->handleScriptMessage(QStringLiteral("otherHandler"),
                                    QJsonValue(QStringLiteral(R"({"eventName":"v1.user.logout"})")));

    // Of the five exports, only the first two are well formed. A missing avatar id or user id
    // stays nullopt.
    ASSERT_EQ(delegate.exported.size(), 2);
    EXPECT_EQ(delegate.exported[0], (AvatarExportedEvent{QStringLiteral("https://m.example/a.glb"), std::nullopt, std::nullopt}));
    EXPECT_EQ(delegate.exported[1], (AvatarExportedEvent{QStringLiteral("https://m.example/b.glb"), QStringLiteral("b"),
                                                         QStringLiteral("u")}));
    EXPECT_EQ(delegate.userIds, (QStringList{QStringLiteral("set"), QStringLiteral("updated")}));
    EXPECT_EQ(delegate.logouts, 1);
}

TEST_F(CreatorBridgeTest, OnlyTheCreatorsOriginIsHeard)
{
    // The view now reports another origin, so the next message is ignored.
    view.setProperty("url", QUrl(QStringLiteral("https://elsewhere.example/page")));
    post(R"({"eventName":"v1.user.set","data":{"id":"intruder"}})");
    // Only the origin has to match: a different path and query at the backend base are still
    // heard.
    view.setProperty("url", QUrl(backend.baseUrlText() + QStringLiteral("/rpm/creator/en/avatar?frameApi")));
    post(R"({"eventName":"v1.user.set","data":{"id":"creator"}})");
    EXPECT_EQ(delegate.userIds, QStringList{QStringLiteral("creator")});

    // After cleanup nothing reaches the delegate, and it is forgotten.
    controller->cleanup();
    EXPECT_FALSE(controller->webViewDelegate());
    controller->setWebViewDelegate(&delegate);
    post(R"({"eventName":"v1.user.set","data":{"id":"late"}})");
    EXPECT_EQ(delegate.userIds, QStringList{QStringLiteral("creator")});
}

TEST_F(CreatorBridgeTest, AuthorizedUsersAreLinkedOnTheBackend)
{
    const TestBackend::User user = signIn();
    // The backend's record of the user: the avatar-service user it is linked to.
    const auto linkedUser = [&] {
        const HttpResponse me = awaitTask(HttpSession::shared().send(backend.request(user, "GET", "/users/me")));
        EXPECT_EQ(me.statusCode, 200);
        return QJsonDocument::fromJson(me.body)[QStringLiteral("rpmUser")][QStringLiteral("rpmUserId")].toString();
    };
    const auto createServiceUser = [&] {
        const HttpResponse created = awaitTask(
            HttpSession::shared().send(backend.request(user, "POST", "/ready-player-me/users/anonymous", "{}")));
        return QJsonDocument::fromJson(created.body)[QStringLiteral("id")].toString();
    };
    // The first service user is linked as it is made; the creator reports a
    // second one of the user's.
    const QString first = createServiceUser();
    const QString second = createServiceUser();
    ASSERT_FALSE(second.isEmpty());
    ASSERT_EQ(linkedUser(), first);
    LogCapture log;

    // An authorized event passes the id to the delegate and also links it on the backend, which
    // finishes later. That is why the test waits for the log line.
    post(QJsonValue(QStringLiteral(R"({"eventName":"v1.user.authorized","data":{"id":"%1"}})").arg(second)));
    EXPECT_EQ(delegate.userIds, QStringList{second});
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ RPM user ID updated on backend: ") + second); }));
    EXPECT_EQ(linkedUser(), second);

    // An id the backend does not know: refused, the link stays.
    post(R"({"eventName":"v1.user.authorized","data":{"id":"nobody"}})");
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("❌ Failed to update RPM user ID on backend: ")); }));
    EXPECT_EQ(delegate.userIds.last(), QStringLiteral("nobody"));
    EXPECT_EQ(linkedUser(), second);
}

TEST_F(CreatorBridgeTest, ForwardsThePagesConsole)
{
    LogCapture log;
    const auto console = [&](const QJsonValue &body) { controller->handleScriptMessage(QStringLiteral("consoleLog"), body); };
    // A warning's args are joined with spaces after its marker.
    console(QJsonObject{{QStringLiteral("type"), QStringLiteral("warn")},
                        {QStringLiteral("args"), QJsonArray{QStringLiteral("careful"), QStringLiteral("now")}}});
    console(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("args"), QJsonArray{QStringLiteral("bad")}}});
    // A log call with no args still makes a line with nothing after the tag.
    console(QJsonObject{{QStringLiteral("type"), QStringLiteral("log")}, {QStringLiteral("args"), QJsonArray{}}});
    // A log call that holds a non-text arg, an entry whose type is not text, and a value that is
    // not an object all make no line.
    console(QJsonObject{{QStringLiteral("type"), QStringLiteral("log")}, {QStringLiteral("args"), QJsonArray{QStringLiteral("a"), 1}}});
    console(QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("args"), QJsonArray{}}});
    console(QJsonValue(QStringLiteral("text")));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("⚠️ [JS WARN] careful now"), QStringLiteral("❌ [JS ERROR] bad"),
                                        QStringLiteral("🌐 [JS LOG] ")}));
}

TEST_F(CreatorBridgeTest, CameraOnlyForTheCreatorAndOnlyWithConsent)
{
    QSignalSpy decided(controller.get(), &WebViewController::featurePermissionDecided);
    const QUrl creator(backend.baseUrlText());
    // Takes the oldest decision from the spy. Argument 1 is the permission id and argument 2 is
    // whether it was granted.
    const auto answer = [&] { return decided.takeFirst().at(2).toBool(); };

    // The microphone, the combined camera and microphone, and a camera request from another origin
    // are refused at once.
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("microphone"), 0);
    EXPECT_FALSE(answer());
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("cameraAndMicrophone"), 2);
    EXPECT_FALSE(answer());
    controller->handleFeaturePermissionRequest(QUrl(QStringLiteral("https://elsewhere.example")), QStringLiteral("camera"), 1);
    EXPECT_FALSE(answer());

    // A camera request from the creator gets no answer until the user answers the consent
    // question.
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("camera"), 1);
    EXPECT_TRUE(decided.isEmpty());
    EXPECT_TRUE(controller->isAskingForCamera());
    controller->answerCameraConsent(true);
    EXPECT_FALSE(controller->isAskingForCamera());
    ASSERT_EQ(decided.size(), 1);
    // The answer carries the id of the request it settles.
    EXPECT_EQ(decided.first().at(1).toInt(), 1);
    EXPECT_TRUE(answer());

    // The answer is kept; the microphone still is not part of it.
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("camera"), 1);
    EXPECT_TRUE(answer());
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("microphone"), 0);
    EXPECT_FALSE(answer());

    // A stored "denied" under the consent key refuses the camera without asking.
    QSettings().setValue(QLatin1String(WebViewController::cameraConsentKey), QStringLiteral("denied"));
    controller->handleFeaturePermissionRequest(creator, QStringLiteral("camera"), 1);
    EXPECT_FALSE(answer());
}

// The message fields must be text. A null or non-text value inside data, or data that is not an
// object, rejects the whole message. A top-level array is also rejected. Unknown top-level members
// are ignored, and data may be null.
TEST(MessageDataTest, DecodesOnlyTextMembers)
{
    const auto message = WebViewController::MessageData::decode(
        R"({"source":"readyplayerme","eventName":"v1.user.set","data":{"id":"x"},"extra":[1]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->source, QStringLiteral("readyplayerme"));
    EXPECT_EQ(message->data->value(QStringLiteral("id")), QStringLiteral("x"));
    EXPECT_FALSE(WebViewController::MessageData::decode(R"({"data":{"id":null}})"));
    EXPECT_FALSE(WebViewController::MessageData::decode(R"({"data":"x"})"));
    EXPECT_FALSE(WebViewController::MessageData::decode(R"(["v1.user.set"])"));
    EXPECT_TRUE(WebViewController::MessageData::decode(R"({"data":null})"));
}
