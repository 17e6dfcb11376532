/*
 * The persona summary of the overview as a gadget record. QML reads it through properties, where a
 * missing preset key reads as an empty string, while C++ keeps the optional.
 */
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// The persona of one avatar as the overview summarises it.
struct AvatarPersonaSummaryResponse
{
    Q_GADGET
    Q_PROPERTY(QString archetype MEMBER archetype)
    Q_PROPERTY(bool is_custom MEMBER is_custom)
    Q_PROPERTY(QString preset_key READ presetKeyText)

public:
    QString archetype;
    bool is_custom = false;
    std::optional<QString> preset_key;

    QString presetKeyText() const { return preset_key.value_or(QString()); }

    static AvatarPersonaSummaryResponse decode(const JsonReader &json);
    bool operator==(const AvatarPersonaSummaryResponse &) const = default;
};
