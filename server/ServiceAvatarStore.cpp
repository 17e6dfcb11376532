/*
 * Keeps exported avatars as files named by id in a models folder, each with a row in the
 * service_avatars table. exportAvatar copies a model and a thumbnail for a body, from the
 * templates folder or else from FallbackAvatar. It does so under a new random id, or under the
 * edited avatar's id, and then inserts or updates the row. find reads the row; for a .glb placed
 * in the folder without a row, it builds a record from the file alone with an empty body and
 * createdAt, and metadata and exportAvatar use that empty createdAt to tell such avatars apart.
 * All file names go through filePath, which gives an empty path for an id that Router::isValidId
 * refuses.
 */
#include "ServiceAvatarStore.h"

#include "Database.h"
#include "FallbackAvatar.h"
#include "JsonRecords.h"
#include "Router.h"
#include "StoreValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace StoreValues;

namespace {
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    // An empty path, which filePath gives for a refused id, reads as absent.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole. An empty path fails to open and throws as well.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw DatabaseError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}
} // namespace

ServiceAvatarStore::ServiceAvatarStore(const Database &database, QString modelsFolder, QString templatesFolder)
    : m_database(database)
    , m_modelsFolder(std::move(modelsFolder))
    , m_templatesFolder(std::move(templatesFolder))
{
    // The result is not checked; a folder that cannot be made shows up later as a write error from
    // writeFile.
    QDir().mkpath(m_modelsFolder);
}

QString ServiceAvatarStore::newAvatarId()
{
    // Twelve bytes from the system generator become 24 lower-case hex characters, which the id
    // check accepts.
    QByteArray bytes(12, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QString ServiceAvatarStore::filePath(const QString &id, const char *suffix) const
{
    // Ids reach here checked by the router; the check stays as the one guard
    // between request text and file names.
    if (!Router::isValidId(id))
        return {};
    return m_modelsFolder + QLatin1Char('/') + id + QLatin1String(suffix);
}

QByteArray ServiceAvatarStore::templateFile(const QString &body, const char *suffix) const
{
    if (!m_templatesFolder.isEmpty()) {
        // The template is named by body plus suffix: body "feminine" gives "feminine.glb". A
        // template that is missing or unreadable falls back to the built-in one.
        if (auto data = readFile(m_templatesFolder + QLatin1Char('/') + body + QLatin1String(suffix)))
            return *data;
    }
    // Any suffix other than ".glb" gets the built-in thumbnail.
    return QLatin1String(suffix) == QLatin1String(".glb") ? FallbackAvatar::model(body)
                                                          : FallbackAvatar::thumbnail(body);
}

ServiceAvatarRecord ServiceAvatarStore::exportAvatar(const QString &body, const std::optional<QString> &rpmUserId,
                                                     const std::optional<QString> &editedId)
{
    const auto edited = editedId ? find(*editedId) : std::nullopt;
    // The edited id is reused only if it has a row. Editing a hand-placed model, or an unknown id,
    // exports under a new id and leaves the placed file as it is.
    const QString id = edited && !edited->createdAt.isEmpty() ? edited->id : newAvatarId();
    // The files are written before the database is touched, so a failed write throws before the
    // row changes.
    writeFile(filePath(id, ".glb"), templateFile(body, ".glb"));
    writeFile(filePath(id, ".png"), templateFile(body, ".png"));
    const QString now = timestamp();
    // The update keeps the row's rpm_user_id and created_at and renews only body and updated_at.
    if (edited && !edited->createdAt.isEmpty())
        m_database.run(QStringLiteral("UPDATE service_avatars SET body = ?, updated_at = ? WHERE id = ?"),
                       {body, now, id});
    else
        m_database.run(QStringLiteral("INSERT INTO service_avatars (id, rpm_user_id, body, created_at, updated_at) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {id, nullable(rpmUserId), body, now, now});
    // Reading back returns the values as stored; the row now exists, so the dereference has a
    // value.
    return *find(id);
}

std::optional<ServiceAvatarRecord> ServiceAvatarStore::find(const QString &id) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT id, rpm_user_id, body, created_at, updated_at FROM service_avatars WHERE id = ?"), {id});
    if (row.next())
        return ServiceAvatarRecord{row.value(0).toString(), optionalText(row.value(1)), row.value(2).toString(),
                                   row.value(3).toString(), row.value(4).toString()};
    // A model placed in the folder by hand: known by its file alone.
    const QFileInfo file(filePath(id, ".glb"));
    if (!file.isFile())
        return std::nullopt;
    // A placed model's updatedAt is its file's modification time, in UTC with milliseconds.
    const QString modified = file.lastModified().toUTC().toString(Qt::ISODateWithMs);
    return ServiceAvatarRecord{id, std::nullopt, QString(), QString(), modified};
}

int ServiceAvatarStore::countOf(const QString &rpmUserId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT COUNT(*) FROM service_avatars WHERE rpm_user_id = ?"),
                                   {rpmUserId});
    // Returns 0 when the query gives no row.
    return row.next() ? row.value(0).toInt() : 0;
}

void ServiceAvatarStore::removeUnclaimed(const QString &rpmUserId)
{
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT id FROM service_avatars WHERE rpm_user_id = ? AND id NOT IN "
                       "(SELECT rpm_avatar_id FROM avatars)"),
        {rpmUserId});
    // The ids are collected first, so that the rows are deleted after the select has been read
    // rather than during it.
    QStringList ids;
    while (rows.next())
        ids.append(rows.value(0).toString());
    for (const QString &id : std::as_const(ids)) {
        m_database.run(QStringLiteral("DELETE FROM service_avatars WHERE id = ?"), {id});
        // ".json" is removed too, the metadata file of a placed avatar. A file that does not exist
        // is simply not removed.
        for (const char *suffix : {".glb", ".png", ".json"})
            QFile::remove(filePath(id, suffix));
    }
}

std::optional<QByteArray> ServiceAvatarStore::model(const QString &id) const
{
    return readFile(filePath(id, ".glb"));
}

std::optional<QByteArray> ServiceAvatarStore::metadata(const QString &id) const
{
    const auto avatar = find(id);
    if (!avatar)
        return std::nullopt;
    // A placed .json is served as it is, and only for an avatar without a row. Otherwise the
    // metadata is built from the record.
    if (avatar->createdAt.isEmpty()) {
        if (auto placed = readFile(filePath(id, ".json")))
            return placed;
    }
    QJsonObject metadata = JsonRecords::serviceAvatarMetadata(*avatar);
    // Fields that the record leaves empty are dropped rather than sent as empty text.
    if (avatar->body.isEmpty())
        metadata.remove(QStringLiteral("outfitGender"));
    if (avatar->createdAt.isEmpty())
        metadata.remove(QStringLiteral("createdAt"));
    return QJsonDocument(metadata).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> ServiceAvatarStore::thumbnail(const QString &id) const
{
    const auto avatar = find(id);
    if (!avatar)
        return std::nullopt;
    // A stored thumbnail wins; otherwise the built-in one for the body is used, with the empty
    // body for a placed model.
    if (auto png = readFile(filePath(id, ".png")))
        return png;
    return FallbackAvatar::thumbnail(avatar->body);
}
