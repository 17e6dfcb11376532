/*
 * Picks a file dialog's start folder and turns the dialog's answer into a local file URL.
 */
#include "DevToolFiles.h"

#include <QDir>
#include <QFileInfo>

QUrl DevToolFiles::startFolder(QStandardPaths::StandardLocation location)
{
    const QString standard = QStandardPaths::writableLocation(location);
    // Falls back to the home folder when the standard location is unknown (empty) or is not an
    // existing directory.
    return QUrl::fromLocalFile(!standard.isEmpty() && QFileInfo(standard).isDir() ? standard : QDir::homePath());
}

QUrl DevToolFiles::startFolder(int location) const
{
    return startFolder(QStandardPaths::StandardLocation(location));
}

QUrl DevToolFiles::chosenFile(const QUrl &folder, const QUrl &selected)
{
    // A typed name comes back as a bare path, a clicked one as a file URL.
    const QString path = selected.scheme().isEmpty() ? selected.path() : selected.toLocalFile();
    QString prefix = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // Example: folder /home/u and answer /home/u//tmp/x.png leave /tmp/x.png after the prefix
    // "/home/u/"; that is absolute, so it is the file.
    if (path.startsWith(prefix)) {
        const QString typed = path.mid(prefix.size());
        if (QDir::isAbsolutePath(typed))
            return QUrl::fromLocalFile(QDir::cleanPath(typed));
    }
    // Otherwise the path stands as it is; an empty answer gives an empty URL.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}
