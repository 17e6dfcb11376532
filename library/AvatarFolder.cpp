/*
 * Maps avatar files and the library file onto one folder. Every name is checked as bare before a
 * path is built. Each write goes through QSaveFile, so a file is replaced whole or not at all. A
 * failed write reports whether the disk was full. newFileNames and writeFiles together give fresh,
 * all-or-nothing file triples. readLibrary filters out records whose id or files do not hold up,
 * and writeLibrary resets or drops loading entries.
 */
#include "AvatarFolder.h"

#include "AvatarFileError.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"
#include "platform/UrlText.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>

namespace {
void makeFolder(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
}

bool outOfSpace(const QString &folder, qint64 needed)
{
    // errno is cleared before each write, so ENOSPC here comes from that write.
    if (errno == ENOSPC)
        return true;
    const QStorageInfo storage(folder);
    // A free size of -1 means unknown and is not treated as full; for example, 300 bytes free for
    // a 1000-byte file gives true.
    return storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed;
}
} // namespace

AvatarFolder::AvatarFolder(QString path)
    : m_path(std::move(path))
{
}

QString AvatarFolder::rootPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a writable data location the temporary folder is used.
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString identifier = AppIdentity::applicationId();
    // An empty application id puts the folder directly under the base.
    QString path = identifier.isEmpty() ? QDir(base).filePath(QStringLiteral("ReadyPlayerMeAvatars"))
                                        : QDir(base).filePath(identifier + QStringLiteral("/ReadyPlayerMeAvatars"));
    path = QDir::cleanPath(path);
    makeFolder(path);
    return path;
}

AvatarFolder AvatarFolder::forUser(const QString &root, const std::optional<QString> &userId)
{
    // No user, or an empty id, means the root folder itself.
    if (!userId || userId->isEmpty())
        return AvatarFolder(root);
    QString name = *userId;
    if (!isAvatarId(name)) {
        Log::write(QStringLiteral("⚠️ WebViewManager: The user id is not a plain id, using its hash as folder name"));
        // The SHA-256 hex is 64 characters from [0-9a-f], so the same user always maps to the same
        // folder name.
        name = QString::fromLatin1(QCryptographicHash::hash(userId->toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    const QString path = QDir(root).filePath(name);
    makeFolder(path);
    return AvatarFolder(path);
}

bool AvatarFolder::isBareFileName(const QString &name)
{
    // Both separator styles and NUL are rejected, so a name cannot leave the folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

bool AvatarFolder::isAvatarId(const QString &id)
{
    return id.size() <= 64 && UrlText::isSafeId(id);
}

std::optional<QString> AvatarFolder::filePath(const QString &name) const
{
    if (!isBareFileName(name))
        return std::nullopt;
    return QDir(m_path).filePath(name);
}

bool AvatarFolder::containsFile(const QString &name) const
{
    const std::optional<QString> path = filePath(name);
    return path && QFileInfo(*path).isFile();
}

AvatarFolder::FileNames AvatarFolder::newFileNames(const QString &avatarId) const
{
    // The stem starts at the current second and steps up until no file of the triple exists; for
    // example, if "abc-100.glb" exists, "abc-101" is tried next.
    qint64 t = QDateTime::currentSecsSinceEpoch();
    for (;; ++t) {
        const QString stem = avatarId + QLatin1Char('-') + QString::number(t);
        FileNames names{stem + QStringLiteral(".glb"), stem + QStringLiteral(".png"), stem + QStringLiteral(".json")};
        if (!containsFile(names.model) && !containsFile(names.thumbnail) && !containsFile(names.metadata))
            return names;
    }
}

void AvatarFolder::write(const QString &name, const QByteArray &data) const
{
    const std::optional<QString> path = filePath(name);
    if (!path)
        throw AvatarFileError(QStringLiteral("\"%1\" is not a file name").arg(name), false);
    QSaveFile file(*path);
    // The reset lets outOfSpace tell a fresh ENOSPC from an old one.
    errno = 0;
    // An open failure, a short write or a failed commit all count; QSaveFile leaves any existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        const bool full = outOfSpace(m_path, data.size());
        throw AvatarFileError(QStringLiteral("Could not write \"%1\": %2").arg(name, file.errorString()), full);
    }
}

void AvatarFolder::writeFiles(const FileNames &names, const AvatarFileSet &files) const
{
    // Pointers keep the three byte arrays from being copied.
    const std::pair<QString, const QByteArray *> parts[] = {
        {names.model, &files.model}, {names.thumbnail, &files.thumbnail}, {names.metadata, &files.metadata}};
    QStringList written;
    try {
        for (const auto &[name, data] : parts) {
            write(name, *data);
            // A name is recorded only after its write succeeded, so the rollback removes only
            // complete files.
            written.append(name);
        }
    } catch (const AvatarFileError &) {
        removeFiles(written);
        throw;
    }
}

void AvatarFolder::removeFiles(const QStringList &names) const
{
    for (const QString &name : names) {
        // A name that is not bare is skipped without an error.
        if (const std::optional<QString> path = filePath(name))
            QFile::remove(*path);
    }
}

std::optional<QList<StoredAvatar>> AvatarFolder::readLibrary() const
{
    QFile file(QDir(m_path).filePath(QLatin1String(libraryFileName)));
    // A missing file gives nothing, which differs from an existing file with no kept records.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Could not read \"%1\": %2").arg(QLatin1String(libraryFileName), file.errorString()));
    QList<StoredAvatar> kept;
    for (const StoredAvatar &avatar : StoredAvatar::decodeList(file.readAll())) {
        // The metadata file may be unnamed, or it must have a bare name; unlike the model and
        // thumbnail, it need not exist.
        if (!avatar.isLoading && isAvatarId(avatar.avatarId) && containsFile(avatar.modelFileName)
            && containsFile(avatar.thumbnailFileName)
            && (avatar.metadataFileName.isEmpty() || isBareFileName(avatar.metadataFileName)))
            kept.append(avatar);
    }
    return kept;
}

void AvatarFolder::writeLibrary(const QList<StoredAvatar> &avatars) const
{
    QList<StoredAvatar> stored;
    for (const StoredAvatar &avatar : avatars) {
        // A loading record with a model file is an update of an existing avatar and is stored as
        // not loading; one without a model file is a placeholder and is dropped.
        if (!avatar.isLoading)
            stored.append(avatar);
        else if (!avatar.modelFileName.isEmpty())
            stored.append(avatar.withLoading(false));
    }
    write(QLatin1String(libraryFileName), StoredAvatar::encodeList(stored));
}
