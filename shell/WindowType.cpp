/*
 * Gives each window type a lowercase name, and an empty string for any value outside the four
 * enumerators.
 */
#include "WindowType.h"

QString windowTypeName(WindowType type)
{
    switch (type) {
    case WindowType::welcome:
        return QStringLiteral("welcome");
    case WindowType::login:
        return QStringLiteral("login");
    case WindowType::settings:
        return QStringLiteral("settings");
    case WindowType::avatars:
        return QStringLiteral("avatars");
    }
    return QString();
}
