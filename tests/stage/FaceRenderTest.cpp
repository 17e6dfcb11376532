// Faces of the generated avatar rendered through the facial animation
// manager: emotions of the shipped catalogue and visemes. With
// MURROWVANE_STAGE_PICTURES=<folder> the pictures are kept there to look at.
#include "FixtureAvatar.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "resources/ResourceBundle.h"
#include "scene/Camera.h"
#include "scene/GltfLoader.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/FacialAnimationManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Renders the shipped feminine avatar's head offscreen before and after each facial change and
// compares the pictures pixel by pixel.
class FaceRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResourceBundle::setRootPath({});
        // Needs a working OpenGL 3.3 context, otherwise every test here fails in SetUp.
        ASSERT_TRUE(renderer.isValid()) << "no OpenGL 3.3";
        const QString model = QDir(ResourceBundle::avatarsPath()).filePath("feminine.glb");
        scene = GltfLoader(modelLoadWaitSeconds).loadScene(model);
        ASSERT_TRUE(scene);
        FixtureAvatar::addLights(*scene, false);
        // Advances the scene's animations once at the manual clock's current time, before the head
        // position is read for framing.
        scene->advanceAnimations(clock.now());
        camera = SceneNode::make("faceCamera");
        auto lens = std::make_shared<Camera>();
        // The projection is orthographic, so the camera's 3-unit distance does not change the
        // face's size; the 0.14 scale alone sets the framing.
        lens->usesOrthographicProjection = true;
        lens->orthographicScale = 0.14;
        lens->zNear = 0.01;
        camera->setCamera(lens);
        // Aims 0.07 above the Head node, and the camera sits 3 units along +z from that point,
        // looking back at it.
        const glm::vec3 head = scene->rootNode()->childNamed("Head")->worldPosition() + glm::vec3(0.0f, 0.07f, 0.0f);
        camera->setPosition(head + glm::vec3(0.0f, 0.0f, 3.0f));
        camera->lookAt(head);
        scene->rootNode()->addChild(camera);
        face = std::make_unique<FacialAnimationManager>(scene->rootNode());
        face->setup();
    }

    // Returns the raw render. When MURROWVANE_STAGE_PICTURES names a folder, a copy is also saved
    // as face-<name>.png. That copy is drawn over an opaque light grey RGB32 background, so
    // transparent areas show up as grey.
    QImage picture(const QString &name)
    {
        const QImage image = renderer.render(*scene, camera, QSize(360, 360));
        if (const QString folder = qEnvironmentVariable("MURROWVANE_STAGE_PICTURES"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(QColor(236, 238, 242));
            QPainter(&flat).drawImage(0, 0, image);
            flat.save(QDir(folder).filePath("face-" + name + ".png"));
        }
        return image;
    }

    // Counts pixels whose grey levels differ by more than 12 of 255. It expects both images to be
    // the same size, which every render here is (360×360).
    static int changedPixels(const QImage &a, const QImage &b)
    {
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                changed += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 12;
        return changed;
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    OffscreenRenderer renderer;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<SceneNode> camera;
    std::unique_ptr<FacialAnimationManager> face;
};

TEST_F(FaceRenderTest, EmotionsAndVisemesChangeTheFace)
{
    // The neutral picture is the baseline every case below is compared to.
    face->resetToNeutral();
    const QImage neutral = picture("neutral");
    ASSERT_FALSE(neutral.isNull());

    const QList<std::pair<QString, std::function<void()>>> cases = {
        {"happy", [&] { face->applyEmotion("happy", 1.0f, 0.3); }},
        {"sad", [&] { face->applyEmotion("sad", 1.0f, 0.3); }},
        {"surprised", [&] { face->applyEmotion("surprised", 1.0f, 0.3); }},
        {"angry", [&] { face->applyEmotion("angry", 1.0f, 0.3); }},
        {"thinking", [&] { face->applyEmotion("thinking", 1.0f, 0.3); }},
        {"love", [&] { face->applyEmotion("love", 1.0f, 0.3); }},
        {"dialog-happy", [&] { face->applyEmotion("happy", 0.7f, 0.5); }},
        {"blink", [&] {
             // At 0.15 s the eyelids are fully closed (as BlinkClosesAndReturnsToTheEarlierWeights
             // checks), so the picture is taken mid-blink.
             face->blink();
             timers.advance(0.15);
         }},
        {"viseme-aa", [&] { face->applyViseme(Viseme::aa, 1.0f, 0.9f); }},
        {"viseme-O", [&] { face->applyViseme(Viseme::O, 1.0f, 0.9f); }},
        {"viseme-E", [&] { face->applyViseme(Viseme::E, 1.0f, 0.5f); }},
        {"viseme-PP", [&] { face->applyViseme(Viseme::PP, 1.0f, 0.1f); }},
        {"viseme-SS", [&] { face->applyViseme(Viseme::SS, 1.0f, 0.2f); }},
        {"viseme-U", [&] { face->applyViseme(Viseme::U, 1.0f, 0.3f); }},
    };
    for (const auto &[name, apply] : cases) {
        SCOPED_TRACE(name.toStdString());
        face->resetToNeutral();
        apply();
        // Every other case gets 1.5 s, longer than its 0.3 or 0.5 s fade, so the face has settled.
        // Blink skips this because its eyes would open again.
        if (!name.startsWith("blink"))
            timers.advance(1.5);
        const QImage shown = picture(name);
        // More than 150 of the 129,600 pixels must change.
        EXPECT_GT(changedPixels(neutral, shown), 150) << "the face did not change";
    }
}
} // namespace
