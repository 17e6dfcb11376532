#include "TestWindowManager.h"

#include "support/TestSupport.h"

#include <QWindow>

TestWindowManager::TestWindowManager()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted()) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return;
    }
    // Managed, a window gets the manager's frame around it.
    QWindow probe;
    probe.resize(50, 50);
    probe.show();
    m_managing = waitUntil([&] { return probe.frameMargins().top() > 0 || m_process.state() == QProcess::NotRunning; })
                 && m_process.state() == QProcess::Running;
    if (!m_managing)
        m_error = QStringLiteral("openbox does not manage the display:\n") + QString::fromLocal8Bit(m_process.readAll());
}

TestWindowManager::~TestWindowManager()
{
    m_process.terminate();
    m_process.waitForFinished();
}
