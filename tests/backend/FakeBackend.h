#pragma once

#include "platform/HttpSession.h"

#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One request as the fake backend saw it.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QString query; // as sent, percent-encoded
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const { return HttpHeader::value(headers, name); }
    bool hasHeader(QByteArrayView name) const { return HttpHeader::contains(headers, name); }
};

// The backend's sign-in, user and avatar-service routes on a free loopback
// port, with switches for the answers a test needs. It accepts exactly one
// access token and one refresh token at a time, as a real backend would.
class FakeBackend
{
public:
    FakeBackend();

    QString baseURL() const;
    QUrl url(const QString &pathAndQuery) const;

    // Makes a new token pair current; the old one stops working.
    void issueTokens();

    QList<RecordedRequest> requests;
    int count(const QString &path) const;
    std::optional<RecordedRequest> last(const QString &path) const;

    QString accessToken;
    QString refreshToken;
    int issued = 0;

    QJsonObject user;              // "/users/me" and "/users/profile" answer it
    std::optional<QByteArray> userBody; // replaces the user's JSON when set
    int brokenUserReplies = 0;          // this many next user replies do not decode
    bool profileInSnakeCase = false;    // "/users/profile" answers with snake_case keys
    int refreshStatus = 0;         // answer "/auth/refresh" with this status instead
    QByteArray refreshBody;        // replaces the refresh reply's JSON when set
    int logoutStatus = 204;
    int authorizeStatus = 200;
    std::optional<QByteArray> authorizeBody;
    std::optional<HttpHeaders> callbackHeaders; // replaces the token headers of the callback
    int protectedStatus = 200;     // "/protected" with a valid token
    int anonymousStatus = 200;
    QByteArray anonymousBody;
    int fileStatus = 200;          // the avatar-service files
    QByteArray fileBody = "file-bytes";

private:
    RecordedRequest record(const QHttpServerRequest &request);
    bool isAuthorized(const RecordedRequest &request) const;
    QJsonObject tokensJson() const;

    QHttpServer m_http;
    quint16 m_port = 0;
};
