#pragma once

#include "DialogAnimator.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AnimationStateHelper;
class FacialAnimationManager;

// Keeps the avatar engaged while it answers: in text mode an emotion chosen
// from the reply's emotion hint and expression gestures tagged "dialog_text"
// one after the other; in speech mode gestures tagged "dialog_speech"; at the
// end the face is reset, the body returns to its idle and the idle and blink
// timers come back after a short random pause. It owns nothing of the stage:
// the face and the body player are held weakly. Logs in Russian.
//
// Main thread only. A gesture that cannot even start ends the gesture chain
// (instead of retrying at once without end).
class DialogAnimationController : public QObject, public DialogAnimator
{
    Q_OBJECT

public:
    using Completion = std::function<void()>;

    DialogAnimationController(FacialAnimationManager *facialAnimationManager,
                              AnimationStateHelper *animationStateHelper, QObject *parent = nullptr);

    void startTextMode(const std::optional<QString> &emotionHint) override;
    void startSpeechMode() override;
    void setSpeaking(bool speaking) override;
    // Plays one random expression gesture carrying the tag; completion runs
    // when it has finished (at once when the helper fails to play it), and
    // not at all when nothing is played.
    void playExpression(const QString &tag, Completion completion);
    void stopAllAnimations() override;

    // The tag of an emotion hint by its keywords: "emotion_positive",
    // "emotion_thinking", "emotion_surprised", "emotion_sad", else
    // "emotion_neutral".
    static QString emotionTag(const QString &hint);

    bool isTextMode() const { return m_isTextMode; }
    bool isSpeaking() const { return m_isSpeaking; }
    bool enableFacialEmotions = true;
    bool enableExpressionAnimations = true;
    // Kept for the owner.
    bool enableSpeechAnimation = true;

private:
    void applyEmotionFromHint(const QString &hint);
    void applyRandomEmotion(const QString &tag);
    Completion continueDialogAnimation(bool speech);
    void restoreFrameRate();

    QPointer<FacialAnimationManager> m_facialAnimationManager;
    QPointer<AnimationStateHelper> m_animationStateHelper;
    bool m_isTextMode = true;
    bool m_isSpeaking = false;
    // Set while playExpression hands a gesture to the helper: a completion
    // arriving then means the gesture failed to start.
    bool m_startingGesture = false;
    // A gesture raised the frame rate and has not given it back yet.
    bool m_gestureBoosted = false;
    quint64 m_boostCount = 0;
};
