/*
 * Keeps at most one pending sign-in, numbered by a rising ticket. It completes that sign-in with
 * the first callback whose scheme, host and state match, or ends it with nothing when it is
 * cancelled or replaced. Every ending goes through finish, which clears the pending entry before
 * calling the handler, so at most one handler call happens per sign-in.
 */
#include "OAuthCallbackRouter.h"

#include "platform/Log.h"

#include <QUrlQuery>

namespace {
std::optional<QString> stateOf(const QUrl &url)
{
    // A URL with no "state" item gives nothing rather than a string, so it matches only a sign-in
    // that expects no state.
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("state")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}
} // namespace

OAuthCallbackRouter &OAuthCallbackRouter::shared()
{
    static OAuthCallbackRouter router;
    return router;
}

quint64 OAuthCallbackRouter::expect(const QString &callbackScheme, const std::optional<QString> &state, Handler handler)
{
    // The earlier pending sign-in, if any, is ended with nothing before the new one is stored, so
    // its handler learns it was replaced.
    finish(std::nullopt);
    m_pending = Pending{++m_lastTicket, callbackScheme, state, std::move(handler)};
    return m_lastTicket;
}

void OAuthCallbackRouter::cancel(quint64 ticket)
{
    if (m_pending && m_pending->ticket == ticket)
        finish(std::nullopt);
}

bool OAuthCallbackRouter::deliver(const QUrl &url)
{
    const QString shown = withoutQuery(url);
    if (!m_pending) {
        Log::write(QStringLiteral("⚠️ OAuthCallbackRouter: No sign-in is waiting, ignoring callback: ") + shown);
        return false;
    }
    if (url.scheme() != m_pending->callbackScheme || url.host() != QLatin1String("oauth")) {
        Log::write(QStringLiteral("⚠️ OAuthCallbackRouter: Not the pending sign-in's callback address, ignoring: ")
                   + shown);
        return false;
    }
    // Comparison of optionals: equal only when both are absent, or both present with the same
    // text.
    if (stateOf(url) != m_pending->state) {
        Log::write(QStringLiteral("⚠️ OAuthCallbackRouter: State does not match the pending sign-in, ignoring callback: ")
                   + shown);
        return false;
    }
    finish(url);
    return true;
}

void OAuthCallbackRouter::finish(const std::optional<QUrl> &url)
{
    if (!m_pending)
        return;
    // The handler is moved out and the entry reset before the call, so a handler that calls expect
    // again does not have its new sign-in wiped afterwards.
    const Handler handler = std::move(m_pending->handler);
    m_pending.reset();
    if (handler)
        handler(url);
}

QString OAuthCallbackRouter::withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
