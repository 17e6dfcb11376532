#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketServer>

#include <optional>

class QWebSocket;

// A chat WebSocket server on loopback that plays the backend's part from a
// script: it accepts every handshake, records the address each client asked
// for and the frames it sent, and sends whatever frames the test gives it.
// For the frames the local backend never sends (echoes, odd types, error
// frames that decode as messages too) and for what only the server side
// sees (the close code).
class ScriptedChatServer : public QObject
{
    Q_OBJECT

public:
    struct Client
    {
        QUrl requestUrl;
        QPointer<QWebSocket> socket;
        QList<QJsonObject> received;
        std::optional<int> closeCode; // once the client has closed
    };

    ScriptedChatServer();
    ~ScriptedChatServer() override;

    // "http://127.0.0.1:<port>", as API_BASE_URL holds it.
    QString baseURL() const;

    const QList<Client> &clients() const { return m_clients; }
    const Client &client(qsizetype index = -1) const;
    // Waits for that many connections / frames from the latest client.
    bool waitForClients(qsizetype count);
    bool waitForFrames(qsizetype count);
    bool waitForClose(qsizetype index = -1);

    // To the latest client.
    void send(const QJsonObject &frame);
    void sendText(const QString &text);
    // A chunk of a reply: "type" "message" with the content and, when given,
    // the topic and the data object.
    void sendChunk(const QString &content, bool complete, const std::optional<QString> &topicId = QStringLiteral("t1"),
                   QJsonObject data = {});
    // Cuts the latest client off without a close frame.
    void abortClient();

private:
    QWebSocketServer m_server;
    QList<Client> m_clients;
};
