/*
 * Exercises the animation tester preview as QML creates it. The tests cover loading a model,
 * lighting and framing it, turning animation files into players on the model's Armature, replacing
 * them, and reacting to render quality changes on the event bus. Each test builds the preview from
 * a QML snippet and records what it reports through sceneLoaded and animationApplied. Inputs go
 * through the preview's setters, then updateNow applies them and timers.flush runs what they
 * scheduled on the manual clock, so effects can be checked straight after. The coordinator behind
 * the preview is read directly for its armature and its player list.
 */
#include "devtools/animation_tester/AnimationTesterPreview.h"
#include "devtools/animation_tester/AnimationTesterPreviewCoordinator.h"

#include "core/RenderQualityMode.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/StageFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {
// Counts lights only on the scene root's direct children; a light deeper in the tree is not
// counted.
int directLights(const Scene &scene)
{
    int count = 0;
    for (const auto &child : scene.rootNode()->children())
        count += child->light() ? 1 : 0;
    return count;
}

// A preview made as QML makes it, with what it reports recorded. Its
// inputs are applied at once (updateNow) rather than on the next turn.
class AnimationTesterPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The qrc:/ root is added to the import path so the module imported in makePreview can be
        // found among the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        makePreview();
        // Written with no clips; the tests load it as a model that has an Armature.
        writeClipFile(dir.filePath("avatar.glb"), {});
    }

    void makePreview()
    {
        // The previous preview goes first and its records are cleared, so each call starts from a
        // fresh preview and empty lists.
        preview.reset();
        scenes.clear();
        applied.clear();
        QQmlComponent component(&engine);
        component.setData("import Murrowvane.Devtools\nAnimationTesterPreview { width: 400; height: 600 }", QUrl());
        // The created object is owned by the test through the unique_ptr; a failed create leaves
        // it null, and the assertion then leaves makePreview with QML's error text.
        preview.reset(qobject_cast<AnimationTesterPreview *>(component.create()));
        ASSERT_TRUE(preview) << component.errorString().toStdString();
        // The preview is the context of both connections, so recording ends when it is destroyed.
        QObject::connect(preview.get(), &AnimationTesterPreview::sceneLoaded, preview.get(),
                         [this](const QVariant &scene) { scenes.append(scene.value<PreviewScene>()); });
        QObject::connect(preview.get(), &AnimationTesterPreview::animationApplied, preview.get(),
                         [this](const QVariant &players) { applied.append(players.value<PreviewPlayers>()); });
    }

    QUrl file(const QString &name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
    // Writes a file with the given clips under the temporary directory and returns its URL.
    QUrl clips(const QString &name, const std::vector<TestResources::Clip> &clips) const
    {
        writeClipFile(dir.filePath(name), clips);
        return file(name);
    }

    // Empty defaults for animation and group id clear those inputs.
    void show(const QUrl &model, const QUrl &animation = {}, const QString &groupId = {})
    {
        preview->setModelURL(model);
        preview->setAnimationFileURL(animation);
        preview->setAnimationGroupId(groupId);
        preview->updateNow();
        timers.flush();
    }

    AnimationTesterPreview::Coordinator &coordinator() { return *preview->coordinator(); }
    // The armature the coordinator holds, set only once a model with an Armature has loaded.
    SceneNode &armature() { return *coordinator().characterArmature; }

    QTemporaryDir dir;
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    QQmlEngine engine;
    // Declared after the engine, so the preview is destroyed before the engine.
    std::unique_ptr<AnimationTesterPreview> preview;
    QList<PreviewScene> scenes;
    QList<PreviewPlayers> applied;
};
} // namespace

TEST_F(AnimationTesterPreviewTest, ModelLoadsLitAndReportedWithItsArmature)
{
    ASSERT_TRUE(preview->sceneView());
    LogCapture log;
    // Lit by the time the view has it, or its first picture is of an unlit model.
    int lightsWhenShown = -1;
    QObject::connect(preview->sceneView(), &SceneView::sceneChanged, preview.get(),
                     [&] { lightsWhenShown = directLights(*preview->sceneView()->scene()); });
    show(file("avatar.glb"));
    // The four lights are already in place when the view first gets the scene.
    EXPECT_EQ(lightsWhenShown, 4);
    ASSERT_EQ(scenes.size(), 1);
    // The reported scene is the one the view shows.
    EXPECT_EQ(scenes[0].scene, preview->sceneView()->scene());
    ASSERT_TRUE(scenes[0].armature);
    EXPECT_EQ(scenes[0].armature->name(), QStringLiteral("Armature"));
    EXPECT_EQ(directLights(*scenes[0].scene), 4); // balanced: key, fill, rim, ambient
    EXPECT_TRUE(log.contains(QStringLiteral("🎬 AnimationTesterPreview: Loading model from avatar.glb")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ AnimationTesterPreview: Model loaded successfully")));
    EXPECT_TRUE(log.contains(QStringLiteral("💡 AnimationTesterPreview: Lighting setup complete - 4")));

    // The same address again loads nothing.
    log.clear();
    // The same address is no change: nothing reloads and no scene is reported again.
    preview->setModelURL(file("avatar.glb"));
    preview->updateNow();
    timers.flush();
    EXPECT_EQ(scenes.size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Loading model")));
}

TEST_F(AnimationTesterPreviewTest, UnreadableModelShowsThePlaceholderFramedByItsHeight)
{
    QFile broken(dir.filePath("broken.glb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Bytes that are no model.
    broken.write("not a model");
    broken.close();
    show(file("broken.glb"));
    ASSERT_EQ(scenes.size(), 1);
    // An unreadable model still reports a scene, but without an armature.
    EXPECT_FALSE(scenes[0].armature);

    // Fitted 0.05 s later: 0.3 high, so 0.4995 from the centre.
    timers.advance(0.05);
    const std::shared_ptr<SceneNode> camera = preview->sceneView()->pointOfView();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->name(), QStringLiteral("rpm_camera"));
    EXPECT_EQ(camera->camera()->fieldOfView, 35.0);
    EXPECT_NEAR(glm::length(camera->position()), 0.4995, 1e-4);

    // Twice the factor, twice as far, at once.
    preview->setCameraDistanceMultiplier(2.0f);
    preview->updateNow();
    // 2 × 0.4995 = 0.999, applied by updateNow without waiting for another timed fit.
    EXPECT_NEAR(glm::length(camera->position()), 0.999, 2e-4);
}

TEST_F(AnimationTesterPreviewTest, PlayersAreKeyedByGroupNameOrFile)
{
    const struct
    {
        const char *name;
        std::vector<TestResources::Clip> clips;
        const char *groupId;
        QStringList keys;
    } cases[] = {
        {"group id for every clip", {{"a", 1.0f}, {"b", 2.0f}}, "dance_a", {"dance_a"}},
        {"clip names", {{"wave", 1.0f}, {"bow", 1.0f}}, "", {"wave", "bow"}},
        {"one unnamed clip", {{"", 1.0f}}, "", {"solo"}},
        {"unnamed clips", {{"", 1.0f}, {"", 1.5f}}, "", {"pair_0", "pair_1"}},
    };
    // One file per case; the base names show in the unnamed-clip keys: solo.glb gives "solo", and
    // pair.glb gives "pair_0" and "pair_1".
    const QString files[] = {"grouped.glb", "named.glb", "solo.glb", "pair.glb"};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh preview per case, so an earlier case's keys are not on this armature.
        makePreview();
        show(file("avatar.glb"), clips(files[index++], c.clips), QString::fromLatin1(c.groupId));
        ASSERT_EQ(applied.size(), 1);
        // Every clip gets its player, even under one key.
        ASSERT_EQ(applied[0].players.size(), c.clips.size());
        // A group id keys every clip under itself; without one, named clips keep their names, one
        // unnamed clip takes the file's base name, and several take the base name plus their
        // index.
        EXPECT_EQ(armature().animationKeys(), c.keys);
        // Each player plays once with 0.5 s blends in and out, stays attached when done and runs
        // on its own time base, not the scene's.
        const AnimationPlayer &player = *applied[0].players.back();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(player.repeatCount(), 1.0);
        EXPECT_EQ(player.blendInDuration(), 0.5);
        EXPECT_EQ(player.blendOutDuration(), 0.5);
        EXPECT_FALSE(player.isRemovedOnCompletion());
        EXPECT_FALSE(player.usesSceneTimeBase());
    }
}

TEST_F(AnimationTesterPreviewTest, ReplacedAnimationsGoAfterTheirBlendButKeysAttachedAgainStay)
{
    show(file("avatar.glb"), clips("first.glb", {{"", 1.0f}}));
    // first.glb's single unnamed clip is keyed by its file name.
    ASSERT_EQ(armature().animationKeys(), QStringList{"first"});
    const std::shared_ptr<AnimationPlayer> first = armature().animationPlayer("first");

    // Another file: the old one fades out and is removed 0.6 s later.
    LogCapture log;
    preview->setAnimationFileURL(clips("second.glb", {{"", 1.0f}}));
    preview->updateNow();
    timers.flush();
    // Both keys stay on the armature while the old player fades out, though it is already stopped.
    EXPECT_EQ(armature().animationKeys(), (QStringList{"first", "second"}));
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 AnimationTesterPreview: Old animation keys: [\"first\"]")));
    EXPECT_TRUE(log.contains(QStringLiteral("⏹ AnimationTesterPreview: Stopping old animation 'first' with blend-out")));
    timers.advance(0.6);
    EXPECT_EQ(armature().animationKeys(), QStringList{"second"});
    EXPECT_TRUE(log.contains(QStringLiteral("🧹 AnimationTesterPreview: Cleaning up 1 old animation keys")));

    // The same group id with another file: the new players keep the key.
    preview->setAnimationGroupId(QStringLiteral("dance"));
    // third and fourth both go under "dance", the fourth replacing the third straight away.
    preview->setAnimationFileURL(clips("third.glb", {{"", 1.0f}}));
    preview->updateNow();
    preview->setAnimationFileURL(clips("fourth.glb", {{"", 2.0f}}));
    preview->updateNow();
    timers.advance(0.6);
    // After the old players' cleanup the key survives, because it was attached again: it holds
    // fourth's 2.0 s player, the coordinator's first.
    ASSERT_EQ(armature().animationKeys(), QStringList{"dance"});
    EXPECT_EQ(armature().animationPlayer("dance"), coordinator().animationPlayers.front());
    EXPECT_EQ(armature().animationPlayer("dance")->duration(), 2.0);

    // No file: every player stops and goes at once.
    const std::shared_ptr<AnimationPlayer> last = coordinator().animationPlayers.front();
    // An empty address drops every key with no blend-out wait and forgets the current address.
    preview->setAnimationFileURL({});
    preview->updateNow();
    EXPECT_TRUE(armature().animationKeys().isEmpty());
    EXPECT_FALSE(last->isPlaying());
    EXPECT_EQ(coordinator().currentAnimationURL, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 AnimationTesterPreview: Animations reset")));
}

TEST_F(AnimationTesterPreviewTest, AnimationWaitsForAModelWithAnArmature)
{
    QFile broken(dir.filePath("broken.glb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file is left empty, so the model cannot be read and has no Armature.
    broken.close();
    LogCapture log;
    show(file("broken.glb"), clips("wave.glb", {{"wave", 1.0f}}), QStringLiteral("wave_group"));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ AnimationTesterPreview: No Armature found yet, saving animation for later")));
    // The animation is kept and nothing is reported as applied while no Armature exists.
    EXPECT_TRUE(applied.isEmpty());

    // The next model with an Armature takes it.
    show(file("avatar.glb"), file("wave.glb"), QStringLiteral("wave_group"));
    ASSERT_EQ(scenes.size(), 2);
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_EQ(armature().animationKeys(), QStringList{"wave_group"});
    // Reports so far, to prove the failed load adds none.
    const qsizetype reports = applied.size();

    // A file that cannot be read changes nothing on the node.
    preview->setAnimationFileURL(file("missing.glb"));
    preview->updateNow();
    timers.flush();
    EXPECT_TRUE(log.contains(QStringLiteral("❌ AnimationTesterPreview: Failed to load GLB animation asset")));
    EXPECT_EQ(applied.size(), reports);
    EXPECT_EQ(armature().animationKeys(), QStringList{"wave_group"});
}

TEST_F(AnimationTesterPreviewTest, QualityChangesReplaceTheLightsAndAntialiasing)
{
    show(file("avatar.glb"));
    // Kept beyond the preview, for the check after it has gone.
    const std::shared_ptr<Scene> shown = preview->sceneView()->scene();
    const Scene &scene = *shown;
    // Before any quality event the view uses 4× multisampling.
    EXPECT_EQ(preview->sceneView()->antialiasingMode(), SceneView::Multisampling4X);
    const struct
    {
        RenderQualityMode mode;
        int lights;
        SceneView::Antialiasing antialiasing;
    } cases[] = {
        {RenderQualityMode::economy, 3, SceneView::None},
        {RenderQualityMode::maximum, 4, SceneView::Multisampling4X},
        {RenderQualityMode::balanced, 4, SceneView::Multisampling2X},
    };
    for (const auto &c : cases) {
        // Each change posted on the shared bus is applied before the check below runs and replaces
        // the lights rather than adding to them: three for economy, four for maximum and balanced.
        EventBus::shared().post(BusEvents::RenderQualityChanged, nullptr,
                                {{QStringLiteral("quality"), QVariant::fromValue(c.mode)}});
        EXPECT_EQ(directLights(scene), c.lights) << c.mode.rawValue().toStdString();
        EXPECT_EQ(preview->sceneView()->antialiasingMode(), c.antialiasing) << c.mode.rawValue().toStdString();
    }
    EventBus::shared().post(BusEvents::RenderQualityChanged); // no "quality": ignored
    // Balanced's four lights remain after the ignored event.
    EXPECT_EQ(directLights(scene), 4);

    // A preview that has gone hears nothing more: the change reaches the bus
    // and leaves the scene it showed as it was.
    preview.reset();
    LogCapture log;
    int delivered = 0;
    QObject observer;
    // A separate observer shows that the event did go out, and waitUntil gives the bus time to
    // deliver it.
    EventBus::shared().observe(BusEvents::RenderQualityChanged, &observer, [&](const BusEvent &) { ++delivered; });
    EventBus::shared().post(BusEvents::RenderQualityChanged, nullptr,
                            {{QStringLiteral("quality"), QVariant::fromValue(RenderQualityMode(RenderQualityMode::economy))}});
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    // The scene, kept alive by shown, still has its four lights, and no quality log was written.
    EXPECT_EQ(directLights(scene), 4);
    EXPECT_FALSE(log.contains(QStringLiteral("AnimationTesterPreview: Applying quality change")));
}
