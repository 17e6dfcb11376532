/*
 * Reads the head of an HTTP/1.x request strictly and refuses, with a status and a text, anything
 * that could be read in two ways. parse first refuses any line break that is not CRLF. It then
 * splits the head into lines and checks the request line: a method token, one target, the version,
 * and a method from a fixed list. Next it walks the header lines once, gathering Content-Length,
 * Host, Upgrade, Connection and the WebSocket fields into locals, and applies the rules that join
 * several fields only after that walk. methodOf and strayLineBreak also serve heads still
 * arriving, and parse reuses strayLineBreak on the whole head.
 */
#include "RequestHead.h"

#include <QList>
#include <QUrl>

#include <algorithm>

namespace {
bool isTokenChar(char c)
{
    // Letters and digits are tested by ASCII range. A byte above 0x7f fails both this test and the
    // list below, so a token is ASCII only.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The other token characters are visible punctuation. Separators such as '(', ',', '/', ':'
    // and '"' are left out.
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    // An empty text is no token. So a request line that starts with a space, or a header line that
    // starts with a colon, is refused.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Control characters other than the tab; CR and LF never reach here.
bool hasControlCharacter(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The byte is read unsigned, so bytes from 0x80 up pass. Only C0 controls other than the
        // tab, and DEL, are caught.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether a comma-separated header value lists `token` ("keep-alive, Upgrade").
bool listsToken(QByteArrayView value, QByteArrayView token)
{
    qsizetype start = 0;
    // The loop runs while start equals the size, so the empty element after a trailing comma is
    // also tried. Tracing "keep-alive, Upgrade" for "upgrade": the first slice is "keep-alive";
    // start becomes 11, no comma is left, and " Upgrade" trimmed matches regardless of case. Then
    // start is one past the end and the loop stops.
    while (start <= value.size()) {
        qsizetype end = value.indexOf(',', start);
        if (end < 0)
            end = value.size();
        if (equalsIgnoringCase(value.sliced(start, end - start).trimmed(), token))
            return true;
        start = end + 1;
    }
    return false;
}

bool isChatSocketTarget(QByteArrayView target)
{
    const qsizetype query = target.indexOf('?');
    const QByteArrayView path = query < 0 ? target : target.first(query);
    return path == "/ws/" || path == "/ws";
}

// Whether a handshake's Host makes the host of its URL the way Qt's
// WebSocket server builds it: a host, and no user.
bool namesHost(QByteArrayView target, QByteArrayView host)
{
    // Every Host byte must be visible ASCII. Spaces, controls and bytes from 0x7f up are refused
    // before QUrl reads the text.
    const bool visible = std::all_of(host.begin(), host.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (!visible)
        return false;
    QUrl url = QUrl::fromEncoded(target.toByteArray());
    // An origin-form target such as "/ws" has no authority, so Host becomes its authority, and a
    // Host carrying a user part is refused. An absolute target keeps its own authority, and Host
    // is not consulted.
    if (url.isRelative()) {
        url.setAuthority(QString::fromLatin1(host));
        if (!url.userName().isNull())
            return false;
    }
    return !url.host().isEmpty();
}

// The methods the routes answer; anything else is not for this server.
bool isKnownMethod(QByteArrayView method)
{
    // The comparison is exact and case-sensitive. "get" is a valid token but is not listed, so it
    // is answered 501 rather than 400.
    static const QByteArrayView known[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    return std::find(std::begin(known), std::end(known), method) != std::end(known);
}
} // namespace

QByteArrayView RequestHead::methodOf(QByteArrayView head)
{
    const qsizetype space = head.indexOf(' ');
    const qsizetype lineEnd = head.indexOf('\r');
    // The result is empty when no space has come yet, or when a CR comes before the first space.
    // "GET /x" gives "GET"; "BREW\r\nHost: a" gives empty, since the request line ended without a
    // space.
    return space < 0 || (lineEnd >= 0 && lineEnd < space) ? QByteArrayView() : head.first(space);
}

qsizetype RequestHead::strayLineBreak(QByteArrayView bytes, qsizetype from)
{
    // A negative start is taken as 0.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An LF at index 0 has no CR before it within `bytes` and is reported.
        if (c == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return i;
        // A CR as the last byte is not reported, because its LF may still arrive. parse checks
        // that case itself with endsWith('\r').
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) != '\n')
            return i;
    }
    return -1;
}

RequestHead RequestHead::parse(QByteArrayView head, std::optional<Refusal> *refusal)
{
    RequestHead result;
    const auto refuse = [&](int status, const QString &detail) {
        *refusal = Refusal{status, detail};
        return result;
    };
    // The caller tells success from refusal by whether `*refusal` is empty, so a value from an
    // earlier call must not linger.
    refusal->reset();
    if (strayLineBreak(head, 0) >= 0 || head.endsWith('\r'))
        return refuse(400, QStringLiteral("Lines of a request head must end in CRLF"));

    QList<QByteArrayView> lines;
    // `lines` is never empty. An empty head yields one empty line, which fails as a malformed
    // request line. A head that ends in CRLF yields a final empty line, which has no colon and is
    // refused as a malformed header line.
    for (qsizetype start = 0; start <= head.size();) {
        qsizetype end = head.indexOf("\r\n", start);
        if (end < 0)
            end = head.size();
        lines.append(head.sliced(start, end - start));
        start = end + 2;
    }

    // The request line: METHOD SP target SP HTTP/1.x
    const QByteArrayView requestLine = lines.first();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    // There must be exactly two spaces. "GET  / HTTP/1.1" finds a third one and is refused, and so
    // does a target containing a space.
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0 || hasControlCharacter(requestLine))
        return refuse(400, QStringLiteral("Malformed request line"));
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    if (!isToken(method) || target.isEmpty())
        return refuse(400, QStringLiteral("Malformed request line"));
    // The comparison is exact: "HTTP/2.0" and "http/1.1" both get 505. The checks run in a fixed
    // order: a malformed line gets 400 before the version's 505, and that comes before an unknown
    // method's 501.
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refuse(505, QStringLiteral("Only HTTP/1.0 and HTTP/1.1 are served"));
    if (!isKnownMethod(method))
        return refuse(501, QStringLiteral("Method not implemented"));
    result.method = method.toByteArray();
    result.target = target.toByteArray();

    // Qt's own header reader takes no more than this many; past it, it
    // drops them all and would read another request than this one.
    constexpr qsizetype maxHeaderFields = 100;
    // Every line after the request line is a header line. A head with 101 of them gets 431.
    if (lines.size() - 1 > maxHeaderFields)
        return refuse(431, QStringLiteral("More than %1 header fields").arg(maxHeaderFields));

    bool hasLength = false;
    bool hasHost = false;
    QByteArrayView host;
    int connectionLines = 0;
    QList<QByteArrayView> webSocketKeys;
    QList<QByteArrayView> webSocketVersions;
    bool hasTransferCoding = false;
    std::optional<QByteArrayView> upgrade;
    bool connectionUpgrade = false;
    bool connectionClose = false;
    bool connectionKeepAlive = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refuse(400, QStringLiteral("Folded header lines are not accepted"));
        const qsizetype colon = line.indexOf(':');
        // A name is a token: no white space before the colon or inside it.
        if (colon < 0 || !isToken(line.first(colon)))
            return refuse(400, QStringLiteral("Malformed header line"));
        // This runs over the whole line, so it covers the value; a tab inside the value is
        // allowed.
        if (hasControlCharacter(line))
            return refuse(400, QStringLiteral("Control characters in a header"));
        const QByteArrayView name = line.first(colon);
        // Spaces and tabs around the value are dropped, so "Content-Length:  12 " is read as "12".
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (equalsIgnoringCase(name, "content-length")) {
            if (hasLength)
                return refuse(400, QStringLiteral("More than one Content-Length"));
            hasLength = true;
            // At most 15 digits, so toLongLong cannot overflow: 999999999999999 is far below 2^63.
            // Leading zeros pass; a sign, such as "+5" or "-1", does not. A second Content-Length
            // is refused even when it repeats the same number.
            const bool digits = !value.isEmpty() && value.size() <= 15
                                && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return refuse(400, QStringLiteral("Invalid Content-Length"));
            result.contentLength = value.toLongLong();
        } else if (equalsIgnoringCase(name, "transfer-encoding")) {
            // Only its presence is noted. It is refused with 411 after the walk, and the
            // missing-Host check for HTTP/1.1 comes before that.
            hasTransferCoding = true;
        } else if (equalsIgnoringCase(name, "host")) {
            if (hasHost)
                return refuse(400, QStringLiteral("More than one Host"));
            hasHost = true;
            // This is a view into `head`, used only within this call.
            host = value;
        } else if (equalsIgnoringCase(name, "upgrade")) {
            if (upgrade)
                return refuse(400, QStringLiteral("More than one Upgrade"));
            upgrade = value;
        } else if (equalsIgnoringCase(name, "sec-websocket-key")) {
            // Keys and versions are gathered as lists rather than overwritten, so that a repeated
            // one can be refused by count later.
            webSocketKeys.append(value);
        } else if (equalsIgnoringCase(name, "sec-websocket-version")) {
            webSocketVersions.append(value);
        } else if (equalsIgnoringCase(name, "connection")) {
            // Connection lines are counted, and their tokens are combined over all of those lines.
            ++connectionLines;
            connectionUpgrade = connectionUpgrade || listsToken(value, "upgrade");
            connectionClose = connectionClose || listsToken(value, "close");
            connectionKeepAlive = connectionKeepAlive || listsToken(value, "keep-alive");
        }
    }
    const bool http11 = version == "HTTP/1.1";
    if (http11 && !hasHost)
        return refuse(400, QStringLiteral("An HTTP/1.1 request needs a Host header"));
    // Close wins over keep-alive. HTTP/1.1 with "close, keep-alive" gives false. HTTP/1.0 with
    // "keep-alive" gives true, and without it false.
    result.keepAlive = !connectionClose && (http11 || connectionKeepAlive);
    if (hasTransferCoding)
        return refuse(411, QStringLiteral("Send the body with a Content-Length"));
    if (upgrade) {
        // Only the chat socket's handshake may upgrade: a plain GET without a
        // body. Anything else would reach the server's parser half read.
        const bool handshake = equalsIgnoringCase(*upgrade, "websocket") && connectionUpgrade
                               && result.method == "GET" && result.contentLength == 0;
        if (!handshake)
            return refuse(400, QStringLiteral("Only a GET without a body may upgrade, to a WebSocket"));
        // This comes after the shape check, so a well-formed handshake to another path gets 404
        // rather than 400.
        if (!isChatSocketTarget(result.target))
            return refuse(404, QStringLiteral("Not found"));
        // What the WebSocket server needs of a handshake, refused here with
        // an answer rather than there with none.
        if (!http11)
            return refuse(400, QStringLiteral("A WebSocket handshake needs HTTP/1.1"));
        // Qt's WebSocket server reads a request line only whole within 8192
        // bytes with its CRLF, and a header line of at most 8192 bytes; on a
        // longer one it closes without an answer.
        constexpr qsizetype maxHandshakeLine = 8192;
        const auto isLong = [](QByteArrayView line) { return line.size() > maxHandshakeLine; };
        // The request line is counted with its CRLF, the header lines without it. A request line
        // of 8190 bytes passes and one of 8191 is refused. A header line of exactly 8192 bytes
        // passes.
        if (requestLine.size() + 2 > maxHandshakeLine || std::any_of(lines.cbegin() + 1, lines.cend(), isLong))
            return refuse(431, QStringLiteral("A WebSocket handshake's lines are at most %1 bytes").arg(maxHandshakeLine));
        if (host.isEmpty())
            return refuse(400, QStringLiteral("A WebSocket handshake needs a Host"));
        if (!namesHost(result.target, host))
            return refuse(400, QStringLiteral("A WebSocket handshake needs a Host that names a host"));
        // There must be exactly one Connection line, even if a second one also lists upgrade.
        if (connectionLines != 1)
            return refuse(400, QStringLiteral("A WebSocket handshake needs one Connection header"));
        if (webSocketVersions.size() != 1 || webSocketVersions.first() != "13")
            return refuse(400, QStringLiteral("A WebSocket handshake needs Sec-WebSocket-Version: 13"));
        const auto key = webSocketKeys.size() == 1
                             ? QByteArray::fromBase64Encoding(webSocketKeys.first().toByteArray(),
                                                              QByteArray::AbortOnBase64DecodingErrors)
                             : QByteArray::FromBase64Result{{}, QByteArray::Base64DecodingStatus::IllegalInputLength};
        if (!key || key.decoded.size() != 16)
            return refuse(400, QStringLiteral("A WebSocket handshake needs a Sec-WebSocket-Key of 16 bytes in base64"));
        result.webSocketUpgrade = true;
    }
    return result;
}
