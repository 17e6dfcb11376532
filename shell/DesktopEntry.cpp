/*
 * Builds the text of a desktop entry. The header keys are fixed, optional keys are written only
 * when set, and the Exec line joins each argument, quoted on its own, with single spaces.
 */
#include "DesktopEntry.h"

#include <QRegularExpression>

QString DesktopEntry::quoteArgument(const QString &argument)
{
    // The whole argument: "$" alone would also pass "%u" and a line break.
    static const QRegularExpression fieldCode(QRegularExpression::anchoredPattern(QStringLiteral("%[fFuUick]")));
    // A lone field code is left as it is so the launcher can substitute it: "%u" stays "%u", while
    // "a%u" does not match the anchored pattern and becomes "a%%u".
    if (fieldCode.match(argument).hasMatch())
        return argument;
    QString escaped = argument;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QRegularExpression reserved(QStringLiteral("[\\s\"'\\\\><~|&;$*?#()`]"));
    // An empty argument falls through to quoting and comes out as "", so it still counts as one
    // argument.
    if (!escaped.isEmpty() && !reserved.match(escaped).hasMatch())
        return escaped;
    QString quoted;
    for (const QChar c : std::as_const(escaped)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop file's own string escaping doubles every backslash again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopEntry::text() const
{
    QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                      QStringLiteral("Version=1.0"), QStringLiteral("Name=") + name};
    if (!comment.isEmpty())
        lines << QStringLiteral("Comment=") + comment;
    QStringList command;
    for (const QString &argument : exec)
        command << quoteArgument(argument);
    lines << QStringLiteral("Exec=") + command.join(QLatin1Char(' '));
    if (!icon.isEmpty())
        lines << QStringLiteral("Icon=") + icon;
    lines << QStringLiteral("Terminal=false");
    if (!mimeTypes.isEmpty())
        lines << QStringLiteral("MimeType=") + mimeTypes.join(QLatin1Char(';')) + QLatin1Char(';');
    if (noDisplay)
        lines << QStringLiteral("NoDisplay=true");
    // Extra lines are appended as they are, after every standard key.
    lines << extraLines;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
