#pragma once

#include "conversation/chat/ChatMessage.h"

#include "ui/CountedListModel.h"

#include <QList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The panel's conversation as rows for the message list, oldest first. The
// view model is its only writer: it appends, prepends older pages, replaces
// the growing reply in place (only the roles that changed are announced, so
// a streaming reply re-renders its one bubble) and clears it.
class ChatMessageListModel : public CountedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by ControlsViewModel")

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the id as text
        RoleRole,                  // "user" or "model"
        IsUserRole,
        ContentRole,
        TimestampRole,
        IsErrorRole,
        EmotionHintRole,
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(QObject *parent = nullptr);

    const QList<ChatMessage> &messages() const { return m_messages; }
    int count() const override { return int(m_messages.size()); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    std::optional<qsizetype> indexOf(const QUuid &id) const;
    // The row of the message with that id (as the view has it), or -1.
    Q_INVOKABLE int row(const QString &messageId) const;

    void append(const ChatMessage &message);
    // Puts the messages in front, in the order given.
    void prepend(const QList<ChatMessage> &messages);
    void replace(qsizetype index, const ChatMessage &message);
    void clear();

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ChatMessage> m_messages;
};
