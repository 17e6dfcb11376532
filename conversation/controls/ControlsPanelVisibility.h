#pragma once

#include "platform/MediaTimer.h"

#include <QObject>

#include <functional>

// When the controls panel shows: at once while there is a reason (the
// pointer over the avatar or the panel, typed text, messages, recording),
// 0.1 s after the last reason ends (the reason is asked again then, so
// moving from the avatar onto the panel keeps it up), and never while the
// avatar is dragged or falls. The window is never ordered out: hiding is
// its alpha going to 0. Timed on the media clock; main thread only.
class ControlsPanelVisibility : public QObject
{
    Q_OBJECT

public:
    enum class State {
        hidden,      // alpha 0, no timer
        shown,       // alpha 1
        hidePending, // alpha as it was, the hide timer running
        suppressed,  // alpha 0 while dragged or falling
    };

    static constexpr double hideDelay = 0.1;
    // After a drag or fall ends, before the panel may show again.
    static constexpr double settleDelay = 0.1;

    explicit ControlsPanelVisibility(std::function<bool()> reasonToShow, QObject *parent = nullptr);

    State state() const;
    bool isShown() const { return m_shown; }

    // Shows, hides or schedules hiding.
    void update();
    // The avatar started (true) or stopped being dragged or falling: at once
    // alpha 0 / after settleDelay, update().
    void setSuppressed(bool suppressed);
    bool isSuppressed() const { return m_suppressed; }

Q_SIGNALS:
    void shownChanged();
    // Every show brings the window to the front.
    void orderFrontRequested();
    // The hide timer hid the panel: the text field gives up the keyboard.
    void hiddenAfterDelay();

private:
    void setShown(bool shown);
    void hideTimerFired();

    std::function<bool()> m_reasonToShow;
    bool m_shown = false;
    bool m_suppressed = false;
    MediaTimer m_hideTimer;
};
