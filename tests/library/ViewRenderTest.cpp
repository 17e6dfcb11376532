/*
 * Renders library views in real Qt Quick windows built from inline QML, then checks what they show
 * both as text and as pixels. show() puts context objects on one shared engine, creates a window
 * from the QML and keeps it until the test ends. grab() waits for the window to appear and settle
 * before taking a picture. shownTexts() walks the item tree for visible text items in screen
 * order, and colourCount() gives a rough measure of how much was drawn. Each picture is also saved
 * into the render folder so it can be looked at by hand.
 */
#include "LibraryFixture.h"

#include "library/WelcomeViewModel.h"

#include "backend/AuthManager.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {
// Creates the render folder, set at build time, on every call, so saving into it does not depend
// on an earlier run having made it.
QString renderPath(const QString &name)
{
    const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Distinct colours in a sample grid: a blank or single-colour picture has few.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    // Samples every seventh pixel in both directions rather than every pixel: a 400 by 320 window
    // gives 58 columns times 46 rows, 2668 samples.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// The texts a view shows, top to bottom.
QStringList shownTexts(QQuickItem *view)
{
    QList<QQuickItem *> texts;
    // The lambda takes itself as self because a lambda cannot call itself by name; the walk is
    // depth first, parents before children.
    const auto collect = [&](auto &&self, QQuickItem *item) -> void {
        // Matching on the class name counts plain text items only; hidden items are left out, so a
        // view that hides its progress or error text shows fewer entries.
        if (item->isVisible() && QByteArray(item->metaObject()->className()) == "QQuickText")
            texts.append(item);
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    collect(collect, view);
    // Stable sort on the top edge in scene coordinates, so items at the same height keep their
    // tree order.
    std::stable_sort(texts.begin(), texts.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    QStringList shown;
    for (QQuickItem *text : std::as_const(texts))
        shown.append(text->property("text").toString());
    return shown;
}

class ViewRenderTest : public LibraryTest
{
protected:
    // A window around the view, made from QML text.
    QQuickWindow *show(const QByteArray &qml, const QVariantMap &context = {})
    {
        // Lets the inline QML find the modules it imports among the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The properties go on the root context of the one engine, so every window the test makes
        // sees them, and a later call with the same key replaces the value.
        for (auto it = context.begin(); it != context.end(); ++it)
            engine.rootContext()->setContextProperty(it.key(), it.value());
        QQmlComponent component(&engine);
        // The made-up resource URL is the base against which the QML's relative references are
        // resolved.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        QObject *object = component.create();
        // On a QML error create() returns null and the error text is printed; the null window is
        // still stored and returned, which is why callers assert on it.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(object);
        EXPECT_TRUE(window);
        // The fixture owns each window, so each is deleted when the test ends.
        windows.emplace_back(window);
        return window;
    }

    QImage grab(QQuickWindow *window)
    {
        // Waits until the window is on screen, then lets events run for a while so bindings and
        // animations settle before the grab.
        EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
        processEventsFor(300ms);
        return window->grabWindow();
    }

    // Declared before windows, and members are destroyed in reverse order, so the windows go
    // before the engine that made them.
    QQmlEngine engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};
} // namespace

TEST_F(ViewRenderTest, SyncProgressViewShowsTheSessionsTexts)
{
    // Lives on the stack for the whole test; the QML reaches it as the session context property.
    AuthManager session;
    QQuickWindow *window = show(R"(
        import QtQuick
        import Murrowvane.Library
        Window {
            width: 400; height: 320; visible: true; color: "white"
            SyncProgressView { id: view; objectName: "view"; authManager: session }
        })",
                                {{QStringLiteral("session"), QVariant::fromValue<QObject *>(&session)}});
    ASSERT_TRUE(window);
    auto *view = window->findChild<QQuickItem *>(QStringLiteral("view"));
    const QString title = QStringLiteral("Synchronizing Avatars");
    const QString note = QStringLiteral("You can close this window, sync will continue in background");
    // Taken before any state change, so its colour count can be compared with the busy picture
    // later.
    const QImage idle = grab(window);
    idle.save(renderPath(QStringLiteral("sync-progress-idle.png")));
    // Neither progress nor error: the title and the note only.
    EXPECT_EQ(shownTexts(view), (QStringList{title, note}));

    session.setIsSyncing(true);
    session.setSyncProgress(QStringLiteral("Downloading avatar 1 of 2..."));
    const QString error = QStringLiteral("A long error text that needs more than one line to fit inside the window's width");
    session.setSyncError(error);
    // The progress above the error, both between the title and the note.
    const QStringList syncingTexts{title, QStringLiteral("Downloading avatar 1 of 2..."), error, note};
    // Polls because the setters reach the view through bindings; on failure the texts shown are
    // printed, joined by bars.
    EXPECT_TRUE(waitUntil([&] { return shownTexts(view) == syncingTexts; })) << shownTexts(view).join(u'|').toStdString();
    const QImage syncing = grab(window);
    ASSERT_TRUE(syncing.save(renderPath(QStringLiteral("sync-progress.png"))));
    // The extra lines of text should add colours beyond those of the idle picture.
    EXPECT_GT(colourCount(syncing), colourCount(idle));
    // The long error wraps inside the window, less its margins.
    for (QQuickItem *text : view->findChildren<QQuickItem *>()) {
        // Every descendant item is visited, but only the one holding the error text has its line
        // count and width asserted.
        if (text->property("text").toString() == error) {
            EXPECT_GE(text->property("lineCount").toInt(), 2);
            EXPECT_LE(text->width(), 400 - 80);
        }
    }

    // The first child of the view's first child is taken as the symbol; its rotation passes 10
    // only while syncing and returns to 0 once syncing ends.
    auto *symbol = view->childItems().first()->childItems().first();
    EXPECT_TRUE(waitUntil([&] { return symbol->rotation() > 10; }));
    session.setIsSyncing(false);
    EXPECT_TRUE(waitUntil([&] { return symbol->rotation() == 0; }));
    // Clearing both texts brings the view back to the idle pair of texts.
    session.setSyncProgress(QString());
    session.setSyncError(QString());
    EXPECT_TRUE(waitUntil([&] { return shownTexts(view) == QStringList{title, note}; }));
}

TEST_F(ViewRenderTest, WelcomeViewLoadsThePageAndCloses)
{
    QQuickWindow *window = show(R"(
        import QtQuick
        import Murrowvane.Library
        Window {
            objectName: "welcome-window"
            width: 800; height: 670; visible: true
            WelcomeView { id: view; objectName: "view"; anchors.fill: parent }
        })");
    ASSERT_TRUE(window);
    QObject *view = window->findChild<QObject *>(QStringLiteral("view"));
    // The page may take a while to load, so up to 20 seconds are allowed.
    EXPECT_TRUE(waitUntil([&] { return !view->property("isLoading").toBool(); }, 20s));
    const QImage image = grab(window);
    ASSERT_TRUE(image.save(renderPath(QStringLiteral("welcome.png"))));
    // More than 20 sampled colours shows the page drew more than a plain background.
    EXPECT_GT(colourCount(image), 20);

    // The view model is found as a child object of the view, not through QML.
    auto *model = view->findChild<WelcomeViewModel *>();
    ASSERT_TRUE(model);
    // The address is the test backend's base URL with the welcome path and the light theme.
    EXPECT_EQ(model->pageURL(), backend.url(QStringLiteral("/welcome?theme=light")));
    model->closeWelcomeWindow();
    EXPECT_FALSE(window->isVisible());
    model->closeWelcomeWindow(); // no window left: nothing happens
}

TEST_F(ViewRenderTest, WelcomeViewShowsTheButtonWhenThePageFails)
{
    // Points the page at a local address where loading fails, so the view leaves its loading state
    // through the error path.
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:9")}});
    LogCapture log;
    QQuickWindow *window = show(R"(
        import QtQuick
        import Murrowvane.Library
        Window {
            width: 800; height: 670; visible: true
            WelcomeView { objectName: "view"; anchors.fill: parent }
        })");
    ASSERT_TRUE(window);
    QObject *view = window->findChild<QObject *>(QStringLiteral("view"));
    EXPECT_TRUE(waitUntil([&] { return !view->property("isLoading").toBool(); }, 20s));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to load welcome page: ")));
    grab(window).save(renderPath(QStringLiteral("welcome-failed.png")));

    // No address at all: the button shows at once.
    Environment::setValuesForTesting(QJsonObject{{QStringLiteral("API_BASE_URL"), QStringLiteral("not a url")}});
    QQuickWindow *second = show(R"(
        import QtQuick
        import Murrowvane.Library
        Window {
            width: 800; height: 670; visible: true
            WelcomeView { objectName: "view"; anchors.fill: parent; isLoading: true }
        })");
    ASSERT_TRUE(second);
    // isLoading was set to true in the QML but is already false once the window exists, because no
    // URL could be made.
    EXPECT_FALSE(second->findChild<QObject *>(QStringLiteral("view"))->property("isLoading").toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to create welcome URL")));
}

TEST(WelcomeViewModelTest, FormsTheAddressWithTheTheme)
{
    // The address is the base text followed by /welcome, with the theme as a query.
    EXPECT_EQ(WelcomeViewModel::welcomeURL(QStringLiteral("http://127.0.0.1:8765"), QStringLiteral("dark")),
              QUrl(QStringLiteral("http://127.0.0.1:8765/welcome?theme=dark")));
    // A trailing slash on the base is kept, so the path comes out with two slashes.
    EXPECT_EQ(WelcomeViewModel::welcomeURL(QStringLiteral("http://127.0.0.1:8765/"), QStringLiteral("light")),
              QUrl(QStringLiteral("http://127.0.0.1:8765//welcome?theme=light")));
    // A base that is not a URL yields no address.
    EXPECT_FALSE(WelcomeViewModel::welcomeURL(QStringLiteral("not a url"), QStringLiteral("light")));
}
