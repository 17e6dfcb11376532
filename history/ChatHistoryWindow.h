#pragma once

#include <QQuickView>

class QQmlEngine;

// The "Chat History" window: titled, closable, minimisable and resizable,
// 1200 x 800 at first and at least 800 x 600, its identifier
// "chat-history-window" as objectName. Closing only hides it; willClose()
// comes first.
class ChatHistoryWindow : public QQuickView
{
    Q_OBJECT

public:
    static constexpr QSize initialSize{1200, 800};
    static constexpr QSize minimumContentSize{800, 600};

    explicit ChatHistoryWindow(QQmlEngine *engine);

    QString identifier() const { return objectName(); }
    void centerOnScreen();
    // Shown, raised and given the keyboard.
    void bringForward();

Q_SIGNALS:
    void willClose();

protected:
    bool event(QEvent *event) override;
};
