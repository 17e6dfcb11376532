/*
 * Each factory pairs one NodeManagerErrorKind with its fixed message and the given values, so
 * callers can match on the kind and show the description. The inherited constructor is private,
 * which leaves these functions as the only way to build one.
 */
#include "NodeManagerError.h"

NodeManagerError NodeManagerError::invalidVersionOutput(const QString &output)
{
    return {Kind::invalidVersionOutput, QStringLiteral("Invalid version output: ") + output};
}

NodeManagerError NodeManagerError::versionTooLow(const QString &found, const QString &required)
{
    return {Kind::versionTooLow,
            QStringLiteral("Node.js version ") + found + QStringLiteral(" is below required version ") + required};
}

NodeManagerError NodeManagerError::downloadFailed(const QUrl &url)
{
    // FullyEncoded keeps spaces and non-ASCII characters percent-escaped in the message.
    return {Kind::downloadFailed, QStringLiteral("Failed to download Node.js from ") + url.toString(QUrl::FullyEncoded)};
}

NodeManagerError NodeManagerError::extractionFailed(const QString &output)
{
    return {Kind::extractionFailed, QStringLiteral("Failed to extract Node.js archive: ") + output};
}

NodeManagerError NodeManagerError::nodeBinaryNotFoundInArchive(const QString &archivePath)
{
    return {Kind::nodeBinaryNotFoundInArchive, QStringLiteral("Node binary not found in archive: ") + archivePath};
}

NodeManagerError NodeManagerError::processFailed(const QString &command, std::int64_t exitCode, const QString &stderr)
{
    // The three-argument arg fills %1 to %3 in one pass, so a "%2" inside the command is not
    // replaced again; for example, ("tar", 2, "x") gives "Process 'tar' failed with exit code 2:
    // x".
    return {Kind::processFailed, QStringLiteral("Process '%1' failed with exit code %2: %3")
                                     .arg(command, QString::number(exitCode), stderr)};
}

NodeManagerError NodeManagerError::executableNotFound()
{
    return {Kind::executableNotFound, QStringLiteral("Node.js executable not found")};
}

NodeManagerError NodeManagerError::archiveDigestMismatch(const QUrl &url, const QString &expected,
                                                         const QString &actual)
{
    // Both digests appear as given, so the log shows the expected and received hex side by side.
    return {Kind::archiveDigestMismatch, QStringLiteral("Node.js archive from %1 does not match its SHA-256 digest "
                                                        "(expected %2, got %3)")
                                             .arg(url.toString(QUrl::FullyEncoded), expected, actual)};
}
