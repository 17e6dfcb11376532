#pragma once

// For tests of a folder's views: include only where the test links mv_ui.

#include "ui/IconSet.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

// A symbol missing from the icon set draws nothing. Checks every symbol
// that the QML files of a resource folder (":/Murrowvane/History") name:
// each quoted text on a `name:` or `iconName:` line, both sides of a
// condition too. Returns how many names it checked.
inline qsizetype expectSymbolsInIconSet(const QString &folder)
{
    static const QRegularExpression symbolLine(QStringLiteral(R"re(\b(?:name|iconName):([^\n]+))re"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]+)")re"));
    QStringList names;
    const QDir views(folder);
    for (const QString &file : views.entryList({QStringLiteral("*.qml")})) {
        QFile view(views.filePath(file));
        EXPECT_TRUE(view.open(QIODevice::ReadOnly)) << file.toStdString();
        for (const QRegularExpressionMatch &line : symbolLine.globalMatch(QString::fromUtf8(view.readAll()))) {
            for (const QRegularExpressionMatch &match : quoted.globalMatch(line.captured(1)))
                names.append(match.captured(1));
        }
    }
    for (const QString &name : std::as_const(names)) {
        EXPECT_TRUE(IconSet::contains(name)) << name.toStdString();
        EXPECT_TRUE(QSvgRenderer(IconSet::path(name)).isValid()) << name.toStdString();
    }
    return names.size();
}
