#pragma once

#include <functional>
#include <memory>

class AvatarOverlayCoordinator;

// What the desktop avatar's window needs of the controls panel that floats
// at the avatar's feet. The conversation builds the panel; the stage only
// tells it about hover, the end of a fall and presses on the avatar. The
// application hands the overlay a factory, so the stage never links the
// conversation.
class AvatarControlsPanel
{
public:
    virtual ~AvatarControlsPanel() = default;

    // The pointer is over the avatar (false while dragged or falling).
    virtual void setAvatarHovered(bool hovered) = 0;
    // Places the panel under the avatar / shows, hides or schedules hiding.
    virtual void updatePosition() = 0;
    virtual void updateVisibility() = 0;
    // In front of the avatar, without taking the keyboard.
    virtual void orderFront() = 0;
};

// Makes the panel of one desktop session; it lives as long as the overlay.
using AvatarControlsPanelFactory = std::function<std::unique_ptr<AvatarControlsPanel>(AvatarOverlayCoordinator &)>;
