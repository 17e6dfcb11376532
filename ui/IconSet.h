#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The application's symbols: SVG files named after the symbol
// ("doc.on.doc.svg") in the Murrowvane.Ui module's icons folder. QML shows
// them with SymbolIcon { name: "doc.on.doc" }.
class IconSet
{
public:
    // qrc:/Murrowvane/Ui/icons/<name>.svg
    static QUrl url(const QString &name);
    // The resource path of the same file, for QFile and QSvgRenderer.
    static QString path(const QString &name);
    static bool contains(const QString &name);
    // The resource folder that holds the files.
    static QString folder();
    static QStringList names();
};
