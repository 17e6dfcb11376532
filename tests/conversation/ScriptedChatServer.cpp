/*
 * Accepts WebSocket clients on a loopback port the system picks and keeps one Client record per
 * connection, in arrival order and never removed. Each socket's lambdas hold its index and record
 * its decoded frames and close code. The send helpers write to the last client, and the wait
 * helpers poll through waitUntil.
 */
#include "ScriptedChatServer.h"

#include "support/TestSupport.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QWebSocket>

ScriptedChatServer::ScriptedChatServer()
    : m_server(QStringLiteral("scripted-chat"), QWebSocketServer::NonSecureMode)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // An index, not a reference: append may reallocate and move the records, while indices
            // stay valid because nothing is removed.
            const qsizetype index = m_clients.size();
            m_clients.append(Client{socket->requestUrl(), socket, {}, std::nullopt});
            connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
                // Text that is not a JSON object still appends an empty object, so it counts
                // toward waitForFrames.
                m_clients[index].received.append(QJsonDocument::fromJson(text.toUtf8()).object());
            });
            connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
                m_clients[index].closeCode = int(socket->closeCode());
            });
        }
    });
}

ScriptedChatServer::~ScriptedChatServer()
{
    // Stops the sockets' signals from reaching this object before m_clients is destroyed; the
    // sockets are children of this object, are deleted after it, and may report disconnected.
    for (const Client &client : std::as_const(m_clients)) {
        if (client.socket)
            client.socket->disconnect(this);
    }
}

QString ScriptedChatServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

const ScriptedChatServer::Client &ScriptedChatServer::client(qsizetype index) const
{
    // Any negative index means the latest client: with three clients, client() returns index 2.
    return m_clients.at(index < 0 ? m_clients.size() - 1 : index);
}

bool ScriptedChatServer::waitForClients(qsizetype count)
{
    return waitUntil([&] { return m_clients.size() >= count; });
}

bool ScriptedChatServer::waitForFrames(qsizetype count)
{
    return waitUntil([&] { return !m_clients.isEmpty() && m_clients.last().received.size() >= count; });
}

bool ScriptedChatServer::waitForClose(qsizetype index)
{
    return waitUntil([&] { return !m_clients.isEmpty() && client(index).closeCode.has_value(); });
}

void ScriptedChatServer::send(const QJsonObject &frame)
{
    sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void ScriptedChatServer::sendText(const QString &text)
{
    // Needs at least one client; if the socket was already deleted, its QPointer is null and the
    // frame is dropped.
    if (QWebSocket *socket = m_clients.last().socket)
        socket->sendTextMessage(text);
}

void ScriptedChatServer::sendChunk(const QString &content, bool complete, const std::optional<QString> &topicId,
                                   QJsonObject data)
{
    // data is a copy, and "complete" overwrites any such key the caller put in it.
    data.insert(QStringLiteral("complete"), complete);
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("message")},
                      {QStringLiteral("content"), content},
                      {QStringLiteral("data"), data}};
    if (topicId)
        frame.insert(QStringLiteral("topic_id"), *topicId);
    send(frame);
}

void ScriptedChatServer::abortClient()
{
    if (QWebSocket *socket = m_clients.last().socket)
        socket->abort();
}
