/*
 * Builds every progress report a preparation emits, each with display text composed from the given
 * path, version or URL. The reports that hand over a runtime (systemNodeAccepted,
 * bundledNodeFound, bundledReady) go through the three-argument constructor, which marks the state
 * as carrying one, while the rest leave it unset. runtime() exposes a carried runtime, and
 * finalRuntime() narrows that to the two states that end a successful preparation.
 */
#include "NodeRuntimePreparationState.h"

NodeRuntimePreparationState::NodeRuntimePreparationState(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
{
}

NodeRuntimePreparationState::NodeRuntimePreparationState(Kind kind, QString description, NodeRuntime runtime)
    : m_kind(kind)
    , m_description(std::move(description))
    , m_carriesRuntime(true)
    , m_runtime(std::move(runtime))
{
}

// Without the flag, m_runtime holds only a default value, so a caller gets nullopt rather than an
// empty runtime.
std::optional<NodeRuntime> NodeRuntimePreparationState::runtime() const
{
    if (!m_carriesRuntime)
        return std::nullopt;
    return m_runtime;
}

NodeRuntimePreparationState NodeRuntimePreparationState::systemNodeFound(const QString &path, const QString &version)
{
    // For example, path "/usr/local/bin/node" and version "v20.1.0" give "System Node.js found at
    // /usr/local/bin/node (version: v20.1.0)".
    return {Kind::systemNodeFound,
            QStringLiteral("System Node.js found at ") + path + QStringLiteral(" (version: ") + version + u')'};
}

NodeRuntimePreparationState NodeRuntimePreparationState::systemNodeRejected(const QString &found,
                                                                            const QString &required)
{
    // Text only: both versions are shown as given, and the state carries no runtime.
    return {Kind::systemNodeRejected,
            QStringLiteral("System Node.js version ") + found + QStringLiteral(" is below required ") + required};
}

NodeRuntimePreparationState NodeRuntimePreparationState::systemNodeAccepted(const NodeRuntime &runtime)
{
    return {Kind::systemNodeAccepted,
            QStringLiteral("Using system Node.js ") + runtime.version + QStringLiteral(" at ") + runtime.path, runtime};
}

NodeRuntimePreparationState NodeRuntimePreparationState::bundledNodeFound(const NodeRuntime &runtime)
{
    return {Kind::bundledNodeFound,
            QStringLiteral("Bundled Node.js ") + runtime.version + QStringLiteral(" found at ") + runtime.path,
            runtime};
}

NodeRuntimePreparationState NodeRuntimePreparationState::downloading(const QUrl &url)
{
    // FullyEncoded shows reserved and non-ASCII characters of the URL percent-encoded in the text.
    return {Kind::downloading, QStringLiteral("Downloading Node.js from ") + url.toString(QUrl::FullyEncoded)};
}

NodeRuntimePreparationState NodeRuntimePreparationState::downloadFinished(const QString &archivePath)
{
    return {Kind::downloadFinished, QStringLiteral("Download finished: ") + archivePath};
}

NodeRuntimePreparationState NodeRuntimePreparationState::bundledReady(const NodeRuntime &runtime)
{
    return {Kind::bundledReady,
            QStringLiteral("Bundled Node.js ready: ") + runtime.version + QStringLiteral(" at ") + runtime.path,
            runtime};
}

NodeRuntimePreparationState NodeRuntimePreparationState::checkingSystemNode()
{
    return {Kind::checkingSystemNode, QStringLiteral("Checking system Node.js in PATH")};
}

NodeRuntimePreparationState NodeRuntimePreparationState::systemNodeNotFound()
{
    return {Kind::systemNodeNotFound, QStringLiteral("System Node.js not found")};
}

NodeRuntimePreparationState NodeRuntimePreparationState::checkingBundledNode()
{
    return {Kind::checkingBundledNode, QStringLiteral("Checking bundled Node.js in Application Support")};
}

NodeRuntimePreparationState NodeRuntimePreparationState::bundledNodeNotFound()
{
    return {Kind::bundledNodeNotFound, QStringLiteral("Bundled Node.js not found")};
}

NodeRuntimePreparationState NodeRuntimePreparationState::extracting()
{
    return {Kind::extracting, QStringLiteral("Extracting Node.js tarball")};
}

std::optional<NodeRuntime> NodeRuntimePreparationState::finalRuntime() const
{
    // bundledNodeFound also carries a runtime, but it gives nullopt here, since it is not a state
    // that ends the preparation.
    if (m_kind == Kind::systemNodeAccepted || m_kind == Kind::bundledReady)
        return runtime();
    return std::nullopt;
}
