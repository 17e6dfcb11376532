#pragma once

#include <QObject>
#include <QStandardPaths>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Where the tools' file dialogs start, and what file a dialog's answer
// names. QML reads it as the singleton DevToolFiles.
class DevToolFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The standard folder when it exists, else the home folder: a fresh home
    // has no Pictures or Documents, and a dialog in a missing folder lists
    // another one and saves into nothing.
    static QUrl startFolder(QStandardPaths::StandardLocation location);
    // `location` is a StandardPaths value.
    Q_INVOKABLE QUrl startFolder(int location) const;

    // The file a dialog in `folder` answered with. Qt Quick's dialog joins a
    // typed name to its folder even when the name is an absolute path; that
    // path is the file then.
    Q_INVOKABLE static QUrl chosenFile(const QUrl &folder, const QUrl &selected);
};
