#pragma once

#include "AvatarFileSet.h"

#include "core/StoredAvatar.h"

#include <QString>
#include <QStringList>

#include <optional>

// One folder of avatar files with its "avatars.json": the root folder while
// nobody is signed in, else the signed-in user's folder under it. Every file
// name from a record or from outside must be a bare file name; anything else
// is never opened, written or removed.
class AvatarFolder
{
public:
    explicit AvatarFolder(QString path);

    // <data folder>/<application id>/ReadyPlayerMeAvatars, created when
    // missing (a failure is ignored).
    static QString rootPath();
    // The root folder, then the user id as a folder while one is set and
    // not empty, created when missing. A user id that is no plain id never
    // becomes a path: it is replaced by its SHA-256 in hex.
    static AvatarFolder forUser(const QString &root, const std::optional<QString> &userId);

    const QString &path() const { return m_path; }
    bool operator==(const AvatarFolder &other) const { return m_path == other.m_path; }

    // A name without folders, "." or "..": something this folder can hold.
    static bool isBareFileName(const QString &name);
    // Avatar ids name files: [A-Za-z0-9_-], 1 to 64 characters.
    static bool isAvatarId(const QString &id);

    // The file's path, or nothing when the name is not bare.
    std::optional<QString> filePath(const QString &name) const;
    bool containsFile(const QString &name) const;

    struct FileNames
    {
        QString model;
        QString thumbnail;
        QString metadata;
        QStringList all() const { return {model, thumbnail, metadata}; }
    };
    // "<avatarId>-<t>.glb|.png|.json" with t the current Unix time in whole
    // seconds; when a file of one of these names exists already, the next
    // second, so new files never replace files a record still points at.
    FileNames newFileNames(const QString &avatarId) const;

    // Writes the model, the thumbnail and the metadata, in this order, each
    // atomically. On a failure the files written so far are removed and
    // AvatarFileError is thrown.
    void writeFiles(const FileNames &names, const AvatarFileSet &files) const;
    // Removes the named files; bare names only, failures ignored.
    void removeFiles(const QStringList &names) const;

    // "avatars.json": nothing when there is none; the kept records (not
    // loading, a safe avatar id, bare file names, model and thumbnail
    // present) in file order. Throws AppError when the file cannot be read
    // or decoded.
    std::optional<QList<StoredAvatar>> readLibrary() const;
    // Writes "avatars.json" atomically. Records under update are written as
    // they were before (not loading), placeholders of new exports not at
    // all: a crash or a cancelled task never leaves a loading entry behind.
    // Throws AvatarFileError.
    void writeLibrary(const QList<StoredAvatar> &avatars) const;

    static constexpr const char *libraryFileName = "avatars.json";

private:
    void write(const QString &name, const QByteArray &data) const;

    QString m_path;
};
