#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

// The persona fields that an avatar's profile (PersonaProfileResponse) and a
// shared profile (PersonaTemplateDetailResponse) both carry, under their
// JSON keys.
struct PersonaRecordFields
{
    QString id;
    QString archetype; // the role name
    std::optional<QString> preset_key;
    QStringList core_traits;
    QStringList interests;
    std::optional<QString> background; // the short description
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
    void decodeFields(const JsonReader &json);
    bool operator==(const PersonaRecordFields &) const = default;
};
