#pragma once

#include "../conversation/ChatTestSupport.h"

#include "history/ChatHistoryViewModel.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "server/BackendServer.h"

#include <memory>

// One stored message: who wrote it, its text and, when given, its time as
// the backend stores it ("2025-03-01T09:15:00.000Z").
struct SeededMessage
{
    QString sender;
    QString text;
    QString createdAt;
};

// The local backend with a signed-in user whose conversations are written
// straight into its store, the debounce on the manual clock, and the chat
// history's view model made when the test asks for it.
class HistoryTest : public BackendChatTest
{
protected:
    void TearDown() override
    {
        model = nullptr;
        ownModel.reset();
        BackendChatTest::TearDown();
    }

    ChatHistoryViewModel &makeModel()
    {
        ownModel = std::make_unique<ChatHistoryViewModel>();
        model = ownModel.get();
        return *model;
    }

    // A topic named from `firstMessage` with the messages in the order
    // written (the later ones newer); the newest topic lists first.
    QString seedTopic(const QString &firstMessage, const QList<SeededMessage> &messages = {},
                      const QString &createdAt = {})
    {
        ServerContext &context = backend.server().context();
        const QString topicId = context.chat.createTopic(user.id, firstMessage, std::nullopt).id;
        for (const SeededMessage &message : messages) {
            const qint64 id = context.chat.addMessage(topicId, message.sender, message.text, std::nullopt);
            if (!message.createdAt.isEmpty())
                context.database.run(QStringLiteral("UPDATE messages SET created_at = ? WHERE id = ?"),
                                     {message.createdAt, id});
        }
        if (!createdAt.isEmpty())
            context.database.run(QStringLiteral("UPDATE topics SET created_at = ? WHERE id = ?"), {createdAt, topicId});
        return topicId;
    }

    // "user: <text>" and "model: Re <text>" for each text.
    static QList<SeededMessage> exchange(const QStringList &texts)
    {
        QList<SeededMessage> messages;
        for (const QString &text : texts) {
            messages.append({QStringLiteral("user"), text, {}});
            messages.append({QStringLiteral("model"), QStringLiteral("Re ") + text, {}});
        }
        return messages;
    }

    bool waitForTopics() { return waitUntil([this] { return !model->isLoadingTopics(); }); }
    bool waitForMessages() { return waitUntil([this] { return !model->isLoadingMessages(); }); }

    QStringList topicNames() const
    {
        QStringList names;
        for (const Topic &topic : model->topics())
            names.append(topic.name);
        return names;
    }

    QStringList contents() const
    {
        QStringList list;
        for (const ChatMessage &message : model->messages())
            list.append(message.content);
        return list;
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    std::unique_ptr<ChatHistoryViewModel> ownModel;
    // The view model under test: made by makeModel() or a window's.
    ChatHistoryViewModel *model = nullptr;
};
