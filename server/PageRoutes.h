#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// Public pages: the welcome page, the update feed and its release page, and
// a health check for scripts that wait for the server.
class PageRoutes
{
public:
    explicit PageRoutes(ServerContext &context);
    void registerOn(Router &router);

private:
    ApiResponse welcome(ApiRequest &request);
    ApiResponse appcast(ApiRequest &request);
    ApiResponse releasePage(ApiRequest &request);
    ApiResponse health(ApiRequest &request);

    QString offeredVersion() const;

    ServerContext &m_context;
    QString m_publishedAt;
};
