/*
 * Decodes the topic list reply. Each object under "items" becomes a Topic in order, and then
 * total, limit and offset are read as integers.
 */
#include "TopicsPaginatedResponse.h"

#include "platform/JsonReader.h"

TopicsPaginatedResponse TopicsPaginatedResponse::decode(const QByteArray &json)
{
    const JsonReader reader = JsonReader::parse(json);
    TopicsPaginatedResponse page;
    for (const JsonReader &item : reader.objects(u"items"))
        page.items.append(Topic::decode(item));
    page.total = reader.integer(u"total");
    page.limit = reader.integer(u"limit");
    page.offset = reader.integer(u"offset");
    return page;
}
