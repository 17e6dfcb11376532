#pragma once

#include "AssetMetadata.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The avatar service's metadata file of one avatar.
struct AvatarMetadata
{
    QString id;
    std::optional<QString> partner;
    std::optional<QString> gender;
    std::optional<QString> bodyType;
    std::optional<qint64> outfitVersion;
    std::optional<QMap<QString, AssetMetadata>> assets;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // "id" required, the rest optional. Throws DecodingError.
    static AvatarMetadata decode(const QByteArray &json);
    bool operator==(const AvatarMetadata &) const = default;
};
