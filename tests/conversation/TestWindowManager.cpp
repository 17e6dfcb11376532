/*
 * Starts openbox without session management, then shows a probe window to see whether it gets
 * framed. Any failure leaves isManaging false, with the reason kept in error().
 */
#include "TestWindowManager.h"

#include "support/TestSupport.h"

#include <QWindow>

TestWindowManager::TestWindowManager()
{
    if (!m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")})) {
        m_error = m_process.error();
        return;
    }
    // Managed, a window gets the manager's frame around it.
    QWindow probe;
    probe.resize(50, 50);
    probe.show();
    // The wait also ends if openbox exits; the second isRunning check makes that case count as not
    // managing.
    m_managing = waitUntil([&] { return probe.frameMargins().top() > 0 || !m_process.isRunning(); })
                 && m_process.isRunning();
    if (!m_managing)
        m_error = QStringLiteral("openbox does not manage the display:\n") + m_process.readOutput();
}

TestWindowManager::~TestWindowManager() = default;
