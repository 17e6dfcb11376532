#pragma once

#include "AuthManager.h"
#include "WebAuthenticationSession.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The sign-in of LoginView: asks the session for the provider's sign-in page,
// runs the web-authentication session on it and hands the callback to the
// session. Holds only what the view needs beyond AuthManager's own values:
// that a sign-in started here is under way, and the running session.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthManager *authManager READ authManager WRITE setAuthManager NOTIFY authManagerChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    // A web-authentication session waits for the browser; Cancel ends it.
    Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY isSessionRunningChanged)
    // The sign-in page's address while no browser could show it, for the
    // user to open by hand; empty otherwise. The session still waits.
    Q_PROPERTY(QString unshownPageAddress READ unshownPageAddress NOTIFY unshownPageAddressChanged)

public:
    using SessionFactory = std::function<std::shared_ptr<WebAuthenticationSession>()>;

    explicit LoginViewModel(QObject *parent = nullptr);
    ~LoginViewModel() override;

    AuthManager *authManager() const { return m_authManager; }
    void setAuthManager(AuthManager *authManager);
    bool isAuthenticating() const { return m_isAuthenticating; }
    bool isSessionRunning() const { return m_session != nullptr; }
    const QString &unshownPageAddress() const { return m_unshownPageAddress; }

    // "google" or "apple".
    Q_INVOKABLE void signIn(const QString &provider);
    // Ends the running session as the user's cancel: no message.
    Q_INVOKABLE void cancel();
    // Puts the unshown page's address on the clipboard.
    Q_INVOKABLE void copyUnshownPageAddress() const;

    // The callback address: the configured scheme and "://oauth/callback".
    static QString redirectURL();

    // Browser sessions unless a test sets its own; an empty one restores them.
    static void setSessionFactoryForTesting(const SessionFactory &factory);

Q_SIGNALS:
    void authManagerChanged();
    void isAuthenticatingChanged();
    void isSessionRunningChanged();
    void unshownPageAddressChanged();

private:
    struct Provider;
    static const Provider *providerNamed(const QString &name);

    QCoro::Task<> runSignIn(const Provider *provider);
    QCoro::Task<> startOAuthSession(QUrl url, const Provider *provider);
    void setIsAuthenticating(bool authenticating);
    // Drops the session after the current event: it may still be on the stack.
    void releaseSession();
    void endWithError(const QString &message);
    void setUnshownPageAddress(const QString &address);

    QPointer<AuthManager> m_authManager;
    bool m_isAuthenticating = false;
    std::shared_ptr<WebAuthenticationSession> m_session;
    QString m_unshownPageAddress;
};
