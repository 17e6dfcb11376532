#pragma once

#include "DesktopEntry.h"

#include <QString>

// Makes this application the user's handler of the sign-in callback scheme
// (OAUTH_CALLBACK_SCHEME): a desktop entry in $XDG_DATA_HOME/applications
// that starts the executable with the URL, made the default handler of
// "x-scheme-handler/<scheme>" with xdg-mime where it is installed.
class UrlSchemeRegistration
{
public:
    static QString desktopFilePath();
    static DesktopEntry entry(const QString &executable, const QString &scheme);
    // Writes the entry and asks xdg-mime to use it; logs what it did.
    static bool registerHandler(const QString &executable);
};
