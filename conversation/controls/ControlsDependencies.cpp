/*
 * Builds the production ControlsDependencies: each factory makes a new real collaborator on every
 * call and passes the face and body, or the face and input gain, straight through. openSettings is
 * left empty for the caller to set.
 */
#include "ControlsDependencies.h"

#include "SpeechRecognitionInput.h"
#include "SpeechSynthesisOutput.h"

#include "stage/DialogAnimationController.h"
#include "stage/StreamingLipSyncController.h"

ControlsDependencies ControlsDependencies::standard()
{
    ControlsDependencies dependencies;
    dependencies.makeSpeechInput = [] { return std::make_unique<SpeechRecognitionInput>(); };
    dependencies.makeSpeechOutput = [] { return std::make_unique<SpeechSynthesisOutput>(); };
    dependencies.makeDialogAnimator = [](FacialAnimationManager *face, AnimationStateHelper *body) {
        return std::make_unique<DialogAnimationController>(face, body);
    };
    dependencies.makeLipSync = [](FacialAnimationManager *face, float inputGain) {
        return std::make_unique<StreamingLipSyncController>(face, inputGain);
    };
    return dependencies;
}
