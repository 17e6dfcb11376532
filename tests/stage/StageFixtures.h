#pragma once

#include "stage/AnimationStateHelper.h"
#include "stage/AvatarAnimationHost.h"
#include "stage/FacialAnimationManager.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class QWindow;
class Scene;
class SceneNode;

// The rectangles of a window's X input shape, in window pixels (X11 only).
QList<QRect> inputShape(const QWindow &window);

// A resources folder of its own for one test: the catalogues and animation
// files it writes are what AnimationManager and FacialAnimationManager find.
// The animation catalogue is read again for each instance.
class TestResources
{
public:
    struct Clip
    {
        std::string name; // empty: unnamed
        float duration = 1.0f;
    };

    TestResources();
    ~TestResources();
    TestResources(const TestResources &) = delete;
    TestResources &operator=(const TestResources &) = delete;

    QString root() const { return m_dir.path(); }
    // A file below the root, folders made as needed.
    void writeFile(const QString &relativePath, const QByteArray &bytes);
    void writeAnimations(const QJsonArray &groups);
    void writeEmotions(const QJsonObject &catalogue);
    // Resources/Animations/<Gender>/<Category>/<filename>.<extension>: a
    // GLB whose clips turn the bone "Hips".
    void writeAnimationFile(const QString &genderFolder, const QString &category, const QString &filename,
                            const std::vector<Clip> &clips, const QString &extension = QStringLiteral("glb"));

private:
    QTemporaryDir m_dir;
};

// A GLB with "Armature" > "Hips" and one rotation clip on "Hips" per entry.
bool writeClipFile(const QString &path, const std::vector<TestResources::Clip> &clips);

// The face shapes of the test scenes: enough for emotions and blinks, and
// every shape a viseme moves.
QStringList testBlendShapes();

// A scene shaped like an avatar, built in code: "Armature" > "Hips" >
// "Spine" (unless withArmature is false), and the face meshes "Wolf3D_Head"
// and "Wolf3D_Teeth" with morphers over the given blend shapes.
std::shared_ptr<Scene> makeAvatarScene(const QStringList &blendShapes = testBlendShapes(), bool withArmature = true);

// An animation group entry of "Animations.json".
QJsonObject animationGroup(const QString &id, const QString &category,
                           const QList<std::tuple<QString, QString, double>> &variants, // filename, gender, repeat
                           const QStringList &tags = {});

// The session the players talk to: a scene, a gender, a face, and counters
// of the frame-rate boosts and restores.
class TestAnimationHost : public AvatarAnimationHost
{
public:
    std::shared_ptr<Scene> scene;
    AvatarGender gender = AvatarGender::female;
    QPointer<FacialAnimationManager> face;
    int boosts = 0;
    int restores = 0;

    std::shared_ptr<Scene> overlayScene() const override { return scene; }
    AvatarGender currentAvatarGender() const override { return gender; }
    FacialAnimationManager *facialAnimationManager() const override { return face; }
    void boostFPSForAnimation() override { ++boosts; }
    void restoreFPS() override { ++restores; }
};

// Time for one test: a manual media clock, the timers it drives, and the
// animations of a scene evaluated each frame as a scene view would (events
// run after the frame).
class StageDriver
{
public:
    explicit StageDriver(double start = 1000.0);

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    std::shared_ptr<Scene> scene;

    double now() const { return clock.now(); }
    // Runs frames of `frame` seconds until `seconds` have passed.
    void run(double seconds, double frame = 1.0 / 60.0);
};

// A desktop avatar's stage for one test: a scene playing its default idle,
// a face on it, the body player, and the host they report to. The test
// writes its catalogues into `resources` first, then calls setUpStage().
// Random choices are seeded.
class AvatarStageTest : public ::testing::Test
{
protected:
    void setUpStage();
    void TearDown() override;

    TestResources resources;
    StageDriver driver;
    TestAnimationHost host;
    std::unique_ptr<FacialAnimationManager> face;
    std::unique_ptr<AnimationStateHelper> helper;
};
