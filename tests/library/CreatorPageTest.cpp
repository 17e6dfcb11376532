/*
 * Runs the real creator page in a QML window against the test backend. The window puts
 * WebViewContainer inside a Loader that exists only while `library.isWebViewVisible` is true.
 * Scripts run in the page through the view's `runJavaScript`, which is found by name. The tests
 * check that the page reports its user, that it uses persistent profile storage, that the token is
 * redacted in the log, that postMessage events are filtered by origin, that an export reaches the
 * library and the backend, that the page loads only once, that hiding during a load loads nothing,
 * and that media permissions are handled.
 */
#include "LibraryFixture.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace {
class CreatorPageTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        user = signIn();
        makeLibrary();
        // "qrc:/" lets the QML find the Murrowvane.Library module, and the library is exposed
        // under the name the QML reads.
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("library"), library.get());
    }

    void TearDown() override
    {
        // The window is destroyed before the base teardown runs, so the QML that refers to the
        // library goes first.
        window.reset();
        LibraryTest::TearDown();
    }

    // The avatars window's part: the creator container while the library
    // wants it shown.
    void showCreator()
    {
        // The Loader creates and destroys the container as the library's visibility changes, so
        // showing and hiding are driven from C++. The window takes ownership of it, and a failed
        // create fails the test with the component's errors.
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Murrowvane.Library
            Window {
                width: 900; height: 640; visible: true
                Loader {
                    anchors.fill: parent
                    active: library.isWebViewVisible
                    sourceComponent: WebViewContainer { webViewManager: library }
                }
            })",
                          QUrl(QStringLiteral("qrc:/test/Creator.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
    }

    void runJavaScript(const QString &script)
    {
        // Scripts always go to the controller's current view, so the test fails if no controller
        // or view exists.
        ASSERT_TRUE(library->webViewController());
        QQuickItem *view = library->webViewController()->webView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script)));
    }

    TestBackend::User user;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};
} // namespace

TEST_F(CreatorPageTest, ExportFromTheCreatorPageReachesTheLibraryAndTheBackend)
{
    LogCapture log;
    QStringList userIds;
    // Records every change of the service user id, so the checks at the end can show which ids
    // were ever accepted.
    QObject::connect(library.get(), &WebViewManager::rpmUserIdChanged, [&] { userIds.append(library->rpmUserId().value_or(QString())); });
    library->showWebView(true);
    showCreator();

    // The page subscribes through the listener and reports its user.
    ASSERT_TRUE(waitUntil([&] { return library->rpmUserId().has_value(); }, 30s)) << log.lines().join('\n').toStdString();
    const QString creatorUser = *library->rpmUserId();
    EXPECT_FALSE(library->creatorProfile()->isOffTheRecord());
    EXPECT_TRUE(library->creatorProfile()->persistentStoragePath().endsWith(
        QStringLiteral("/Murrowvane/Murrowvane/QtWebEngine/AvatarCreator")))
        << library->creatorProfile()->persistentStoragePath().toStdString();
    EXPECT_FALSE(library->pendingClearHistory());
    EXPECT_TRUE(waitUntil([&] { return library->hasCookies(); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !library->webViewController()->isLoadingLabelVisible(); }));
    const QStringList urls = log.lines().filter(QStringLiteral("-> Webview URL: "));
    ASSERT_FALSE(urls.isEmpty());
    // The logged URL has its token replaced by "<redacted>".
    EXPECT_TRUE(urls.first().contains(QStringLiteral("token=<redacted>")));

    // The page's console reaches the log.
    runJavaScript(QStringLiteral("console.warn('hello', 42)"));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("⚠️ [JS WARN] hello 42")); }));

    // Events from another origin (a frame inside the page) are not heard;
    // the page's own are.
    // The page marks its title once the frame's message has been dispatched
    // to it (to the bridge's listener first, which was added earlier).
    runJavaScript(QStringLiteral(
        "window.addEventListener('message', function (e) {"
        "  if (String(e.data).indexOf('intruder') >= 0) document.title = 'intruder heard'; });"
        "var frame = document.createElement('iframe');"
        "frame.src = 'data:text/html,<script>parent.postMessage(JSON.stringify({source:\"readyplayerme\","
        "eventName:\"v1.user.updated\",data:{id:\"intruder\"}}), \"*\")</script>';"
        "document.body.appendChild(frame);"));
    QQuickItem *page = library->webViewController()->webView();
    ASSERT_TRUE(waitUntil([&] { return page->property("title").toString() == QStringLiteral("intruder heard"); }, 10s));
    // The page's own window is the right origin, but a message whose source is not "readyplayerme"
    // is still ignored.
    runJavaScript(QStringLiteral("window.postMessage(JSON.stringify({source: 'other', eventName: 'v1.user.updated',"
                                 " data: {id: 'stranger'}}), '*');"
                                 "window.postMessage(JSON.stringify({source: 'readyplayerme', eventName: 'v1.user.updated',"
                                 " data: {id: 'from-the-page'}}), '*');"));
    EXPECT_TRUE(waitUntil([&] { return library->rpmUserId() == QStringLiteral("from-the-page"); }));

    QImage picture = window->grabWindow();
    // Saves a screenshot to the render directory; the test checks nothing on the image.
    picture.save(QStringLiteral(MURROWVANE_RENDER_DIR "/creator.png"));

    // Export: the creator closes, the avatar is stored, active and registered.
    runJavaScript(QStringLiteral("document.getElementById('body-masculine').click();"
                                 "document.getElementById('export').click();"));
    // The wait covers both the avatar being stored and its loading flag clearing.
    ASSERT_TRUE(waitUntil([&] { return !library->avatars().isEmpty() && !library->avatars().first().isLoading; }, 20s))
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(library->isWebViewVisible());
    // The creator closes on export, and its controller goes with it.
    EXPECT_FALSE(library->webViewController());
    const StoredAvatar avatar = library->avatars().first();
    // Choosing the masculine body gives a male avatar owned by the creator's user.
    EXPECT_EQ(avatar.gender, AvatarGender::male);
    EXPECT_EQ(avatar.userId, creatorUser);
    EXPECT_EQ(library->rpmUserId(), creatorUser);
    EXPECT_EQ(library->activeAvatarId(), avatar.id);
    EXPECT_EQ(filesIn(library->userStorageURL()).size(), 3);
    EXPECT_TRUE(waitUntil([&] { return backendAvatarIds(user).contains(avatar.avatarId); }));
    EXPECT_FALSE(userIds.contains(QStringLiteral("intruder")));
    EXPECT_FALSE(userIds.contains(QStringLiteral("stranger")));
    EXPECT_TRUE(userIds.contains(QStringLiteral("from-the-page")));
}

TEST_F(CreatorPageTest, ShowingTheCreatorInAnOpenWindowLoadsThePageOnce)
{
    // As the application does it: the avatars window is open first, and
    // showing the creator attaches its controller at once.
    showCreator();
    LogCapture log;
    library->showWebView(true);
    ASSERT_TRUE(waitUntil([&] { return library->rpmUserId().has_value(); }, 30s)) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return !library->webViewController()->isLoadingLabelVisible(); }));
    EXPECT_EQ(log.lines().filter(QStringLiteral("-> Webview URL: ")).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(library->pendingClearHistory());
}

TEST_F(CreatorPageTest, HidingWhileTheTokenIsOnItsWayLoadsNothing)
{
    LogCapture log;
    // The hide is queued for the next event loop turn, after the load has started but before the
    // token arrives.
    library->showWebView(false);
    showCreator();
    // Hidden on the turn that starts the page load (queued after it), while
    // the token is on its way.
    QTimer::singleShot(0, library.get(), [this] { library->hideWebView(); });
    ASSERT_TRUE(
        waitUntil([&] { return log.contains(QStringLiteral("🌐 Creator page closed before its token arrived")); }));
    // The closed creator leaves no controller, loads no URL and reports no user.
    EXPECT_FALSE(library->webViewController());
    EXPECT_FALSE(log.contains(QStringLiteral("-> Webview URL: ")));
    EXPECT_FALSE(library->rpmUserId());
}

TEST_F(CreatorPageTest, TheCameraNeedsConsentAndTheMicrophoneIsRefused)
{
    LogCapture log;
    library->showWebView(false);
    showCreator();
    ASSERT_TRUE(waitUntil([&] { return library->rpmUserId().has_value(); }, 30s));
    WebViewController *controller = library->webViewController();
    QQuickItem *view = controller->webView();
    const auto title = [&] { return view->property("title").toString(); };

    runJavaScript(QStringLiteral("navigator.mediaDevices.getUserMedia({video: true}).then("
                                 "function (stream) { document.title = 'camera:' + stream.getVideoTracks()[0].label; },"
                                 "function (error) { document.title = 'camera refused:' + error.name; });"));
    // The page's camera request waits for consent; granting it lets the page get a camera stream.
    ASSERT_TRUE(waitUntil([&] { return controller->isAskingForCamera(); }, 10s));
    controller->answerCameraConsent(true);
    EXPECT_TRUE(waitUntil([&] { return title().startsWith(QStringLiteral("camera:")); }, 10s)) << title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("🌐 [JS LOG] 📹 All video devices: ")); }));

    runJavaScript(QStringLiteral("navigator.mediaDevices.getUserMedia({audio: true}).then("
                                 "function () { document.title = 'microphone:granted'; },"
                                 "function (error) { document.title = 'microphone:' + error.name; });"));
    // The microphone is refused with no question asked, and the page sees NotAllowedError.
    EXPECT_TRUE(waitUntil([&] { return title() == QStringLiteral("microphone:NotAllowedError"); }, 10s))
        << title().toStdString();
}
