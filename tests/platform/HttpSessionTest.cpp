/*
 * Exercises the shared HTTP session against loopback servers: EchoServer answers any requested
 * status and echoes a POST's body and Accept header, while SilentServer and a hang-up server
 * produce transport failures. Tests check that every status, errors included, comes back as a
 * response, that header lookups ignore case, and that refused, cut-off and timed-out requests
 * raise TransportError with a fixed description.
 */
#include "platform/HttpSession.h"
#include "support/TestSupport.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {
// A loopback server with a few fixed routes.
struct EchoServer
{
    QHttpServer http;
    quint16 port = 0;

    EchoServer()
    {
        // The path segment is parsed as an int and returned as both status and body, so
        // /status/401 answers 401.
        http.route("/status/<arg>", [](int code) {
            return QHttpServerResponse("text/plain", QByteArray::number(code),
                                       QHttpServerResponder::StatusCode(code));
        });
        http.route("/echo", [](const QHttpServerRequest &request) {
            QHttpServerResponse response("application/octet-stream", request.body());
            // Reports only whether the method was POST, plus the Accept header the client sent, so
            // a test can read what the session put on the wire.
            response.setHeader("X-Method", QByteArray(request.method() == QHttpServerRequest::Method::Post ? "POST" : "OTHER"));
            response.setHeader("X-Seen-Accept", request.value("accept"));
            return response;
        });
        // port stays 0 if listening fails, which the first test asserts against.
        port = http.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)); }
};
// A loopback server that takes every connection and never answers.
struct SilentServer
{
    QTcpServer tcp;
    int connections = 0;

    SilentServer()
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&tcp, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                // Parented to the server so the socket stays open and unread until the server is
                // destroyed; the request therefore never gets an answer.
                socket->setParent(&tcp); // kept open, unread
                ++connections;
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tcp.serverPort())); }
};
} // namespace

TEST(HttpSessionTest, ReturnsEveryStatusAsAResponse)
{
    EchoServer server;
    ASSERT_NE(server.port, 0);
    for (int code : {200, 204, 401, 403, 500}) {
        HttpRequest request;
        request.url = server.url(QStringLiteral("/status/%1").arg(code));
        const HttpResponse response = awaitTask(HttpSession::shared().send(request));
        EXPECT_EQ(response.statusCode, code);
        // Success is checked as status below 300: 200 and 204 succeed, 401, 403 and 500 do not,
        // yet all return normally.
        EXPECT_EQ(response.isSuccess(), code < 300);
    }
}

TEST(HttpSessionTest, SendsMethodBodyAndHeadersAndReadsHeadersCaseInsensitively)
{
    EchoServer server;
    HttpRequest request = HttpRequest::json("POST", server.url(QStringLiteral("/echo")), R"({"a":1})");
    const HttpResponse response = awaitTask(HttpSession::shared().send(request));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, R"({"a":1})");
    EXPECT_EQ(response.header("x-method"), "POST");
    // The echo server saw "application/json" as Accept, so HttpRequest::json sets that header
    // along with the method and body.
    EXPECT_EQ(response.header("X-SEEN-ACCEPT"), "application/json");
}

// The description says what happened, whichever window shows it.
TEST(HttpSessionTest, ATransportErrorSaysWhatHappened)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Listening then closing yields a port nothing listens on, for the refused case.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // A server that hangs up without answering.
    QTcpServer hangingUp;
    hangingUp.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&hangingUp, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = hangingUp.nextPendingConnection()) {
            socket->setParent(&hangingUp);
            // Closing each accepted socket at once gives the remote-host-closed case.
            socket->close();
        }
    });

    struct Case
    {
        quint16 port;
        QNetworkReply::NetworkError code;
        QString description;
    };
    const QList<Case> cases = {
        {closedPort, QNetworkReply::ConnectionRefusedError, "Could not reach the server (Connection refused)."},
        {hangingUp.serverPort(), QNetworkReply::RemoteHostClosedError,
         "The server closed the connection before its answer was complete."},
    };
    for (const Case &c : cases) {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(c.port));
        try {
            awaitTask(HttpSession::shared().send(request));
            ADD_FAILURE() << "a request to port " << c.port << " succeeded";
        } catch (const TransportError &error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST(HttpSessionTest, HeaderListReplacesCaseInsensitively)
{
    HttpHeaders headers{{"x-device-key", "old"}, {"Accept", "text/plain"}};
    HttpHeader::set(headers, "X-Device-Key", "new");
    // Setting an existing name in another case replaces its value instead of adding a second
    // entry.
    EXPECT_EQ(headers.size(), 2);
    EXPECT_EQ(HttpHeader::value(headers, "X-DEVICE-KEY"), "new");
    EXPECT_TRUE(HttpHeader::contains(headers, "accept"));
    EXPECT_FALSE(HttpHeader::contains(headers, "Authorization"));
}

TEST(HttpSessionTest, ARequestLeftUnansweredFailsAfterItsTimeOut)
{
    EXPECT_EQ(HttpRequest().timeout, 60s); // unless a caller says otherwise
    SilentServer server;
    HttpRequest request;
    request.url = server.url();
    request.timeout = 200ms;
    try {
        awaitTask(HttpSession::shared().send(request));
        ADD_FAILURE() << "an unanswered request succeeded";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError) << error.description().toStdString();
        EXPECT_EQ(error.description(), "The server did not answer in time.");
    }
    // One connection: the request reached the server and the timeout, not a refusal, ended it.
    EXPECT_EQ(server.connections, 1);
}
