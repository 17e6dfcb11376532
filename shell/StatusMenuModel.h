#pragma once

#include "StatusMenuItem.h"

#include <QList>

class AuthManager;

// The entries of the status menu for the session's state: Login and Quit
// while signed out; while signed in the user's row, the synchronisation
// item while it runs in the background, the windows, the update check and
// Quit.
class StatusMenuModel
{
public:
    // `session` may be null (no session object yet).
    static QList<StatusMenuItem> items(const AuthManager *session, bool isSyncWindowClosedByUser);
};
