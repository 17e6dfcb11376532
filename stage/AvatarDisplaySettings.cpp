/*
 * Holds the avatar height for QML and emits heightChanged only when qFuzzyCompare sees a different
 * value.
 */
#include "AvatarDisplaySettings.h"

AvatarDisplaySettings::AvatarDisplaySettings(double height, QObject *parent)
    : QObject(parent)
    , m_height(height)
{
}

void AvatarDisplaySettings::setHeight(double height)
{
    if (qFuzzyCompare(height, m_height))
        return;
    m_height = height;
    Q_EMIT heightChanged();
}
