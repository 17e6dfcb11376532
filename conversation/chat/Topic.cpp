#include "Topic.h"

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

// Id and name are read as required strings, and the three other fields are read as optional
// strings.
Topic Topic::decode(const JsonReader &json)
{
    Topic topic;
    topic.id = json.string(u"id");
    topic.name = json.string(u"name");
    topic.user_id = json.optionalString(u"user_id");
    topic.folder_id = json.optionalString(u"folder_id");
    topic.created_at = json.optionalString(u"created_at");
    return topic;
}

QList<Topic> Topic::decodeList(const QByteArray &json)
{
    // Each element of the JSON array is read with decode() above.
    return RecordJson::decodeArray<Topic>(json, [](const JsonReader &item) { return decode(item); });
}
