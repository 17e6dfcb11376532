#pragma once

#include <QString>
#include <QStringList>

// Where the icon picker's names come from, and how they are sorted into
// sections. A name is offered when it looks like a symbol name (nothing but
// lowercase letters, digits, "." and "-", which keeps the application's logos
// out) and its symbol can be drawn. Single-word symbols ("heart", "bolt")
// count: the set holds them, and the emotions use them. Safe on any thread.
class SymbolNameCollector
{
public:
    // The folders the picker reads: the application's icon set.
    static QStringList defaultFolders();

    // The union of the folders' names, sorted ascending, each once.
    static QStringList gatherSymbolNames(const QStringList &folders = defaultFolders());
    // The names of the SVG files below the folder, subfolders included,
    // hidden files skipped: each file's name without ".svg" (the extension
    // exactly so), when it is a valid symbol name and the file draws.
    static QStringList symbolNamesInFolder(const QString &folder);

    static bool looksLikeSymbolName(const QString &name);
    // The symbol's file is an SVG picture that can be drawn.
    static bool canDraw(const QString &path);

    // The section of a name: the first keyword it contains (case-sensitive,
    // also inside a longer word) decides; "Other" without one.
    static QString symbolCategory(const QString &name);
};
