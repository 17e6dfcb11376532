#pragma once

#include "Records.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Database;

// The avatar service's side of avatars: what the creator page's Export
// makes, kept as files in <data>/models/<id>.glb, .png (and .json for
// metadata of files placed there by hand). Any GLB placed in that folder is
// served too.
class ServiceAvatarStore
{
public:
    // `templatesFolder` holds feminine.glb / masculine.glb and their .png
    // thumbnails; without it the built-in fallback models are used.
    ServiceAvatarStore(const Database &database, QString modelsFolder, QString templatesFolder);

    // A new avatar (a fresh id), or a new version of `editedId` when that is
    // one of the service's avatars.
    ServiceAvatarRecord exportAvatar(const QString &body, const std::optional<QString> &rpmUserId,
                                     const std::optional<QString> &editedId);
    std::optional<ServiceAvatarRecord> find(const QString &id) const;
    // How many avatars this creator user has exported (versions not counted).
    int countOf(const QString &rpmUserId) const;
    // Deletes the avatars of this creator user that no account has added,
    // with their files.
    void removeUnclaimed(const QString &rpmUserId);

    std::optional<QByteArray> model(const QString &id) const;
    std::optional<QByteArray> metadata(const QString &id) const;
    std::optional<QByteArray> thumbnail(const QString &id) const;

    // The thumbnail of a body ("feminine", "masculine") as Export would make it.
    QByteArray templateThumbnail(const QString &body) const { return templateFile(body, ".png"); }

    static QString newAvatarId();

private:
    QString filePath(const QString &id, const char *suffix) const;
    QByteArray templateFile(const QString &body, const char *suffix) const;

    const Database &m_database;
    QString m_modelsFolder;
    QString m_templatesFolder;
};
