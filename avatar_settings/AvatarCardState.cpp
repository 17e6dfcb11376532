#include "AvatarCardState.h"

#include <QLocale>
#include <QRegularExpression>

QString AvatarCardState::displayName() const
{
    return name.isEmpty() ? QStringLiteral("Unnamed avatar") : name;
}

QString AvatarCardState::characterText() const
{
    return character ? QStringLiteral("Character: ") + *character : QString();
}

QVariant AvatarCardState::relationshipValue() const
{
    return relationship ? QVariant::fromValue(*relationship) : QVariant();
}

QString AvatarCardState::formatCreatedAt(const QDateTime &createdAt, const QLocale &locale)
{
    // Between the locale's short and long forms: its long date without the
    // weekday, with abbreviated month names ("Mar 1, 2025").
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // The short time, to the minute (some locales' short form has seconds).
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    timeFormat.remove(seconds);
    const QDateTime local = createdAt.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + QStringLiteral(", ")
           + locale.toString(local.time(), timeFormat);
}
