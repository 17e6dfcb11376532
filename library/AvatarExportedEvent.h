#pragma once

#include <QString>

#include <optional>

// The creator page's report of an exported avatar.
struct AvatarExportedEvent
{
    QString url;
    std::optional<QString> avatarId;
    std::optional<QString> userId;

    bool operator==(const AvatarExportedEvent &) const = default;
};
