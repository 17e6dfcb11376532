/*
 * Builds the list of status menu entries from the session's state. Without a session, or when
 * signed out, the menu has only Login, a separator and Quit. When signed in, the user's row comes
 * first, then an optional sync entry, the windows and Quit.
 */
#include "StatusMenuModel.h"

#include "backend/AuthManager.h"

namespace {
StatusMenuItem item(const QString &title, const QString &action, const QString &key = {}, const QString &symbol = {},
                    const QString &description = {})
{
    return StatusMenuItem{StatusMenuItem::command, title, action, key, symbol, description, true};
}
} // namespace

QList<StatusMenuItem> StatusMenuModel::items(const AuthManager *session, bool isSyncWindowClosedByUser)
{
    const StatusMenuItem login = item(QStringLiteral("Login"), QStringLiteral("openLogin"));
    // Without a session, Quit has no symbol; every other case uses the power symbol.
    if (!session)
        return {login, StatusMenuItem::separatorItem(), item(QStringLiteral("Quit"), QStringLiteral("quitApp"), QStringLiteral("q"))};

    const StatusMenuItem quit = item(QStringLiteral("Quit"), QStringLiteral("quitApp"), QStringLiteral("q"),
                                     QStringLiteral("power"), QStringLiteral("Quit"));
    if (!session->isAuthenticated())
        return {login, StatusMenuItem::separatorItem(), quit};

    QList<StatusMenuItem> entries;
    // The user row appears only when a current user is known, and it is disabled while the session
    // is loading.
    if (const std::optional<AuthUser> &user = session->currentUser()) {
        StatusMenuItem row{StatusMenuItem::userRow, user->name, QStringLiteral("logout"), {}, {}, {}, !session->isLoading()};
        entries << row;
    }
    entries << StatusMenuItem::separatorItem();
    // The sync entry appears only while syncing and only after the user has closed the sync
    // window, giving a way back to it.
    if (session->isSyncing() && isSyncWindowClosedByUser) {
        entries << item(QStringLiteral("Synchronizing..."), QStringLiteral("showSyncWindow"), {},
                        QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("Sync"))
                << StatusMenuItem::separatorItem();
    }
    entries << item(QStringLiteral("Avatars"), QStringLiteral("openAvatarSettings"), {}, QStringLiteral("person.2"),
                    QStringLiteral("Avatars"))
            << item(QStringLiteral("Chat History"), QStringLiteral("openChatHistory"), {},
                    QStringLiteral("message.badge.fill"), QStringLiteral("Chat History"))
            << item(QStringLiteral("Settings"), QStringLiteral("openSettings"), QStringLiteral(","),
                    QStringLiteral("gearshape"), QStringLiteral("Settings"))
            << item(QStringLiteral("Check for Updates..."), QStringLiteral("checkForUpdates"), {},
                    QStringLiteral("arrow.clockwise"), QStringLiteral("Check for Updates"))
            << StatusMenuItem::separatorItem() << quit;
    return entries;
}
