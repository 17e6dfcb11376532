/*
 * Builds each load error's message from its kind and detail and passes it to AppError, while
 * keeping the kind for callers to branch on.
 */
#include "GltfLoadError.h"

namespace {
QString describe(GltfLoadError::Kind kind, const QString &detail)
{
    switch (kind) {
    case GltfLoadError::Kind::unreadable:
        return QStringLiteral("The model file cannot be read: %1").arg(detail);
    case GltfLoadError::Kind::invalid:
        return QStringLiteral("The model file is not valid glTF: %1").arg(detail);
    case GltfLoadError::Kind::unsupported:
        return QStringLiteral("The model file needs a glTF extension that is not supported: %1").arg(detail);
    case GltfLoadError::Kind::noScene:
        return QStringLiteral("The model file holds no scene: %1").arg(detail);
    case GltfLoadError::Kind::timedOut:
        return QStringLiteral("Loading the model file took too long: %1").arg(detail);
    }
    // Reached only for a value outside the enum; the detail alone is then the message.
    return detail;
}
} // namespace

GltfLoadError::GltfLoadError(Kind kind, const QString &detail)
    : AppError(describe(kind, detail))
    , m_kind(kind)
{
}
