/*
 * Drives the sign-in screen. signIn picks a provider, asks AuthManager for that provider's page,
 * runs a web authentication session on it, and hands the callback back to AuthManager.
 * isAuthenticating covers the whole run and blocks a second signIn. The session lives in m_session
 * while it runs, and the address of a page no browser showed is kept for copying. Failures end
 * with AuthManager's loading cleared and, for session errors, an error message; cancellation
 * exceptions propagate untouched.
 */
#include "LoginViewModel.h"

#include "AuthManager.h"
#include "OAuthCallbackRouter.h"
#include "BrowserAuthenticationSession.h"

#include "core/Environment.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

// The provider's name as the backend knows it, and the log lines that tell its runs apart.
struct LoginViewModel::Provider
{
    QString name;
    bool isGoogle;
    QString startFailedLog;
    QString startLog;
    QString sessionStartedLog;
    QString sessionRefusedLog;
    QString callbackLog;
    QString cancelledLog;
};

namespace {
// Empty unless a test sets one; startOAuthSession then falls back to defaultFactory.
LoginViewModel::SessionFactory &sessionFactory()
{
    static LoginViewModel::SessionFactory factory;
    return factory;
}

const LoginViewModel::SessionFactory defaultFactory = [] {
    return std::make_shared<BrowserAuthenticationSession>();
};
} // namespace

LoginViewModel::LoginViewModel(QObject *parent)
    : QObject(parent)
{
}

LoginViewModel::~LoginViewModel()
{
    // A sign-in whose window is gone must not take a later callback.
    if (m_session)
        m_session->cancel();
}

void LoginViewModel::setAuthManager(AuthManager *authManager)
{
    if (m_authManager == authManager)
        return;
    m_authManager = authManager;
    Q_EMIT authManagerChanged();
}

void LoginViewModel::setSessionFactoryForTesting(const SessionFactory &factory)
{
    sessionFactory() = factory;
}

QString LoginViewModel::redirectURL()
{
    return Environment::oauthCallbackScheme() + QStringLiteral("://oauth/callback");
}

// Only the exact lower-case names "google" and "apple" match; anything else gives nullptr, and
// signIn then does nothing.
const LoginViewModel::Provider *LoginViewModel::providerNamed(const QString &name)
{
    static const Provider google{
        QStringLiteral("google"),
        true,
        QStringLiteral("❌ Error starting OAuth: "),
        QStringLiteral("🔐 Starting OAuth session"),
        QStringLiteral("✅ WebAuthenticationSession started successfully"),
        QStringLiteral("❌ Failed to start WebAuthenticationSession"),
        QStringLiteral("✅ Received OAuth callback: "),
        QStringLiteral("⚠️ User cancelled OAuth flow"),
    };
    static const Provider apple{
        QStringLiteral("apple"),
        false,
        QStringLiteral("❌ Error starting Apple OAuth: "),
        QStringLiteral("🔐 Starting Apple OAuth session"),
        QStringLiteral("✅ Apple WebAuthenticationSession started successfully"),
        QStringLiteral("❌ Failed to start Apple WebAuthenticationSession"),
        QStringLiteral("✅ Received Apple OAuth callback: "),
        QStringLiteral("⚠️ User cancelled Apple OAuth flow"),
    };
    if (name == google.name)
        return &google;
    if (name == apple.name)
        return &apple;
    return nullptr;
}

void LoginViewModel::signIn(const QString &provider)
{
    const Provider *chosen = providerNamed(provider);
    // Ignored while a sign-in is running or the manager is busy, so two sessions never overlap.
    if (!chosen || !m_authManager || m_isAuthenticating || m_authManager->isLoading())
        return;
    spawn(runSignIn(chosen), QStringLiteral("LoginView"));
}

void LoginViewModel::cancel()
{
    if (m_session)
        m_session->cancel();
}

void LoginViewModel::setIsAuthenticating(bool authenticating)
{
    if (m_isAuthenticating == authenticating)
        return;
    m_isAuthenticating = authenticating;
    Q_EMIT isAuthenticatingChanged();
}

void LoginViewModel::setUnshownPageAddress(const QString &address)
{
    if (m_unshownPageAddress == address)
        return;
    m_unshownPageAddress = address;
    Q_EMIT unshownPageAddressChanged();
}

void LoginViewModel::copyUnshownPageAddress() const
{
    if (!m_unshownPageAddress.isEmpty())
        QGuiApplication::clipboard()->setText(m_unshownPageAddress);
}

// Clearing the unshown address comes first, so the address is cleared even when no session is
// held.
void LoginViewModel::releaseSession()
{
    setUnshownPageAddress(QString());
    if (!m_session)
        return;
    // This runs while the finished session may still be on the call stack, through its complete
    // and its start coroutine, so the last reference is handed to a zero-delay timer and dropped
    // on the next event-loop turn.
    QTimer::singleShot(0, QCoreApplication::instance(), [session = std::move(m_session)] {});
    m_session.reset();
    Q_EMIT isSessionRunningChanged();
}

// An empty message leaves any message already set in place.
void LoginViewModel::endWithError(const QString &message)
{
    if (!message.isEmpty() && m_authManager)
        m_authManager->setErrorMessage(message);
    if (m_authManager)
        m_authManager->setIsLoading(false);
    setIsAuthenticating(false);
}

// Gets the provider's page and then runs the session. Both pointers are weak because the view
// model or the manager may be destroyed during a wait.
QCoro::Task<> LoginViewModel::runSignIn(const Provider *provider)
{
    QPointer<LoginViewModel> self(this);
    QPointer<AuthManager> auth = m_authManager;
    setIsAuthenticating(true);
    const QString redirect = redirectURL();
    QUrl page;
    std::optional<QString> startError;
    try {
        if (provider->isGoogle) {
            QCoro::Task<QUrl> start = auth->startGoogleSignIn(redirect);
            page = co_await std::move(start);
        } else {
            QCoro::Task<QUrl> start = auth->startAppleSignIn(redirect);
            page = co_await std::move(start);
        }
    } catch (const CancellationError &) {
        // Cancellation is passed on; any other application error is only recorded.
        throw;
    } catch (const AppError &error) {
        startError = error.description();
    }
    // Destroyed while waiting: no member may be touched, so the run stops here.
    if (!self)
        co_return;
    if (startError) {
        Log::write(provider->startFailedLog + *startError);
        // A page that could not be fetched is only logged; no message is shown.
        endWithError(QString());
        co_return;
    }
    Log::write(provider->startLog);
    co_await startOAuthSession(page, provider);
}

QCoro::Task<> LoginViewModel::startOAuthSession(QUrl url, const Provider *provider)
{
    QPointer<LoginViewModel> self(this);
    const QString scheme = Environment::oauthCallbackScheme();
    const SessionFactory &factory = sessionFactory() ? sessionFactory() : defaultFactory;
    // isSessionRunningChanged fires as soon as the session exists, before start.
    m_session = factory();
    Q_EMIT isSessionRunningChanged();
    // The local copy keeps the session alive across the wait even after releaseSession drops
    // m_session.
    std::shared_ptr<WebAuthenticationSession> session = m_session;
    // The raw pointer is used only for comparison, so reports from a session that is no longer the
    // current one are ignored.
    session->setPageNotShownHandler([self, session = session.get()](const QUrl &page) {
        if (!self || self->m_session.get() != session)
            return;
        Log::write(QStringLiteral("❌ No browser could show the sign-in page: ") + Log::redacted(page));
        // Exactly the address the browser would have been given.
        self->setUnshownPageAddress(page.toString(QUrl::FullyEncoded));
    });

    // start() runs eagerly up to its first wait: a page that could not be
    // shown has failed by the time it returns.
    QCoro::Task<QUrl> running = session->start(url, scheme);
    // announced is true only when start is still waiting, so the started line is logged before the
    // wait and never twice.
    bool announced = false;
    if (!running.isReady()) {
        Log::write(provider->sessionStartedLog);
        announced = true;
    }
    std::optional<QUrl> callback;
    std::optional<WebAuthenticationError> sessionError;
    std::optional<QString> otherError;
    try {
        callback = co_await std::move(running);
    } catch (const WebAuthenticationError &error) {
        sessionError = error;
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        otherError = error.description();
    }
    // Destroyed while the browser was open: stop before touching members.
    if (!self)
        co_return;

    // A refusal counts as such only when start failed at once; a later refusal falls through to
    // the general error message.
    const bool refused = sessionError && sessionError->code() == WebAuthenticationError::Code::presentationContextNotProvided;
    if (refused && !announced) {
        Log::write(provider->sessionRefusedLog);
        if (m_authManager)
            m_authManager->setErrorMessage(QStringLiteral("Failed to start authentication session"));
        releaseSession();
        endWithError(QString());
        co_return;
    }
    // Every path past the refusal logs the started line exactly once.
    if (!announced)
        Log::write(provider->sessionStartedLog);
    releaseSession();

    if (callback) {
        // The query is left out of the log because it carries the callback's parameters.
        Log::write(provider->callbackLog + OAuthCallbackRouter::withoutQuery(*callback));
        if (m_authManager) {
            QCoro::Task<> handled = m_authManager->handleOAuthCallback(*callback, provider->name);
            co_await std::move(handled);
        }
        // The manager's handling may outlive this object, so the flag is reset only if it still
        // exists; the manager clears its own loading state.
        if (self)
            setIsAuthenticating(false);
        co_return;
    }

    QString message;
    if (sessionError) {
        const int code = int(sessionError->code());
        Log::write(QStringLiteral("❌ WebAuthenticationSession error:"));
        Log::write(QStringLiteral("  - Code: %1").arg(code));
        Log::write(QStringLiteral("  - Description: ") + sessionError->description());
        // Only the Google run writes this line.
        if (provider->isGoogle)
            Log::write(QStringLiteral("  - User info: {}"));
        // A cancelled sign-in sets no message, so endWithError only clears the loading state.
        if (sessionError->code() == WebAuthenticationError::Code::canceledLogin)
            Log::write(provider->cancelledLog);
        else if (provider->isGoogle)
            message = QStringLiteral("Authentication failed: %1 (Code: %2)").arg(sessionError->description()).arg(code);
        else
            message = QStringLiteral("Authentication failed: ") + sessionError->description();
    } else {
        // A session that ended without a URL or any error is reported as "Unknown error".
        const QString description = otherError.value_or(QStringLiteral("Unknown error"));
        Log::write(QStringLiteral("❌ Unknown error: ") + description);
        message = QStringLiteral("Authentication failed: ") + description;
    }
    endWithError(message);
}
