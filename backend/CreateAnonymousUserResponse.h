#pragma once

#include <QString>

class JsonReader;

// The backend's reply when it has made an anonymous avatar-service user.
struct CreateAnonymousUserResponse
{
    QString id;
    QString token;

    // "id" and "token", both required. Throws DecodingError.
    static CreateAnonymousUserResponse decode(const JsonReader &json);
};
