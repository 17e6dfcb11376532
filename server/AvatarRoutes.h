#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// The user's avatar records and their overview (persona summary and
// relationship state per avatar).
class AvatarRoutes
{
public:
    explicit AvatarRoutes(ServerContext &context);
    void registerOn(Router &router);

private:
    ApiResponse list(ApiRequest &request);
    ApiResponse create(ApiRequest &request);
    ApiResponse overview(ApiRequest &request);
    ApiResponse update(ApiRequest &request);
    ApiResponse remove(ApiRequest &request);
    ApiResponse setActive(ApiRequest &request);

    ServerContext &m_context;
};
