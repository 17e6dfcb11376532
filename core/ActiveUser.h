#pragma once

#include <QString>

#include <optional>

// The process-wide id of the signed-in user. The session sets it as soon as
// the user record has loaded and clears it at sign-out; nothing else writes
// it. Main thread only.
const std::optional<QString> &activeUserId();
void setActiveUserId(const std::optional<QString> &userId);

// The key under which a per-user preference lives: the key, "." and the
// active user's id while one is set and not empty, else the bare key. The
// id's "%", "/" and "\\" are written as "%25", "%2F" and "%5C", so an id
// never splits the key into settings groups; ids without them (UUIDs) are
// kept as they are.
QString userScopedKey(const QString &key);
