#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QUrl>

#include <cstdint>

// The runtime manager's own failures; the description is each case's fixed
// message with its values.
class NodeManagerError : public AppError
{
public:
    enum class Kind {
        invalidVersionOutput,
        versionTooLow,
        downloadFailed,
        extractionFailed,
        nodeBinaryNotFoundInArchive,
        processFailed,
        executableNotFound,
    };

    static NodeManagerError invalidVersionOutput(const QString &output);
    static NodeManagerError versionTooLow(const QString &found, const QString &required);
    static NodeManagerError downloadFailed(const QUrl &url);
    static NodeManagerError extractionFailed(const QString &output);
    static NodeManagerError nodeBinaryNotFoundInArchive(const QString &archivePath);
    static NodeManagerError processFailed(const QString &command, std::int64_t exitCode, const QString &stderr);
    static NodeManagerError executableNotFound();

    Kind kind() const { return m_kind; }

private:
    NodeManagerError(Kind kind, const QString &description);

    Kind m_kind;
};
