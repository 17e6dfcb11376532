/*
 * Runs the avatar's fall. startGravity resets the velocity, marks the anchor as under physics and
 * starts the timer; each tick calls advance, which turns elapsed media-clock time into whole fixed
 * steps. Each gravityStep moves the anchor down toward the bottom line of the visible frame. A
 * step that reaches the line snaps there, stops the timer, saves the position and reports
 * completion, while stopGravity alone ends a fall silently. Desktop y grows upward, so falling
 * lowers y.
 */
#include "AvatarPhysicsController.h"

#include "DesktopGeometry.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

AvatarPhysicsController::AvatarPhysicsController(AvatarAnchorModel *anchorModel, QWindow *overlayWindow,
                                                 QObject *parent)
    : QObject(parent)
    , m_anchorModel(anchorModel)
    , m_overlayWindow(overlayWindow)
{
}

AvatarPhysicsController::~AvatarPhysicsController()
{
    stopGravity();
}

void AvatarPhysicsController::startGravity()
{
    stopGravity();
    m_velocityY = 0.0;
    if (m_anchorModel)
        m_anchorModel->setPhysicsActive(true);
    m_hasTriggeredLandingAnimation = false;
    m_lastTick = MediaClock::now();
    m_unstepped = 0.0;
    m_gravityTimer.start(stepSeconds, true, this, [this] { advance(); });
}

void AvatarPhysicsController::advance()
{
    const double now = MediaClock::now();
    // Example: a tick 0.05 s after the last one, with 0.004 s left over, holds 0.054 s, which is 3
    // steps with 0.004 s remaining. A 2 s stall counts as only 0.25 s, or 15 steps.
    m_unstepped += std::clamp(now - m_lastTick, 0.0, maxCatchUpSeconds);
    m_lastTick = now;
    // A tick a hair early (timers round to milliseconds) still makes its step.
    const auto steps = int(std::floor(m_unstepped / stepSeconds + 1e-6));
    m_unstepped = std::max(0.0, m_unstepped - steps * stepSeconds);
    // Stops early once a step lands, because stopGravity invalidates the timer.
    for (int i = 0; i < steps && isFalling(); ++i)
        gravityStep();
}

void AvatarPhysicsController::stopGravity()
{
    m_gravityTimer.invalidate();
    m_velocityY = 0.0;
    if (m_anchorModel)
        m_anchorModel->setPhysicsActive(false);
}

std::optional<QRectF> AvatarPhysicsController::visibleFrame() const
{
    if (m_visibleFrameSource)
        return m_visibleFrameSource();
    if (!m_overlayWindow || !m_overlayWindow->screen())
        return std::nullopt;
    return DesktopGeometry::visibleFrame(*m_overlayWindow->screen());
}

void AvatarPhysicsController::gravityStep()
{
    if (!m_anchorModel || !m_overlayWindow)
        return;
    const std::optional<QRectF> frame = visibleFrame();
    if (!frame)
        return;

    // Velocity grows by about 16.33 points/s each step; the first step drops the avatar by about
    // 0.27 points.
    m_velocityY += gravity * stepSeconds;
    const QPointF position = m_anchorModel->position();
    const double newY = position.y() - m_velocityY * stepSeconds;
    const double bottomLine = frame->top(); // QRectF's top() is the smallest y

    // Checked on the new y before the move, so the approach can fire on the step that lands.
    if (newY - bottomLine <= landingThreshold && !m_hasTriggeredLandingAnimation) {
        m_hasTriggeredLandingAnimation = true;
        if (onLandingApproach)
            onLandingApproach();
    }

    // The approach callback may have released the anchor.
    const QPointer<AvatarAnchorModel> anchor = m_anchorModel;
    if (!anchor)
        return;
    if (newY > bottomLine) {
        anchor->setPosition(clampToVisibleFrame(*frame, {position.x(), newY}, anchor->size()));
    } else {
        anchor->setPosition(clampToVisibleFrame(*frame, {position.x(), bottomLine}, anchor->size()));
        stopGravity();
        anchor->savePosition();
        if (onPhysicsComplete)
            onPhysicsComplete();
    }
    if (onUpdateGravityCallback)
        onUpdateGravityCallback();
}

// Minimum bounds are applied before maximum ones, so for an oversized rectangle the maximum wins.
// Example: frame (0, 0, 1440, 900), size 200×300, origin (1300, -20) gives (1240, 0).
QPointF AvatarPhysicsController::clampToVisibleFrame(const QRectF &visibleFrame, const QPointF &origin,
                                                     const QSizeF &size)
{
    // In desktop coordinates the frame's minimum y is QRectF::top().
    const double minX = visibleFrame.left();
    const double maxX = visibleFrame.left() + visibleFrame.width();
    const double minY = visibleFrame.top();
    const double maxY = visibleFrame.top() + visibleFrame.height();
    double x = origin.x();
    double y = origin.y();
    if (x < minX)
        x = minX;
    if (x + size.width() > maxX)
        x = maxX - size.width();
    if (y < minY)
        y = minY;
    if (y + size.height() > maxY)
        y = maxY - size.height();
    return {x, y};
}
