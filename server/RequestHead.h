#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The head of one HTTP request as the connection guard reads it, before the
// HTTP server's own parser does. It is read strictly, so that the two can
// never disagree on where a request ends: anything either parser could read
// in more than one way is refused instead (folded or white-spaced header
// names, repeated lengths, transfer codings, line breaks other than CRLF).
struct RequestHead
{
    struct Refusal
    {
        int status = 400;
        QString detail;
    };

    QByteArray method;
    QByteArray target;
    qint64 contentLength = 0;
    // A WebSocket handshake: a GET without a body asking to upgrade.
    bool webSocketUpgrade = false;
    // Whether the connection stays open for another request after the
    // answer: in HTTP/1.1 unless the client asks to close it, in HTTP/1.0
    // only when it asks to keep it.
    bool keepAlive = true;

    // Reads a complete head: the request line and header lines, each ending
    // in CRLF, without the empty line after them. Returns the head, or what
    // to answer instead.
    static RequestHead parse(QByteArrayView head, std::optional<Refusal> *refusal);

    // The method of a head that may still be arriving: the request line's
    // first word, once the space after it has come; empty before that.
    static QByteArrayView methodOf(QByteArrayView head);

    // Where in `bytes` the first line break that is not CRLF sits (a lone CR
    // or LF), from `from` on; -1 when there is none. A CR at the very end
    // may still get its LF.
    static qsizetype strayLineBreak(QByteArrayView bytes, qsizetype from);
};
