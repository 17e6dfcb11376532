/*
 * Names an AppState by its Case key through Qt's meta-enum, adding the first-launch flag only for
 * launching.
 */
#include "AppState.h"

#include <QMetaEnum>

QString AppState::description() const
{
    const QString name = QString::fromLatin1(QMetaEnum::fromType<Case>().valueToKey(m_value));
    if (m_value == launching)
        return name + QStringLiteral("(isFirstLaunch: %1)").arg(m_isFirstLaunch ? QStringLiteral("true") : QStringLiteral("false"));
    return name;
}
