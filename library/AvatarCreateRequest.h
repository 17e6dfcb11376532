#pragma once

#include <QByteArray>
#include <QString>

class StoredAvatar;

// The body of POST "/avatars": registers a library avatar on the backend.
struct AvatarCreateRequest
{
    QString rpm_avatar_id;
    QString gender; // "male", "female" or "universal"

    static AvatarCreateRequest from(const StoredAvatar &avatar);
    QByteArray encode() const;
    bool operator==(const AvatarCreateRequest &) const = default;
};
