#pragma once

#include "PersonaRecordFields.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

// An avatar's persona profile: GET "/persona/{avatar id}" and the answer of
// each PUT to it. `avatar_id` is the backend's own number; routes name the
// avatar by its avatar-service id.
struct PersonaProfileResponse : PersonaRecordFields
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString archetype MEMBER archetype)
    Q_PROPERTY(bool is_custom MEMBER is_custom)
    Q_PROPERTY(QString background READ backgroundText)
    Q_PROPERTY(bool hasBackground READ hasBackground)

public:
    qint64 avatar_id = 0;
    bool is_custom = false;
    std::optional<QString> template_id;

    // Throws DecodingError.
    static PersonaProfileResponse decode(const QByteArray &json);
    bool operator==(const PersonaProfileResponse &) const = default;
};

Q_DECLARE_METATYPE(PersonaProfileResponse)
