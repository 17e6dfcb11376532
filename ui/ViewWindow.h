#pragma once

#include <QQuickView>

class QQmlEngine;

// A window of its own around one QML view that follows its size: titled,
// closable, minimisable and resizable. Closing only hides it (its owner keeps
// it and may show it again); willClose() comes first.
class ViewWindow : public QQuickView
{
    Q_OBJECT

public:
    ViewWindow(QQmlEngine *engine, const QString &title);

    void centerOnScreen();
    // Shown, raised and given the keyboard.
    void bringForward();

Q_SIGNALS:
    void willClose();

protected:
    bool event(QEvent *event) override;
};
