#pragma once

#include "core/AvatarGender.h"

#include <QObject>

#include <memory>

class FacialAnimationManager;
class Scene;

// What the stage's animation players need of the desktop avatar's session:
// the scene on show, the avatar's gender, the face in force and the
// frame-rate boost. The overlay coordinator implements it; the players hold
// it weakly (QPointer) and ask it afresh each time.
class AvatarAnimationHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The scene that the overlay's scene view shows, or nothing while there
    // is no view or no scene.
    virtual std::shared_ptr<Scene> overlayScene() const = 0;
    // The active avatar's gender; universal without one.
    virtual AvatarGender currentAvatarGender() const = 0;
    // The facial animation manager announced last, or nullptr.
    virtual FacialAnimationManager *facialAnimationManager() const = 0;
    // Raise the frame rate for a body animation / end that raise.
    virtual void boostFPSForAnimation() = 0;
    virtual void restoreFPS() = 0;
};
