/*
 * Declares the shared-profile list row as a Q_GADGET, so QML can read its id, archetype and
 * background, and as a metatype, so it can travel inside a QVariant.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// One row of the shared-profile list, GET "/persona/templates".
struct PersonaTemplateSummaryResponse
{
    // A gadget gives properties without QObject, so rows stay copyable values in a QList.
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString archetype MEMBER archetype)
    Q_PROPERTY(QString background READ backgroundText)
    Q_PROPERTY(bool hasBackground READ hasBackground)

public:
    QString id;
    QString archetype;
    std::optional<QString> background;
    std::optional<QString> preset_key;
    QString created_at;
    QString updated_at;

    // An absent background reads as an empty string in QML.
    QString backgroundText() const { return background.value_or(QString()); }
    // A background that is more than white space: one worth showing.
    bool hasBackground() const { return background && !background->trimmed().isEmpty(); }

    // Throws DecodingError.
    static PersonaTemplateSummaryResponse decode(const JsonReader &json);
    // Decodes a whole JSON array, one summary per element.
    static QList<PersonaTemplateSummaryResponse> decodeList(const QByteArray &json);
    bool operator==(const PersonaTemplateSummaryResponse &) const = default;
};

Q_DECLARE_METATYPE(PersonaTemplateSummaryResponse)
