/*
 * Walks icon folders for SVG files and turns the names that pass the checks into a sorted,
 * deduplicated list. It also files each name into a display section by keyword. Everything is
 * static and works only on its arguments and the file system, which lets the picker run the
 * gathering on a worker thread.
 */
#include "SymbolNameCollector.h"

#include "ui/IconSet.h"

#include <QDirIterator>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace {
const QString svgSuffix = QStringLiteral(".svg");

// Tested in this order. "brain" comes before "rain", which every name with
// "brain" also holds, so that such a name can be filed under "Objects".
const std::pair<const char *, const char *> categoryKeywords[] = {
    {"face", "Faces"},         {"head", "Faces"},       {"eye", "Eyes"},          {"brow", "Eyes"},
    {"mouth", "Mouth"},        {"lip", "Mouth"},        {"heart", "Emotions"},    {"love", "Emotions"},
    {"hand", "Hands"},         {"arrow", "Arrows"},     {"exclamation", "Expressions"},
    {"question", "Expressions"}, {"xmark", "Expressions"}, {"sun", "Nature"},    {"moon", "Nature"},
    {"cloud", "Nature"},       {"brain", "Objects"},    {"rain", "Nature"},       {"star", "Magic"},
    {"sparkle", "Magic"},      {"wand", "Magic"},       {"bolt", "Energy"},       {"flame", "Energy"},
    {"lightbulb", "Energy"},   {"hourglass", "Objects"},
};
} // namespace

QStringList SymbolNameCollector::defaultFolders()
{
    return {IconSet::folder()};
}

QStringList SymbolNameCollector::gatherSymbolNames(const QStringList &folders)
{
    // A set merges the folders, so a name found in two folders or two subfolders appears once.
    QSet<QString> names;
    for (const QString &folder : folders) {
        const QStringList found = symbolNamesInFolder(folder);
        names.unite(QSet<QString>(found.begin(), found.end()));
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList SymbolNameCollector::symbolNamesInFolder(const QString &folder)
{
    QStringList names;
    // Without QDir::Hidden in the filter, hidden files are not listed, and directories are walked
    // into but not returned.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString fileName = it.fileName();
        // The test is case-sensitive, so "heart.SVG" is skipped.
        if (!fileName.endsWith(svgSuffix, Qt::CaseSensitive))
            continue;
        // "heart.fill.svg" gives "heart.fill"; only the final ".svg" is removed.
        const QString name = fileName.chopped(svgSuffix.size());
        if (looksLikeSymbolName(name) && canDraw(path))
            names.append(name);
    }
    return names;
}

bool SymbolNameCollector::looksLikeSymbolName(const QString &name)
{
    // "Heart" and "heart_fill" fail, because capitals and underscores are outside the allowed
    // characters.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLower() || c.isNumber() || c == QLatin1Char('.') || c == QLatin1Char('-');
    });
}

bool SymbolNameCollector::canDraw(const QString &path)
{
    // The file is fully parsed for each name, which makes collection cost grow with the set's
    // size.
    return QSvgRenderer(path).isValid();
}

QString SymbolNameCollector::symbolCategory(const QString &name)
{
    // The first listed keyword wins, even inside a longer word: "heart.hand" is under Emotions,
    // since "heart" is tested before "hand", and "headphones" is under Faces.
    for (const auto &[keyword, category] : categoryKeywords) {
        if (name.contains(QLatin1String(keyword)))
            return QString::fromLatin1(category);
    }
    return QStringLiteral("Other");
}
