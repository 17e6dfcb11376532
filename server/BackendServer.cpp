/*
 * Builds the backend from its options and answers each HTTP request that the connection's guard
 * releases. handleRequest turns the Qt request into an ApiRequest, and dispatch matches it on the
 * router, applies any armed fault switch, authenticates signed-in routes and calls the route's
 * handler. write then sends the ApiResponse back. The stores, fault switches and options are
 * bundled into one ServerContext, which every route group and chat connection uses by reference.
 * WebSocket handshakes are vetted by refuseHandshake, called from the guard, before the upgrade;
 * each accepted socket becomes a ChatConnection owned by the server.
 */
#include "BackendServer.h"

#include "ChatConnection.h"
#include "GuardedTcpServer.h"
#include "HttpError.h"
#include "RequestGuard.h"

#include "platform/Log.h"

#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QWebSocket>

namespace {
QString preparedDataPath(const ServerOptions &options)
{
    // An empty dataPath falls back to the default folder. mkpath also succeeds when the folder
    // already exists, so only a folder that cannot be created throws.
    const QString path = options.dataPath.isEmpty() ? ServerOptions::defaultDataPath() : options.dataPath;
    if (!QDir().mkpath(path))
        throw DatabaseError(QStringLiteral("Cannot create the data folder %1").arg(path));
    // Made absolute so the database file and the models folder built from it do not depend on the
    // working directory.
    return QDir(path).absolutePath();
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    // The router and the fault switches match on the upper-cased enum key, so Get becomes "GET".
    // An unknown value gives an empty name.
    return QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method))).toUpper();
}

QString bearerToken(const QByteArray &authorization)
{
    // The scheme is compared case-insensitively. For "Bearer  abc " the seven characters of
    // "bearer " are dropped and the rest is trimmed, giving "abc". Any other header, including a
    // missing one, gives an empty token.
    const QByteArray value = authorization.trimmed();
    if (!value.toLower().startsWith("bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

bool isWebSocketUpgrade(const QHttpServerRequest &request)
{
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// "http://host:port" as this connection reached the server: its own address,
// so no request header can change the addresses written into answers.
QString originOf(const QTcpSocket &socket)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(GuardedTcpServer::plainAddress(socket.localAddress()).toString());
    url.setPort(socket.localPort());
    return url.toString();
}

bool isChatSocketPath(const QString &path)
{
    return path == QLatin1String("/ws/") || path == QLatin1String("/ws");
}

bool isValidDeviceKey(const QString &key)
{
    // An empty key fails, and so does one over 128 characters; the key must also pass the router's
    // id check.
    return !key.isEmpty() && key.size() <= 128 && Router::isValidId(key);
}
} // namespace

// Members are initialised in the order the header declares them. So m_dataPath exists before
// m_database opens its file inside it, every store gets the opened database, and m_context only
// refers to members already built.
BackendServer::BackendServer(ServerOptions options, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_options(std::move(options))
    , m_dataPath(preparedDataPath(m_options))
    , m_database(m_dataPath + QStringLiteral("/murrowvane.sqlite"), m_options.limits.databaseBusyTimeout)
    , m_tokens(m_database, m_options.accessTokenLifetime, m_options.refreshRotation)
    , m_users(m_database)
    , m_avatars(m_database)
    , m_companion(m_database)
    , m_personas(m_database)
    , m_chat(m_database)
    , m_serviceAvatars(m_database, m_dataPath + QStringLiteral("/models"), m_options.avatarTemplatesPath)
    , m_context{m_options, m_database, m_tokens,   m_users,          m_avatars,
                m_companion, m_personas, m_chat, m_serviceAvatars, m_faults}
    , m_authRoutes(m_context)
    , m_avatarRoutes(m_context)
    , m_avatarServiceRoutes(m_context)
    , m_avatarSettingsRoutes(m_context)
    , m_chatRoutes(m_context)
    , m_personaRoutes(m_context)
    , m_pageRoutes(m_context)
{
    // Configured fault rules are armed before any request can arrive; dispatch and the chat code
    // look them up by method and path.
    for (const FaultRule &rule : m_options.faults)
        m_faults.add(rule);
    m_authRoutes.registerOn(m_router);
    m_avatarRoutes.registerOn(m_router);
    m_avatarServiceRoutes.registerOn(m_router);
    m_avatarSettingsRoutes.registerOn(m_router);
    m_chatRoutes.registerOn(m_router);
    m_personaRoutes.registerOn(m_router);
    m_pageRoutes.registerOn(m_router);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &BackendServer::onNewWebSocket);
}

BackendServer::~BackendServer()
{
    // Chat connections hold references into this server: end them first.
    qDeleteAll(findChildren<ChatConnection *>(Qt::FindDirectChildrenOnly));
}

quint16 BackendServer::start()
{
    RequestGuard::Settings guard;
    guard.limits = m_options.limits;
    // Each WebSocket handshake is vetted in the guard through this callback before any upgrade
    // happens.
    guard.checkHandshake = [this](const RequestHead &head) { return refuseHandshake(head); };
    guard.logRefusals = m_options.logRequests;
    // The listener is parented to the server. When listen fails, it is deleted here and the
    // socket's error text goes into the AppError.
    auto *listener = new GuardedTcpServer(guard, this);
    if (!listener->listen(m_options.listenAddress, m_options.port)) {
        const QString error = listener->errorString();
        delete listener;
        throw AppError(QStringLiteral("Cannot listen on %1:%2: %3")
                           .arg(m_options.listenAddress.toString())
                           .arg(m_options.port)
                           .arg(error));
    }
    bind(listener);
    // With port 0 in the options the system picks the port; serverPort() reports the one actually
    // bound, and baseUrl uses it.
    m_port = listener->serverPort();
    return m_port;
}

QUrl BackendServer::baseUrl() const
{
    QHostAddress address = m_options.listenAddress;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        address = QHostAddress::LocalHost;
    else if (address == QHostAddress::AnyIPv6)
        address = QHostAddress::LocalHostIPv6;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(m_port);
    return url;
}

bool BackendServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only what the connection's guard hands over in its turn is answered.
    const std::optional<bool> keepAlive = RequestGuard::takeKeepAlive(socket);
    // Returning true tells the Qt server that the request was handled, so nothing else answers it.
    if (!keepAlive)
        return true;
    // A handshake the guard lets through has passed refuseHandshake(): the
    // WebSocket server answers it.
    if (isWebSocketUpgrade(request))
        return true;

    // The origin comes from the socket, not from a Host header.
    ApiRequest api;
    api.method = methodName(request.method());
    api.url = request.url();
    api.path = api.url.path();
    api.query = QUrlQuery(api.url);
    api.headers = request.headers();
    api.body = request.body();
    api.origin = originOf(*socket);
    ApiResponse response;
    // HttpError keeps its own status and text. A busy database is answered 503 with a one-second
    // Retry-After. Any other exception is logged and answered 500 without its details.
    try {
        response = dispatch(api);
    } catch (const HttpError &error) {
        response = ApiResponse::error(error.status(), error.description());
    } catch (const DatabaseBusyError &error) {
        Log::write(QStringLiteral("⚠️ Server: %1 %2: %3")
                       .arg(QString::fromLatin1(api.method), api.path, error.description()));
        response = ApiResponse::error(503, DatabaseBusyError::clientText());
        response.withHeader("Retry-After", "1");
    } catch (const std::exception &error) {
        Log::write(QStringLiteral("❌ Server: %1 %2 failed: %3")
                       .arg(QString::fromLatin1(api.method), api.path, QString::fromUtf8(error.what())));
        response = ApiResponse::error(500, QStringLiteral("Internal server error"));
    }
    // Only the path and query are logged, through Log::redacted. A dropped answer is logged as
    // "dropped" instead of a status.
    if (m_options.logRequests) {
        QUrl shown;
        shown.setPath(api.path);
        shown.setQuery(api.query);
        Log::write(QStringLiteral("🌐 Server: %1 %2 → %3")
                       .arg(QString::fromLatin1(api.method), Log::redacted(shown),
                            response.dropConnection ? QStringLiteral("dropped") : QString::number(response.status)));
    }
    write(request, socket, response, *keepAlive);
    return true;
}

ApiResponse BackendServer::dispatch(ApiRequest &request)
{
    // The router decides first, before any fault or authentication check. An unknown path gives
    // 404; a known path with the wrong method gives 405 with the accepted methods in Allow; a
    // parameter outside [A-Za-z0-9_-]+ gives 400.
    const Router::Match match = m_router.match(request.method, request.path);
    switch (match.kind) {
    case Router::Match::Kind::NotFound:
        return ApiResponse::error(404, QStringLiteral("Not found"));
    case Router::Match::Kind::MethodNotAllowed:
        return ApiResponse::error(405, QStringLiteral("Method not allowed"))
            .withHeader("Allow", match.allowedMethods.join(", "));
    case Router::Match::Kind::BadParameter:
        return ApiResponse::error(400, QStringLiteral("Invalid %1: use [A-Za-z0-9_-]+").arg(match.badParameter));
    case Router::Match::Kind::Found:
        break;
    }
    // Faults are looked up only for matched routes, and before authentication, so a fault answers
    // a signed-in route even when the request has no token.
    if (const auto fault = m_faults.take(request.method, request.path)) {
        switch (*fault) {
        case FaultMode::ServerError:
            return ApiResponse::error(500, QStringLiteral("Internal server error"));
        case FaultMode::Unauthorized:
            return ApiResponse::error(401, QStringLiteral("Not authenticated"));
        case FaultMode::Drop:
            return ApiResponse::dropped();
        }
    }
    request.params = match.params;
    // For SignedIn routes, the refusal that authenticate fills in is the answer, and the handler
    // never runs.
    if (match.route->access == Router::Access::SignedIn) {
        ApiResponse refusal;
        if (!authenticate(request, request.header("authorization"), &refusal))
            return refusal;
    }
    return match.route->handler(request);
}

bool BackendServer::authenticate(ApiRequest &request, const QByteArray &authorization, ApiResponse *refusal)
{
    // A bad or missing token gives 401 with WWW-Authenticate: Bearer. A good token without a
    // usable, trimmed X-Device-Key gives 400. On success, the key is stored on the request's
    // AuthContext.
    const auto context = m_tokens.verifyAccessToken(bearerToken(authorization));
    if (!context) {
        *refusal = ApiResponse::error(401, QStringLiteral("Not authenticated"));
        refusal->withHeader("WWW-Authenticate", "Bearer");
        return false;
    }
    const QString deviceKey = QString::fromLatin1(request.header("x-device-key")).trimmed();
    if (!isValidDeviceKey(deviceKey)) {
        *refusal = ApiResponse::error(400, QStringLiteral("Missing or invalid X-Device-Key header"));
        return false;
    }
    request.auth = *context;
    request.auth.deviceKey = deviceKey;
    return true;
}

std::optional<RequestHead::Refusal> BackendServer::refuseHandshake(const RequestHead &head)
{
    // The raw request target is parsed here. Refusals come in a fixed order: path (404), fault or
    // token (401), device key (400), avatar id format (400), then avatar ownership (404). An empty
    // avatar_id is allowed and means no avatar.
    const QUrl url = QUrl::fromEncoded(head.target);
    const QUrlQuery query(url);
    const QString avatar = query.queryItemValue(QStringLiteral("avatar_id"), QUrl::FullyDecoded);
    try {
        std::optional<AuthContext> auth;
        if (!isChatSocketPath(url.path()))
            return RequestHead::Refusal{404, QStringLiteral("Not found")};
        // Only Unauthorized faults are looked up here, and when one trips, the token is not
        // checked.
        if (m_faults.take("GET", QStringLiteral("/ws/"), {FaultMode::Unauthorized})
            || !(auth = m_tokens.verifyAccessToken(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded))))
            return RequestHead::Refusal{401, QStringLiteral("Not authenticated")};
        if (!isValidDeviceKey(query.queryItemValue(QStringLiteral("device_key"), QUrl::FullyDecoded)))
            return RequestHead::Refusal{400, QStringLiteral("Missing or invalid device_key")};
        // The format check comes before the lookup, so a malformed id never reaches the database.
        if (!avatar.isEmpty() && !Router::isValidId(avatar))
            return RequestHead::Refusal{400, QStringLiteral("Invalid avatar_id")};
        // Someone else's avatar is as unknown as one nobody has.
        if (!avatar.isEmpty() && !m_avatars.find(auth->userId, avatar))
            return RequestHead::Refusal{404, QStringLiteral("Avatar not found")};
    } catch (const DatabaseBusyError &error) {
        Log::write(QStringLiteral("⚠️ Server: chat socket: %1").arg(error.description()));
        return RequestHead::Refusal{503, DatabaseBusyError::clientText()};
    } catch (const std::exception &error) {
        Log::write(QStringLiteral("❌ Server: chat socket failed: %1").arg(QString::fromUtf8(error.what())));
        return RequestHead::Refusal{500, QStringLiteral("Internal server error")};
    }
    // With no refusal, the handshake goes on to the WebSocket server, and onNewWebSocket receives
    // the accepted socket.
    return std::nullopt;
}

void BackendServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // keepAlive is false, so the answer says close and the connection ends after it.
    write(request, socket, ApiResponse::error(404, QStringLiteral("Not found")), false);
}

void BackendServer::onNewWebSocket()
{
    // Drains every pending socket in one call.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        const QUrlQuery query(socket->requestUrl());
        std::optional<AuthContext> context;
        try {
            // The token is verified again from the socket's own URL. A verification failure closes
            // with BadOperation, a rejected token closes with PolicyViolated, and the loop moves
            // on to the next socket.
            context = m_tokens.verifyAccessToken(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        } catch (const std::exception &error) {
            Log::write(QStringLiteral("❌ Server: chat socket failed: %1").arg(QString::fromUtf8(error.what())));
            socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("Internal server error"));
            continue;
        }
        if (!context) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not authenticated"));
            continue;
        }
        AuthContext auth = *context;
        auth.deviceKey = query.queryItemValue(QStringLiteral("device_key"), QUrl::FullyDecoded);
        const QString avatar = query.queryItemValue(QStringLiteral("avatar_id"), QUrl::FullyDecoded);
        // The ChatConnection takes over the socket and is a child of the server, so the server's
        // destructor deletes any that remain.
        new ChatConnection(std::move(socket), auth, avatar.isEmpty() ? std::nullopt : std::optional<QString>(avatar),
                           m_context, this);
    }
}

void BackendServer::write(const QHttpServerRequest &request, QTcpSocket *socket, const ApiResponse &response,
                          bool keepAlive)
{
    // A dropped response aborts the socket without writing anything, which is how the Drop fault
    // reaches the client.
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    // Said either way: an HTTP/1.0 client keeps the connection only when told.
    responder.writeHeader("Connection", keepAlive ? "keep-alive" : "close");
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto &[name, value] : response.headers)
        responder.writeHeader(name, value);
    // Content-Length always states the body's size, but the body itself is written only when
    // answersWithBody allows it for the request's method.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(ApiResponse::answersWithBody(methodName(request.method())) ? response.body : QByteArray());
}
