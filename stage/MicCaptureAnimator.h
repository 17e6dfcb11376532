#pragma once

#include "platform/AudioDevice.h"

#include <QByteArrayView>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

class AudioStream;
class PcmBuffer;
class SceneNode;

// Moves the avatar's mouth with the loudness of live microphone audio, with
// no speech analysis: each captured buffer's level becomes a mouth-open and
// a smile weight, both smoothed, written on the main thread straight to the
// morphers of the head, teeth and eye meshes ("mouthOpen", "mouthSmile").
// The microphone's sound, and buffers handed on from other captures, may
// come from any thread, so the two smoothed values are atomics.
class MicCaptureAnimator : public QObject
{
    Q_OBJECT

public:
    static QStringList targetMeshes() { return {"Wolf3D_Head", "Wolf3D_Teeth", "EyeLeft", "EyeRight"}; }

    // Captures from `device` (the default input when null) once started.
    explicit MicCaptureAnimator(const std::shared_ptr<SceneNode> &sceneRoot, const AudioDevice &device = {},
                                QObject *parent = nullptr);
    ~MicCaptureAnimator() override;

    // Asks for the microphone; capturing from then on, until it fails
    // (logged) or stop().
    void start();
    void stop();
    bool isCapturing() const { return m_source != nullptr; }

    // One captured buffer, from any thread: 32-bit float samples when
    // isFloat, else (and for every other format) signed 16-bit ones, all
    // channels together. Updates the smoothed weights and queues a write.
    void captureOutput(QByteArrayView bytes, bool isFloat);
    // The same for a buffer that another capture (speech recognition)
    // hands on, so that one microphone stream serves both.
    void captureBuffer(const PcmBuffer &buffer);
    // Closes the mouth once capture has ended (main thread).
    void reset();
    // Writes the current smoothed weights to the target meshes (main thread).
    void applyWeights();

    float smoothedOpen() const { return m_smoothedOpen.load(); }
    float smoothedSmile() const { return m_smoothedSmile.load(); }

    static float rmsLevel(QByteArrayView bytes, bool isFloat);
    static float rmsLevel(const PcmBuffer &buffer);

private:
    void follow(float rms);

    std::weak_ptr<SceneNode> m_sceneRoot;
    AudioDevice m_device;
    std::unique_ptr<AudioStream> m_source; // while capturing
    std::atomic<float> m_smoothedOpen{0.0f};
    std::atomic<float> m_smoothedSmile{0.0f};
};
