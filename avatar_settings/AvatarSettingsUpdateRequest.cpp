/*
 * Encodes and decodes the partial update body. fields holds member pointers in the same order as
 * AvatarSettingsResponse::switches(), and index i pairs field i with key i there. Reordering one
 * table without the other would send values under the wrong keys.
 */
#include "AvatarSettingsUpdateRequest.h"

#include "AvatarSettingsResponse.h"

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

const AvatarSettingsUpdateRequest::Switch AvatarSettingsUpdateRequest::fields[6] = {
    &AvatarSettingsUpdateRequest::use_persona_profile, &AvatarSettingsUpdateRequest::use_dynamic_tone,
    &AvatarSettingsUpdateRequest::use_relationships,   &AvatarSettingsUpdateRequest::use_memory,
    &AvatarSettingsUpdateRequest::use_topic_blocking,  &AvatarSettingsUpdateRequest::use_auto_evaluation,
};

QByteArray AvatarSettingsUpdateRequest::encode() const
{
    QJsonObject object;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // Only switches with a value get a key. A request with only use_memory = false encodes as
        // {"use_memory": false}, and an empty request encodes as an object with no keys.
        if (const std::optional<bool> &value = this->*fields[i])
            object.insert(QString(AvatarSettingsResponse::switches()[i].first), *value);
    }
    return RecordJson::compact(object);
}

AvatarSettingsUpdateRequest AvatarSettingsUpdateRequest::decode(const QByteArray &json)
{
    const JsonReader reader = JsonReader::parse(json);
    AvatarSettingsUpdateRequest request;
    for (std::size_t i = 0; i < std::size(fields); ++i)
        request.*fields[i] = RecordJson::optionalBoolean(reader, QString(AvatarSettingsResponse::switches()[i].first));
    return request;
}
