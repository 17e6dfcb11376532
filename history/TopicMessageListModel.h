#pragma once

#include "ChatHistoryDates.h"

#include "conversation/chat/ChatMessage.h"

#include "ui/CountedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The selected topic's messages as the history's conversation, in the view
// model's order: each bubble's text and time, and above the first message
// of every day (every change of day between neighbours, so a list out of
// time order may name a day twice) that day's separator label. The view
// model is its only writer and replaces the list whole.
class TopicMessageListModel : public CountedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by ChatHistoryViewModel")

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1, // the id as text
        IsUserRole,
        ContentRole,
        TimeTextRole,
        ShowsDateSeparatorRole,
        DateSeparatorTextRole, // empty where no separator is shown
    };
    Q_ENUM(Role)

    explicit TopicMessageListModel(QObject *parent = nullptr);

    const QList<ChatMessage> &messages() const { return m_messages; }
    int count() const override { return int(m_messages.size()); }

    void setMessages(const QList<ChatMessage> &messages);
    // The first message, and every message on another day than the one
    // before it. False outside the list.
    bool showsDateSeparator(int row) const;

    // What "now" and which zone the labels use; ChatHistoryDates::current by
    // default.
    void setDates(std::function<ChatHistoryDates()> dates);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ChatMessage> m_messages;
    std::function<ChatHistoryDates()> m_dates = &ChatHistoryDates::current;
};
