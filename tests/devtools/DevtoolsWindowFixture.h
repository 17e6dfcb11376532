#pragma once

#include "DevtoolsFixture.h"

#include "devtools/DevTool.h"
#include "devtools/DevToolRegistry.h"
#include "scene/SceneView.h"
#include "support/ViewDriver.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

// Windows need the graphics set up before the application object exists.
inline const bool devtoolsGraphicsConfigured = (SceneView::configureGraphics(), true);

// The tools' windows under the test display, over the generated avatars;
// pictures of each go to the build folder for people to look at.
class DevtoolsWindowTest : public DevtoolsTest
{
protected:
    void SetUp() override
    {
        DevtoolsTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    void TearDown() override
    {
        tool.reset();
        DevtoolsTest::TearDown();
    }

    template<typename Controller>
    Controller &open(const QString &name)
    {
        tool = DevToolRegistry::make(name, {&engine, library.get()});
        EXPECT_TRUE(tool) << name.toStdString();
        // Shown without taking the keyboard: other display tests may run
        // beside these on the same screen.
        tool->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tool->window()));
        EXPECT_NE(tool->window()->status(), QQuickView::Error);
        return *qobject_cast<Controller *>(tool.get());
    }

    // Below the window's content item, so that popups (sheets) count too.
    template<typename T>
    T *find(const QString &objectName) const
    {
        return tool->window()->contentItem()->findChild<T *>(objectName);
    }

    // A menu entry on show that reads `text`.
    QQuickItem *menuItem(const QString &text) const
    {
        return ViewDriver::findItem(tool->window()->contentItem(), [&](QQuickItem *item) {
            return item->inherits("QQuickMenuItem") && item->property("text").toString() == text;
        });
    }

    // A row of a picker (a ComboBox), chosen as a user does: the picker
    // opened, the row clicked, the list closed.
    void pick(QQuickItem *picker, const QString &row) const
    {
        ASSERT_TRUE(picker);
        ViewDriver::click(tool->window(), picker);
        QObject *list = picker->property("popup").value<QObject *>();
        ASSERT_TRUE(list);
        QQuickItem *entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            entry = ViewDriver::findItem(list->property("contentItem").value<QQuickItem *>(), [&](QQuickItem *item) {
                return item->inherits("QQuickAbstractButton") && item->property("text").toString() == row;
            });
            return entry != nullptr;
        })) << row.toStdString();
        ViewDriver::click(tool->window(), entry);
        ASSERT_TRUE(waitUntil([&] { return !list->property("visible").toBool(); }));
    }

    // The tool's 3D previews.
    QList<SceneView *> previews() const { return tool->window()->contentItem()->findChildren<SceneView *>(); }

    // Waits until every preview on show is `ready`.
    bool waitForPreviews(const std::function<bool(const SceneView &)> &ready) const
    {
        const QList<SceneView *> views = previews();
        return waitUntil(
            [&] {
                return std::all_of(views.begin(), views.end(),
                                   [&](const SceneView *view) { return !view->isVisible() || ready(*view); });
            },
            10s);
    }

    // Every preview on show shows the state it was last given: with paused
    // animations, the picture stands still.
    bool previewsSettled() const
    {
        return waitForPreviews(
            [](const SceneView &view) { return view.renderedFrameCount() > 0 && view.isFrameCurrent(); });
    }

    // The window once every preview on show has drawn (the software
    // renderer's first frame takes a second), saved for people to look at.
    QImage picture(const QString &name) const
    {
        EXPECT_TRUE(waitForPreviews([](const SceneView &view) { return view.renderedFrameCount() > 0; }))
            << name.toStdString();
        processEventsFor(300ms); // a few frames more
        const QImage image = tool->window()->grabWindow();
        EXPECT_FALSE(image.isNull());
        image.save(QStringLiteral(MURROWVANE_RENDER_DIR "/%1.png").arg(name));
        return image;
    }

    QQmlEngine engine;
    std::unique_ptr<DevTool> tool;
};

// Pixels of `area` that show a lit, coloured surface: neither the flat
// background at its top-left corner nor the black of an unlit silhouette.
inline int litPixels(const QImage &image, const QRect &area)
{
    const QRgb background = image.pixel(area.topLeft());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.rgb() != background && colour.saturation() > 40 && colour.value() > 60 ? 1 : 0;
        }
    }
    return count;
}

// Where an item lies in its window's picture.
inline QRect windowArea(const QQuickItem &item)
{
    return item.mapRectToScene(item.boundingRect()).toAlignedRect();
}

inline int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
}
