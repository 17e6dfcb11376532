#pragma once

#include "ChatServerMessage.h"

#include <QByteArray>
#include <QList>

// The reply of the paged message route, messages in the backend's order.
struct MessagesPaginatedResponse
{
    QList<ChatServerMessage> messages;
    qint64 page = 0;
    qint64 page_size = 0;
    qint64 total = 0;
    qint64 total_pages = 0;

    // Throws DecodingError.
    static MessagesPaginatedResponse decode(const QByteArray &json);

    bool operator==(const MessagesPaginatedResponse &) const = default;
};
