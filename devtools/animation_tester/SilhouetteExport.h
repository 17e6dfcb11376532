#pragma once

#include "SilhouettePath.h"

#include <QImage>
#include <QString>

#include <optional>

// The silhouette of a pose as files: the rendered avatar turned black on a
// transparent background (PNG), or traced into filled one-pixel-high
// rectangles and fitted to a 500 x 500 page (PDF points, SVG user units).
// Files are written whole or not at all: a failed export leaves no partial
// file and keeps an earlier file of that name.
class SilhouetteExport
{
public:
    static constexpr double pageSize = 500.0;

    // How the traced figure sits on the page: scaled by its larger side and
    // centred on both axes.
    struct PageFit
    {
        QRectF bounds; // the figure in image pixels
        double scale = 1.0;
        double offsetX = 0.0;
        double offsetY = 0.0;

        SilhouettePath apply(const SilhouettePath &path) const;
    };

    // Letters and digits, "-" and "_" kept, a space made "-", anything else
    // "_", the path extension dropped, leading and trailing "_" and "-"
    // trimmed; "value" when nothing is left.
    static QString sanitizedFileName(const QString &name);
    // Letters and digits, "-" and "_" kept, a space made "-", anything else "_".
    static QString fileNameCharacters(const QString &text);

    // Every pixel black with the snapshot's alpha; a null image for a null one.
    static QImage silhouetteImage(const QImage &snapshot);
    // A rectangle per run of pixels whose alpha is above 128, row by row from
    // the top, left to right; coordinates in pixels, y down.
    static SilhouettePath trace(const QImage &image);
    // Nothing for a figure without height (no opaque pixel).
    static std::optional<PageFit> fitToPage(const SilhouettePath &path);
    // The whole SVG document of a path already fitted to the page: four
    // lines, no line feed after the last.
    static QString svgDocument(const SilhouettePath &pagePath);

    // Throw SnapshotError, or AppError when the file cannot be written.
    static void writePNG(const QImage &silhouette, const QString &path);
    static void writePDF(const QImage &silhouette, const QString &path);
    static void writeSVG(const QImage &silhouette, const QString &path);
};
