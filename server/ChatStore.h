#pragma once

#include "Records.h"

#include <QList>
#include <QString>

#include <optional>

class Database;

// The users' chat topics and their messages, newest first wherever listed.
class ChatStore
{
public:
    explicit ChatStore(const Database &database);

    std::optional<TopicRecord> findTopic(const QString &userId, const QString &topicId) const;
    // A new topic named from the conversation's first message.
    TopicRecord createTopic(const QString &userId, const QString &firstMessage,
                            const std::optional<QString> &rpmAvatarId);
    static QString topicName(const QString &firstMessage);

    QList<TopicRecord> topics(const QString &userId, qint64 limit, qint64 offset, bool newestFirst) const;
    qint64 topicCount(const QString &userId) const;
    // Topics whose name or messages contain the text (case-insensitive).
    QList<TopicRecord> searchTopics(const QString &userId, const QString &text, qint64 limit) const;
    bool deleteTopic(const QString &userId, const QString &topicId);

    qint64 addMessage(const QString &topicId, const QString &sender, const QString &text,
                      const std::optional<qint64> &parentId);

    struct MessageFilter
    {
        std::optional<QString> topicId;
        std::optional<QString> excludeTopicId;
    };
    QList<MessageRecord> messages(const QString &userId, const MessageFilter &filter, qint64 limit,
                                  qint64 offset) const;
    qint64 messageCount(const QString &userId, const MessageFilter &filter) const;

private:
    const Database &m_database;
};
