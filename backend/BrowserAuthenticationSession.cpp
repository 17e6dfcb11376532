/*
 * Runs one sign-in at a time in the user's browser. start registers a ticket with the callback
 * router for the callback scheme and the page's state, opens the page, then waits for finished;
 * the router calls complete, which stores the callback or nothing and emits finished. cancel and
 * the destructor withdraw the ticket, and a browser failure reported while the ticket is still
 * current marks the page as not shown.
 */
#include "BrowserAuthenticationSession.h"

#include "BrowserOpener.h"
#include "OAuthCallbackRouter.h"

#include <QPointer>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

namespace {
// The state the page sends back with its callback.
std::optional<QString> stateOf(const QUrl &page)
{
    const QUrlQuery query(page);
    // A page with no state key gives nothing rather than an empty state.
    if (!query.hasQueryItem(QStringLiteral("state")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}
} // namespace

BrowserAuthenticationSession::BrowserAuthenticationSession(QObject *parent)
    : QObject(parent)
{
}

BrowserAuthenticationSession::~BrowserAuthenticationSession()
{
    OAuthCallbackRouter::shared().cancel(m_ticket);
}

QCoro::Task<QUrl> BrowserAuthenticationSession::start(QUrl url, QString callbackScheme)
{
    // A second start while one runs throws without disturbing the running sign-in.
    if (m_running)
        throw WebAuthenticationError(WebAuthenticationError::Code::failed, QStringLiteral("A sign-in is already running"));
    const QString scheme = url.scheme().toLower();
    // The scheme is lower-cased first, so "HTTPS" is accepted too.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        throw WebAuthenticationError(WebAuthenticationError::Code::presentationContextInvalid,
                                     QStringLiteral("The sign-in page is not a web address"));
    m_running = true;
    // Cleared before the ticket is registered, so a callback delivered during registration is not
    // overwritten.
    m_done = false;
    m_callback.reset();
    // The handler holds a raw this; the destructor's cancel withdraws the ticket before this
    // object goes away.
    m_ticket = OAuthCallbackRouter::shared().expect(callbackScheme, stateOf(url),
                                                    [this](const std::optional<QUrl> &callback) { complete(callback); });
    QPointer<BrowserAuthenticationSession> self(this);
    // A weak pointer plus the ticket lets a late browser failure be ignored once this object is
    // gone or a newer sign-in has started.
    BrowserOpener::open(url, [self, url, ticket = m_ticket] {
        // Only while this sign-in still waits: a browser closed after it
        // ended says nothing about it.
        if (self && self->m_running && !self->m_done && self->m_ticket == ticket)
            self->reportPageNotShown(url);
    });
    // complete may already have run before this point; waiting then would miss a finished signal
    // that was already emitted.
    if (!m_done)
        co_await qCoro(this, &BrowserAuthenticationSession::finished);
    m_running = false;
    // Completion without a URL is reported as a cancelled sign-in.
    if (!m_callback)
        throw WebAuthenticationError(WebAuthenticationError::Code::canceledLogin, QStringLiteral("The sign-in was cancelled"));
    co_return *m_callback;
}

void BrowserAuthenticationSession::cancel()
{
    // Only a sign-in that is still waiting has a ticket worth withdrawing.
    if (m_running && !m_done)
        OAuthCallbackRouter::shared().cancel(m_ticket);
}

void BrowserAuthenticationSession::complete(const std::optional<QUrl> &callback)
{
    m_callback = callback;
    m_done = true;
    Q_EMIT finished();
}
