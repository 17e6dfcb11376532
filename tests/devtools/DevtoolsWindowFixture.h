#pragma once

#include "DevtoolsFixture.h"

#include "devtools/DevTool.h"
#include "devtools/DevToolRegistry.h"
#include "scene/SceneView.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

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

    void picture(const QString &name) const
    {
        processEventsFor(300ms); // a few frames of the previews
        const QImage image = tool->window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        image.save(QStringLiteral(MURROWVANE_RENDER_DIR "/%1.png").arg(name));
    }

    QQmlEngine engine;
    std::unique_ptr<DevTool> tool;
};

inline int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
}
