#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class JsonReader;

// One preset as GET "/persona/presets" lists it. The program works with
// its in-app form, PersonaPreset.
struct PersonaPresetResponse
{
    QString id;
    QString display_name;
    QString short_label;
    QString description;
    QStringList core_traits;
    QStringList interests;

    // Throws DecodingError.
    static PersonaPresetResponse decode(const JsonReader &json);
    static QList<PersonaPresetResponse> decodeList(const QByteArray &json);
    bool operator==(const PersonaPresetResponse &) const = default;
};
