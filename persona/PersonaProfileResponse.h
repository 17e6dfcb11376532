#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

// An avatar's persona profile: GET "/persona/{avatar id}" and the answer of
// each PUT to it. `avatar_id` is the backend's own number; routes name the
// avatar by its avatar-service id.
struct PersonaProfileResponse
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString archetype MEMBER archetype)
    Q_PROPERTY(bool is_custom MEMBER is_custom)
    Q_PROPERTY(QString background READ backgroundText)
    Q_PROPERTY(bool hasBackground READ hasBackground)

public:
    QString id;
    qint64 avatar_id = 0;
    QString archetype;
    bool is_custom = false;
    std::optional<QString> preset_key;
    std::optional<QString> template_id;
    QStringList core_traits;
    QStringList interests;
    std::optional<QString> background;
    QString msg_length;
    QString initiative;
    QString self_disclosure;
    QString addressing_style;
    QStringList topic_blocked;
    double tone_friendliness = 0;
    double tone_warmth = 0;
    double tone_energy = 0;
    double tone_humor_level = 0;
    double tone_emoji_freq = 0;
    QString created_at; // as sent
    QString updated_at;

    QString backgroundText() const { return background.value_or(QString()); }
    // A background that is more than white space: one worth showing.
    bool hasBackground() const { return background && !background->trimmed().isEmpty(); }

    // Throws DecodingError.
    static PersonaProfileResponse decode(const QByteArray &json);
    bool operator==(const PersonaProfileResponse &) const = default;
};

Q_DECLARE_METATYPE(PersonaProfileResponse)
