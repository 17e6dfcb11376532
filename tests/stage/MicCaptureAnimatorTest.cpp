#include "StageFixtures.h"
#include "support/SoundDevices.h"
#include "support/TestSupport.h"

#include "platform/PcmBuffer.h"
#include "scene/Morpher.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/MicCaptureAnimator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {
QByteArray floats(const QList<float> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * qsizetype(sizeof(float)));
}

QByteArray int16s(qint16 value, int count)
{
    QList<qint16> samples(count, value);
    return QByteArray(reinterpret_cast<const char *>(samples.constData()), count * qsizetype(sizeof(qint16)));
}

class MicCaptureAnimatorTest : public ::testing::Test
{
protected:
    std::shared_ptr<Scene> scene = makeAvatarScene(); // head and teeth, no eyes
    float shape(const char *mesh, const char *name) const
    {
        return scene->rootNode()->childNamed(mesh)->morpher()->weight(QString::fromLatin1(name));
    }
};

TEST_F(MicCaptureAnimatorTest, LoudnessBecomesSmoothedMouthWeights)
{
    MicCaptureAnimator animator(scene->rootNode());
    animator.captureOutput(floats(QList<float>(256, 0.0f)), true);
    EXPECT_EQ(animator.smoothedOpen(), 0.0f);
    EXPECT_EQ(animator.smoothedSmile(), 0.0f);

    // rms 0.005: level 0.6, open 0.6, smile 0.3.
    animator.captureOutput(floats(QList<float>(256, 0.005f)), true);
    EXPECT_NEAR(animator.smoothedOpen(), 0.15f, 1e-5);
    EXPECT_NEAR(animator.smoothedSmile(), 0.075f, 1e-5);
    EXPECT_EQ(shape("Wolf3D_Head", "mouthOpen"), 0.0f); // written on the main queue
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(shape("Wolf3D_Head", "mouthOpen"), 0.15f, 1e-5);
    EXPECT_NEAR(shape("Wolf3D_Teeth", "mouthSmile"), 0.075f, 1e-5);

    // 16-bit full scale: level 120, open 1, smile 0.9; repeated buffers approach them.
    for (int i = 0; i < 60; ++i)
        animator.captureOutput(int16s(32767, 512), false);
    EXPECT_NEAR(animator.smoothedOpen(), 1.0f, 1e-4);
    EXPECT_NEAR(animator.smoothedSmile(), 0.9f, 1e-4);
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(shape("Wolf3D_Head", "mouthOpen"), 1.0f, 1e-4);
}

TEST_F(MicCaptureAnimatorTest, LevelBoundaryAndOddBuffers)
{
    EXPECT_NEAR(MicCaptureAnimator::rmsLevel(floats({0.5f, -0.5f}), true), 0.5f, 1e-6);
    EXPECT_EQ(MicCaptureAnimator::rmsLevel(QByteArray("\x01"), false), 0.0f);
    EXPECT_EQ(MicCaptureAnimator::rmsLevel({}, true), 0.0f);

    MicCaptureAnimator animator(scene->rootNode());
    // Level exactly 0.4: open 0.4, no smile.
    animator.captureOutput(floats(QList<float>(64, 0.4f / 120.0f)), true);
    EXPECT_NEAR(animator.smoothedOpen(), 0.1f, 1e-5);
    EXPECT_EQ(animator.smoothedSmile(), 0.0f);

    // The scene released: smoothing goes on, the write does nothing.
    scene.reset();
    animator.captureOutput(floats(QList<float>(64, 0.01f)), true);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(animator.smoothedOpen(), 0.1f);
}

// Buffers handed on by another capture weigh the same as the raw bytes,
// all channels together; a reset closes the mouth at once.
TEST_F(MicCaptureAnimatorTest, HandedOnBuffersAndReset)
{
    // Two channels, planar: 0.01 and 0.0 alternate in the raw stream.
    const PcmBuffer stereo(48000, 2, QList<float>{0.01f, 0.01f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(MicCaptureAnimator::rmsLevel(stereo),
                    MicCaptureAnimator::rmsLevel(floats({0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f}), true));
    EXPECT_EQ(MicCaptureAnimator::rmsLevel(PcmBuffer()), 0.0f);

    MicCaptureAnimator animator(scene->rootNode());
    for (int i = 0; i < 10; ++i)
        animator.captureBuffer(stereo);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(shape("Wolf3D_Head", "mouthOpen"), 0.4f);
    EXPECT_GT(shape("Wolf3D_Teeth", "mouthSmile"), 0.0f);
    animator.reset();
    EXPECT_EQ(shape("Wolf3D_Head", "mouthOpen"), 0.0f);
    EXPECT_EQ(shape("Wolf3D_Teeth", "mouthSmile"), 0.0f);
    // Writes still queued from the capture show the closed mouth too.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(animator.smoothedOpen(), 0.0f);
    EXPECT_EQ(shape("Wolf3D_Head", "mouthOpen"), 0.0f);
}

// The test environment's sound server offers a sine-wave microphone.
TEST_F(MicCaptureAnimatorTest, CapturesTheMicrophone)
{
    if (settledAudioInputs().isEmpty())
        GTEST_SKIP() << "no microphone in this environment";
    MicCaptureAnimator animator(scene->rootNode());
    animator.start();
    EXPECT_TRUE(animator.isCapturing());
    EXPECT_TRUE(waitUntil([&] { return shape("Wolf3D_Head", "mouthOpen") > 0.2f; }, 10s));
    animator.stop();
    EXPECT_FALSE(animator.isCapturing());
}
} // namespace
