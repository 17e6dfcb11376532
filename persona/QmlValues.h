#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

// Records (gadgets) as a list that QML repeats over and reads fields of.
template<typename Record>
QVariantList qmlValues(const QList<Record> &records)
{
    QVariantList values;
    values.reserve(records.size());
    for (const Record &record : records)
        values.append(QVariant::fromValue(record));
    return values;
}
