#pragma once

#include "Records.h"

#include <QList>
#include <QString>

#include <optional>

class Database;

// The backend's avatar records, per user, keyed by the avatar service's id.
class AvatarStore
{
public:
    explicit AvatarStore(const Database &database);

    QList<AvatarRecord> list(const QString &userId) const;
    std::optional<AvatarRecord> find(const QString &userId, const QString &rpmAvatarId) const;
    // The record, or HttpError 404.
    AvatarRecord require(const QString &userId, const QString &rpmAvatarId) const;
    // HttpError 409 when the user already has this avatar.
    AvatarRecord create(const QString &userId, const QString &rpmAvatarId, const QString &gender);
    // Changes what is given; making one avatar active clears the flag on the
    // user's others.
    AvatarRecord update(const QString &userId, const QString &rpmAvatarId, const std::optional<QString> &gender,
                        std::optional<bool> isActive, const std::optional<QString> &name);
    bool remove(const QString &userId, const QString &rpmAvatarId);

private:
    const Database &m_database;
};
