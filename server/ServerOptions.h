#pragma once

#include "FaultSwitches.h"
#include "ServerLimits.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// How one server instance runs: where it listens, where it keeps its data,
// and the switches tests use to try the client's failure paths.
struct ServerOptions
{
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 port = 8765; // 0: pick a free port
    QString dataPath;    // empty: the user's data folder
    QString avatarTemplatesPath; // feminine.glb, masculine.glb (+ .png); empty: built-in models
    qint64 accessTokenLifetime = 3600; // seconds
    bool refreshRotation = true;
    int chunkIntervalMs = 100; // pause between streamed reply chunks
    QString updateVersion;     // version the update feed offers; empty: our own
    // The custom scheme of the application's sign-in callback
    // ("<scheme>://oauth/callback"); the only one besides loopback addresses
    // that the sign-in page redirects to.
    QString callbackScheme = QStringLiteral("murrowvane");
    QList<FaultRule> faults;
    ServerLimits limits;
    bool logRequests = true;

    static QString defaultDataPath();

    // Reads the command line (without the program name). Returns the options,
    // or the text of the first problem in `error`.
    static std::optional<ServerOptions> fromArguments(const QStringList &arguments, QString *error);
    static QString usage();
};
