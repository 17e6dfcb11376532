/*
 * Builds the avatars window from inline QML over the fixture's library and drives it the way a
 * user would. show() must run first, since every helper reads `window`. The finders poll with
 * waitUntil until an item appears, record a failure if none does, and return null in that case.
 * render() saves screenshots and checks that they are not blank. The window is destroyed before
 * the base fixture's teardown.
 */
#pragma once

#include "AvatarSettingsFixture.h"

#include "avatar_settings/AvatarSettingsViewModel.h"
#include "support/ViewDriver.h"
#include "ui/MessageSnapshot.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

// The avatars window's content (AvatarSettingsView over the test's library)
// in a window, driven as a user would: items found by their objectName,
// clicked with the mouse, pictures saved to the render folder.
class AvatarsWindowTest : public AvatarSettingsTest
{
protected:
    void TearDown() override
    {
        // The window goes first, while the library it reads through the context property is still
        // there.
        window.reset();
        MessageSnapshot::applyAppearance(false);
        AvatarSettingsTest::TearDown();
    }

    // Shows the view, active, and returns its model.
    AvatarSettingsViewModel *show(const QSize &size = QSize(800, 600))
    {
        // Lets the inline QML import the settings module from the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Exposed to QML as `library`; the inline view passes it on as its webViewManager.
        engine.rootContext()->setContextProperty(QStringLiteral("library"), library.get());
        QQmlComponent component(&engine);
        // Width and height are filled into the QML text; the qrc URL gives the component a base
        // for relative imports.
        component.setData(QStringLiteral(R"(
            import QtQuick
            import Murrowvane.AvatarSettings
            Window {
                width: %1; height: %2; visible: true
                AvatarSettingsView { objectName: "overview"; anchors.fill: parent; webViewManager: library }
            })")
                              .arg(size.width())
                              .arg(size.height())
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Avatars.qml")));
        // Takes ownership of the created root; qobject_cast yields null if the root is not a
        // QQuickWindow.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        // Exposure, then activation: keyboard input in the tests needs an active window.
        EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QQuickItem *overview = item(QStringLiteral("overview"));
        // The model comes from the view's viewModel property, or null if the view is missing.
        return overview ? overview->property("viewModel").value<AvatarSettingsViewModel *>() : nullptr;
    }

    // Polls until the item appears or `wait` runs out (20 s by default), searching the whole
    // content unless `within` narrows it.
    QQuickItem *item(const QString &name, QQuickItem *within = nullptr, std::chrono::milliseconds wait = 20s)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = ViewDriver::findItem(within ? within : window->contentItem(), name)) != nullptr; },
                  wait);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // The card of the avatar with this avatar-service id.
    QQuickItem *cardOf(const QString &avatarId)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] {
            // Matches on the avatarId property, not on an objectName, so any item that carries the
            // id qualifies.
            found = ViewDriver::findItem(window->contentItem(), [&](QQuickItem *candidate) {
                return candidate->property("avatarId").toString() == avatarId;
            });
            return found != nullptr;
        });
        EXPECT_TRUE(found) << avatarId.toStdString();
        return found;
    }

    // Waits for the item first, so a click may target something still being created.
    void click(const QString &name, QQuickItem *within = nullptr) { ViewDriver::click(window.get(), item(name, within)); }

    void waitGone(const QString &name) { EXPECT_TRUE(ViewDriver::waitGone(window.get(), name)) << name.toStdString(); }

    // A button (or any item) by its title.
    void clickTitled(const QString &title)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = ViewDriver::findTitled(window->contentItem(), title)) != nullptr; });
        // ASSERT only leaves this helper, and the caller carries on.
        ASSERT_TRUE(found) << title.toStdString();
        ViewDriver::click(window.get(), found);
    }

    static void scrollToEnd(QQuickItem *flickable)
    {
        // contentY = contentHeight - height puts the content's end at the bottom edge: 1000 tall
        // in a 400 view gives 600.
        if (flickable && ViewDriver::waitOpened(flickable))
            flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
        processEventsFor(50ms);
    }

    // Lets transitions, scrolls and pulses end.
    static void settle() { processEventsFor(400ms); }

    QImage render(const QString &name)
    {
        settle();
        const QImage image = window->grabWindow();
        const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
        QDir().mkpath(folder);
        // Saved as <name>.png in the render folder, which is created if missing.
        EXPECT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        // More than 30 distinct colours rules out a blank or single-colour grab.
        EXPECT_GT(ViewDriver::colourCount(image), 30) << name.toStdString();
        return image;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};
