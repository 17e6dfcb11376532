#pragma once

#include "AppCoordinator.h"
#include "AvatarLibrary.h"
#include "HostedWindow.h"
#include "StatusItem.h"
#include "WindowManaging.h"

#include "backend/AuthManager.h"
#include "history/ChatHistoryWindowController.h"
#include "stage/AvatarOverlayWindowController.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <memory>

// The application delegate of the accessory application: the status item
// with its menu and synchronisation indicator, every window the user sees
// outside the desktop avatar's own, the window-closed reports to the
// coordinator, and the sign-in callback URLs that arrive from outside.
// Main thread only.
class AppDelegate : public QObject, public WindowManaging
{
    Q_OBJECT

public:
    explicit AppDelegate(StatusItem::Presentation presentation = StatusItem::systemPresentation(),
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    // The process-wide delegate, for the controls panel's "open settings".
    static AppDelegate *shared();

    // Set by the entry point before launching finishes.
    QPointer<AppCoordinator> coordinator;
    QPointer<AvatarLibrary> webViewManager;
    QPointer<AuthManager> authManager;

    void applicationDidFinishLaunching();
    void handleIncomingURLs(const QList<QUrl> &urls);
    // The application was started again while running: its URLs, or none
    // when the user started it again.
    void handleLaterStart(const QList<QUrl> &urls);
    // The menu's actions by name ("openLogin", "logout", "quitApp", ...).
    Q_INVOKABLE void perform(const QString &action);

    void openLogin();
    void logout();
    void openSettings();
    void openAvatarSettings();
    void openChatHistory();
    void checkForUpdates();
    void showSyncWindow();
    void quitApp();

    // WindowManaging
    void showWelcomeWindow() override;
    void showLoginWindow() override;
    void closeLoginWindow() override;
    void showAvatarCreatorWindow() override;
    void showDesktopAvatar() override;
    void presentSyncWindow() override;
    void showSyncIndicator() override;
    void closeSyncWindow() override;
    void closeDesktopAvatar() override;
    void closeAllWindows() override;
    void closeWindowsAfterLogout();

    StatusItem *statusItem() const { return m_statusItem.get(); }
    bool isSyncWindowClosedByUser() const { return m_isSyncWindowClosedByUser; }
    QQmlEngine &engine() { return m_engine; }
    // The windows the delegate holds, by field.
    HostedWindow *settingsWindow() const { return m_settingsWindow.get(); }
    HostedWindow *avatarSettingsWindow() const { return m_avatarSettingsWindow.get(); }
    HostedWindow *welcomeWindow() const { return m_welcomeWindow.get(); }
    HostedWindow *syncWindow() const { return m_syncWindow.get(); }
    // The chat history, kept from its first opening until sign-out.
    ChatHistoryWindowController *chatHistoryController() const { return m_chatHistory.get(); }
    ChatHistoryWindow *chatHistoryWindow() const { return m_chatHistory ? m_chatHistory->window() : nullptr; }
    HostedWindow *updateWindow() const { return m_updateWindow.get(); }
    // The desktop avatar of the signed-in session, while it is shown.
    AvatarOverlayWindowController *desktopAvatarController() const { return m_desktopAvatarController.get(); }

    // "XCODE_RUNNING_FOR_PREVIEWS" is "1": views are being previewed, not run.
    static bool isRunningInPreview();

Q_SIGNALS:
    // Quit was chosen; the windows are closed already.
    void terminationRequested();

private:
    struct LaterDeleter
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    using WindowPointer = std::unique_ptr<HostedWindow, LaterDeleter>;

    WindowPointer makeWindow(const QString &identifier, const QString &title, const QUrl &view,
                             const QVariantMap &properties, const QSize &size, bool resizable);
    QVariantMap avatarsViewProperties() const;
    void presentUpdateWindow();
    // The open window the user saw last, or the first open one; none when
    // every window is closed.
    HostedWindow *currentWindow() const;
    void setupStatusItem();
    void updateMenu();
    void refreshSyncIndicator();
    void restoreStatusIcon();
    void observeLoadingState();
    void observeSyncState();
    void closeChatHistoryWindow();
    void closeWelcomeWindow();
    void windowWillClose(HostedWindow *window);
    void report(WindowType window);
    bool isSignedIn() const;
    bool ensureSignedIn();
    // Closes a held window and drops it.
    static void closeAndDrop(WindowPointer &window);
    // Closes the application's other windows with one of these identifiers,
    // except those the delegate still holds.
    void closeStrayWindows(const QStringList &identifiers);
    QVariantMap settingsViewProperties();

    QQmlEngine m_engine;
    StatusItem::Presentation m_presentation;
    std::unique_ptr<StatusItem> m_statusItem;
    WindowPointer m_settingsWindow; // the login or the settings window
    WindowPointer m_avatarSettingsWindow;
    WindowPointer m_welcomeWindow;
    std::unique_ptr<ChatHistoryWindowController> m_chatHistory;
    std::unique_ptr<AvatarOverlayWindowController> m_desktopAvatarController;
    WindowPointer m_syncWindow;
    WindowPointer m_updateWindow;
    QPointer<HostedWindow> m_lastFocusedWindow;
    bool m_isSyncWindowClosedByUser = false;
};
