#include "DevToolWindow.h"

#include "platform/Log.h"

#include <QEvent>
#include <QQmlEngine>
#include <QScreen>

DevToolWindow::DevToolWindow(QQmlEngine *engine, const QString &title, const QSize &size, const QSize &minimumSize)
    : QQuickView(engine, nullptr)
{
    setObjectName(title);
    setTitle(title);
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
             | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    if (!minimumSize.isEmpty())
        setMinimumSize(minimumSize);
    resize(size);
}

bool DevToolWindow::setView(const QUrl &source, const QVariantMap &properties)
{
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

void DevToolWindow::centerOnScreen()
{
    if (const QScreen *target = screen())
        setPosition(target->availableGeometry().center() - QPoint(width(), height()) / 2);
}

void DevToolWindow::bringForward()
{
    show();
    raise();
    requestActivate();
}

bool DevToolWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close)
        Q_EMIT willClose();
    return QQuickView::event(event);
}
