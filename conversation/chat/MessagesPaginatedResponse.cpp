/*
 * Decodes the paged message reply. Each object under "messages" becomes a ChatServerMessage, kept
 * in the order sent, and then the four page counters are read as integers.
 */
#include "MessagesPaginatedResponse.h"

#include "platform/JsonReader.h"

MessagesPaginatedResponse MessagesPaginatedResponse::decode(const QByteArray &json)
{
    const JsonReader reader = JsonReader::parse(json);
    MessagesPaginatedResponse page;
    for (const JsonReader &item : reader.objects(u"messages"))
        page.messages.append(ChatServerMessage::decode(item));
    page.page = reader.integer(u"page");
    page.page_size = reader.integer(u"page_size");
    page.total = reader.integer(u"total");
    page.total_pages = reader.integer(u"total_pages");
    return page;
}
