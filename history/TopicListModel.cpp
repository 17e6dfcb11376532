/*
 * Holds the topic rows for the view and answers each role from the stored Topic. The date label is
 * made on each read from a fresh ChatHistoryDates built by m_dates, so it is judged against the
 * time it is read.
 */
#include "TopicListModel.h"

TopicListModel::TopicListModel(QObject *parent)
    : CountedListModel(parent)
{
}

std::optional<Topic> TopicListModel::find(const QString &topicId) const
{
    for (const Topic &topic : m_topics) {
        if (topic.id == topicId)
            return topic;
    }
    return std::nullopt;
}

void TopicListModel::setTopics(const QList<Topic> &topics)
{
    resetRows(m_topics, topics);
}

void TopicListModel::remove(const QString &topicId)
{
    bool removed = false;
    // Walks from the last row back, so removeAt does not shift rows still to be checked;
    // countChanged fires once after all removals.
    for (qsizetype row = m_topics.size() - 1; row >= 0; --row) {
        if (m_topics.at(row).id != topicId)
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_topics.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT countChanged();
}

void TopicListModel::setDates(std::function<ChatHistoryDates()> dates)
{
    m_dates = std::move(dates);
    // Only the date labels are announced as changed; an empty list announces nothing, since
    // index(count() - 1) would be invalid there.
    if (!m_topics.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {DateLabelRole});
}

QVariant TopicListModel::data(const QModelIndex &index, int role) const
{
    // A row outside the list or an index with a parent gives an invalid QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Topic &topic = m_topics.at(index.row());
    switch (role) {
    case TopicIdRole:
        return topic.id;
    case Qt::DisplayRole:
    case NameRole:
        return topic.name;
    case HasDateRole:
        return topic.created_at.has_value();
    case DateLabelRole:
        return topic.created_at ? m_dates().topicLabel(*topic.created_at) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TopicListModel::roleNames() const
{
    return {{TopicIdRole, "topicId"}, {NameRole, "name"}, {HasDateRole, "hasDate"}, {DateLabelRole, "dateLabel"}};
}
