/*
 * Builds the shared base of client errors and the stock wording for an unusable answer.
 */
#include "ClientError.h"

ClientError::ClientError(QString description, int statusCode, std::optional<QString> serverMessage)
    : AppError(std::move(description))
    , m_statusCode(statusCode)
    , m_serverMessage(std::move(serverMessage))
{
}

QString ClientError::answerDescription(QStringView request, int statusCode)
{
    // Status 0 means there was no HTTP status, so the answer could not be read rather than being
    // refused.
    return statusCode ? QStringLiteral("The server answered the %1 request with status %2.").arg(request).arg(statusCode)
                      : QStringLiteral("The server's answer to the %1 request was not valid.").arg(request);
}
