#pragma once

#include <QString>

#include <optional>

class JsonReader;

// One entry of an avatar's "assets" metadata.
struct AssetMetadata
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> gender;
    std::optional<QString> icon;

    // "id" required; "name", "type", "gender", "icon" optional.
    static AssetMetadata decode(const JsonReader &json);
    bool operator==(const AssetMetadata &) const = default;
};
