#pragma once

#include "WebAuthenticationSession.h"

#include <QObject>

#include <functional>
#include <optional>

// The web sign-in through the user's own browser: opens the provider's page
// there and completes when the browser's redirect to the callback address
// comes back through the URL-scheme handler (OAuthCallbackRouter). The
// callback must carry the "state" of the page it answers. Main thread only.
class BrowserAuthenticationSession : public QObject, public WebAuthenticationSession
{
    Q_OBJECT

public:
    // Shows a URL to the user; false when nothing could.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit BrowserAuthenticationSession(QObject *parent = nullptr);
    ~BrowserAuthenticationSession() override;

    QCoro::Task<QUrl> start(QUrl url, QString callbackScheme) override;
    void cancel() override;

    // The system's URL handler (QDesktopServices) unless a test sets its own;
    // nothing restores the default.
    static void setUrlOpenerForTesting(const UrlOpener &opener);

Q_SIGNALS:
    void finished();

private:
    void complete(const std::optional<QUrl> &callback);

    quint64 m_ticket = 0;
    bool m_running = false;
    bool m_done = false;
    std::optional<QUrl> m_callback;
};
