#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"
#include "AuthRoutes.h"
#include "AvatarRoutes.h"
#include "AvatarServiceRoutes.h"
#include "AvatarSettingsRoutes.h"
#include "AvatarStore.h"
#include "ChatRoutes.h"
#include "ChatStore.h"
#include "CompanionStore.h"
#include "Database.h"
#include "FaultSwitches.h"
#include "PageRoutes.h"
#include "PersonaRoutes.h"
#include "PersonaStore.h"
#include "RequestHead.h"
#include "Router.h"
#include "ServerContext.h"
#include "ServerOptions.h"
#include "ServiceAvatarStore.h"
#include "TokenService.h"
#include "UserStore.h"

#include <QAbstractHttpServer>
#include <QUrl>

#include <memory>
#include <optional>

// The local backend: one HTTP server with the WebSocket chat on the same
// port, its data in one folder (SQLite database and avatar files).
class BackendServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // Opens the data folder; throws DatabaseError when it cannot be used.
    explicit BackendServer(ServerOptions options, QObject *parent = nullptr);
    ~BackendServer() override;

    // Starts listening; returns the port. Throws AppError when it cannot.
    quint16 start();
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    QString dataPath() const { return m_dataPath; }

    ServerContext &context() { return m_context; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ApiResponse dispatch(ApiRequest &request);
    bool authenticate(ApiRequest &request, const QByteArray &token, ApiResponse *refusal);
    // What a chat socket's handshake is answered instead of its 101, if
    // anything: checked in its turn, after the requests before it.
    std::optional<RequestHead::Refusal> refuseHandshake(const RequestHead &head);
    void onNewWebSocket();
    // keepAlive false: the answer says so, and the connection's guard closes
    // it after the answer.
    void write(const QHttpServerRequest &request, QTcpSocket *socket, const ApiResponse &response, bool keepAlive);

    ServerOptions m_options;
    QString m_dataPath;
    Database m_database;
    TokenService m_tokens;
    UserStore m_users;
    AvatarStore m_avatars;
    CompanionStore m_companion;
    PersonaStore m_personas;
    ChatStore m_chat;
    ServiceAvatarStore m_serviceAvatars;
    FaultSwitches m_faults;
    ServerContext m_context;
    Router m_router;
    AuthRoutes m_authRoutes;
    AvatarRoutes m_avatarRoutes;
    AvatarServiceRoutes m_avatarServiceRoutes;
    AvatarSettingsRoutes m_avatarSettingsRoutes;
    ChatRoutes m_chatRoutes;
    PersonaRoutes m_personaRoutes;
    PageRoutes m_pageRoutes;
    quint16 m_port = 0;
};
