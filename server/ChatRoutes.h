#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// The chat's REST half: topics (paged, searched, deleted) and the user's
// messages page by page, newest first.
class ChatRoutes
{
public:
    explicit ChatRoutes(ServerContext &context);
    void registerOn(Router &router);

private:
    ApiResponse topics(ApiRequest &request);
    ApiResponse search(ApiRequest &request);
    ApiResponse deleteTopic(ApiRequest &request);
    ApiResponse messages(ApiRequest &request);

    ServerContext &m_context;
};
