#pragma once

#include "AppError.h"
#include "JsonReader.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The error of a client of another program (the backend, the avatar service,
// the Node.js runtime and its downloads). Each client names its own error
// type and cases (AuthError, RPMAPIError, ...) and fixes the description of
// each case; they share the HTTP status behind a failure (0 when none) and
// the message the server sent with it, when it sent one.
class ClientError : public AppError
{
public:
    int statusCode() const noexcept { return m_statusCode; }
    // The reply's body as text, for a refused request; nothing when there
    // was none or it was not UTF-8.
    const std::optional<QString> &serverMessage() const noexcept { return m_serverMessage; }

protected:
    ClientError(QString description, int statusCode, std::optional<QString> serverMessage);

    // "The server answered the <request> request with status <status>.", or
    // for status 0 "The server's answer to the <request> request was not valid."
    static QString answerDescription(QStringView request, int statusCode);

private:
    int m_statusCode;
    std::optional<QString> m_serverMessage;
};

// A client's error with its cases; Kind is the client's enumeration.
template<typename KindType>
class ClientErrorOf : public ClientError
{
public:
    using Kind = KindType;

    Kind kind() const noexcept { return m_kind; }

protected:
    ClientErrorOf(Kind kind, QString description, int statusCode = 0, std::optional<QString> serverMessage = {})
        : ClientError(std::move(description), statusCode, std::move(serverMessage))
        , m_kind(kind)
    {
    }

private:
    Kind m_kind;
};

// What a decoder makes of a reply; its DecodingError becomes the client's
// own case, Error::decodingError(description).
template<typename Error, typename Reply, typename Decode>
auto decodedAs(const Reply &reply, Decode &&decode)
{
    try {
        return std::forward<Decode>(decode)(reply);
    } catch (const DecodingError &error) {
        throw Error::decodingError(error.description());
    }
}

// The same for a decoder of one JSON object (JsonReader).
template<typename Error, typename Decode>
auto decodedJsonAs(const QByteArray &reply, Decode &&decode)
{
    return decodedAs<Error>(reply, [&](const QByteArray &bytes) { return decode(JsonReader::parse(bytes)); });
}
