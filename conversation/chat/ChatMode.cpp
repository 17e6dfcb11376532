/*
 * Gives each chat mode its frame word; the empty fallback is reached only by a value outside the
 * enum.
 */
#include "ChatMode.h"

QString chatModeRawValue(ChatMode mode)
{
    switch (mode) {
    case ChatMode::chat:
        return QStringLiteral("chat");
    case ChatMode::voice:
        return QStringLiteral("voice");
    case ChatMode::summary:
        return QStringLiteral("summary");
    }
    return {};
}
