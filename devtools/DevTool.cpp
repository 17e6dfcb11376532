/*
 * Owns a tool's window from makeWindow until releaseWindow, which the destructor also calls, and
 * forwards the window's willClose signal to the virtual windowWillClose.
 */
#include "DevTool.h"

#include "DevToolContext.h"

DevTool::~DevTool()
{
    releaseWindow();
}

void DevTool::makeWindow(const DevToolContext &context, const QString &title, const QSize &size,
                         const QSize &minimumSize, const QUrl &view, const QVariantMap &properties)
{
    m_window = std::make_unique<DevToolWindow>(context.engine, title, size, minimumSize);
    m_window->setView(view, properties);
    m_window->centerOnScreen();
    connect(m_window.get(), &DevToolWindow::willClose, this, [this] { windowWillClose(); });
}

void DevTool::showWindow()
{
    if (m_window)
        m_window->bringForward();
}

void DevTool::windowWillClose()
{
}

void DevTool::releaseWindow()
{
    if (!m_window)
        return;
    // Disconnected first, so the close below sends no willClose into this object while it is being
    // torn down.
    m_window->disconnect(this);
    m_window->close();
    m_window.reset();
}
