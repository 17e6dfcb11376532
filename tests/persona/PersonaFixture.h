/*
 * Shared scaffolding for the persona client tests. The fixture runs SetUp in this order: it
 * isolates app state against the local test backend, signs a user in, stores that user's tokens,
 * marks the user active, starts the user's session, registers one avatar and only then builds the
 * service under test. TearDown runs the other way round, dropping the service before the app state
 * is restored. Free helpers turn a task into the PersonaError kind it fails with and build update
 * requests that carry the builder's usual choices.
 */
#pragma once

#include "persona/PersonaProfileService.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/StoredAvatar.h"
#include "core/UserSessionTaskManager.h"
#include "library/AvatarService.h"
#include "platform/MemorySecretStore.h"
#include "server/TestBackend.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

// The kind of PersonaError the task fails with; any other outcome fails the
// test.
template<typename T>
PersonaError::Kind personaFailure(QCoro::Task<T> task)
{
    try {
        // The task is run to completion; a thrown PersonaError is the expected path, and its kind
        // is what the caller compares.
        awaitTask(std::move(task));
    } catch (const PersonaError &error) {
        return error.kind();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "not a PersonaError: " << error.what();
        // ADD_FAILURE records a nonfatal failure and lets the function go on, so a kind must still
        // be returned; the test has already failed whatever the caller compares it with.
        return PersonaError::Kind::notAuthenticated;
    }
    ADD_FAILURE() << "no error";
    return PersonaError::Kind::notAuthenticated;
}

// A persona as the builder would hand it over, with a background.
inline PersonaProfileUpdateRequest persona(const QString &name, std::optional<bool> custom = true,
                                           const QString &background = QStringLiteral("Keeps a journal."))
{
    PersonaProfileUpdateRequest request;
    request.archetype = name;
    request.is_custom = custom;
    request.background = background;
    request.msg_length = QStringLiteral("medium");
    request.initiative = QStringLiteral("medium");
    request.self_disclosure = QStringLiteral("sometimes");
    request.addressing_style = QStringLiteral("you");
    return request;
}

// The local backend on loopback with the configuration pointing at it and a
// signed-in user who owns one avatar, "avatar-1".
class PersonaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This runs before any step below that stores tokens, the active user or avatars, with
        // secrets passed in alongside the backend's address.
        isolateAppState(backend.baseUrlText(), &secrets);
        user = backend.signIn(QStringLiteral("persona@murrowvane.local"));
        // The service's authorized requests depend on these tokens; a test that clears TokenStore
        // sees those requests fail with AuthError.
        awaitTask(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), 3600}));
        setActiveUserId(user.id);
        UserSessionTaskManager::shared().startSession(user.id);
        avatar = addAvatar(QStringLiteral("avatar-1"));
        // The service is built last, against the same base URL, once the session and the avatar
        // exist.
        service = std::make_unique<PersonaProfileService>(backend.baseUrlText());
    }

    void TearDown() override
    {
        // The service is released before restoreAppState, so it no longer exists when the state it
        // was built on is put back.
        service.reset();
        restoreAppState();
    }

    StoredAvatar addAvatar(const QString &avatarId)
    {
        StoredAvatar record;
        // Each call gets a fresh random local id; avatarId is the id the persona calls take.
        record.id = QUuid::createUuid();
        record.avatarId = avatarId;
        awaitTask(AvatarService::fromEnvironment().createAvatar(record));
        return record;
    }

    // A request to the backend as the user, for what the client does not send.
    HttpResponse call(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        // The request goes straight through the shared HttpSession, built by the backend for this
        // user, without passing through PersonaProfileService.
        return awaitTask(HttpSession::shared().send(backend.request(user, method, path, body)));
    }

    QJsonObject json(const HttpResponse &response) { return QJsonDocument::fromJson(response.body).object(); }

    template<typename T>
    static PersonaError::Kind failure(QCoro::Task<T> task)
    {
        return personaFailure(std::move(task));
    }

    TestBackend backend;
    MemorySecretStore secrets;
    TestBackend::User user;
    StoredAvatar avatar;
    std::unique_ptr<PersonaProfileService> service;
};

// GoogleTest uses this to print a Kind as its integer value in failure messages, for example those
// from EXPECT_EQ.
inline void PrintTo(const PersonaError::Kind &kind, std::ostream *out)
{
    *out << "PersonaError::Kind(" << int(kind) << ")";
}
