#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// The per-avatar runtime switches and the resets of relationship, dynamic
// tone and long-term memory.
class AvatarSettingsRoutes
{
public:
    explicit AvatarSettingsRoutes(ServerContext &context);
    void registerOn(Router &router);

private:
    ApiResponse get(ApiRequest &request);
    ApiResponse put(ApiRequest &request);
    ApiResponse resetRelationship(ApiRequest &request);
    ApiResponse resetTone(ApiRequest &request);
    ApiResponse resetMemory(ApiRequest &request);

    qint64 avatarIdOf(const ApiRequest &request) const;

    ServerContext &m_context;
};
