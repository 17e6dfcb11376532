#pragma once

#include <QString>
#include <QStringList>

// A freedesktop.org desktop entry of this application (an autostart entry,
// the URL-scheme handler): its text, and the command line quoted as the
// specification's Exec key wants it.
class DesktopEntry
{
public:
    QString name;
    QString comment;
    QStringList exec; // program and arguments, unquoted
    QString icon;
    QStringList mimeTypes;
    bool noDisplay = false;
    QStringList extraLines; // "Key=Value"

    QString text() const;

    // One argument of Exec: plain when it needs no quoting, else in double
    // quotes with ", `, $ and \ escaped; "%" doubled unless it is a field
    // code such as "%u".
    static QString quoteArgument(const QString &argument);
};
