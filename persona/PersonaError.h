#pragma once

#include "platform/ClientError.h"

enum class PersonaErrorKind { networkError, decodingError, invalidURL, invalidResponse, notAuthenticated };

// The error of the persona client (PersonaProfileService), also thrown by
// the avatar runtime-settings client. Views never show its description:
// they show fixed texts of their own.
class PersonaError : public ClientErrorOf<PersonaErrorKind>
{
public:
    // underlying: the description of the error that caused it.
    static PersonaError networkError(const QString &underlying);
    static PersonaError decodingError(const QString &underlying);
    static PersonaError invalidURL();
    // statusCode: the status that was not accepted, 0 when none applies;
    // serverMessage: what the server said with it.
    static PersonaError invalidResponse(int statusCode = 0, std::optional<QString> serverMessage = {});
    static PersonaError notAuthenticated();

private:
    using ClientErrorOf::ClientErrorOf;
};
