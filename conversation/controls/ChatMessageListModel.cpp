/*
 * Keeps the chat messages in a list and presents them to views as a Qt list model. Each change
 * wraps the list edit in the matching insert, reset or data-changed notices and then emits
 * countChanged, so views and the count stay in step. Lookups by id scan the list, and data() maps
 * each role to one field of the message, formatted for QML.
 */
#include "ChatMessageListModel.h"

ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : CountedListModel(parent)
{
}

std::optional<qsizetype> ChatMessageListModel::indexOf(const QUuid &id) const
{
    // The message looked for is nearly always the growing reply at the end.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

int ChatMessageListModel::row(const QString &messageId) const
{
    // Text that does not parse as a UUID gives a null id, which is answered with -1 without a
    // search.
    const QUuid id(messageId);
    if (id.isNull())
        return -1;
    return int(indexOf(id).value_or(-1));
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_messages.append(message);
    endInsertRows();
    Q_EMIT countChanged();
}

void ChatMessageListModel::prepend(const QList<ChatMessage> &messages)
{
    if (messages.isEmpty())
        return;
    // Rows 0 to n-1 are announced before the list changes: putting three older messages in front
    // of five moves the old rows to 3..7.
    beginInsertRows({}, 0, int(messages.size()) - 1);
    m_messages = messages + m_messages;
    endInsertRows();
    Q_EMIT countChanged();
}

void ChatMessageListModel::replace(qsizetype index, const ChatMessage &message)
{
    ChatMessage &old = m_messages[index];
    // Only fields that differ are listed. A role change also marks IsUserRole, which is derived
    // from the role, and a message with no changes sends no dataChanged.
    QList<int> roles;
    if (old.id != message.id)
        roles << IdRole;
    if (old.role != message.role)
        roles << RoleRole << IsUserRole;
    if (old.content != message.content)
        roles << ContentRole;
    if (old.timestamp != message.timestamp)
        roles << TimestampRole;
    if (old.isError != message.isError)
        roles << IsErrorRole;
    if (old.emotionHint != message.emotionHint)
        roles << EmotionHintRole;
    // The row is overwritten before dataChanged, so views that read it in response see the new
    // message.
    old = message;
    if (!roles.isEmpty())
        Q_EMIT dataChanged(this->index(int(index)), this->index(int(index)), roles);
}

void ChatMessageListModel::clear()
{
    // An empty list sends no reset and no countChanged.
    if (m_messages.isEmpty())
        return;
    beginResetModel();
    m_messages.clear();
    endResetModel();
    Q_EMIT countChanged();
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case RoleRole:
        return ChatMessage::rawValue(message.role);
    case IsUserRole:
        return message.role == ChatMessage::ChatRole::user;
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case TimestampRole:
        return message.timestamp;
    case IsErrorRole:
        return message.isError;
    case EmotionHintRole:
        return message.emotionHintText();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    // These are the names QML delegates bind to; the id is published as messageId.
    return {{IdRole, "messageId"},      {RoleRole, "role"},   {IsUserRole, "isUser"},
            {ContentRole, "content"},   {TimestampRole, "timestamp"}, {IsErrorRole, "isError"},
            {EmotionHintRole, "emotionHint"}};
}
