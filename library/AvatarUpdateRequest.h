#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The body of PATCH "/avatars/{id}": only the fields that are set are sent,
// so a request changes only what it carries.
struct AvatarUpdateRequest
{
    std::optional<QString> gender;
    std::optional<bool> is_active;
    std::optional<QString> name;

    QByteArray encode() const;
    bool operator==(const AvatarUpdateRequest &) const = default;
};
