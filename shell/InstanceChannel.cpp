/*
 * Hands the URLs of a later start to the instance already running, over a QLocalSocket at a
 * per-user path. The sender writes each encoded URL on its own line and ends with an empty line.
 * On the listening side, each connection's bytes build up in a dynamic property on its socket
 * until that terminator arrives; the lines are then parsed and urlsReceived is emitted. Only
 * listen receives anything; sendToRunningInstance and hasRunningInstance act purely as clients.
 */
#include "InstanceChannel.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
// A message is the URLs, one per line, then an empty line. Anything longer
// than this is no start of ours.
constexpr qint64 maximumMessage = 64 * 1024;
} // namespace

InstanceChannel::InstanceChannel(QString socketName, QObject *parent)
    : QObject(parent)
    , m_socketName(std::move(socketName))
{
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultSocketName()
{
    // RuntimeLocation can be empty when the platform has none, so the temporary folder is used
    // instead.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + AppIdentity::applicationId() + QStringLiteral(".instance");
}

QList<QUrl> InstanceChannel::urlsFromArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        // Arguments starting with '-' are options. A one-letter scheme is refused, so a path such
        // as C:/file, whose drive letter parses as a scheme, is not taken for a URL.
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 && !argument.startsWith(QLatin1Char('-')))
            urls << url;
    }
    return urls;
}

bool InstanceChannel::sendToRunningInstance(const QList<QUrl> &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QUrl &url : urls)
        message += url.toEncoded() + '\n';
    // The closing empty line ends the message; with no URLs the message is just "\n", which the
    // reader accepts as an empty list.
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    // The disconnect can finish at once, so the wait happens only while the socket is still
    // connecting or connected.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool InstanceChannel::hasRunningInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // abort sends no bytes, so the listener's readFrom never sees a terminator and emits nothing.
    socket.abort(); // an empty, unfinished message: the running one ignores it
    return true;
}

bool InstanceChannel::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that crashed answers nobody: take it over.
    QLocalServer::removeServer(m_socketName);
    if (!m_server->listen(m_socketName)) {
        Log::write(QStringLiteral("⚠️ InstanceChannel: Cannot listen for later starts: ") + m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // Every pending connection is drained; each socket deletes itself once its peer
        // disconnects.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes can already be waiting before readyRead was connected, so they are read
            // straight away.
            readFrom(socket);
        }
    });
    return true;
}

void InstanceChannel::readFrom(QLocalSocket *socket)
{
    // The buffer lives as a property of the socket, so it goes away with that socket and separate
    // starts never mix.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    if (received.size() > maximumMessage) {
        Log::write(QStringLiteral("⚠️ InstanceChannel: Dropping an oversized message from a later start"));
        socket->abort();
        return;
    }
    if (!received.endsWith("\n\n") && received != "\n") {
        socket->setProperty("received", received);
        return;
    }
    socket->setProperty("received", QByteArray());
    QList<QUrl> urls;
    // Splitting leaves empty pieces from the terminator, which are skipped; lines that are not
    // valid URLs are dropped, so the list can be empty even when bytes arrived.
    for (const QByteArray &line : received.split('\n')) {
        if (line.isEmpty())
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid())
            urls << url;
    }
    Q_EMIT urlsReceived(urls);
}
