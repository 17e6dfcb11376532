/*
 * Relays connections made to a new display's Unix socket, byte for byte, to the socket of a real X
 * server, on one thread that the constructor starts. The constructor picks a free display number,
 * binds and listens, and opens a wake pipe. serve() then polls the pipe, the listener and both
 * ends of every relayed pair. When a round that began with pairs ends with none, serve() closes
 * and unlinks the listener and sets m_reset, so any later connect fails. The destructor writes one
 * byte to the pipe, joins the thread, then closes the pipe and unlinks the path.
 */
#include "ResettingXServer.h"

#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// Where the X server of display ":number" listens.
QString socketPathOf(const QString &number)
{
    return QStringLiteral("/tmp/.X11-unix/X") + number;
}

bool addressOf(const QString &path, sockaddr_un &address)
{
    const QByteArray encoded = path.toLocal8Bit();
    // sun_path must also hold a terminating zero, so a path that fills it exactly is refused;
    // zeroing the whole address first supplies that zero after the memcpy.
    if (size_t(encoded.size()) >= sizeof(address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Gives a connected descriptor or -1; on any failure the socket is closed again.
int connectTo(const QString &path)
{
    sockaddr_un address;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (!addressOf(path, address) || ::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Moves what one side has sent to the other; false once either has closed.
bool pass(int from, int to)
{
    // One read per poll wakeup moves at most 64 KiB; anything left stays readable and is moved on
    // the next round.
    char buffer[65536];
    // A result of 0 means the peer has closed, and a negative one is an error; either ends the
    // pair.
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    // Writes may be partial: if 100 bytes were read and 60 are written, the next write sends the
    // remaining 40 from buffer + 60.
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t wrote = ::write(to, buffer + sent, size_t(got - sent));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        sent += wrote;
    }
    return true;
}
} // namespace

// The colon is dropped from the display name, so ":1" becomes the path /tmp/.X11-unix/X1.
ResettingXServer::ResettingXServer(const QString &display)
    : m_serverPath(socketPathOf(display.mid(1)))
{
    // A display number that no server here has taken.
    int number = 300;
    // A number is skipped if it has either a socket or a lock file: if X300 exists, 301 is tried
    // next.
    while (QFileInfo::exists(socketPathOf(QString::number(number)))
           || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    m_socketPath = socketPathOf(QString::number(number));
    sockaddr_un address;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If any step fails, the listener is closed and the path is unlinked, because bind may already
    // have created it; m_display stays empty and no thread starts.
    if (listener < 0 || !addressOf(m_socketPath, address)
        || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        if (listener >= 0)
            ::close(listener);
        ::unlink(m_socketPath.toLocal8Bit().constData());
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
    // The thread takes over the listener, and serve() closes it. Because the thread uses this, the
    // destructor must join it before members go.
    m_thread = std::thread([this, listener] { serve(listener, m_wake[0]); });
}

ResettingXServer::~ResettingXServer()
{
    // The thread is joinable only when the constructor succeeded. The byte makes the pipe
    // readable, which ends serve()'s loop.
    if (m_thread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t wrote = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    // A failed pipe2 leaves both ends at -1, and these are skipped.
    for (int descriptor : m_wake) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ::unlink(m_socketPath.toLocal8Bit().constData());
}

void ResettingXServer::serve(int listener, int wake)
{
    struct Client
    {
        int own;      // the client's connection
        int upstream; // to the real server
    };
    std::vector<Client> clients;
    while (true) {
        // Rebuilt each round: the wake pipe at index 0, then the listener while it is open, then
        // each client's own and upstream ends.
        std::vector<pollfd> watched{{wake, POLLIN, 0}};
        if (listener >= 0)
            watched.push_back({listener, POLLIN, 0});
        for (const Client &client : clients) {
            watched.push_back({client.own, POLLIN, 0});
            watched.push_back({client.upstream, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe, including a hangup, stops serving.
        if (watched[0].revents)
            break;
        std::size_t next = 1;
        if (listener >= 0) {
            if (watched[next].revents & POLLIN) {
                // An accepted client is kept only if the real server accepts a matching
                // connection; otherwise its connection is closed at once.
                const int own = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int upstream = own >= 0 ? connectTo(m_serverPath) : -1;
                if (upstream >= 0) {
                    clients.push_back({own, upstream});
                } else if (own >= 0) {
                    ::close(own);
                }
            }
            ++next;
        }
        std::vector<Client> open;
        for (std::size_t i = 0; i < clients.size(); ++i, next += 2) {
            const Client &client = clients[i];
            // A hangup or error in revents also reaches pass(), whose read then fails, so the pair
            // is closed.
            const bool ownOk = !watched[next].revents || pass(client.own, client.upstream);
            const bool upstreamOk = !watched[next + 1].revents || pass(client.upstream, client.own);
            if (ownOk && upstreamOk) {
                open.push_back(client);
            } else {
                ::close(client.own);
                ::close(client.upstream);
            }
        }
        // True only for a round that started with at least one pair and ended with none.
        const bool lastLeft = !clients.empty() && open.empty();
        clients = std::move(open);
        // After this, poll watches only the wake pipe and any new connection attempt finds no
        // socket. m_reset is atomic because hasReset() reads it from another thread.
        if (lastLeft && listener >= 0) {
            // The reset: from now on no connection is taken.
            ::close(listener);
            ::unlink(m_socketPath.toLocal8Bit().constData());
            listener = -1;
            m_reset = true;
        }
    }
    for (const Client &client : clients) {
        ::close(client.own);
        ::close(client.upstream);
    }
    if (listener >= 0)
        ::close(listener);
}
