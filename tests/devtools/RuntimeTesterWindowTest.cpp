/*
 * Drives the runtime tester's real window. A NodeManagerTestWindowController loads the window over
 * a model built from the fixture's manager; the test then picks a script through the file dialog,
 * prepares the runtime and runs the script. At each stage it checks which controls are shown or
 * enabled, finding them by object name. It saves a picture of the finished window and checks that
 * closing and reopening keeps the model's log and output.
 */
#include "DialogDriver.h"

#include "devtools/DevToolContext.h"
#include "devtools/runtime_tester/NodeManagerTestWindowController.h"
#include "node_runtime/NodeRuntimeFixture.h"
#include "scene/SceneView.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

namespace {
// Runs configureGraphics during static initialization, before any test creates a window; the bool
// exists only to hold the comma expression's result.
const bool graphicsConfigured = (SceneView::configureGraphics(), true);

using RuntimeTesterWindowTest = NodeRuntimeFixture;

// Finds the item by objectName under the content item; a missing item reads as disabled, and in
// shown as hidden.
bool enabled(QQuickWindow &window, const char *name)
{
    QQuickItem *item = window.contentItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
    return item && item->isEnabled();
}

bool shown(QQuickWindow &window, const char *name)
{
    QQuickItem *item = window.contentItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
    return item && item->isVisible();
}
} // namespace

TEST_F(RuntimeTesterWindowTest, PreparesTheRuntimeAndRunsAScript)
{
    serveRelease();
    QQmlEngine engine;
    // Lets the engine find QML modules stored in the application's resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    NodeManagerTestWindowController tool({&engine, nullptr},
                                         std::make_unique<NodeManagerTestViewModel>(makeManager()->config()));
    NodeManagerTestViewModel &model = *tool.viewModel();
    QQuickWindow &window = *tool.window();
    window.show(); // not activated: other display tests may share the screen
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.title(), QStringLiteral("NodeManager Test"));

    // The script chosen with "Browse...": the dialog lists it among the
    // scripts and fills in its path.
    const QString script = writeScript(path("scripts/greet.js"), "echo \"hello $1\"; echo 'careful' >&2; exit 2\n");
    ViewDriver::click(&window, window.contentItem()->findChild<QQuickItem *>(QStringLiteral("browseButton")));
    const DialogDriver::Dialog dialog = DialogDriver::waitForDialog(window);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(DialogDriver::chooseFile(window, dialog, QFileInfo(script).absolutePath(), QStringLiteral("greet.js"),
                                         QStringLiteral("Open")));
    // The dialog's choice reaches the model as an absolute path.
    EXPECT_EQ(model.scriptPath(), QFileInfo(script).absoluteFilePath());

    // Without a runtime the box is absent and Execute is off, path or not.
    EXPECT_FALSE(shown(window, "runtimeBox"));
    EXPECT_FALSE(enabled(window, "executeButton"));
    EXPECT_FALSE(shown(window, "outputSection"));

    model.prepareRuntime();
    // The Prepare button is off while preparation runs and comes back on when it ends.
    EXPECT_FALSE(enabled(window, "prepareButton"));
    ASSERT_TRUE(waitUntil([&] { return !model.isPreparing(); }, 20s));
    EXPECT_TRUE(enabled(window, "prepareButton"));
    EXPECT_TRUE(shown(window, "runtimeBox"));
    EXPECT_TRUE(enabled(window, "executeButton"));

    model.setScriptArguments(QStringLiteral("world"));
    model.executeScript();
    ASSERT_TRUE(waitUntil([&] { return !model.isExecuting(); }, 20s));
    EXPECT_EQ(model.scriptOutput(), QStringLiteral("hello world\n"));
    EXPECT_TRUE(shown(window, "stdoutBox"));
    EXPECT_TRUE(shown(window, "stderrBox"));
    EXPECT_TRUE(shown(window, "exitCode"));
    window.resize(600, 960); // all of it in the picture
    processEventsFor(300ms);
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull());
    // The folder comes from the MURROWVANE_RENDER_DIR macro.
    image.save(QStringLiteral(MURROWVANE_RENDER_DIR "/runtime-tester.png"));

    // Closed and shown again: the same log and output.
    window.close();
    window.show();
    // Eight is the full first preparation: four check lines, two download lines, the extraction
    // line and the ready line.
    EXPECT_EQ(model.statusMessages().size(), 8);
    EXPECT_TRUE(shown(window, "outputSection"));
}
