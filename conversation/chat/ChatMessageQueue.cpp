/*
 * Hands socket messages to one reader at a time and tracks the current reader by a serial number.
 * put appends a message and wakes the waiters, unless the queue is finished or still owes dropped
 * replies. beginReply retires the previous reader, and abandonReply discards the unread rest of
 * its reply. take loops on m_waiters until it gets a message, the finish, a cancellation or a
 * replacement.
 */
#include "ChatMessageQueue.h"

#include "platform/AppError.h"

bool ChatMessageQueue::endsReply(const QueuedMessage &message)
{
    // A complete user message does not end a reply; only a complete non-user message does.
    return message.isComplete && message.message.role != ChatMessage::ChatRole::user;
}

void ChatMessageQueue::put(QueuedMessage message)
{
    // Once the queue is finished, later messages are discarded.
    if (m_finishReason)
        return;
    // Each owed drop swallows messages up to the end of one reply. With two owed, everything up to
    // and including the next two reply ends is discarded.
    if (m_repliesToDrop > 0) {
        if (endsReply(message))
            --m_repliesToDrop;
        return;
    }
    m_messages.push_back(std::move(message));
    m_waiters.wakeAll();
}

void ChatMessageQueue::finish(const ChatError &reason)
{
    if (m_finishReason)
        return;
    m_finishReason = reason;
    m_waiters.wakeAll();
}

quint64 ChatMessageQueue::beginReply()
{
    if (m_reader != 0) {
        abandonReply(m_reader);
        m_waiters.wakeAll(); // the replaced reader notices and gives up
    }
    // Serial numbers start at 1, so 0 always keeps its meaning of "nobody reads".
    m_reader = ++m_lastReader;
    return m_reader;
}

void ChatMessageQueue::endReply(quint64 reader)
{
    if (m_reader == reader)
        m_reader = 0;
}

void ChatMessageQueue::abandonReply(quint64 reader)
{
    if (m_reader != reader)
        return;
    m_reader = 0;
    dropOneReply();
}

void ChatMessageQueue::dropOneReply()
{
    // Discards queued messages up to and including the first reply end. If no end is queued yet,
    // it is still on its way, and put drops it when it arrives.
    while (!m_messages.empty()) {
        const QueuedMessage message = std::move(m_messages.front());
        m_messages.pop_front();
        if (endsReply(message))
            return;
    }
    ++m_repliesToDrop;
}

QCoro::Task<std::optional<QueuedMessage>> ChatMessageQueue::take(std::shared_ptr<ChatMessageQueue> queue,
                                                                 quint64 reader, CancellationToken token)
{
    for (;;) {
        token.throwIfCancelled();
        // A newer beginReply has changed m_reader, so this reader stops.
        if (queue->m_reader != reader)
            throw CancellationError();
        if (!queue->m_messages.empty()) {
            QueuedMessage message = std::move(queue->m_messages.front());
            queue->m_messages.pop_front();
            co_return message;
        }
        // Queued messages are handed out before the finish is reported.
        if (queue->m_finishReason)
            co_return std::nullopt;
        co_await queue->m_waiters.wait(token);
    }
}
