#pragma once

#include "ChatHistoryDates.h"

#include "conversation/chat/Topic.h"

#include "ui/CountedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The rows of the chat history's topic list, in the backend's order: each
// topic's id, its name as plain text and, when the backend gave one, its
// creation label. The view model is its only writer.
class TopicListModel : public CountedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by ChatHistoryViewModel")

public:
    enum Role {
        TopicIdRole = Qt::UserRole + 1,
        NameRole,
        HasDateRole, // created_at is present (it may be empty)
        DateLabelRole,
    };
    Q_ENUM(Role)

    explicit TopicListModel(QObject *parent = nullptr);

    const QList<Topic> &topics() const { return m_topics; }
    int count() const override { return int(m_topics.size()); }
    std::optional<Topic> find(const QString &topicId) const;

    void setTopics(const QList<Topic> &topics);
    // Every topic with the id; the others keep their order.
    void remove(const QString &topicId);

    // What "now" the labels are judged against; ChatHistoryDates::current by
    // default.
    void setDates(std::function<ChatHistoryDates()> dates);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Topic> m_topics;
    std::function<ChatHistoryDates()> m_dates = &ChatHistoryDates::current;
};
