#include "FakeBackend.h"

#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {
// Methods not listed here are all recorded as "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// Serializes compactly and casts the integer status directly into the server's status enum.
QHttpServerResponse json(const QJsonObject &object, int status = 200)
{
    return QHttpServerResponse("application/json", QJsonDocument(object).toJson(QJsonDocument::Compact),
                               QHttpServerResponder::StatusCode(status));
}

// Every raw reply is labelled application/json, even bodies such as "unauthorized" that are not
// JSON.
QHttpServerResponse raw(const QByteArray &body, int status)
{
    return QHttpServerResponse("application/json", body, QHttpServerResponder::StatusCode(status));
}

// Only birthDate is renamed. take removes the camelCase key, so the reply does not carry both
// spellings.
QJsonObject snakeCase(const QJsonObject &user)
{
    QJsonObject converted = user;
    if (converted.contains(QStringLiteral("birthDate")))
        converted.insert(QStringLiteral("birth_date"), converted.take(QStringLiteral("birthDate")));
    return converted;
}
} // namespace

FakeBackend::FakeBackend()
{
    user = QJsonObject{{QStringLiteral("id"), QStringLiteral("user-1")},
                       {QStringLiteral("name"), QStringLiteral("Ada")},
                       {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                       {QStringLiteral("gender"), QStringLiteral("female")},
                       {QStringLiteral("birthDate"), QStringLiteral("1990-01-02")},
                       {QStringLiteral("rpmUser"), QJsonObject{{QStringLiteral("userId"), QStringLiteral("user-1")},
                                                               {QStringLiteral("rpmUserId"), QStringLiteral("rpm-1")}}}};
    anonymousBody = R"({"id":"rpm-anon-1","token":"anon-token"})";
    // The pair starts as access-1 and refresh-1.
    issueTokens();

    m_http.route("/protected", [this](const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        if (!isAuthorized(seen))
            return raw("unauthorized", 401);
        // Echoes the body behind a prefix: a body of "payload" comes back as "protected:payload".
        // protectedStatus applies only once the token check has passed.
        QHttpServerResponse response("text/plain", "protected:" + seen.body,
                                     QHttpServerResponder::StatusCode(protectedStatus));
        return response;
    });
    m_http.route("/users/me", [this](const QHttpServerRequest &request) {
        if (!isAuthorized(record(request)))
            return raw("", 401);
        // The > 0 guard keeps the counter from going negative. With 2, the next two authorized
        // replies carry only an id and the counter drops 2 → 1 → 0.
        if (brokenUserReplies > 0 && brokenUserReplies--)
            return raw(R"({"id":"user-1"})", 200);
        return userBody ? raw(*userBody, 200) : json(user);
    });
    m_http.route("/users/profile", [this](const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        if (!isAuthorized(seen))
            return raw("", 401);
        const QJsonObject changes = QJsonDocument::fromJson(seen.body).object();
        // Changes are merged into `user` itself, so later /users/me replies also reflect them.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            user.insert(it.key(), it.value());
        return json(profileInSnakeCase ? snakeCase(user) : user);
    });
    m_http.route("/auth/refresh", [this](const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        // A non-zero refreshStatus answers before the token is checked, and the tokens do not
        // rotate.
        if (refreshStatus)
            return raw("{}", refreshStatus);
        // The refresh token is read from the JSON body's refresh_token field. A missing or
        // unparsable body gives an empty string, which does not match.
        const QString presented = QJsonDocument::fromJson(seen.body).object().value(QStringLiteral("refresh_token")).toString();
        if (presented != refreshToken)
            return raw(R"({"detail":"invalid refresh token"})", 401);
        // Rotation happens even when refreshBody replaces the reply, so the backend's valid token
        // can differ from the one it hands out.
        issueTokens();
        return refreshBody.isEmpty() ? json(tokensJson()) : raw(refreshBody, 200);
    });
    m_http.route("/auth/logout", [this](const QHttpServerRequest &request) {
        record(request);
        return raw("", logoutStatus);
    });
    m_http.route("/oauth2/<arg>/authorize", [this](const QString &provider, const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        if (authorizeBody)
            return raw(*authorizeBody, authorizeStatus);
        // Points the client at this server's /signin/<provider> page and forwards the authorize
        // query unchanged, including the state.
        const QString page = baseURL() + QStringLiteral("/signin/") + provider + QLatin1Char('?') + seen.query;
        return json({{QStringLiteral("authorization_url"), page}}, authorizeStatus);
    });
    // The provider's sign-in page: signs in at once and sends the browser
    // to the redirect URL that the state carries.
    m_http.route("/signin/<arg>", [this](const QString &, const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        // The state is read as base64url-encoded JSON, and its redirect_url field names where the
        // browser goes next.
        const QString state = QUrlQuery(seen.query).queryItemValue(QStringLiteral("state"));
        const QJsonObject decoded = QJsonDocument::fromJson(
            QByteArray::fromBase64(state.toLatin1(), QByteArray::Base64UrlEncoding)).object();
        const QString target = decoded.value(QStringLiteral("redirect_url")).toString()
            + QStringLiteral("?code=good-code&state=") + state;
        QHttpServerResponse response("text/html", "", QHttpServerResponder::StatusCode::Found);
        response.setHeader("Location", target.toUtf8());
        return response;
    });
    m_http.route("/oauth2/<arg>/callback", [this](const QString &, const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        if (QUrlQuery(seen.query).queryItemValue(QStringLiteral("code")) != QLatin1String("good-code"))
            return raw("", 401);
        issueTokens();
        QHttpServerResponse response("application/json", "{}");
        // A set callbackHeaders replaces the whole default header set instead of adding to it.
        const HttpHeaders headers = callbackHeaders.value_or(HttpHeaders{
            {"Authorization", "Bearer " + accessToken.toUtf8()},
            {"X-Refresh-Token", refreshToken.toUtf8()},
            {"X-Access-Token-Exp", "3600"}});
        for (const auto &[name, value] : headers)
            response.setHeader(name, value);
        return response;
    });
    m_http.route("/ready-player-me/users/anonymous", [this](const QHttpServerRequest &request) {
        if (!isAuthorized(record(request)))
            return raw("", 401);
        return raw(anonymousBody, anonymousStatus);
    });
    m_http.route("/ready-player-me/auth/token", [this](const QHttpServerRequest &request) {
        if (!isAuthorized(record(request)))
            return raw("", 401);
        return json({{QStringLiteral("token"), QStringLiteral("creator-token")}});
    });
    m_http.route("/ready-player-me/users/link", [this](const QHttpServerRequest &request) {
        const RecordedRequest seen = record(request);
        if (!isAuthorized(seen))
            return raw("", 401);
        return raw(seen.body, 200);
    });
    m_http.route("/rpm/models/<arg>", [this](const QString &, const QHttpServerRequest &request) {
        record(request);
        // Model files need no token: any request is recorded and answered with fileBody and
        // fileStatus.
        return QHttpServerResponse("application/octet-stream", fileBody, QHttpServerResponder::StatusCode(fileStatus));
    });
    m_http.route("/analytics", [this](const QHttpServerRequest &request) {
        record(request);
        return raw("", 204);
    });
    // Port 0 lets the system choose a free port, and the port actually bound is kept for baseURL.
    m_port = m_http.listen(QHostAddress::LocalHost, 0);
}

QString FakeBackend::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl FakeBackend::url(const QString &pathAndQuery) const
{
    return QUrl(baseURL() + pathAndQuery);
}

// The counter makes every pair unique: the second call yields access-2 and refresh-2.
void FakeBackend::issueTokens()
{
    ++issued;
    accessToken = QStringLiteral("access-%1").arg(issued);
    refreshToken = QStringLiteral("refresh-%1").arg(issued);
}

QJsonObject FakeBackend::tokensJson() const
{
    return {{QStringLiteral("access_token"), accessToken},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), 3600}};
}

// The query is kept percent-encoded, as the client sent it.
RecordedRequest FakeBackend::record(const QHttpServerRequest &request)
{
    RecordedRequest seen{methodName(request.method()), request.url().path(), request.url().query(QUrl::FullyEncoded),
                         request.headers(), request.body()};
    requests.append(seen);
    return seen;
}

bool FakeBackend::isAuthorized(const RecordedRequest &request) const
{
    // An exact byte comparison, so the "Bearer " prefix must match in case as well as the token.
    return request.header("Authorization") == "Bearer " + accessToken.toUtf8();
}

int FakeBackend::count(const QString &path) const
{
    // Matches the path only, so requests that differ only in their query are counted together.
    return int(std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest &r) { return r.path == path; }));
}

std::optional<RecordedRequest> FakeBackend::last(const QString &path) const
{
    // Searches from the newest request. It returns nullopt if the path was never hit, which tests
    // that dereference the result do not expect.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return std::nullopt;
}
