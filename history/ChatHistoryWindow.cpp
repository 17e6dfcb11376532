/*
 * Sets the window's title, identifier, minimum size and first size from the class constants.
 */
#include "ChatHistoryWindow.h"

ChatHistoryWindow::ChatHistoryWindow(QQmlEngine *engine)
    : ViewWindow(engine, QStringLiteral("Chat History"))
{
    setObjectName(QStringLiteral("chat-history-window"));
    setMinimumSize(minimumContentSize);
    resize(initialSize);
}
