#pragma once

#include <QString>

// Who the application is: names for the settings file, the data folders and
// the version checks.
namespace AppIdentity {
inline QString organizationName() { return QStringLiteral("Murrowvane"); }
inline QString applicationName() { return QStringLiteral("Murrowvane"); }
// Reverse-DNS id; also the name of the application's folder in the user's
// data folder.
inline QString applicationId() { return QStringLiteral("app.murrowvane.Murrowvane"); }
inline QString version() { return QStringLiteral(MURROWVANE_VERSION); }

// Sets the organisation, application name and version on the application
// object (so QSettings and QStandardPaths find the right places).
void apply();
} // namespace AppIdentity
