#pragma once

#include "platform/AppError.h"

// The error of the persona client (PersonaProfileService), also thrown by
// the avatar runtime-settings client. Views never show its description:
// they show fixed texts of their own.
class PersonaError : public AppError
{
public:
    enum class Kind { networkError, decodingError, invalidURL, invalidResponse, notAuthenticated };

    // underlying: the description of the error that caused it.
    static PersonaError networkError(const QString &underlying);
    static PersonaError decodingError(const QString &underlying);
    static PersonaError invalidURL();
    // statusCode: the status that was not accepted, 0 when none applies.
    static PersonaError invalidResponse(int statusCode = 0);
    static PersonaError notAuthenticated();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }

private:
    PersonaError(Kind kind, const QString &description, int statusCode = 0);

    Kind m_kind;
    int m_statusCode;
};
