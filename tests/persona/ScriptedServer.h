#pragma once

#include "backend/AuthTokens.h"
#include "backend/TokenStore.h"
#include "platform/HttpSession.h"
#include "platform/MemorySecretStore.h"
#include "support/AppStateIsolation.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// A loopback HTTP server that answers each "METHOD /path" with the status
// and body a test scripts (404 with an empty body otherwise) and records
// what it was sent: for replies the local backend never gives.
class ScriptedServer
{
public:
    struct Request
    {
        QByteArray method;
        QString target; // path and query, as sent
        HttpHeaders headers;
        QByteArray body;
        QByteArray header(QByteArrayView name) const { return HttpHeader::value(headers, name); }
        bool hasHeader(QByteArrayView name) const { return HttpHeader::contains(headers, name); }
    };

    ScriptedServer();

    QString baseURL() const;
    // target: the path, with the query when the request carries one.
    void reply(const QByteArray &method, const QString &target, int status, const QByteArray &body = {});
    // Requests to the target wait unanswered until release(): a reply still
    // on its way while the test acts.
    void hold(const QByteArray &method, const QString &target);
    // Answers the waiting requests as scripted and holds none from now on.
    void release();
    qsizetype heldCount() const { return qsizetype(m_held.size()); }

    QList<Request> requests;

private:
    void answer(const QString &key, QHttpServerResponder &responder) const;

    QHttpServer m_http;
    QHash<QString, std::pair<int, QByteArray>> m_replies;
    QSet<QString> m_holds;
    std::vector<std::pair<QString, QHttpServerResponder>> m_held;
    quint16 m_port = 0;
};

// A client test against a ScriptedServer: the configuration points at it,
// secrets are in memory, and a session's tokens ("access", "refresh") are
// stored.
class ScriptedServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolateAppState(server.baseURL(), &secrets);
        awaitTask(TokenStore::save(AuthTokens{QStringLiteral("access"), QStringLiteral("refresh"),
                                              QStringLiteral("Bearer"), 3600}));
    }
    void TearDown() override { restoreAppState(); }

    ScriptedServer server;
    MemorySecretStore secrets;
};
