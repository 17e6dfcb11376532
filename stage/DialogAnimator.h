#pragma once

#include <QString>

#include <optional>

// What a dialogue needs of the avatar's body and face while it answers: text
// mode with the reply's emotion hint, speech mode, the speaking flag and the
// stop at the end. DialogAnimationController is the real one; the
// conversation's view model holds it through this, so its tests can record
// the calls instead of animating a scene.
class DialogAnimator
{
public:
    virtual ~DialogAnimator() = default;

    virtual void startTextMode(const std::optional<QString> &emotionHint) = 0;
    virtual void startSpeechMode() = 0;
    virtual void setSpeaking(bool speaking) = 0;
    virtual void stopAllAnimations() = 0;
};
