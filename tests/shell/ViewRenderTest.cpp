/*
 * Renders QML views offscreen with real models and saves each frame as a PNG. render loads a view
 * into a QQuickView on the fixture's engine with initial properties, sizes and shows it, and lets
 * a callback put the root item into some state. It then waits 400 ms and grabs the frame.
 * expectDrawn rejects empty or nearly flat images and writes the file. The cases cover the login
 * window signed out and for a new user, the birth date calendar, a sign-in with no browser, the
 * settings window with and without a sound device, and the update window.
 */
#include "ShellFixture.h"

#include "FakeAvatarLibrary.h"

#include "backend/BrowserOpener.h"
#include "backend/LoginViewModel.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "shell/GeneralSettingsModel.h"
#include "shell/UpdateManager.h"

#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>

namespace {
// Shows a view in a window of the given size and grabs it.
QImage render(QQmlEngine &engine, const QString &source, const QVariantMap &properties, const QSize &size,
              const std::function<void(QQuickItem *)> &prepare = {})
{
    // Uses the shared engine, so the import path set in SetUp applies. The window lives only for
    // this call, and the grabbed image is returned by value.
    QQuickView window(&engine, nullptr);
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties have to be set before setSource so the root object is created with them.
    window.setInitialProperties(properties);
    window.setSource(QUrl(source));
    // Each QML load error becomes a test failure, but rendering still goes on when a root object
    // exists.
    for (const QQmlError &error : window.errors())
        ADD_FAILURE() << error.toString().toStdString();
    // With no root object there is nothing to show: a null image is returned, and expectDrawn
    // rejects it.
    if (!window.rootObject())
        return {};
    window.resize(size);
    window.show();
    // prepare runs after show, so items already have their size when it opens popups or starts
    // actions.
    if (prepare)
        prepare(window.rootObject());
    // Lets layout, bindings and animations settle before the grab.
    processEventsFor(400ms);
    return window.grabWindow();
}

void expectDrawn(const QImage &image, const QString &name)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Samples every third pixel in both directions and counts distinct colours. More than 40 means
    // something was drawn rather than an empty or flat fill.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 40) << name.toStdString();
    // SHELL_RENDER_OUTPUT is a string fixed at build time. The image is saved there under the
    // case's name.
    const QString path = QStringLiteral(SHELL_RENDER_OUTPUT "/%1.png").arg(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // Prints the path so the run's output says where to look.
    std::printf("%s rendered to %s\n", qPrintable(name), qPrintable(path));
}

class ViewRenderTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Lets the engine find QML modules inside the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    QQmlEngine engine;
};
} // namespace

// The login window, the profile form and the settings window as a person
// sees them, saved as PNGs in the build folder.
TEST_F(ViewRenderTest, LoginProfileAndSettingsRenderToPng)
{
    // A session with nothing stored, so the login window is drawn signed out.
    AuthManager &auth = startSession();
    const QVariantMap loginProperties{{QStringLiteral("authManager"), QVariant::fromValue(&auth)}};
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Backend/LoginView.qml"), loginProperties, QSize(600, 500)),
                QStringLiteral("login-window"));

    // A new user whose profile lacks gender and birth date.
    storeTokens(backend.signIn(QStringLiteral("ada.lovelace@example.org"), false));
    AuthManager &newUser = startSession();
    ASSERT_TRUE(newUser.needsProfileCompletion());
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Backend/LoginView.qml"),
                       {{QStringLiteral("authManager"), QVariant::fromValue(&newUser)}}, QSize(600, 500),
                       [](QQuickItem *root) {
                           // Finding the gender picker confirms that the profile form is what gets
                           // drawn.
                           auto *form = root->findChild<QObject *>(QStringLiteral("genderPicker"));
                           ASSERT_NE(form, nullptr);
                       }),
                QStringLiteral("profile-form"));

    // The birth date's calendar, open in the same window (its placement is
    // ui_tests' DateFieldCalendarFitsTheWindow).
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Backend/LoginView.qml"),
                       {{QStringLiteral("authManager"), QVariant::fromValue(&newUser)}}, QSize(600, 500),
                       [](QQuickItem *root) {
                           auto *field = root->findChild<QQuickItem *>(QStringLiteral("birthDateField"));
                           ASSERT_NE(field, nullptr);
                           // The popup is looked up before opening. The test then waits for its
                           // opened property so the calendar is in the grab.
                           auto *popup = field->findChild<QObject *>(QStringLiteral("calendarPopover"));
                           ASSERT_NE(popup, nullptr);
                           // openPopover is a QML method, so it is called through the meta-object
                           // system.
                           QMetaObject::invokeMethod(field, "openPopover");
                           ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
                       }),
                QStringLiteral("profile-form-calendar"));
    // Logs out so the next render shows the same session signed out.
    awaitTask(newUser.logout());

    // No browser could show the sign-in page: the window offers its address.
    BrowserOpener::setOpenerForTesting([](const QUrl &, std::function<void()> failed) { failed(); });
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Backend/LoginView.qml"),
                       {{QStringLiteral("authManager"), QVariant::fromValue(&newUser)}}, QSize(600, 500),
                       [](QQuickItem *root) {
                           auto *view = root->findChild<LoginViewModel *>();
                           ASSERT_NE(view, nullptr);
                           view->signIn(QStringLiteral("google"));
                           // The wait makes sure the address is set before the grab, so it appears
                           // in the image.
                           ASSERT_TRUE(waitUntil([&] { return !view->unshownPageAddress().isEmpty(); }));
                       }),
                QStringLiteral("login-window-no-browser"));

    // Passed to both settings renders as webViewManager, so it has to outlive them.
    FakeAvatarLibrary library;
    // The test display draws in software: the quality's caption says what
    // the levels cost there.
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Shell/SettingsRootView.qml"),
                       {{QStringLiteral("webViewManager"), QVariant::fromValue(&library)}}, QSize(800, 760),
                       [](QQuickItem *root) {
                           auto *note = root->findChild<QQuickItem *>(QStringLiteral("renderQualityNote"));
                           ASSERT_NE(note, nullptr);
                           EXPECT_TRUE(note->isVisible());
                           // The note's text must equal the model's caption for software drawing.
                           EXPECT_EQ(note->property("text").toString(), GeneralSettingsModel::renderQualityNote(true));
                       }),
                QStringLiteral("settings-window"));

    // The test sentence on a machine without a sound device says why it is
    // not heard.
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Shell/SettingsRootView.qml"),
                       {{QStringLiteral("webViewManager"), QVariant::fromValue(&library)}}, QSize(800, 760),
                       [](QQuickItem *root) {
                           auto *form = root->findChild<GeneralSettingsModel *>();
                           ASSERT_NE(form, nullptr);
                           form->toggleTestSpeech();
                           // Removes the output device right after starting, then waits up to 10 s
                           // for the error text so it shows in the grab.
                           form->testSpeechManager()->synthesizer().audioOutput().setDevice(AudioDevice());
                           ASSERT_TRUE(waitUntil([&] { return !form->testSpeechError().isEmpty(); }, 10s));
                       }),
                QStringLiteral("settings-window-no-sound"));
}

// An update whose release page no browser could show: the update window
// hands over the page's address instead.
TEST_F(ViewRenderTest, UpdateWindowWithoutABrowserRendersToPng)
{
    TestBackend::Options options;
    options.updateVersion = QStringLiteral("99.1.0");
    // A second backend offering version 99.1.0, which the check below must report as an available
    // update.
    TestBackend newer(options);
    // Points the app state at the newer backend instead of the fixture's.
    isolateAppState(newer.baseUrlText(), &secrets);
    UpdateManager &updates = UpdateManager::shared();
    // UpdateManager is shared. The check is awaited before asserting its status.
    awaitTask(updates.check(true));
    ASSERT_EQ(updates.status(), UpdateManager::updateAvailable);
    BrowserOpener::setOpenerForTesting([](const QUrl &, std::function<void()> failed) { failed(); });
    expectDrawn(render(engine, QStringLiteral("qrc:/Murrowvane/Shell/UpdateCheckView.qml"),
                       {{QStringLiteral("updateManager"), QVariant::fromValue(&updates)}}, QSize(460, 200),
                       [&](QQuickItem *) {
                           // With the failing opener, opening the release page leaves its address
                           // for the window to show.
                           updates.openReleasePage();
                           EXPECT_FALSE(updates.unshownReleasePageAddress().isEmpty());
                       }),
                QStringLiteral("update-window-no-browser"));
}
