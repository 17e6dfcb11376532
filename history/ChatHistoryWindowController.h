#pragma once

#include "ChatHistoryViewModel.h"
#include "ChatHistoryWindow.h"

#include <QObject>

#include <memory>

class QQmlEngine;

// The chat-history window with its one view model: made on the first
// opening while signed in and kept by the application until sign-out, so
// closing and reopening shows the same topics, selection, search and
// messages without a reload. Making it builds the window and starts the
// first topic load; it does not show the window. Main thread only.
class ChatHistoryWindowController : public QObject
{
    Q_OBJECT

public:
    // The view uses `engine` (one of its own when null).
    explicit ChatHistoryWindowController(QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~ChatHistoryWindowController() override;

    ChatHistoryWindow *window() const { return m_window.get(); }
    ChatHistoryViewModel *viewModel() const { return m_viewModel.get(); }
    // Shown in front, with the keyboard.
    void showWindow();

private:
    void windowWillClose();

    std::unique_ptr<QQmlEngine> m_ownEngine;
    std::unique_ptr<ChatHistoryViewModel> m_viewModel;
    std::unique_ptr<ChatHistoryWindow> m_window;
};
