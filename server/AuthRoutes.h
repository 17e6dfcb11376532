#pragma once

#include "ApiRequest.h"
#include "ApiResponse.h"

#include <QUrl>

#include <optional>

class Router;
struct ServerContext;

// Sign-in and users: the stand-in of the providers' sign-in (authorize, the
// sign-in page, its Continue, the code exchange), token refresh and
// sign-out, the user record and profile, and the avatar-service users.
class AuthRoutes
{
public:
    explicit AuthRoutes(ServerContext &context);
    void registerOn(Router &router);

    // The redirect URL carried in an OAuth state (base64url JSON with
    // "redirect_url"), when the state is well formed and the URL is one the
    // sign-in may return to: the application's callback
    // "<callback scheme>://oauth/callback" or a loopback http(s) address.
    std::optional<QUrl> redirectUrlOfState(const QString &state) const;

private:
    QString requireState(const std::optional<QString> &state) const;
    ApiResponse authorize(ApiRequest &request);
    ApiResponse signInPage(ApiRequest &request);
    ApiResponse consent(ApiRequest &request);
    ApiResponse callback(ApiRequest &request);
    ApiResponse refresh(ApiRequest &request);
    ApiResponse logout(ApiRequest &request);
    ApiResponse currentUser(ApiRequest &request);
    ApiResponse updateProfile(ApiRequest &request);
    ApiResponse createAnonymousRpmUser(ApiRequest &request);
    ApiResponse creatorToken(ApiRequest &request);
    ApiResponse linkRpmUser(ApiRequest &request);

    ServerContext &m_context;
};
