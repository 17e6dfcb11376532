#pragma once

#include "platform/ClientError.h"

#include <QString>
#include <QUrl>

#include <cstdint>

enum class NodeManagerErrorKind {
    invalidVersionOutput,
    versionTooLow,
    downloadFailed,
    extractionFailed,
    nodeBinaryNotFoundInArchive,
    processFailed,
    executableNotFound,
    archiveDigestMismatch,
};

// The runtime manager's own failures; the description is each case's fixed
// message with its values.
class NodeManagerError : public ClientErrorOf<NodeManagerErrorKind>
{
public:
    static NodeManagerError invalidVersionOutput(const QString &output);
    static NodeManagerError versionTooLow(const QString &found, const QString &required);
    static NodeManagerError downloadFailed(const QUrl &url);
    static NodeManagerError extractionFailed(const QString &output);
    static NodeManagerError nodeBinaryNotFoundInArchive(const QString &archivePath);
    static NodeManagerError processFailed(const QString &command, std::int64_t exitCode, const QString &stderr);
    static NodeManagerError executableNotFound();
    // A downloaded archive that is not the one configured: never unpacked.
    static NodeManagerError archiveDigestMismatch(const QUrl &url, const QString &expected, const QString &actual);

private:
    using ClientErrorOf::ClientErrorOf;
};
