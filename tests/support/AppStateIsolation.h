#pragma once

// For tests of code that talks to the backend: include only where the test
// links mv_backend (this header is not part of mv_test_support).

#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/SecretStore.h"

#include <QJsonObject>
#include <QSettings>

// A clean application for one test: no stored preferences, nobody signed in,
// secrets kept in `secrets`, and every configured address pointing at the
// backend at `baseURL`.
inline void isolateAppState(const QString &baseURL, SecretStore *secrets)
{
    QSettings().clear();
    setActiveUserId(std::nullopt);
    UserSessionTaskManager::shared().endSession();
    SecretStore::setSharedForTesting(secrets);
    Environment::setValuesForTesting(QJsonObject{
        {QStringLiteral("API_BASE_URL"), baseURL},
        {QStringLiteral("AVATAR_SERVICE_API_URL"), baseURL + QStringLiteral("/rpm/v1")},
        {QStringLiteral("AVATAR_MODELS_BASE_URL"), baseURL + QStringLiteral("/rpm/models")},
        {QStringLiteral("AVATAR_CREATOR_BASE_URL"), baseURL + QStringLiteral("/rpm/creator")},
        {QStringLiteral("UPDATE_FEED_URL"), baseURL + QStringLiteral("/updates/appcast.json")},
        {QStringLiteral("OAUTH_CALLBACK_SCHEME"), QStringLiteral("murrowvane")},
        {QStringLiteral("TELEMETRY_APP_ID"), QStringLiteral("test-app")},
    });
}

// Undoes isolateAppState once the test's objects are gone.
inline void restoreAppState()
{
    UserSessionTaskManager::shared().endSession();
    setActiveUserId(std::nullopt);
    SecretStore::setSharedForTesting(nullptr);
    Environment::setValuesForTesting(std::nullopt);
    QSettings().clear();
}
