#pragma once

#include "ChatReplyChunk.h"

#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ChatMessageQueue;

// The model's reply to one sent message, chunk by chunk, each chunk holding
// the whole reply so far. It ends after the chunk marked complete; a
// backend's error frame ends it with the model's apology (marked isError,
// on no topic; missingTopicId names the topic when the backend does not
// have it). A reply cut short fails instead, with the reason the
// connection ended. Echoes of the user's own message are skipped. Dropping
// the stream, or cancelling a wait, gives the rest of the reply up. Main
// thread only.
class ChatReplyStream
{
public:
    // Becomes the queue's reader at once; an earlier stream of the same
    // queue that is still reading gives its reply up.
    explicit ChatReplyStream(std::shared_ptr<ChatMessageQueue> queue);
    ~ChatReplyStream();
    ChatReplyStream(ChatReplyStream &&) noexcept = default;
    ChatReplyStream &operator=(ChatReplyStream &&) noexcept = default;
    ChatReplyStream(const ChatReplyStream &) = delete;
    ChatReplyStream &operator=(const ChatReplyStream &) = delete;

    // The next chunk; nothing after the last one. Throws ChatError as above,
    // CancellationError when the token is cancelled or a newer stream took
    // over.
    QCoro::Task<std::optional<ChatReplyChunk>> next(CancellationToken token = {});
    bool isFinished() const;
    void abandon();

private:
    struct State;
    static QCoro::Task<std::optional<ChatReplyChunk>> read(std::shared_ptr<State> state, CancellationToken token);

    std::shared_ptr<State> d;
};
