/*
 * Turns an AppEvent into log text: the kind's name, and for windowClosed the window type's name in
 * parentheses.
 */
#include "AppEvent.h"

QString AppEvent::description() const
{
    switch (m_kind) {
    case windowClosed:
        return QStringLiteral("windowClosed(%1)").arg(windowTypeName(m_window));
    case authenticationSuccess:
        return QStringLiteral("authenticationSuccess");
    case logout:
        return QStringLiteral("logout");
    case avatarCreated:
        return QStringLiteral("avatarCreated");
    }
    return QString();
}
