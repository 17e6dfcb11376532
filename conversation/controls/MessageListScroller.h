#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ChatMessageListModel;
class ControlsViewModel;

// Where the panel's message list scrolls: to the end when the conversation
// grows or a reply streams in, and back to the message that stood first
// when an older page is put in front of it. The list view carries the
// scrolls out; this decides them. Main thread only; delays on the media
// clock.
class MessageListScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controls window")

public:
    static constexpr double growthDelay = 0.3;
    static constexpr double streamingDelay = 0.1;

    explicit MessageListScroller(ControlsViewModel *viewModel, QObject *parent = nullptr);

    // Marks of a pending older page: set when the load button is pressed,
    // cleared when the page comes in or a load ends with nothing.
    bool wasLoadingMessages() const { return m_wasLoadingMessages; }
    const std::optional<QString> &firstVisibleMessageId() const { return m_firstVisibleMessageId; }

    // The list came on screen.
    Q_INVOKABLE void appeared();
    // The load button: remembers the first message, asks for the older page.
    Q_INVOKABLE void loadButtonPressed();

Q_SIGNALS:
    // To the list's end ("bottom").
    void scrollToEndRequested();
    // The message with that id to the top of the list, without animation.
    void scrollToMessageRequested(const QString &messageId);

private:
    void rowsInserted(int first, int last);
    void clearMarks();
    void scrollToEndLater(double delay);

    QPointer<ControlsViewModel> m_viewModel;
    ChatMessageListModel *m_messages;
    int m_count;
    bool m_wasLoadingMessages = false;
    std::optional<QString> m_firstVisibleMessageId;
};
