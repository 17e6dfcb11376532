#pragma once

#include <QString>

// The "mode" of a message frame: the text dialogue sends chat, the voice
// dialogue voice; summary has no caller.
enum class ChatMode { chat, voice, summary };

QString chatModeRawValue(ChatMode mode);
