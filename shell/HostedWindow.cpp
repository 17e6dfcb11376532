/*
 * Wraps a QQuickView as an application window that hosts one QML view, sizes itself from that
 * view, places itself on a screen and reports an accepted close before it takes effect. setView
 * has to come before growToFitContent and followContentSize, because both read the root object and
 * do nothing when there is none.
 */
#include "HostedWindow.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QtMath>
#include <QQuickItem>
#include <QScreen>

HostedWindow::HostedWindow(QQmlEngine *engine, const QString &identifier, const QString &title)
    : QQuickView(engine, nullptr)
{
    setObjectName(identifier);
    setTitle(title);
    // The root item is resized to the window, so every resize below also resizes the view.
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(Qt::transparent);
}

bool HostedWindow::setView(const QUrl &source, const QVariantMap &properties)
{
    setInitialProperties(properties);
    // Clearing the source first makes a repeated call with the same URL build a fresh root object
    // with the new initial properties, instead of keeping the old one.
    setSource(QUrl());
    setSource(source);
    if (status() == QQuickView::Error) {
        for (const QQmlError &error : errors())
            Log::write(QStringLiteral("❌ HostedWindow: ") + error.toString());
        return false;
    }
    return true;
}

void HostedWindow::setContentSize(const QSize &size, bool resizable)
{
    resize(size);
    // A fixed size pins the minimum and maximum to the same value, so the user cannot drag the
    // window larger or smaller.
    if (!resizable) {
        setMinimumSize(size);
        setMaximumSize(size);
    }
}

void HostedWindow::growToFitContent()
{
    QQuickItem *root = rootObject();
    if (!root)
        return;
    // qCeil rounds a fractional implicit size up so the content is not clipped, for example 200.2
    // x 99.5 becomes 201 x 100.
    const QSize fitting(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    // expandedTo keeps the larger value in each dimension: a 300x80 window, a fitting size of
    // 201x100 and a minimum of 240x80 give 300x100.
    resize(size().expandedTo(fitting).expandedTo(minimumSize()));
}

void HostedWindow::followContentSize()
{
    QQuickItem *root = rootObject();
    if (!root)
        return;
    // Unlike growToFitContent, this ignores the current size, so the window shrinks along with the
    // view, though never below minimumSize.
    const auto fit = [this, root] {
        resize(QSize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight())).expandedTo(minimumSize()));
    };
    connect(root, &QQuickItem::implicitWidthChanged, this, fit);
    connect(root, &QQuickItem::implicitHeightChanged, this, fit);
    fit();
}

void HostedWindow::centerOnScreen()
{
    const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!display)
        return;
    const QRect area = display->availableGeometry();
    setPosition(area.center() - QPoint(width() / 2, height() / 2));
}

void HostedWindow::bringForward()
{
    // show() leaves a minimised window minimised.
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    show();
    raise();
    requestActivate();
}

bool HostedWindow::event(QEvent *event)
{
    const bool isClose = event->type() == QEvent::Close;
    // Visibility is read before the base class handles the event, because an accepted close hides
    // the window; an accepted close of a window that is already hidden sends no signal.
    const bool wasVisible = isVisible();
    const bool handled = QQuickView::event(event);
    if (isClose && event->isAccepted() && wasVisible)
        Q_EMIT windowWillClose(this);
    return handled;
}
