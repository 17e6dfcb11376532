/*
 * Declares the persona route handlers; registerOn binds each private handler to its method and
 * path. Each handler takes the parsed request and either returns a response or throws. The class
 * keeps only a reference to the server context, which must outlive it.
 */
#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

class Router;
struct ServerContext;

// Presets, the builder's dictionaries, shared profiles (templates) and each
// avatar's persona profile.
class PersonaRoutes
{
public:
    explicit PersonaRoutes(ServerContext &context);
    void registerOn(Router &router);

private:
    ApiResponse presets(ApiRequest &request);
    ApiResponse dictionaries(ApiRequest &request);
    ApiResponse templates(ApiRequest &request);
    ApiResponse createTemplate(ApiRequest &request);
    ApiResponse getTemplate(ApiRequest &request);
    ApiResponse updateTemplate(ApiRequest &request);
    ApiResponse deleteTemplate(ApiRequest &request);
    ApiResponse getProfile(ApiRequest &request);
    ApiResponse putProfile(ApiRequest &request);
    ApiResponse deleteProfile(ApiRequest &request);

    ServerContext &m_context;
};
