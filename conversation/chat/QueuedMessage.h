#pragma once

#include "ChatMessage.h"

#include <QString>

#include <optional>

// What the chat socket hands to the reply stream: a message made from one
// frame. An error frame becomes the model's apology, which completes the
// reply; the backend's own text goes to the log only.
struct QueuedMessage
{
    ChatMessage message;
    bool isComplete = false;
    std::optional<QString> topicId;
    std::optional<QString> backendError; // an error frame's "error"
};
