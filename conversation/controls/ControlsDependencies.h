#pragma once

#include <functional>
#include <memory>

class AnimationStateHelper;
class AudioLipSync;
class DialogAnimator;
class FacialAnimationManager;
class SpeechInput;
class SpeechOutput;

// How ControlsViewModel makes the collaborators it owns and reaches the
// application. standard() makes the real collaborators; tests replace any
// of them with their own.
struct ControlsDependencies
{
    std::function<std::unique_ptr<SpeechInput>()> makeSpeechInput;
    std::function<std::unique_ptr<SpeechOutput>()> makeSpeechOutput;
    // The face and the body player may be missing.
    std::function<std::unique_ptr<DialogAnimator>(FacialAnimationManager *face, AnimationStateHelper *body)>
        makeDialogAnimator;
    std::function<std::unique_ptr<AudioLipSync>(FacialAnimationManager *face, float inputGain)> makeLipSync;
    // Opens the application's settings window, where the voice dialogue's
    // problems are fixed on this desktop; the controls window passes the
    // application's own. Nothing happens while it is empty.
    std::function<void()> openSettings;

    static ControlsDependencies standard();
};
