#pragma once

#include "BlendShapeWeights.h"
#include "FacialEmotionData.h"
#include "Viseme.h"

#include "platform/MediaTimer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Morpher;
class SceneNode;

// The avatar's face: the only writer of its blend-shape weights. It finds the
// morphers below a scene root, and on top of two primitives (writing one
// weight to every morpher that has the shape, and a smoothstep fade per
// shape at 60 Hz) it plays catalogue emotions (static ones with a
// cross-fade, animated ones in their mode), temporary emotions, blinks,
// visemes and the reset to the neutral face.
//
// Main thread only. Timers and delayed steps hold the manager weakly. A
// later emotion, temporary emotion or reset also cancels the delayed steps
// of the one before (the fade-in half of a cross-fade, a blink's reopening,
// the start of a mode, microexpressions, decay steps), not only its timers.
class FacialAnimationManager : public QObject
{
    Q_OBJECT

public:
    static constexpr double shapeFadeInterval = 1.0 / 60.0;

    // Loads the emotion catalogue; does not scan the scene (setup() does).
    explicit FacialAnimationManager(const std::shared_ptr<SceneNode> &sceneRoot, QObject *parent = nullptr);
    ~FacialAnimationManager() override;

    // Registers the morphers below the scene root (the first node of a name
    // wins) and their named targets. Call once, right after construction.
    void setup();

    // Weight primitives. Writes are clamped to 0..1 and reach every morpher
    // that has the shape; reads give the first such morpher's weight, else 0.
    void setBlendShapeWeight(const QString &name, float weight);
    float blendShapeWeight(const QString &name) const;
    // A short fade towards target: 0.025 s up, 0.06 s down.
    void animateBlendShape(const QString &name, float target);

    // A catalogue emotion: static ones cross-fade (the old expression out
    // over 0.4 x duration, the new one in over duration, reaching weight x
    // intensity x intensity); animated ones run their mode.
    void applyEmotion(const QString &id, float intensity, double duration);
    // An emotion that need not be in the catalogue (the emotion editor's
    // preview): the face is cleared, and 0.05 s later the emotion plays.
    void applyTemporaryEmotion(const FacialEmotionData &data, float intensity);
    void blink();
    // Stops everything and shows the catalogue's "neutral" face.
    void resetToNeutral();
    // One viseme: its mouth shapes fade with the attack/release fade, the
    // jaw is written at once.
    void applyViseme(Viseme viseme, float intensity, float jaw);

    // Emotion ids for display: the catalogue's order where it names known
    // ids, else all ids sorted.
    QStringList availableEmotions() const;
    // The emotion's symbol name; "face.smiling" for an unknown id.
    QString emotionIcon(const QString &id) const;

    // The weights with one random offset in [-noise, noise] for all shapes
    // and a left/right asymmetry on the smile and squint pairs, clamped to
    // 0..1. Negative magnitudes count as their size.
    static BlendShapeWeights applyMicroVariation(BlendShapeWeights weights, float noise, float asymmetry);

    // True when an emotion is applied, false when the face returns to
    // neutral (also at the own end of an animated emotion).
    void setOnFaceStateChanged(std::function<void(bool)> callback) { m_onFaceStateChanged = std::move(callback); }

    const QHash<QString, FacialEmotionData> &emotionConfigs() const { return m_emotionConfigs; }
    const QStringList &emotionOrder() const { return m_emotionOrder; }
    const QSet<QString> &availableBlendShapes() const { return m_availableBlendShapes; }
    int morpherCount() const { return int(m_morphers.size()); }
    // The scene this face belongs to, while it lives.
    std::shared_ptr<SceneNode> sceneRoot() const { return m_sceneRoot.lock(); }

    // State of the animated emotion and the shape fades (tests, diagnostics).
    const std::optional<QString> &currentAnimatedEmotion() const { return m_currentAnimatedEmotion; }
    bool hasAnimatedEmotionTimer() const { return m_animatedEmotionTimer.isValid(); }
    bool isFading(const QString &name) const;
    int activeFadeCount() const;

private:
    struct ModeRun;

    void loadEmotionConfigs();
    void notifyFaceState(bool showsEmotion);

    // Shared with the animated modes and visemes.
    void stopAnimatedEmotion();
    void stopBlendShapeAnimations();
    BlendShapeWeights emotionWeights(const QString &id) const;
    BlendShapeWeights currentWeights(const QStringList &names) const;
    BlendShapeWeights currentWeights() const;
    void startShapeFade(const QString &name, float from, float to, double time);
    void crossFadeToWeights(const BlendShapeWeights &targets, float intensity, double time);
    void transitionToWeights(const BlendShapeWeights &weights, float intensity, double time);
    void performBlink(const BlendShapeWeights &returnWeights, float intensity);
    void writeScaled(const BlendShapeWeights &weights, float intensity);

    // The animated modes.
    void startAnimatedEmotion(const QString &id, const FacialEmotionData &data, float intensity);
    void applyEmotionData(const FacialEmotionData &data, float intensity);
    void startMode(const std::shared_ptr<ModeRun> &run);
    void endAnimatedEmotion();
    void tickStepSequence(const std::shared_ptr<ModeRun> &run);
    void tickRhythmic(const std::shared_ptr<ModeRun> &run);
    void tickBreathe(const std::shared_ptr<ModeRun> &run);
    void tickBlink(const std::shared_ptr<ModeRun> &run);
    void tickTremor(const std::shared_ptr<ModeRun> &run);
    void tickIdle(const std::shared_ptr<ModeRun> &run);
    void scheduleMicroexpression(const std::shared_ptr<ModeRun> &run);
    void playMicroexpression(const std::shared_ptr<ModeRun> &run);
    void scheduleDecay(const std::shared_ptr<ModeRun> &run);
    // Whether a delayed step of the emotion started at `epoch` may still run.
    bool isCurrent(const std::shared_ptr<ModeRun> &run) const;

    std::weak_ptr<SceneNode> m_sceneRoot;
    std::map<QString, std::shared_ptr<Morpher>> m_morphers;
    QSet<QString> m_availableBlendShapes;
    QHash<QString, FacialEmotionData> m_emotionConfigs;
    QStringList m_emotionOrder;
    std::map<QString, MediaTimer> m_activeAnimations;
    MediaTimer m_animatedEmotionTimer;
    std::optional<QString> m_currentAnimatedEmotion;
    int m_animationStepIndex = 0;
    int m_animationRepeatCount = 0;
    int m_blinkCount = 0;
    std::function<void(bool)> m_onFaceStateChanged;
    // Grow with every stop; delayed steps remember the value they began at.
    quint64 m_emotionEpoch = 0;
    quint64 m_fadeEpoch = 0;
};
