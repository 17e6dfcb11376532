#pragma once

#include "FakeBackend.h"

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

// The error of the given type that the task ends with.
template<typename Error, typename T>
Error failureOf(QCoro::Task<T> task, Error none)
{
    try {
        awaitTask(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    ADD_FAILURE() << "the task did not fail as expected";
    return none;
}

// Counts the bus events of the given names while it lives.
class EventRecorder
{
public:
    EventRecorder()
    {
        for (QStringView name : {BusEvents::UserUnauthorized, BusEvents::AuthStateChanged})
            EventBus::shared().observe(name, &m_context, [this](const BusEvent &event) { m_names.append(event.name); });
    }
    int count(QStringView name) const { return int(m_names.count(name.toString())); }

private:
    QObject m_context;
    QStringList m_names;
};

// A fake backend on loopback, the configuration pointing at it, secrets in
// memory, fresh settings and no session.
class BackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(backend.baseURL(), &secrets);
    }

    void TearDown() override
    {
        restoreAppState();
    }

    // Stores the backend's current pair, valid for another hour.
    void storeCurrentTokens(qint64 expiresIn = 3600)
    {
        awaitTask(TokenStore::save(AuthTokens{backend.accessToken, backend.refreshToken, QStringLiteral("Bearer"), expiresIn}));
    }

    static std::optional<QString> storedAccessToken() { return awaitTask(TokenStore::accessToken()); }
    static std::optional<QString> storedRefreshToken() { return awaitTask(TokenStore::refreshToken()); }

    FakeBackend backend;
    MemorySecretStore secrets;
};
