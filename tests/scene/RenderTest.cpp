#include "FixtureAvatar.h"

#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/GltfLoader.h"
#include "scene/Light.h"
#include "scene/Morpher.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"

#include "platform/MediaClock.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QTemporaryDir>

#include <glm/gtc/constants.hpp>

#include <gtest/gtest.h>

#include <utility>

namespace {
QString picturesFolder()
{
    return qEnvironmentVariable("MURROWVANE_SCENE_PICTURES");
}

// With MURROWVANE_SCENE_PICTURES set, the pictures are kept there to look at:
// as rendered, and over a checkerboard that shows the alpha edges.
void keep(const QImage &image, const QString &name)
{
    const QString folder = picturesFolder();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + ".png"));
    FixtureAvatar::onCheckerboard(image).save(QDir(folder).filePath(name + "-on-board.png"));
}



std::shared_ptr<Scene> placeholder()
{
    auto scene = Scene::make();
    auto sphere = SceneNode::make();
    sphere->setGeometry(Geometry::makeSphere(0.15f));
    sphere->geometry()->firstMaterial()->setDiffuseColor(QColor(255, 59, 48));
    scene->rootNode()->addChild(sphere);
    return scene;
}

struct Coverage
{
    int opaque = 0;  // alpha 255
    int partial = 0; // 0 < alpha < 255
    QPointF centroid;
};

Coverage coverage(const QImage &image)
{
    Coverage c;
    double x = 0;
    double y = 0;
    int any = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
            const int alpha = qAlpha(image.pixel(col, row));
            if (alpha == 255)
                ++c.opaque;
            else if (alpha > 0)
                ++c.partial;
            if (alpha > 0) {
                x += col;
                y += row;
                ++any;
            }
        }
    }
    if (any)
        c.centroid = {x / any, y / any};
    return c;
}
// The fixture avatar with its animations written to `folder`, lit with
// shadows; null when it cannot be written or read.
std::shared_ptr<Scene> loadLitAvatar(const QTemporaryDir &folder)
{
    if (!FixtureAvatar::writeAvatar(folder.filePath("avatar.glb"))
        || !FixtureAvatar::writeAnimations(folder.filePath("animations.glb")))
        return nullptr;
    auto scene = GltfLoader(modelLoadWaitSeconds).loadScene(folder.filePath("avatar.glb"));
    if (scene)
        FixtureAvatar::addLights(*scene, true);
    return scene;
}

// An orthographic camera 3 units in front of the origin, half a unit high.
std::shared_ptr<SceneNode> addFrontEye(Scene &scene)
{
    auto eye = SceneNode::make();
    auto camera = std::make_shared<Camera>();
    camera->usesOrthographicProjection = true;
    camera->orthographicScale = 0.5;
    camera->zNear = 0.1;
    camera->zFar = 10;
    eye->setCamera(camera);
    eye->setPosition({0, 0, 3});
    scene.rootNode()->addChild(eye);
    return eye;
}

// The pixels of the model in `a` (any alpha) and those where `b` differs
// by more than the tolerances in alpha or in a colour channel.
std::pair<int, int> comparePictures(const QImage &a, const QImage &b, int alphaTolerance, int colourTolerance)
{
    int model = 0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            model += qAlpha(p) > 0;
            differing += std::abs(qAlpha(p) - qAlpha(q)) > alphaTolerance
                || std::abs(qRed(p) - qRed(q)) > colourTolerance || std::abs(qGreen(p) - qGreen(q)) > colourTolerance
                || std::abs(qBlue(p) - qBlue(q)) > colourTolerance;
        }
    }
    return {model, differing};
}
} // namespace

TEST(RenderTest, PlaceholderSphereIsRedAndCentredOnTransparencyAtEveryAntialiasing)
{
    OffscreenRenderer renderer;
    ASSERT_TRUE(renderer.isValid());
    auto scene = placeholder();
    FixtureAvatar::addLights(*scene, false);
    const auto camera = FixtureAvatar::addCamera(*scene);
    const QSize size(200, 400);
    for (AntialiasingMode mode :
         {AntialiasingMode::none, AntialiasingMode::multisampling2X, AntialiasingMode::multisampling4X}) {
        const QImage image = renderer.render(*scene, camera, size, mode).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        keep(image, QStringLiteral("placeholder-%1x").arg(int(mode)));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent around the model";
        EXPECT_EQ(qAlpha(image.pixel(199, 399)), 0);
        const QRgb center = image.pixel(100, 200);
        EXPECT_EQ(qAlpha(center), 255);
        EXPECT_GT(qRed(center), 2 * qGreen(center)) << "red";
        EXPECT_GT(qRed(center), 2 * qBlue(center));
        const Coverage c = coverage(image);
        // Half the view's height is the sphere's diameter: a disc of radius 100.
        EXPECT_NEAR(c.opaque + c.partial, 3.14159 * 100 * 100, 3.14159 * 100 * 100 * 0.03);
        EXPECT_NEAR(c.centroid.x(), 99.5, 1.0);
        EXPECT_NEAR(c.centroid.y(), 199.5, 1.0);
        // Software renderers may round 2x up to 4x, so only "some" is asked.
        if (mode == AntialiasingMode::none)
            EXPECT_EQ(c.partial, 0) << "no soft edge without multisampling";
        else
            EXPECT_GT(c.partial, 300) << "soft edges with multisampling";
    }
}

TEST(RenderTest, GeneratedAvatarAtAnAnimationTime)
{
    QTemporaryDir folder;
    const auto scene = loadLitAvatar(folder);
    ASSERT_TRUE(scene);
    const auto camera = FixtureAvatar::addCamera(*scene);

    OffscreenRenderer renderer;
    ASSERT_TRUE(renderer.isValid());
    const QSize size(300, 600);
    const QImage rest = renderer.render(*scene, camera, size).convertToFormat(QImage::Format_ARGB32);
    keep(rest, "avatar-rest");

    ManualMediaClock clock;
    const auto clips = GltfLoader(modelLoadWaitSeconds).loadAnimations(folder.filePath("animations.glb"));
    const auto armature = scene->rootNode()->childNamed("Armature");
    auto wave = AnimationPlayer::make(clips[1]);
    armature->addAnimationPlayer(wave, "Wave");
    wave->play();
    clock.advance(1.0);
    scene->advanceAnimations(clock.now());
    armature->childNamed("Wolf3D_Head")->morpher()->setWeight("mouthSmileLeft", 1.0f);
    armature->childNamed("Wolf3D_Head")->morpher()->setWeight("mouthSmileRight", 1.0f);
    armature->childNamed("Wolf3D_Head")->morpher()->setWeight("jawOpen", 0.6f);
    const QImage waving = renderer.render(*scene, camera, size).convertToFormat(QImage::Format_ARGB32);
    keep(waving, "avatar-wave");

    // The model spans the middle half of the view's height, lit and opaque.
    const Coverage c = coverage(rest);
    EXPECT_GT(c.opaque, 8000);
    EXPECT_NEAR(c.centroid.x(), 150, 15);
    int top = size.height();
    int bottom = -1;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(rest.pixel(x, y)) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_NEAR(top, 150, 3);
    EXPECT_NEAR(bottom, 449, 3);
    const QRgb shirt = rest.pixel(150, 300 - 60); // the chest
    EXPECT_EQ(qAlpha(shirt), 255);
    EXPECT_GT(qBlue(shirt), qRed(shirt)) << "the blue shirt, lit";
    EXPECT_GT(qBlue(shirt), 60);

    // The raised right arm (screen left) reaches above the shoulders.
    const auto opaqueIn = [](const QImage &image, QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qAlpha(image.pixel(x, y)) > 128;
        return n;
    };
    const QRect aboveRightShoulder(60, 100, 50, 90);
    EXPECT_EQ(opaqueIn(rest, aboveRightShoulder), 0);
    EXPECT_GT(opaqueIn(waving, aboveRightShoulder), 100);
}

// Simplified meshes (for software renderers) give the same picture within a
// few edge pixels, posed and with blend shapes set (their meshes stay whole).
TEST(RenderTest, ReducedDetailDrawsTheSamePicture)
{
    QTemporaryDir folder;
    FixtureAvatar::Options options;
    options.detail = 1.0f; // about a service avatar's triangles
    ASSERT_TRUE(FixtureAvatar::writeAvatar(folder.filePath("avatar.glb"), options));
    ASSERT_TRUE(FixtureAvatar::writeAnimations(folder.filePath("animations.glb")));
    const auto scene = GltfLoader(modelLoadWaitSeconds).loadScene(folder.filePath("avatar.glb"));
    FixtureAvatar::addLights(*scene, true);
    const auto camera = FixtureAvatar::addCamera(*scene);
    ManualMediaClock clock;
    const auto armature = scene->rootNode()->childNamed("Armature");
    auto wave = AnimationPlayer::make(GltfLoader(modelLoadWaitSeconds).loadAnimations(folder.filePath("animations.glb"))[1]);
    armature->addAnimationPlayer(wave, "Wave");
    wave->play();
    clock.advance(0.8);
    scene->advanceAnimations(clock.now());
    armature->childNamed("Wolf3D_Head")->morpher()->setWeight("jawOpen", 0.6f);

    OffscreenRenderer renderer;
    ASSERT_TRUE(renderer.isValid());
    const QSize size(300, 600);
    const QImage full = renderer.render(*scene, camera, size, AntialiasingMode::none).convertToFormat(QImage::Format_ARGB32);
    renderer.setReducedDetail(true);
    const QImage reduced =
        renderer.render(*scene, camera, size, AntialiasingMode::none).convertToFormat(QImage::Format_ARGB32);
    keep(full, "avatar-full-detail");
    keep(reduced, "avatar-reduced-detail");
    const auto [model, differing] = comparePictures(full, reduced, 64, 48);
    EXPECT_GT(model, 8000);
    EXPECT_LT(differing, model / 100);
}

TEST(RenderTest, KeyLightShadowDarkensWhatItDoesNotReach)
{
    // A ball above a floor, lit from straight above, seen from the front.
    auto scene = Scene::make();
    auto floor = SceneNode::make("floor");
    floor->setGeometry(Geometry::makeSphere(1.0f));
    floor->geometry()->firstMaterial()->setDiffuseColor(QColor(200, 200, 200));
    floor->setScale({2.0f, 0.01f, 2.0f});
    auto ball = SceneNode::make("ball");
    ball->setGeometry(Geometry::makeSphere(0.3f));
    ball->setPosition({0.6f, 0.8f, 0.0f});
    scene->rootNode()->addChild(floor);
    scene->rootNode()->addChild(ball);
    auto lightNode = SceneNode::make();
    auto light = std::make_shared<Light>();
    light->castsShadow = true;
    light->shadowSampleCount = 8;
    light->shadowColor = {0, 0, 0, 0.5f};
    lightNode->setLight(light);
    lightNode->setEulerAngles(-glm::half_pi<float>(), 0, 0); // shining down
    scene->rootNode()->addChild(lightNode);
    auto eye = SceneNode::make();
    auto camera = std::make_shared<Camera>();
    camera->fieldOfView = 40;
    camera->zNear = 0.1;
    camera->zFar = 20;
    eye->setCamera(camera);
    eye->setPosition({0, 3, 4});
    eye->lookAt({0, 0, 0});
    scene->rootNode()->addChild(eye);

    const QSize size(300, 300);
    const auto pixelOf = [&](glm::vec3 p) {
        const glm::vec4 clip = camera->projectionMatrix(1.0f) * glm::inverse(eye->worldTransform()) * glm::vec4(p, 1);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return QPoint(int((ndc.x * 0.5f + 0.5f) * 300), int((0.5f - ndc.y * 0.5f) * 300));
    };
    OffscreenRenderer renderer;
    const QImage shadowed = renderer.render(*scene, eye, size);
    light->castsShadow = false;
    const QImage plain = renderer.render(*scene, eye, size);
    keep(shadowed, "shadow-on");
    keep(plain, "shadow-off");

    const QPoint under = pixelOf({0.6f, 0.01f, 0.0f});
    const QPoint beside = pixelOf({-0.6f, 0.01f, 0.0f});
    EXPECT_EQ(shadowed.pixel(beside), plain.pixel(beside)) << "lit floor is unchanged";
    const int inShadow = qGreen(shadowed.pixel(under));
    const int lit = qGreen(plain.pixel(under));
    EXPECT_GT(lit, 150);
    // Half the light taken away: linear 0.5, about 0.73 in sRGB.
    EXPECT_NEAR(double(inShadow) / lit, 0.73, 0.06);
}

// A round body cannot shade the side of itself that faces the light: with
// the shadow map's blur at the render qualities' radii and map sizes, the
// lit half of a ball keeps its full brightness up to near the terminator
// (no dark blotches of the ball shadowing itself). The half turned away is
// dark by its shading alone: a modulated shadow darkening it too would end
// in a hard edge at the terminator, around a pale lit patch.
TEST(RenderTest, ALitSurfaceCastsNoShadowOnItself)
{
    struct Case
    {
        int mapSize;
        float radius;
        int samples;
    };
    for (const Case &c : {Case{512, 1.0f, 4}, Case{1024, 2.0f, 8}, Case{1024, 3.0f, 16}}) {
        SCOPED_TRACE(testing::Message() << c.mapSize << " texels, radius " << c.radius);
        auto scene = Scene::make();
        auto ball = SceneNode::make("ball");
        ball->setGeometry(Geometry::makeSphere(0.5f, 192, 96));
        ball->geometry()->firstMaterial()->setDiffuseColor(QColor(200, 200, 200));
        scene->rootNode()->addChild(ball);
        auto lightNode = SceneNode::make();
        auto light = std::make_shared<Light>();
        light->castsShadow = true;
        light->shadowMode = Light::ShadowMode::modulated;
        light->shadowColor = {0, 0, 0, 1.0f}; // fully dark where the map says shadow
        light->shadowMapSize = c.mapSize;
        light->shadowRadius = c.radius;
        light->shadowSampleCount = c.samples;
        lightNode->setLight(light);
        lightNode->setEulerAngles(-0.5f, 0.9f, 0); // from the upper left, at a slant
        scene->rootNode()->addChild(lightNode);
        auto ambient = SceneNode::make();
        ambient->setLight(std::make_shared<Light>());
        ambient->light()->type = Light::Type::ambient;
        ambient->light()->intensity = 300;
        scene->rootNode()->addChild(ambient);
        const auto eye = addFrontEye(*scene);

        OffscreenRenderer renderer;
        const QSize size(400, 400);
        const QImage shadowed = renderer.render(*scene, eye, size, AntialiasingMode::none).convertToFormat(QImage::Format_ARGB32);
        light->castsShadow = false;
        const QImage plain = renderer.render(*scene, eye, size, AntialiasingMode::none).convertToFormat(QImage::Format_ARGB32);
        keep(shadowed, QStringLiteral("self-shadow-%1-%2").arg(c.mapSize).arg(c.radius));
        const glm::vec3 towardLight = -glm::normalize(glm::vec3(lightNode->worldTransform() * glm::vec4(0, 0, -1, 0)));
        int lit = 0;
        int turnedAway = 0;
        int darkenedLit = 0;
        int darkenedAway = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // The ball's normal under the pixel (it fills the view's middle half).
                const glm::vec2 p((x + 0.5f) / 200.0f - 1.0f, 1.0f - (y + 0.5f) / 200.0f);
                if (glm::dot(p, p) > 0.95f)
                    continue;
                const glm::vec3 normal(p, std::sqrt(1.0f - glm::dot(p, p)));
                const bool darkened = qGreen(shadowed.pixel(x, y)) < qGreen(plain.pixel(x, y)) * 0.97;
                if (glm::dot(normal, towardLight) < 0.2f) {
                    ++turnedAway;
                    darkenedAway += darkened;
                } else {
                    ++lit;
                    darkenedLit += darkened;
                }
            }
        }
        EXPECT_GT(lit, 20000);
        EXPECT_GT(turnedAway, 20000);
        EXPECT_EQ(darkenedLit, 0);
        EXPECT_EQ(darkenedAway, 0);
    }
}

namespace {
// The same picture within a few edge pixels.
void expectSamePicture(const QImage &expected, const QImage &actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    const auto [model, differing] = comparePictures(expected, actual, 16, 16);
    EXPECT_GT(model, 2000);
    EXPECT_LE(differing, model / 1000);
}
} // namespace

// Skinned on the CPU once a frame (as software renderers do) or by the
// shader in each pass: the same picture, through pose and blend-shape
// changes and a change between the whole and the simplified meshes (which
// use other vertices).
TEST(RenderTest, SkinningOnTheCpuDrawsWhatTheShaderDraws)
{
    QTemporaryDir folder;
    const auto scene = loadLitAvatar(folder);
    ASSERT_TRUE(scene);
    const auto camera = FixtureAvatar::addCamera(*scene);
    ManualMediaClock clock;
    const auto armature = scene->rootNode()->childNamed("Armature");
    auto wave = AnimationPlayer::make(GltfLoader(modelLoadWaitSeconds).loadAnimations(folder.filePath("animations.glb"))[1]);
    armature->addAnimationPlayer(wave, "Wave");
    wave->play();
    const auto head = armature->childNamed("Wolf3D_Head");
    const double start = clock.now();

    OffscreenRenderer renderer;
    ASSERT_TRUE(renderer.isValid());
    const auto frame = [&](bool onCpu) {
        renderer.setHostSkinning(onCpu);
        return renderer.render(*scene, camera, QSize(300, 600), AntialiasingMode::none)
            .convertToFormat(QImage::Format_ARGB32);
    };
    struct Step
    {
        double seconds;
        float jawOpen;
        bool reducedDetail;
    };
    for (const Step &step : {Step{0.8, 0.6f, false}, Step{0.8, 0.6f, true}, Step{1.3, 0.1f, true},
                             Step{1.3, 0.1f, false}}) {
        SCOPED_TRACE(testing::Message() << step.seconds << " s, reduced " << step.reducedDetail);
        clock.advance(start + step.seconds - clock.now());
        scene->advanceAnimations(clock.now());
        head->morpher()->setWeight("jawOpen", step.jawOpen);
        renderer.setReducedDetail(step.reducedDetail);
        const QImage onCpu = frame(true);
        const QImage inShader = frame(false);
        keep(onCpu, QStringLiteral("skinned-on-cpu-%1").arg(step.seconds));
        expectSamePicture(inShader, onCpu);
    }
}

// One skinned mesh shared by two nodes with skeletons of their own: each is
// drawn in its own pose.
TEST(RenderTest, TwoSkinnedCopiesOfOneMeshKeepTheirOwnPoses)
{
    const auto sphere = Geometry::makeSphere(0.2f);
    auto element = std::make_shared<GeometryElement>(*sphere->elements().front());
    element->joints.assign(element->positions.size(), glm::u16vec4(0));
    element->jointWeights.assign(element->positions.size(), glm::vec4(1, 0, 0, 0));
    element->computeBounds();
    const auto geometry = std::make_shared<Geometry>(std::vector<std::shared_ptr<const GeometryElement>>{element},
                                                     sphere->materials());
    geometry->firstMaterial()->setDiffuseColor(QColor(200, 60, 60));
    auto scene = Scene::make();
    for (const float x : {-0.5f, 0.5f}) {
        auto joint = SceneNode::make();
        joint->setPosition({x, 0, 0});
        auto mesh = SceneNode::make();
        mesh->setGeometry(geometry);
        mesh->setSkin(std::make_shared<Skin>(std::vector<std::weak_ptr<SceneNode>>{joint},
                                             std::vector<glm::mat4>{glm::mat4(1.0f)}));
        scene->rootNode()->addChild(joint);
        scene->rootNode()->addChild(mesh);
    }
    FixtureAvatar::addLights(*scene, false);
    const auto eye = addFrontEye(*scene);

    OffscreenRenderer renderer;
    for (const bool onCpu : {false, true}) {
        SCOPED_TRACE(onCpu ? "skinned on the CPU" : "skinned in the shader");
        renderer.setHostSkinning(onCpu);
        const QImage image =
            renderer.render(*scene, eye, QSize(400, 200), AntialiasingMode::none).convertToFormat(QImage::Format_ARGB32);
        // Each ball in the middle of its half.
        EXPECT_EQ(qAlpha(image.pixel(100, 100)), 255);
        EXPECT_EQ(qAlpha(image.pixel(300, 100)), 255);
        EXPECT_EQ(qAlpha(image.pixel(200, 100)), 0);
    }
}
