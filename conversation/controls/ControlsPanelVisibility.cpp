/*
 * Decides whether the controls panel is shown, from a reason callback and a suppressed flag.
 * update() first cancels any pending hide. Then it hides while suppressed, or shows and asks for
 * the front while a reason holds, or else arms a hideDelay timer whose firing asks the reason
 * again before hiding. Lifting suppression reruns update() after settleDelay, and shownChanged
 * fires only when the flag really changes.
 */
#include "ControlsPanelVisibility.h"

ControlsPanelVisibility::ControlsPanelVisibility(std::function<bool()> reasonToShow, QObject *parent)
    : QObject(parent)
    , m_reasonToShow(std::move(reasonToShow))
{
}

ControlsPanelVisibility::State ControlsPanelVisibility::state() const
{
    // Checked first: setSuppressed(true) leaves a running hide timer alone, so hidePending can be
    // reported while suppressed.
    if (m_hideTimer.isValid())
        return State::hidePending;
    if (m_suppressed && !m_shown)
        return State::suppressed;
    return m_shown ? State::shown : State::hidden;
}

void ControlsPanelVisibility::update()
{
    m_hideTimer.invalidate();
    if (m_suppressed) {
        setShown(false);
        return;
    }
    if (m_reasonToShow()) {
        setShown(true);
        Q_EMIT orderFrontRequested();
        return;
    }
    m_hideTimer.start(hideDelay, false, this, [this] { hideTimerFired(); });
}

void ControlsPanelVisibility::setSuppressed(bool suppressed)
{
    if (suppressed == m_suppressed)
        return;
    m_suppressed = suppressed;
    if (suppressed) {
        // Only the alpha: a pending hide still runs.
        setShown(false);
        return;
    }
    MediaTimer::singleShot(settleDelay, this, [this] { update(); });
}

void ControlsPanelVisibility::hideTimerFired()
{
    if (m_reasonToShow())
        return;
    setShown(false);
    Q_EMIT hiddenAfterDelay();
}

void ControlsPanelVisibility::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}
