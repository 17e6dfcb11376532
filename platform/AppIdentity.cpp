/*
 * Pushes the fixed identity onto the application object, before QSettings or QStandardPaths are
 * used.
 */
#include "AppIdentity.h"

#include <QCoreApplication>

void AppIdentity::apply()
{
    QCoreApplication::setOrganizationName(organizationName());
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(version());
}
