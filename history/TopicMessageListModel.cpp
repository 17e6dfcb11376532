/*
 * Holds one topic's messages for the view, in the order the view model gives them, and works out
 * for each row its time text and whether a day separator goes above it. The time, separator and
 * label are made afresh on each read through m_dates.
 */
#include "TopicMessageListModel.h"

#include <QUuid>

TopicMessageListModel::TopicMessageListModel(QObject *parent)
    : CountedListModel(parent)
{
}

void TopicMessageListModel::setMessages(const QList<ChatMessage> &messages)
{
    resetRows(m_messages, messages);
}

bool TopicMessageListModel::showsDateSeparator(int row) const
{
    if (row < 0 || row >= count())
        return false;
    // Row 0 always gets a separator, and a later row gets one when its day differs from the row
    // before. Example: messages at 23:50 and at 00:10 the next day, in the user's zone, give row 1
    // a separator; two on the same day give none.
    return row == 0 || !m_dates().isSameDay(m_messages.at(row).timestamp, m_messages.at(row - 1).timestamp);
}

void TopicMessageListModel::setDates(std::function<ChatHistoryDates()> dates)
{
    m_dates = std::move(dates);
    // Every row's time and separator roles are announced, since a new now or zone can move day
    // boundaries.
    if (!m_messages.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {TimeTextRole, ShowsDateSeparatorRole, DateSeparatorTextRole});
}

QVariant TopicMessageListModel::data(const QModelIndex &index, int role) const
{
    // A row outside the list or an index with a parent gives an invalid QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case MessageIdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case IsUserRole:
        return message.role == ChatMessage::ChatRole::user;
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case TimeTextRole:
        return m_dates().shortTime(message.timestamp);
    case ShowsDateSeparatorRole:
        return showsDateSeparator(index.row());
    case DateSeparatorTextRole:
        // The label comes only with a separator, else the empty text.
        return showsDateSeparator(index.row()) ? m_dates().separatorLabel(message.timestamp) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TopicMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {IsUserRole, "isUser"},
            {ContentRole, "content"},
            {TimeTextRole, "timeText"},
            {ShowsDateSeparatorRole, "showsDateSeparator"},
            {DateSeparatorTextRole, "dateSeparatorText"}};
}
