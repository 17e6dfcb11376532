#include "ChatHistoryWindow.h"

#include <QEvent>
#include <QScreen>

ChatHistoryWindow::ChatHistoryWindow(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    setObjectName(QStringLiteral("chat-history-window"));
    setTitle(QStringLiteral("Chat History"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
             | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(minimumContentSize);
    resize(initialSize);
}

void ChatHistoryWindow::centerOnScreen()
{
    if (const QScreen *available = screen())
        setPosition(available->availableGeometry().center() - QPoint(width(), height()) / 2);
}

void ChatHistoryWindow::bringForward()
{
    show();
    raise();
    requestActivate();
}

bool ChatHistoryWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close)
        Q_EMIT willClose();
    return QQuickView::event(event);
}
