#pragma once

#include "ui/ViewWindow.h"

// The "Chat History" window: titled, closable, minimisable and resizable,
// 1200 x 800 at first and at least 800 x 600, its identifier
// "chat-history-window" as objectName. Closing only hides it; willClose()
// comes first.
class ChatHistoryWindow : public ViewWindow
{
    Q_OBJECT

public:
    static constexpr QSize initialSize{1200, 800};
    static constexpr QSize minimumContentSize{800, 600};

    explicit ChatHistoryWindow(QQmlEngine *engine);

    QString identifier() const { return objectName(); }
};
