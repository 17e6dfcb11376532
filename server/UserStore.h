#pragma once

#include "Records.h"

#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Users, keyed by the account they signed in with, and their avatar-service
// (creator) users.
class UserStore
{
public:
    explicit UserStore(const Database &database);

    // The user of this provider account, made on first sign-in with an
    // incomplete profile (no gender, no birth date).
    UserRecord findOrCreate(const QString &provider, const QString &account, const QString &name,
                            const std::optional<QString> &email);
    std::optional<UserRecord> find(const QString &userId) const;
    UserRecord updateProfile(const QString &userId, const std::optional<QString> &name,
                             const std::optional<QString> &gender, const std::optional<QString> &birthDate);

    // A new avatar-service user; owned by `ownerId` when given, else
    // anonymous (until a user links it).
    QString createRpmUser(const std::optional<QString> &ownerId);
    // Anonymous avatar-service users made before `createdBefore`, and the
    // oldest of the others beyond the newest `keep`.
    QStringList staleAnonymousRpmUsers(const QString &createdBefore, int keep) const;
    void removeRpmUser(const QString &rpmUserId);
    bool rpmUserExists(const QString &rpmUserId) const;
    std::optional<QString> rpmUserOwner(const QString &rpmUserId) const;
    // Links the user to an avatar-service user (and claims an unowned one).
    void linkRpmUser(const QString &userId, const QString &rpmUserId);

    // A creator token for an avatar-service user, good for a day.
    QString issueCreatorToken(const QString &rpmUserId, qint64 now);
    std::optional<QString> rpmUserOfCreatorToken(const QString &token, qint64 now) const;

private:
    const Database &m_database;
};
