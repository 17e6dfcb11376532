/*
 * Shared helpers for the stage tests: reading a window's X11 input shape, a temporary resource
 * root (TestResources) that writes catalogue JSON and generated glTF clips, builders for an avatar
 * scene and for animation-group JSON, and StageDriver, which steps timers, scene animations and
 * posted Qt events together. TestResources points ResourceBundle at its directory and reloads the
 * AnimationManager catalogue when it is built and destroyed. writeAnimations also reloads after
 * writing, while writeFile and writeEmotions do not. AvatarStageTest::setUpStage shares one scene
 * between the driver and the host, and sets up the face before the helper is given the host.
 */
#include "StageFixtures.h"

#include "GltfFixtureBuilder.h"

#include "resources/ResourceBundle.h"
#include "scene/Morpher.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AnimationManager.h"
#include "stage/StageRandom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QWindow>

#include <glm/gtc/quaternion.hpp>
#include <xcb/shape.h>
#include <xcb/xcb.h>

// Asks the X server, through the XCB shape extension, for the window's input-region rectangles. A
// failed request gives a null reply and an empty list. The reply is malloc'd by XCB, so it is
// released with free.
QList<QRect> inputShape(const QWindow &window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    auto cookie = xcb_shape_get_rectangles(c, xcb_window_t(window.winId()), XCB_SHAPE_SK_INPUT);
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(c, cookie, nullptr);
    QList<QRect> rects;
    if (reply) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            rects << QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        free(reply);
    }
    return rects;
}

TestResources::TestResources()
{
    // Resources are read from the temporary directory from here on, and the catalogue is reloaded
    // so it comes from there too.
    ResourceBundle::setRootPath(m_dir.path());
    AnimationManager::reloadCatalogueForTesting();
}

TestResources::~TestResources()
{
    // Clears the root and reloads, so later tests don't read a catalogue from a directory that is
    // about to be removed.
    ResourceBundle::setRootPath({});
    AnimationManager::reloadCatalogueForTesting();
}

void TestResources::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = QDir(m_dir.path()).filePath(relativePath);
    // Parent folders are created first; if the file can't be opened, nothing is written and no
    // error is reported.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void TestResources::writeAnimations(const QJsonArray &groups)
{
    writeFile(QStringLiteral("Resources/Animations.json"), QJsonDocument(groups).toJson());
    AnimationManager::reloadCatalogueForTesting();
}

void TestResources::writeEmotions(const QJsonObject &catalogue)
{
    writeFile(QStringLiteral("Resources/FacialEmotions.json"), QJsonDocument(catalogue).toJson());
}

void TestResources::writeAnimationFile(const QString &genderFolder, const QString &category, const QString &filename,
                                       const std::vector<Clip> &clips, const QString &extension)
{
    // Files land under Resources/Animations/<gender>/<category>/<filename>.<extension>.
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("Resources/Animations/%1/%2").arg(genderFolder, category));
    QDir().mkpath(folder);
    writeClipFile(QDir(folder).filePath(filename + QLatin1Char('.') + extension), clips);
}

// Builds a glTF with Armature and a Hips child one unit up. Each clip adds one rotation channel on
// Hips with keys at 0, half and the full duration, for example 0, 1 and 2 for a 2 second clip,
// turning 0.5 radians about y and back to identity. Returns whether the GLB was written.
bool writeClipFile(const QString &path, const std::vector<TestResources::Clip> &clips)
{
    GltfFixtureBuilder builder;
    const int armature = builder.addNode("Armature");
    const int hips = builder.addNode("Hips", armature, glm::vec3(0.0f, 1.0f, 0.0f));
    for (const auto &clip : clips) {
        const int times = builder.addFloats({0.0f, clip.duration * 0.5f, clip.duration}, TINYGLTF_TYPE_SCALAR);
        const int values = builder.addQuats({glm::quat(1, 0, 0, 0), glm::angleAxis(0.5f, glm::vec3(0, 1, 0)),
                                             glm::quat(1, 0, 0, 0)});
        tinygltf::Animation animation;
        animation.name = clip.name;
        GltfFixtureBuilder::addChannel(animation, hips, "rotation", times, values);
        builder.model().animations.push_back(animation);
    }
    return builder.writeGlb(path);
}

QStringList testBlendShapes()
{
    return {QStringLiteral("eyeBlinkLeft"),    QStringLiteral("eyeBlinkRight"),  QStringLiteral("eyeSquintLeft"),
            QStringLiteral("eyeSquintRight"),  QStringLiteral("mouthSmileLeft"), QStringLiteral("mouthSmileRight"),
            QStringLiteral("jawOpen"),         QStringLiteral("jawForward"),     QStringLiteral("cheekPuff"),
            QStringLiteral("mouthPucker"),     QStringLiteral("mouthFunnel"),    QStringLiteral("mouthRollLower"),
            QStringLiteral("mouthRollUpper"),  QStringLiteral("mouthUpperUpLeft"), QStringLiteral("mouthUpperUpRight"),
            QStringLiteral("mouthPressLeft"),  QStringLiteral("mouthPressRight"), QStringLiteral("browInnerUp"),
            QStringLiteral("mouthOpen"),       QStringLiteral("mouthSmile"),      QStringLiteral("mouthDimpleLeft"),
            QStringLiteral("mouthDimpleRight"), QStringLiteral("mouthLowerDownLeft"),
            QStringLiteral("mouthLowerDownRight"), QStringLiteral("mouthShrugUpper"), QStringLiteral("tongueOut")};
}

// Builds Model under the root, with an optional Armature, Hips and Spine chain, and two mesh nodes
// that each get their own Morpher over the same blend-shape names.
std::shared_ptr<Scene> makeAvatarScene(const QStringList &blendShapes, bool withArmature)
{
    auto scene = Scene::make();
    const auto &root = scene->rootNode();
    auto model = SceneNode::make(QStringLiteral("Model"));
    root->addChild(model);
    if (withArmature) {
        auto armature = SceneNode::make(QStringLiteral("Armature"));
        auto hips = SceneNode::make(QStringLiteral("Hips"));
        hips->addChild(SceneNode::make(QStringLiteral("Spine")));
        armature->addChild(hips);
        model->addChild(armature);
    }
    for (const char *mesh : {"Wolf3D_Head", "Wolf3D_Teeth"}) {
        auto node = SceneNode::make(QString::fromLatin1(mesh));
        node->setMorpher(std::make_shared<Morpher>(blendShapes));
        model->addChild(node);
    }
    return scene;
}

QJsonObject animationGroup(const QString &id, const QString &category,
                           const QList<std::tuple<QString, QString, double>> &variants, const QStringList &tags)
{
    QJsonArray list;
    // Each variant tuple becomes filename, gender and repeatCount, with speed always 1.0; the tags
    // key is added only when tags are given.
    for (const auto &[filename, gender, repeat] : variants)
        list.append(QJsonObject{{"filename", filename}, {"gender", gender}, {"repeatCount", repeat}, {"speed", 1.0}});
    QJsonObject group{{"id", id}, {"category", category}, {"variants", list}};
    if (!tags.isEmpty())
        group.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    return group;
}

StageDriver::StageDriver(double start)
    : clock(start)
{
}

// Steps in frame-sized pieces and cuts the last one short so it ends exactly on the end time;
// run(1.0, 0.3) steps to 0.3, 0.6, 0.9 and then 1.0. The 1e-9 margin keeps rounding from adding
// one tiny extra step.
void StageDriver::run(double seconds, double frame)
{
    const double end = clock.now() + seconds;
    while (clock.now() < end - 1e-9) {
        timers.advanceTo(std::min(clock.now() + frame, end));
        if (scene) {
            // Animation callbacks run after the timers, at the new time, and posted events are
            // then delivered, so work queued by either is done within the same step.
            for (const auto &callback : scene->advanceAnimations(clock.now()))
                callback();
        }
        QCoreApplication::sendPostedEvents();
    }
}

void AvatarStageTest::setUpStage()
{
    // A fixed seed makes random animation choices repeat from run to run.
    StageRandom::seedForTesting(7);
    driver.scene = makeAvatarScene();
    host.scene = driver.scene;
    face = std::make_unique<FacialAnimationManager>(driver.scene->rootNode());
    face->setup();
    host.face = face.get();
    helper = std::make_unique<AnimationStateHelper>(&host);
    // Loads the default idle at index 0 for the host's gender, so the stage starts with an idle
    // clip.
    AnimationManager().loadAnimation(driver.scene, AnimationCategory::idle, host.gender, 0,
                                     AnimationManager::defaultIdleName);
}

void AvatarStageTest::TearDown()
{
    // Reseeds with 0 so the fixed seed doesn't carry into later tests.
    StageRandom::seedForTesting(0);
}
