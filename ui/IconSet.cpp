/*
 * Maps symbol names to SVG files in one fixed resource folder, and lists the names whose files are
 * present.
 */
#include "IconSet.h"

#include <QDir>
#include <QFile>

namespace {
const QString iconFolder = QStringLiteral(":/Murrowvane/Ui/icons/");
}

QString IconSet::folder()
{
    return iconFolder.chopped(1);
}

QUrl IconSet::url(const QString &name)
{
    // The resource path starts with a colon, so prefixing "qrc" gives a qrc: URL.
    return QUrl(QStringLiteral("qrc") + path(name));
}

QString IconSet::path(const QString &name)
{
    return iconFolder + name + QStringLiteral(".svg");
}

bool IconSet::contains(const QString &name)
{
    // Empty names and names containing a slash are refused, so only files lying directly in the
    // folder count.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(path(name));
}

QStringList IconSet::names()
{
    QStringList names;
    for (const QString &file : QDir(iconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files))
        names.append(file.chopped(4));
    return names;
}
