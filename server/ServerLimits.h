#pragma once

#include <QtGlobal>

#include <chrono>

// Every limit and time-out of one server. The defaults are what the server
// runs with; tests shorten the time-outs to see them act. The README lists
// them all: keep it in step.
struct ServerLimits
{
    // One HTTP request. Heads and bodies over these sizes are refused before
    // the body is read (431, 413).
    qsizetype maxHeadBytes = 32 * 1024;
    qint64 maxBodyBytes = 1024 * 1024;
    // From the first byte of a head (of a new connection's first head: from
    // the connection's start) to its end, and from the end of the head to
    // the end of its body, in all (408 and closed after either; a new
    // connection that sends nothing is closed without an answer). They stand
    // still while the guard holds the client's requests back.
    std::chrono::milliseconds headTimeout = std::chrono::seconds(10);
    std::chrono::milliseconds bodyTimeout = std::chrono::seconds(30);
    // A client that takes none of what it was sent for this long is cut with
    // a reset, whatever it sends meanwhile; a connection that owes nothing
    // and gets no next request for this long is closed quietly.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // Answers written for one connection that the client has not taken yet:
    // past this the server takes no further request of that connection (its
    // bytes wait unread, and their head and body times stand still) until
    // the client has read below it again; a client that reads nothing for
    // the idle time is cut. A single answer may go past it; the next one
    // waits.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    // Connections open at once from one address (HTTP and chat sockets); the
    // next one is answered 429 and closed.
    int maxConnectionsPerPeer = 128;

    // The chat socket: a frame or message over this size closes it (1009)
    // before the frame is read; a socket that sends nothing at all (no frame,
    // no answer to the server's ping) for the idle time is closed (1001).
    // The application pings every 15 s.
    qint64 maxChatFrameBytes = 1024 * 1024;
    std::chrono::milliseconds chatIdleTimeout = std::chrono::seconds(60);

    // How long a statement waits for a database locked by another process
    // before the request is answered 503. It blocks the server meanwhile.
    std::chrono::milliseconds databaseBusyTimeout = std::chrono::milliseconds(100);

    // The creator page: avatars one creator user may export (new versions of
    // one avatar do not count; 429 beyond), and the anonymous creator users
    // (made by visits without a token or cookie) kept at once and for how
    // long, each with the avatars it exported that no account has added.
    int maxAvatarsPerCreatorUser = 50;
    int maxAnonymousCreatorUsers = 100;
    std::chrono::seconds anonymousCreatorLifetime = std::chrono::hours(24);
};
