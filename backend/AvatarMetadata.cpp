/*
 * Parses one avatar's metadata JSON into AvatarMetadata; "id" is required and every other key may
 * be missing.
 */
#include "AvatarMetadata.h"

#include "platform/JsonReader.h"

AvatarMetadata AvatarMetadata::decode(const QByteArray &json)
{
    const JsonReader reader = JsonReader::parse(json);
    AvatarMetadata metadata;
    metadata.id = reader.string(u"id");
    metadata.partner = reader.optionalString(u"partner");
    metadata.gender = reader.optionalString(u"gender");
    metadata.bodyType = reader.optionalString(u"bodyType");
    metadata.outfitVersion = reader.optionalInteger(u"outfitVersion");
    // When "assets" is missing the field stays empty, but an empty object gives an empty map, so
    // the two cases stay distinguishable.
    if (auto assets = reader.optionalObject(u"assets")) {
        QMap<QString, AssetMetadata> entries;
        // Each key of the assets object becomes one entry, decoded from the object stored under
        // it.
        for (const QString &key : assets->json().keys())
            entries.insert(key, AssetMetadata::decode(assets->object(key)));
        metadata.assets = entries;
    }
    metadata.createdAt = reader.optionalString(u"createdAt");
    metadata.updatedAt = reader.optionalString(u"updatedAt");
    return metadata;
}
