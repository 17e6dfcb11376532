#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

struct PersonaProfileResponse;

// The body that writes a whole persona: an avatar's custom profile (PUT
// "/persona/{avatar id}") or a shared profile (POST "/persona/templates",
// PUT "/persona/templates/{id}"). Optional fields are sent only when set.
struct PersonaProfileUpdateRequest
{
    QString archetype;
    std::optional<bool> is_custom;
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
    std::optional<double> tone_friendliness;
    std::optional<double> tone_warmth;
    std::optional<double> tone_energy;
    std::optional<double> tone_humor_level;
    std::optional<double> tone_emoji_freq;

    // Compact JSON. Throws PersonaError::decodingError when a tone value is
    // not a finite number.
    QByteArray encode() const;

    // Every persona field of the profile, its flag and preset key as they
    // are, no template id: how a custom profile becomes a shared one.
    static PersonaProfileUpdateRequest from(const PersonaProfileResponse &profile);

    bool operator==(const PersonaProfileUpdateRequest &) const = default;
};

Q_DECLARE_METATYPE(PersonaProfileUpdateRequest)
