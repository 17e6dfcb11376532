#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Hands the sign-in callback that arrives from outside (the browser opens the
// callback URL, the URL-scheme handler starts the application with it, and a
// running instance receives it) to the one sign-in that waits for it. A
// callback is taken only while a sign-in of this application is pending,
// only once, and only when its scheme, host and "state" are those of that
// sign-in; anything else is ignored with a log line, so another program
// cannot push a sign-in of its own choosing into the application.
// Main thread only.
class OAuthCallbackRouter
{
public:
    // Called with the callback URL, or with nothing when the sign-in was
    // cancelled or replaced by a newer one.
    using Handler = std::function<void(const std::optional<QUrl> &)>;

    static OAuthCallbackRouter &shared();

    // Makes this the pending sign-in and returns its ticket. An earlier
    // pending sign-in ends with nothing. `state` is the value the callback
    // must carry; nothing means it must carry none.
    quint64 expect(const QString &callbackScheme, const std::optional<QString> &state, Handler handler);
    // Ends the pending sign-in of that ticket with nothing; other tickets
    // are left alone.
    void cancel(quint64 ticket);
    bool isPending() const { return m_pending.has_value(); }

    // True when the URL completed the pending sign-in.
    bool deliver(const QUrl &url);

    // The URL for a log line: no query and no fragment, where the code and
    // state travel.
    static QString withoutQuery(const QUrl &url);

private:
    struct Pending
    {
        quint64 ticket = 0;
        QString callbackScheme;
        std::optional<QString> state;
        Handler handler;
    };

    // Clears the pending sign-in first, so the handler may start a new one.
    void finish(const std::optional<QUrl> &url);

    std::optional<Pending> m_pending;
    quint64 m_lastTicket = 0;
};
