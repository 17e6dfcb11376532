#pragma once

#include <QString>

class JsonReader;

// A token pair with its lifetime, as the refresh route returns it and the
// callback exchange builds it from reply headers.
struct AuthTokens
{
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0; // seconds

    // Keys "access_token", "refresh_token", "token_type", "expires_in", all
    // required. Throws DecodingError.
    static AuthTokens decode(const JsonReader &json);
    bool operator==(const AuthTokens &) const = default;
};
