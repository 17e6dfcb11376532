#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// One message as the controls panel and the chat history show it. Made on
// this machine with a fresh id; never serialised.
struct ChatMessage
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(ChatRole role MEMBER role)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(bool isError MEMBER isError)
    Q_PROPERTY(QString emotionHint READ emotionHintText)

public:
    enum class ChatRole { user, model };
    Q_ENUM(ChatRole)

    QUuid id = QUuid::createUuid();
    ChatRole role = ChatRole::user;
    QString content; // Markdown for model messages
    QDateTime timestamp;
    bool isError = false;
    std::optional<QString> emotionHint;

    QString emotionHintText() const { return emotionHint.value_or(QString()); }

    // "user" or "model".
    static QString rawValue(ChatRole role);
    // Exact, case-sensitive; anything else gives nothing.
    static std::optional<ChatRole> roleFromRawValue(QStringView text);

    bool operator==(const ChatMessage &) const = default;
};
