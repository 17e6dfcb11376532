#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// The avatar-service stand-in under /rpm/: model, metadata and thumbnail
// downloads, and the creator page that talks to the application through
// postMessage (frame ready, subscription, user set, avatar exported).
class AvatarServiceRoutes
{
public:
    explicit AvatarServiceRoutes(ServerContext &context);
    void registerOn(Router &router);

    static constexpr const char *cookieName = "rpm-uid";

private:
    ApiResponse model(ApiRequest &request);
    ApiResponse metadata(ApiRequest &request);
    ApiResponse thumbnail(ApiRequest &request);
    ApiResponse creatorPage(ApiRequest &request);
    ApiResponse preview(ApiRequest &request);
    ApiResponse exportAvatar(ApiRequest &request);

    QString creatorUserOf(const ApiRequest &request, bool *fromCookie);
    QString newAnonymousCreatorUser();

    ServerContext &m_context;
};
