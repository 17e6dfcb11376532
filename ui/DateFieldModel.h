#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The text of DateField: the date in the locale's long style without the
// weekday or the time of day ("June 15, 2000").
class DateFieldModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QString text READ text NOTIFY dateChanged)

public:
    explicit DateFieldModel(QObject *parent = nullptr);

    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date);
    QString text() const { return displayText(m_date); }

    static QString displayText(const QDateTime &date);

Q_SIGNALS:
    void dateChanged();

private:
    QDateTime m_date;
};
