#pragma once

#include "ChatError.h"
#include "MainThreadWaiters.h"
#include "QueuedMessage.h"

#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

// The messages of one chat connection on their way from the socket to the
// reply stream: first in, first out, unbounded, one producer (the socket)
// and one reader at a time. A reader that gives up its reply (cancelled, or
// replaced by the reader of a newer reply) has the rest of that reply
// dropped, up to and including its last chunk or error, so the next reader
// starts at its own reply. Messages that arrive while nobody reads wait for
// the next reader. Main thread only.
class ChatMessageQueue
{
public:
    void put(QueuedMessage message);
    // The producer is done; readers get `reason` once the queue is drained.
    void finish(const ChatError &reason);
    bool isFinished() const { return m_finishReason.has_value(); }
    const std::optional<ChatError> &finishReason() const { return m_finishReason; }
    qsizetype size() const { return qsizetype(m_messages.size()); }

    // A new reader takes the queue; the one before gives up its reply.
    quint64 beginReply();
    // The reader has read its reply to the end.
    void endReply(quint64 reader);
    // The reader gives up its reply; no-op for a reader already replaced.
    void abandonReply(quint64 reader);

    // The next message for the reader; nothing once the queue is finished
    // and drained. Throws CancellationError when the token is cancelled or
    // the reader has been replaced.
    static QCoro::Task<std::optional<QueuedMessage>> take(std::shared_ptr<ChatMessageQueue> queue, quint64 reader,
                                                          CancellationToken token = {});

private:
    static bool endsReply(const QueuedMessage &message);
    void dropOneReply();

    std::deque<QueuedMessage> m_messages;
    std::optional<ChatError> m_finishReason;
    quint64 m_reader = 0; // 0: nobody reads
    quint64 m_lastReader = 0;
    // Replies given up before their end arrived: dropped as they come in.
    int m_repliesToDrop = 0;
    MainThreadWaiters m_waiters;
};
