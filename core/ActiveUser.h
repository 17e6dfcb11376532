#pragma once

#include <QString>

#include <optional>

// The process-wide id of the signed-in user. The session sets it as soon as
// the user record has loaded and clears it at sign-out; nothing else writes
// it. Main thread only.
const std::optional<QString> &activeUserId();
void setActiveUserId(const std::optional<QString> &userId);

// The key under which a per-user preference lives: the key, "." and the
// active user's id while one is set and not empty, else the bare key.
QString userScopedKey(const QString &key);
