#pragma once

#include "AuthService.h"
#include "ReadyPlayerMeAPI.h"

#include "platform/SingleFlight.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The application's one sign-in session. Restores the session from the
// stored tokens at construction, runs the sign-in with the sign-in view,
// completes the profile, loads the user, makes sure the user has an
// avatar-service account, and signs out. The user counts as signed in only
// with a loaded user record whose profile is complete. Main thread only.
class AuthManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one session")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    // An AuthUser, or null while nobody is loaded.
    Q_PROPERTY(QVariant currentUser READ currentUserValue NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    // Empty: no message.
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    // The avatar synchronisation's state, written by the application's coordinator.
    Q_PROPERTY(bool isSyncing READ isSyncing WRITE setIsSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString syncProgress READ syncProgress WRITE setSyncProgress NOTIFY syncProgressChanged)
    Q_PROPERTY(QString syncError READ syncError WRITE setSyncError NOTIFY syncErrorChanged)
    Q_PROPERTY(bool needsProfileCompletion READ needsProfileCompletion NOTIFY needsProfileCompletionChanged)

public:
    explicit AuthManager(QObject *parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    const std::optional<AuthUser> &currentUser() const { return m_currentUser; }
    QVariant currentUserValue() const;
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    const QString &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message);
    bool isSyncing() const { return m_isSyncing; }
    void setIsSyncing(bool syncing);
    const QString &syncProgress() const { return m_syncProgress; }
    void setSyncProgress(const QString &progress);
    const QString &syncError() const { return m_syncError; }
    void setSyncError(const QString &error);
    bool needsProfileCompletion() const { return m_needsProfileCompletion; }

    // The restore. Concurrent calls share one run.
    QCoro::Task<> checkAuthStatus();
    // The provider's sign-in page; isLoading stays true until the callback
    // or the sign-in view ends the attempt. Throws the backend's error.
    QCoro::Task<QUrl> startGoogleSignIn(QString redirectURL);
    QCoro::Task<QUrl> startAppleSignIn(QString redirectURL);
    QCoro::Task<> handleOAuthCallback(QUrl url, QString provider);
    QCoro::Task<> logout();
    // Throws the backend's error; the session stays as it was.
    QCoro::Task<> completeProfile(QString name, QString gender, QDate birthDate);
    // The sign-out of the session: tokens, expiry, the user's "rpm_user_id",
    // the user and activeUserId go; "authStateChanged" is posted.
    QCoro::Task<> clearAuthData();

    static std::optional<QDateTime> tokenExpiry();

Q_SIGNALS:
    void isAuthenticatedChanged();
    void currentUserChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void isSyncingChanged();
    void syncProgressChanged();
    void syncErrorChanged();
    void needsProfileCompletionChanged();

private:
    QCoro::Task<> restore();
    QCoro::Task<> refreshTokens();
    QCoro::Task<> loadCurrentUser(bool isAfterRefresh);
    QCoro::Task<QUrl> startSignIn(QString provider, QString redirectURL);
    QCoro::Task<> ensureReadyPlayerMeUser(AuthUser user);
    // The backend did not answer: the stored tokens stay for a later
    // restore, and the user counts as signed out meanwhile.
    void keepSessionForLater(const AppError &error);
    void beginStep();
    void setSignedOutValues();

    // Assigns and signals when the value changes.
    template<typename T>
    void update(T &member, const T &value, void (AuthManager::*changed)());
    void setIsAuthenticated(bool authenticated);
    void setCurrentUser(const std::optional<AuthUser> &user);
    void setNeedsProfileCompletion(bool needed);
    void showUser(const AuthUser &user);

    bool m_isAuthenticated = false;
    std::optional<AuthUser> m_currentUser;
    bool m_isLoading = false;
    QString m_errorMessage;
    bool m_isSyncing = false;
    QString m_syncProgress;
    QString m_syncError;
    bool m_needsProfileCompletion = false;

    ReadyPlayerMeAPI m_rpmAPI;
    SingleFlight<void> m_restore;
};
