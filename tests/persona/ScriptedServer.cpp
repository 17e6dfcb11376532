/*
 * Scripted HTTP responder for tests: every request reaches one fallback handler, which records it,
 * keys it as "METHOD target" with the query kept encoded, and either parks the responder while
 * that key is held or answers from the scripted replies. reply(), hold() and release() build the
 * same key, so scripts must spell targets exactly as sent.
 */
#include "ScriptedServer.h"

#include <QHostAddress>
#include <QHttpServerResponder>

namespace {
// Methods outside these five all key as "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}
} // namespace

ScriptedServer::ScriptedServer()
{
    m_http.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        Request seen;
        seen.method = methodName(request.method());
        seen.target = request.url().path(QUrl::FullyEncoded);
        if (request.url().hasQuery())
            seen.target += QLatin1Char('?') + request.url().query(QUrl::FullyEncoded);
        for (const auto &[name, value] : request.headers())
            seen.headers.append({name, value});
        seen.body = request.body();
        // Recorded before the hold check, so held requests already appear in requests.
        requests.append(seen);
        const QString key = QString::fromLatin1(seen.method) + QLatin1Char(' ') + seen.target;
        if (m_holds.contains(key)) {
            m_held.emplace_back(key, std::move(responder));
            return;
        }
        answer(key, responder);
    });
    // Port 0 lets the system choose a free port; baseURL() uses the one returned.
    m_port = m_http.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void ScriptedServer::hold(const QByteArray &method, const QString &target)
{
    m_holds.insert(QString::fromLatin1(method) + QLatin1Char(' ') + target);
}

void ScriptedServer::release()
{
    m_holds.clear();
    // std::exchange leaves m_held empty, so each responder is answered once and heldCount() reads
    // 0 afterwards.
    for (auto &[key, responder] : std::exchange(m_held, {}))
        answer(key, responder);
}

void ScriptedServer::answer(const QString &key, QHttpServerResponder &responder) const
{
    // Unscripted keys get 404 with an empty body.
    const auto scripted = m_replies.value(key, {404, QByteArray()});
    responder.write(scripted.second, "application/json", QHttpServerResponder::StatusCode(scripted.first));
}

void ScriptedServer::reply(const QByteArray &method, const QString &target, int status, const QByteArray &body)
{
    m_replies.insert(QString::fromLatin1(method) + QLatin1Char(' ') + target, {status, body});
}
