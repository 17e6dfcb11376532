#pragma once

#include "backend/AuthManager.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "server/TestBackend.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// The local backend in this process, the configuration pointing at it,
// secrets in memory, fresh settings and no session.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(backend.baseUrlText(), &secrets);
    }

    void TearDown() override
    {
        session.reset();
        restoreAppState();
    }

    // Stores the user's tokens as a finished sign-in would.
    void storeTokens(const TestBackend::User &user)
    {
        awaitTask(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), user.expiresIn}));
    }

    // The session, restored from what is stored, settled.
    AuthManager &startSession()
    {
        session = std::make_unique<AuthManager>();
        awaitTask(session->checkAuthStatus());
        return *session;
    }

    TestBackend backend;
    MemorySecretStore secrets;
    std::unique_ptr<AuthManager> session;
};
