/*
 * Reads one reply from the shared queue through a State that the read coroutines also hold, so a
 * pending read stays valid after the stream moves. Construction claims the queue's reader slot.
 * read takes messages until one is complete, then ends the reply normally through endReply.
 * Cancellation, destruction or abandon give the reply up through abandonReply, and the queue drops
 * what is left of it.
 */
#include "ChatReplyStream.h"

#include "ChatFrames.h"
#include "ChatMessageQueue.h"

#include "platform/AppError.h"

struct ChatReplyStream::State
{
    std::shared_ptr<ChatMessageQueue> queue;
    quint64 reader = 0;
    bool finished = false;

    // This is the normal end: the queue forgets the reader without dropping anything.
    void end()
    {
        finished = true;
        queue->endReply(reader);
    }
};

ChatReplyStream::ChatReplyStream(std::shared_ptr<ChatMessageQueue> queue)
    : d(std::make_shared<State>())
{
    d->queue = std::move(queue);
    d->reader = d->queue->beginReply();
}

ChatReplyStream::~ChatReplyStream()
{
    abandon();
}

QCoro::Task<std::optional<ChatReplyChunk>> ChatReplyStream::next(CancellationToken token)
{
    return read(d, std::move(token));
}

bool ChatReplyStream::isFinished() const
{
    return d->finished;
}

void ChatReplyStream::abandon()
{
    // A moved-from stream has no state, and a finished one has nothing left to give up.
    if (!d || d->finished)
        return;
    d->finished = true;
    d->queue->abandonReply(d->reader);
}

QCoro::Task<std::optional<ChatReplyChunk>> ChatReplyStream::read(std::shared_ptr<State> state, CancellationToken token)
{
    while (!state->finished) {
        std::optional<QueuedMessage> queued;
        try {
            queued = co_await ChatMessageQueue::take(state->queue, state->reader, token);
        } catch (const CancellationError &) {
            state->finished = true;
            state->queue->abandonReply(state->reader);
            throw;
        }
        if (!queued) {
            state->end();
            // The queue finished and drained before the reply ended. The connection's reason is
            // rethrown, or notConnected when none was recorded.
            throw state->queue->finishReason().value_or(ChatError::notConnected());
        }
        // User echoes are skipped without ending the reply.
        if (queued->message.role == ChatMessage::ChatRole::user)
            continue;
        if (queued->isComplete)
            state->end();
        ChatReplyChunk chunk{std::move(queued->message), std::move(queued->topicId), std::nullopt};
        // The topic of a failure is none to go on with: a deleted topic's
        // error would come back with every later send.
        if (chunk.message.isError) {
            // Only a "Topic not found" error names a missing topic, yet every error chunk loses
            // its topic.
            if (queued->backendError == ChatFrames::topicNotFound)
                chunk.missingTopicId = chunk.topicId;
            chunk.topicId.reset();
        }
        co_return chunk;
    }
    co_return std::nullopt;
}
