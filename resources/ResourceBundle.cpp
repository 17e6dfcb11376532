/*
 * Locates the resources folder and resolves file names inside it. rootPath returns the override
 * set for tests when there is one. Otherwise it returns findRoot's result, which is computed on
 * the first call and cached for the process, and one mutex guards both. path, resource and
 * avatarsPath build on rootPath and return an empty string whenever the root or the file is
 * missing.
 */
#include "resources/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringList>

namespace {
QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

// Set by setRootPath; otherwise found once.
QString &overridePath()
{
    static QString path;
    return path;
}

// A folder counts as the root when Animations.json sits in it or in its Resources subfolder; an
// empty folder string never counts.
bool holdsCatalogues(const QString &folder)
{
    const QDir dir(folder);
    return !folder.isEmpty()
        && (QFileInfo::exists(dir.filePath(QStringLiteral("Resources/Animations.json")))
            || QFileInfo::exists(dir.filePath(QStringLiteral("Animations.json"))));
}

QString findRoot()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("MURROWVANE_RESOURCES_DIR");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    // Candidates next to the executable need a QCoreApplication; without one, only the
    // environment, build, install and data folders are tried.
    if (QCoreApplication::instance()) {
        const QDir executable(QCoreApplication::applicationDirPath());
        candidates << executable.filePath(QStringLiteral("resources"))
                   << executable.filePath(QStringLiteral("../resources"))
                   << executable.filePath(QStringLiteral("../share/murrowvane/resources"));
    }
    // The build tree this program came from (tests run from elsewhere in
    // it) before any installed copy, which may be older.
    candidates << QStringLiteral(MURROWVANE_BUILD_RESOURCES_DIR);
    candidates << QStringLiteral(MURROWVANE_INSTALL_RESOURCES_DIR);
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : dataFolders)
        candidates << QDir(folder).filePath(QStringLiteral("murrowvane/resources"));
    // The first candidate that holds catalogues wins and is returned as a cleaned absolute path;
    // when none matches, the result is an empty string.
    for (const QString &candidate : std::as_const(candidates)) {
        if (holdsCatalogues(candidate))
            return QDir::cleanPath(QDir(candidate).absolutePath());
    }
    return {};
}
} // namespace

QString ResourceBundle::rootPath()
{
    QMutexLocker locker(&lock());
    if (!overridePath().isEmpty())
        return overridePath();
    // The search runs once per process; after setRootPath("") the cached result is returned rather
    // than searching again.
    static const QString found = findRoot();
    return found;
}

void ResourceBundle::setRootPath(const QString &path)
{
    QMutexLocker locker(&lock());
    overridePath() = path;
}

QString ResourceBundle::path(const QString &name, const QString &extension, const QString &subdirectory)
{
    const QString root = rootPath();
    if (root.isEmpty() || name.isEmpty())
        return {};
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    // Names come from catalogues; keep them inside the resources folder.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..")
        || fileName == QLatin1String("."))
        return {};
    const QString folder = subdirectory.isEmpty() ? root : QDir(root).filePath(subdirectory);
    const QString candidate = QDir::cleanPath(QDir(folder).filePath(fileName));
    // The cleaned result must still lie under the root. With root /r and subdirectory "../x", the
    // candidate cleans to /x/name and is refused.
    if (!candidate.startsWith(root + QLatin1Char('/')))
        return {};
    const QFileInfo info(candidate);
    return info.isFile() ? candidate : QString();
}

QString ResourceBundle::resource(const QString &fileName)
{
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString extension = name.suffix();
    // For "Intro.json" the base is "Intro" and the extension "json". completeBaseName keeps inner
    // dots, so "a.b.json" looks for "a.b" with "json".
    const QString inResources = path(base, extension, QStringLiteral("Resources"));
    return inResources.isEmpty() ? path(base, extension) : inResources;
}

QString ResourceBundle::avatarsPath()
{
    const QString root = rootPath();
    if (root.isEmpty())
        return {};
    const QString folder = QDir(root).filePath(QStringLiteral("avatars"));
    return QFileInfo(folder).isDir() ? folder : QString();
}
