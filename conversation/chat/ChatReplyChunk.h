#pragma once

#include "ChatMessage.h"

#include <QString>

#include <optional>

// One step of a reply stream: the whole reply received so far and the
// topic it belongs to.
struct ChatReplyChunk
{
    ChatMessage message;
    std::optional<QString> topicId;
    // The topic a backend's error says it does not have: a sender still on
    // it would get the same error with every later send.
    std::optional<QString> missingTopicId;
};
