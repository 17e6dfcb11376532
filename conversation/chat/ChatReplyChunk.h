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
};
