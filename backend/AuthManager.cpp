/*
 * Keeps the application's sign-in state as notifying properties and moves it through coroutine
 * steps that call AuthService and TokenStore. Construction starts the restore, which reads the
 * stored tokens and then either loads the user or renews the tokens first. loadCurrentUser and
 * refreshTokens may call each other, and a renewal leads to one more load with isAfterRefresh set.
 * Each step sets isLoading and clears the error on entry, and clears isLoading on its way out.
 * Full sign-outs go through clearAuthData, which also answers the bus's unauthorized event;
 * keepSessionForLater only hides the user while the backend cannot be reached.
 */
#include "AuthManager.h"

#include "TokenStore.h"

#include "core/ActiveUser.h"
#include "platform/AnalyticsClient.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QSettings>

namespace {
// Settings key for the user's avatar-service id; it is always passed through userScopedKey before
// use.
const QString rpmUserIdKey = QStringLiteral("rpm_user_id");

void postAuthStateChanged()
{
    EventBus::shared().post(BusEvents::AuthStateChanged);
}
} // namespace

AuthManager::AuthManager(QObject *parent)
    : QObject(parent)
    , m_rpmAPI(ReadyPlayerMeAPI::fromEnvironment())
{
    // The restore runs detached right away. The observer below clears the session whenever an
    // authorized request posts that the user is unauthorized.
    spawn(checkAuthStatus(), QStringLiteral("AuthManager"));
    EventBus::shared().observe(BusEvents::UserUnauthorized, this,
                               [this](const BusEvent &) { spawn(clearAuthData(), QStringLiteral("AuthManager")); });
}

QVariant AuthManager::currentUserValue() const
{
    return m_currentUser ? QVariant::fromValue(*m_currentUser) : QVariant();
}

template<typename T>
void AuthManager::update(T &member, const T &value, void (AuthManager::*changed)())
{
    // Comparing first means a repeated setter call emits nothing, for example setSignedOutValues
    // on a session that is already signed out.
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void AuthManager::setIsAuthenticated(bool authenticated)
{
    update(m_isAuthenticated, authenticated, &AuthManager::isAuthenticatedChanged);
}

void AuthManager::setCurrentUser(const std::optional<AuthUser> &user)
{
    update(m_currentUser, user, &AuthManager::currentUserChanged);
}

void AuthManager::setIsLoading(bool loading)
{
    update(m_isLoading, loading, &AuthManager::isLoadingChanged);
}

void AuthManager::setErrorMessage(const QString &message)
{
    update(m_errorMessage, message, &AuthManager::errorMessageChanged);
}

void AuthManager::setIsSyncing(bool syncing)
{
    update(m_isSyncing, syncing, &AuthManager::isSyncingChanged);
}

void AuthManager::setSyncProgress(const QString &progress)
{
    update(m_syncProgress, progress, &AuthManager::syncProgressChanged);
}

void AuthManager::setSyncError(const QString &error)
{
    update(m_syncError, error, &AuthManager::syncErrorChanged);
}

void AuthManager::setNeedsProfileCompletion(bool needed)
{
    update(m_needsProfileCompletion, needed, &AuthManager::needsProfileCompletionChanged);
}

void AuthManager::beginStep()
{
    setIsLoading(true);
    setErrorMessage(QString());
}

void AuthManager::setSignedOutValues()
{
    setIsAuthenticated(false);
    setNeedsProfileCompletion(false);
    setCurrentUser(std::nullopt);
}

// A user with an incomplete profile is shown and asked to complete it, but isAuthenticated stays
// false until the profile is complete.
void AuthManager::showUser(const AuthUser &user)
{
    setCurrentUser(user);
    setNeedsProfileCompletion(!user.isProfileComplete());
    setIsAuthenticated(user.isProfileComplete());
}

std::optional<QDateTime> AuthManager::tokenExpiry()
{
    return TokenStore::expiry();
}

QCoro::Task<> AuthManager::checkAuthStatus()
{
    // SingleFlight makes a second checkAuthStatus, started while one is running, await the same
    // restore instead of starting another.
    co_await m_restore.run([this] { return restore(); });
}

QCoro::Task<> AuthManager::restore()
{
    const std::optional<QString> refreshToken = co_await TokenStore::refreshToken();
    // No refresh token means there is no session to restore.
    if (!refreshToken) {
        setSignedOutValues();
        co_return;
    }
    const std::optional<QDateTime> expiry = tokenExpiry();
    std::optional<QString> accessToken;
    // The stored access token is used only while its expiry lies in the future. A missing or past
    // expiry goes straight to a renewal.
    if (expiry && *expiry > QDateTime::currentDateTimeUtc())
        accessToken = co_await TokenStore::accessToken();
    if (accessToken)
        co_await loadCurrentUser(false);
    else
        co_await refreshTokens();
}

QCoro::Task<> AuthManager::refreshTokens()
{
    beginStep();
    bool renewed = false;
    bool rejected = false;
    try {
        co_await AuthService::renewStoredTokens();
        renewed = true;
    } catch (const AuthError &error) {
        // A 401 or 400 means the refresh token was refused, so the session is cleared below. Any
        // other AuthError, such as a network error, keeps the tokens.
        rejected = error.isRejection();
        if (!rejected)
            keepSessionForLater(error);
    } catch (const CancellationError &) {
        // Cancellation is rethrown rather than treated as an unreachable backend.
        throw;
    } catch (const AppError &error) {
        // Other application errors from the renewal are treated as if the backend had not
        // answered.
        keepSessionForLater(error);
    }
    // The session counts as signed in only with a loaded user.
    if (renewed)
        co_await loadCurrentUser(true);
    else if (rejected)
        co_await clearAuthData();
    setIsLoading(false);
}

QCoro::Task<> AuthManager::loadCurrentUser(bool isAfterRefresh)
{
    beginStep();
    std::optional<AuthUser> user;
    std::optional<AuthError> failure;
    try {
        user = co_await AuthService::getCurrentUser();
    } catch (const AuthError &error) {
        failure = error;
    }
    std::optional<QString> refreshToken;
    // The refresh token is read only when the failure was not a 401 and no renewal has happened
    // yet. A failed load after a renewal therefore never renews again, which ends the
    // back-and-forth with refreshTokens.
    if (failure && failure->kind() != AuthError::Kind::unauthorized && !isAfterRefresh)
        refreshToken = co_await TokenStore::refreshToken();
    if (user) {
        showUser(*user);
        // The active user id is set before the account check, because the settings key that check
        // writes is scoped to the active user.
        setActiveUserId(user->id);
        co_await ensureReadyPlayerMeUser(*user);
        // authStateChanged is posted only after the account check, so observers find the
        // avatar-service id already stored.
        postAuthStateChanged();
    } else if (failure->kind() == AuthError::Kind::unauthorized) {
        // The "userUnauthorized" observer clears the session.
    } else if (refreshToken) {
        // Example: a first load answered with status 403 gives invalidResponse. With a refresh
        // token stored, the tokens are renewed and the user is loaded once more with
        // isAfterRefresh true.
        co_await refreshTokens();
    } else if (failure->kind() == AuthError::Kind::networkError) {
        // A network failure reaches here only after a renewal or with no refresh token stored, and
        // it keeps the tokens. Any other failure, such as a decoding error, ends the session
        // below.
        keepSessionForLater(*failure);
    } else {
        co_await clearAuthData();
    }
    setIsLoading(false);
}

void AuthManager::keepSessionForLater(const AppError &error)
{
    Log::write(QStringLiteral("⚠️ AuthManager: Backend unreachable, keeping the stored session for a later try: ")
               + error.description());
    // The bus is told only when a user was shown, since otherwise nothing observable changed. The
    // active user id goes too, but the tokens stay.
    const bool hadUser = m_currentUser.has_value();
    setSignedOutValues();
    if (hadUser) {
        setActiveUserId(std::nullopt);
        postAuthStateChanged();
    }
}

QCoro::Task<QUrl> AuthManager::startGoogleSignIn(QString redirectURL)
{
    return startSignIn(QStringLiteral("google"), std::move(redirectURL));
}

QCoro::Task<QUrl> AuthManager::startAppleSignIn(QString redirectURL)
{
    return startSignIn(QStringLiteral("apple"), std::move(redirectURL));
}

QCoro::Task<QUrl> AuthManager::startSignIn(QString provider, QString redirectURL)
{
    beginStep();
    try {
        co_return co_await AuthService::authorizationURL(provider, redirectURL);
    } catch (const CancellationError &) {
        // On failure isLoading is cleared here because no callback will follow. On success it
        // stays true for the callback.
        setIsLoading(false);
        throw;
    } catch (const AppError &error) {
        // The check only picks the log wording. The message shown to the user uses the same prefix
        // for both kinds of error.
        const bool known = dynamic_cast<const AuthError *>(&error) != nullptr;
        setErrorMessage(QStringLiteral("Failed to start authentication: ") + error.description());
        Log::write((known ? QStringLiteral("❌ Authentication error: ") : QStringLiteral("❌ Unexpected error: "))
                   + error.description());
        setIsLoading(false);
        throw;
    }
}

QCoro::Task<> AuthManager::handleOAuthCallback(QUrl url, QString provider)
{
    beginStep();
    bool exchanged = false;
    try {
        const AuthTokens tokens = co_await AuthService::exchangeCode(url, provider);
        // The tokens are saved before the user is loaded because the load authorizes itself with
        // the stored access token.
        co_await TokenStore::save(tokens);
        exchanged = true;
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        // A failed exchange leaves this message for the view, and the session stored before it is
        // then cleared.
        setErrorMessage(QStringLiteral("Authentication failed: ") + error.description());
    }
    if (exchanged)
        co_await loadCurrentUser(false);
    else
        co_await clearAuthData();
    setIsLoading(false);
}

QCoro::Task<> AuthManager::logout()
{
    beginStep();
    const std::optional<QString> refreshToken = co_await TokenStore::refreshToken();
    if (refreshToken) {
        try {
            // The backend is asked to end the refresh token, but a failure there does not stop the
            // local sign-out.
            co_await AuthService::logout(*refreshToken);
        } catch (const CancellationError &) {
            throw;
        } catch (const AppError &error) {
            Log::write(QStringLiteral("Logout API call failed: ") + error.description());
        }
    }
    co_await clearAuthData();
    setIsLoading(false);
}

QCoro::Task<> AuthManager::completeProfile(QString name, QString gender, QDate birthDate)
{
    beginStep();
    try {
        // The date is sent as yyyy-MM-dd text, e.g. 1990-05-31.
        const AuthUser user =
            co_await AuthService::updateProfile(name, gender, birthDate.toString(QStringLiteral("yyyy-MM-dd")));
        showUser(user);
        postAuthStateChanged();
    } catch (...) {
        setIsLoading(false);
        throw;
    }
    setIsLoading(false);
}

QCoro::Task<> AuthManager::clearAuthData()
{
    if (m_currentUser) {
        // The analytics event names the user by email when there is one, else by id.
        const QString user = m_currentUser->email.value_or(m_currentUser->id);
        AnalyticsClient::shared().signal(QStringLiteral("userLoggedOut"), user);
    }
    // Everything that names the user goes before the user id does.
    QSettings().remove(userScopedKey(rpmUserIdKey));
    setSignedOutValues();
    setActiveUserId(std::nullopt);
    // The tokens are cleared after the in-memory state and before the post, so observers of
    // authStateChanged find no tokens left.
    co_await TokenStore::clear();
    postAuthStateChanged();
}

QCoro::Task<> AuthManager::ensureReadyPlayerMeUser(AuthUser user)
{
    if (user.rpmUser) {
        // An account the backend already reports is only recorded in the settings for this user.
        QSettings().setValue(userScopedKey(rpmUserIdKey), user.rpmUser->rpmUserId);
        Log::write(QStringLiteral("✅ RMP user already exists: ") + user.rpmUser->rpmUserId);
        co_return;
    }
    Log::write(QStringLiteral("🔄 Creating RMP user..."));
    try {
        const CreateAnonymousUserResponse created = co_await m_rpmAPI.createAnonymousUser();
        QSettings().setValue(userScopedKey(rpmUserIdKey), created.id);
        Log::write(QStringLiteral("✅ RMP user created: ") + created.id);
    } catch (const CancellationError &) {
        throw;
    } catch (const AppError &error) {
        // A failed creation is only logged; the sign-in goes on without a stored avatar-service
        // id.
        Log::write(QStringLiteral("❌ Failed to create RMP user: ") + error.description());
    }
}
