/*
 * Maps roles to their wire words "user" and "model" and back again; rawValue gives "model" for
 * every role that is not user.
 */
#include "ChatMessage.h"

QString ChatMessage::rawValue(ChatRole role)
{
    return role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("model");
}

std::optional<ChatMessage::ChatRole> ChatMessage::roleFromRawValue(QStringView text)
{
    if (text == u"user")
        return ChatRole::user;
    if (text == u"model")
        return ChatRole::model;
    return std::nullopt;
}
