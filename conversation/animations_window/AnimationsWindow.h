#pragma once

#include <QQuickView>

class QQmlEngine;

// The resizable "Animations" window: titled, closable, minimisable, at
// least 600 x 400. Closing only hides it; willClose() comes first.
class AnimationsWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit AnimationsWindow(QQmlEngine *engine);

    // Shown, raised and given the keyboard.
    void bringForward();

Q_SIGNALS:
    void willClose();

protected:
    bool event(QEvent *event) override;
};
