#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One shared profile with all its persona fields: GET, POST and PUT on the
// template routes.
struct PersonaTemplateDetailResponse
{
    QString id;
    QString archetype;
    std::optional<QString> preset_key;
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
    QString created_at;
    QString updated_at;

    // Throws DecodingError.
    static PersonaTemplateDetailResponse decode(const QByteArray &json);
    bool operator==(const PersonaTemplateDetailResponse &) const = default;
};

Q_DECLARE_METATYPE(PersonaTemplateDetailResponse)
