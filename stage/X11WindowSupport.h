#pragma once

#include <QRect>

#include <optional>

class QWindow;

// What the overlay window needs of the X11 window system beyond Qt's own
// flags: an input shape (clicks outside it reach the windows below while
// the whole window still draws), presence on every workspace, and staying
// out of the task bar and pager. Elsewhere (Wayland) the input region is the
// window's mask and the rest is left to the compositor.
class X11WindowSupport
{
public:
    static bool isAvailable();

    // Only `region` (window coordinates, device-independent pixels) takes
    // pointer input; an empty region takes none.
    static void setInputRegion(QWindow &window, const QRect &region);
    // Asks the window manager to show the window on all workspaces, outside
    // the task bar and pager. Call after the window exists (winId()); works
    // before and after it is mapped.
    static void showOnAllWorkspaces(QWindow &window);
    // Whether a compositing manager runs on the window's screen (someone owns
    // _NET_WM_CM_S<screen>). Without one a see-through window shows black
    // where it should be clear. Nothing when not on X11.
    static std::optional<bool> hasCompositingManager(QWindow &window);
};
