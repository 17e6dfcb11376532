#pragma once

#include "AppEvent.h"
#include "AppState.h"
#include "AvatarLibrary.h"
#include "WindowManaging.h"

#include "backend/AuthManager.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

// The application's state machine: which phase it is in (launch, welcome,
// sign-in, the work right after sign-in, avatar creation, the main phase)
// and which windows each phase opens or closes, through the delegate's
// WindowManaging operations. Driven by start(), closed windows, the
// session's signed-in flag, the library's avatars and the Logout action.
// Main thread only; reactions to subscriptions and windows run one turn of
// the event loop later, as the tasks they are.
class AppCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one coordinator")
    Q_PROPERTY(AppState currentState READ currentState NOTIFY currentStateChanged)

public:
    AppCoordinator(AuthManager *authManager, AvatarLibrary *library, bool isFirstLaunch, QObject *parent = nullptr);

    AppState currentState() const { return m_currentState; }
    // Held weakly: whoever sets it clears it before it goes.
    void setWindowManager(WindowManaging *windowManager) { m_windowManager = windowManager; }
    WindowManaging *windowManager() const { return m_windowManager; }

    // Leaves `launching`; called once at the end of launching.
    Q_INVOKABLE void start();
    void handle(const AppEvent &event);
    // The menu's Logout: ends the session's tasks and signs out; the windows
    // follow when the signed-in flag falls.
    QCoro::Task<> performLogout();

Q_SIGNALS:
    void currentStateChanged();
    // The user gave up signing in or creating an avatar.
    void terminationRequested();

private:
    void transition(AppState state);
    void handleWindowClosed(WindowType window);
    void handleAuthenticationSuccess();
    void handleLogout();
    void handleAvatarCreated();
    void observeAuthStatus();
    void observeAvatarChanges(bool creationMode);
    void onAuthStatus(bool authenticated);
    void onAvatars(bool creationMode, AvatarLibrary::Counts counts);
    QCoro::Task<> authenticate();
    QCoro::Task<> proceedAfterAuthentication();
    QCoro::Task<> startAvatarSync();
    void requestTermination();
    void setCurrentState(AppState state);
    // Runs `work` in a later turn of the event loop, unless the coordinator is gone.
    void later(std::function<void()> work);
    // Calls an operation of the window manager when there is one.
    void withWindows(void (WindowManaging::*operation)());

    AppState m_currentState;
    WindowManaging *m_windowManager = nullptr;
    QPointer<AuthManager> m_authManager;
    QPointer<AvatarLibrary> m_library;
    bool m_lastAuthenticated = false;
    QMetaObject::Connection m_avatarsObserver;
    // Tells a synchronisation that ends late from the one that runs now.
    quint64 m_syncGeneration = 0;
};
