/*
 * Declares one interest category as a QML gadget. Its three fields are readable and writable
 * properties.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Known here by name only, because decode takes it by reference.
class JsonReader;

// One category of interests the persona builder offers.
struct PersonaInterestCategoryDictResponse
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QStringList items MEMBER items)

public:
    QString id;
    QString title;
    QStringList items;

    // Throws DecodingError.
    static PersonaInterestCategoryDictResponse decode(const JsonReader &json);
    bool operator==(const PersonaInterestCategoryDictResponse &) const = default;
};
