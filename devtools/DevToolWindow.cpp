/*
 * Sets up a tool window's name and size, then loads its QML view and logs every load error on
 * failure.
 */
#include "DevToolWindow.h"

#include "platform/Log.h"

#include <QQmlEngine>

DevToolWindow::DevToolWindow(QQmlEngine *engine, const QString &title, const QSize &size, const QSize &minimumSize)
    : ViewWindow(engine, title)
{
    setObjectName(title);
    // An empty minimum size (either side zero or less) leaves the window's minimum unchanged.
    if (!minimumSize.isEmpty())
        setMinimumSize(minimumSize);
    resize(size);
}

bool DevToolWindow::setView(const QUrl &source, const QVariantMap &properties)
{
    // Initial properties must be in place before setSource, because the view's required properties
    // are set when its root object is created.
    setInitialProperties(properties);
    setSource(source);
    if (status() != QQuickView::Error)
        return true;
    QStringList messages;
    for (const QQmlError &error : errors())
        messages << error.toString();
    Log::write(QStringLiteral("❌ %1: the view failed to load: %2").arg(title(), messages.join(QStringLiteral("; "))));
    return false;
}
