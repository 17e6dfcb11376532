/*
 * Converts an entry to the map the QML view reads; the kind becomes a name, and a command is given
 * as "action".
 */
#include "StatusMenuItem.h"

QVariantMap StatusMenuItem::toVariantMap() const
{
    static const char *kinds[] = {"action", "separator", "userRow"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[kind])},
            {QStringLiteral("title"), title},
            {QStringLiteral("action"), action},
            {QStringLiteral("keyEquivalent"), keyEquivalent},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("symbolDescription"), symbolDescription},
            {QStringLiteral("enabled"), enabled}};
}
