/*
 * Gives each SnapshotError kind a fixed alert message, handed to AppError at construction while
 * the kind is kept beside it.
 */
#include "SnapshotError.h"

namespace {
QString describe(SnapshotError::Kind kind)
{
    switch (kind) {
    case SnapshotError::Kind::encodingFailed:
        return QStringLiteral("Failed to encode image to PNG.");
    case SnapshotError::Kind::pdfCreationFailed:
        return QStringLiteral("Failed to create PDF file.");
    case SnapshotError::Kind::svgCreationFailed:
        return QStringLiteral("Failed to create SVG file.");
    }
    // Reached only by a value outside the enum, which gets an empty message.
    return {};
}
} // namespace

SnapshotError::SnapshotError(Kind kind)
    : AppError(describe(kind))
    , m_kind(kind)
{
}
