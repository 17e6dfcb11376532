/*
 * Keeps a date for QML and turns it into the locale's long date format without the weekday;
 * setDate signals only when the date really changes.
 */
#include "DateFieldModel.h"

#include <QLocale>
#include <QRegularExpression>

DateFieldModel::DateFieldModel(QObject *parent)
    : QObject(parent)
{
}

void DateFieldModel::setDate(const QDateTime &date)
{
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT dateChanged();
}

QString DateFieldModel::displayText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    // Removes the full day name (dddd) together with the commas, dots or spaces after it, or
    // before it when it ends the format.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    return locale.toString(date.toLocalTime().date(), format.trimmed());
}
