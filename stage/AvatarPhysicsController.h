#pragma once

#include "AvatarAnchorModel.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>

#include <functional>
#include <optional>

// Lets the desktop avatar fall onto the bottom line of the visible frame of
// the screen its window is on: constant gravity in fixed steps of 1/60 s on
// the anchor's position (the window follows the anchor). Each tick of its
// timer runs as many steps as the time since the last tick holds (at most a
// quarter of a second's worth), so a fall takes as long on a main thread
// that ticks ten times a second as on one that keeps up with sixty. Reports
// the landing approach once per fall (within `landingThreshold` of the
// line), every step, and the landing. Main thread only.
class AvatarPhysicsController : public QObject
{
    Q_OBJECT

public:
    static constexpr double gravity = 980.0;        // points / s², downwards
    static constexpr double landingThreshold = 10.0; // points above the bottom line
    static constexpr double stepSeconds = 1.0 / 60.0;
    static constexpr double maxCatchUpSeconds = 0.25; // a stalled tick runs no more than this

    using Callback = std::function<void()>;
    // The visible frame of the window's screen (desktop coordinates), or
    // nothing when the window is on no screen.
    using VisibleFrameSource = std::function<std::optional<QRectF>()>;

    AvatarPhysicsController(AvatarAnchorModel *anchorModel, QWindow *overlayWindow, QObject *parent = nullptr);
    ~AvatarPhysicsController() override;

    // Starts (or restarts) a fall from rest.
    void startGravity();
    // Ends a fall without landing: no save, no callback.
    void stopGravity();
    // The timer's work: the steps that the media clock's time since the last
    // tick (or the start) holds.
    void advance();
    // One step of the fall.
    void gravityStep();
    bool isFalling() const { return m_gravityTimer.isValid(); }
    double velocityY() const { return m_velocityY; }

    // The origin moved so that a rectangle of the given size lies inside the
    // visible frame; the right and top rules win for a rectangle larger than
    // the frame.
    static QPointF clampToVisibleFrame(const QRectF &visibleFrame, const QPointF &origin, const QSizeF &size);

    // Replaces where the visible frame comes from (tests).
    void setVisibleFrameSource(VisibleFrameSource source) { m_visibleFrameSource = std::move(source); }

    Callback onPhysicsComplete;
    Callback onUpdateGravityCallback;
    Callback onLandingApproach;

private:
    std::optional<QRectF> visibleFrame() const;

    QPointer<AvatarAnchorModel> m_anchorModel;
    QPointer<QWindow> m_overlayWindow;
    double m_velocityY = 0.0; // points / s, positive downwards
    MediaTimer m_gravityTimer;
    double m_lastTick = 0.0;  // media clock
    double m_unstepped = 0.0; // time not yet stepped, below one step
    bool m_hasTriggeredLandingAnimation = false;
    VisibleFrameSource m_visibleFrameSource;
};
