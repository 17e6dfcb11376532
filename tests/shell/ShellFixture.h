#pragma once

#include "backend/AuthManager.h"
#include "backend/TokenStore.h"
#include "platform/EventBus.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "server/TestBackend.h"
#include "shell/ActiveUser.h"
#include "shell/Environment.h"
#include "shell/UserSessionTaskManager.h"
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
        QSettings().clear();
        setActiveUserId(std::nullopt);
        UserSessionTaskManager::shared().endSession();
        SecretStore::setSharedForTesting(&secrets);
        const QString base = backend.baseUrlText();
        Environment::setValuesForTesting(QJsonObject{
            {QStringLiteral("API_BASE_URL"), base},
            {QStringLiteral("AVATAR_SERVICE_API_URL"), base + QStringLiteral("/rpm/v1")},
            {QStringLiteral("AVATAR_MODELS_BASE_URL"), base + QStringLiteral("/rpm/models")},
            {QStringLiteral("AVATAR_CREATOR_BASE_URL"), base + QStringLiteral("/rpm/creator")},
            {QStringLiteral("UPDATE_FEED_URL"), base + QStringLiteral("/updates/appcast.json")},
            {QStringLiteral("OAUTH_CALLBACK_SCHEME"), QStringLiteral("murrowvane")},
            {QStringLiteral("TELEMETRY_APP_ID"), QStringLiteral("test-app")},
        });
    }

    void TearDown() override
    {
        session.reset();
        UserSessionTaskManager::shared().endSession();
        setActiveUserId(std::nullopt);
        SecretStore::setSharedForTesting(nullptr);
        Environment::setValuesForTesting(std::nullopt);
        QSettings().clear();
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
