#pragma once

#include "conversation/chat/ChatError.h"
#include "conversation/chat/ChatReplyStream.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/UserSessionTaskManager.h"
#include "platform/MemorySecretStore.h"
#include "server/TestBackend.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

// The kind of ChatError the task ends with; any other outcome fails the test.
template<typename T>
std::optional<ChatError::Kind> chatFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ChatError &error) {
        return error.kind();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "not a ChatError: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// Reads the stream to its end: its chunks, in order.
inline QList<ChatReplyChunk> readChunks(ChatReplyStream &stream)
{
    QList<ChatReplyChunk> chunks;
    for (;;) {
        const std::optional<ChatReplyChunk> chunk = awaitTask(stream.next());
        if (!chunk)
            return chunks;
        chunks.append(*chunk);
    }
}

// The same, as the chunks' contents.
inline QStringList readReply(ChatReplyStream &stream)
{
    QStringList contents;
    for (const ChatReplyChunk &chunk : readChunks(stream))
        contents.append(chunk.message.content);
    return contents;
}

// A clean application signed in against a chat backend on loopback: the
// configuration points at it, secrets live in memory, the session task
// registry runs the user's session.
class ChatFixture : public ::testing::Test
{
protected:
    void TearDown() override { restoreAppState(); }

    // Without a refresh token no renewal is attempted (a scripted server has
    // no refresh route).
    void signIn(const QString &baseURL, const QString &userId, const QString &accessToken,
                const std::optional<QString> &refreshToken = std::nullopt)
    {
        isolateAppState(baseURL, &secrets);
        if (refreshToken)
            awaitTask(TokenStore::save(AuthTokens{accessToken, *refreshToken, QStringLiteral("Bearer"), 3600}));
        else
            awaitTask(secrets.write(QStringLiteral("murrowvane.auth"), TokenStore::accessTokenKey, accessToken));
        setActiveUserId(userId);
        UserSessionTaskManager::shared().startSession(userId);
    }

    MemorySecretStore secrets;
};

// The local backend with a signed-in user.
class BackendChatTest : public ChatFixture
{
protected:
    void SetUp() override { signIn(backend.baseUrlText(), user.id, user.accessToken, user.refreshToken); }

    TestBackend backend;
    TestBackend::User user = backend.signIn(QStringLiteral("chat@murrowvane.local"));
};
