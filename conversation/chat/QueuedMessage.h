#pragma once

#include "ChatError.h"
#include "ChatMessage.h"

#include <QString>

#include <optional>

// What the chat socket hands to the reply stream: a message made from one
// frame, or the failure an error frame reports (`error` set, which ends the
// reply like its last chunk).
struct QueuedMessage
{
    ChatMessage message;
    bool isComplete = false;
    std::optional<QString> topicId;
    std::optional<ChatError> error;
};
