#include "AnimationsWindow.h"

#include <QEvent>

AnimationsWindow::AnimationsWindow(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    setTitle(QStringLiteral("Animations"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
             | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(QSize(600, 400));
    setResizeMode(QQuickView::SizeRootObjectToView);
}

void AnimationsWindow::bringForward()
{
    show();
    raise();
    requestActivate();
}

bool AnimationsWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close)
        Q_EMIT willClose();
    return QQuickView::event(event);
}
