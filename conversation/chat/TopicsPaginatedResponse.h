#pragma once

#include "Topic.h"

#include <QByteArray>
#include <QList>

// The reply of the topic list route: one page of topics by offset.
struct TopicsPaginatedResponse
{
    QList<Topic> items;
    qint64 total = 0; // topics in all
    qint64 limit = 0;
    qint64 offset = 0;

    // Throws DecodingError.
    static TopicsPaginatedResponse decode(const QByteArray &json);

    bool operator==(const TopicsPaginatedResponse &) const = default;
};
