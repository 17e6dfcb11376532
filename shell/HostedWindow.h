#pragma once

#include <QQuickView>
#include <QVariantMap>

// A window of the application that hosts one QML view: it carries the
// window's identifier as its objectName, reports its closing, and is kept
// (not deleted) when closed, so its owner can bring it back.
class HostedWindow : public QQuickView
{
    Q_OBJECT

public:
    HostedWindow(QQmlEngine *engine, const QString &identifier, const QString &title);

    QString identifier() const { return objectName(); }

    // Loads the view with its required properties; a view that fails to
    // load is logged and leaves the window empty. Loading again replaces
    // the view with a fresh one.
    bool setView(const QUrl &source, const QVariantMap &properties = {});
    void setContentSize(const QSize &size, bool resizable);
    // Grows the window to the view's implicit size, never shrinks it.
    void growToFitContent();
    // Keeps the window exactly as large as its view asks, as the view changes.
    void followContentSize();
    void centerOnScreen();
    // Makes it visible, raised and active.
    void bringForward();

Q_SIGNALS:
    // Sent once per close, while the window still exists.
    void windowWillClose(HostedWindow *window);

protected:
    bool event(QEvent *event) override;
};
