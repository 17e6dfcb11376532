/*
 * Turns a rendered snapshot into silhouette files. PNG export blackens the snapshot and encodes it
 * in memory first. PDF and SVG export trace the opaque pixels into row rectangles with trace,
 * place them on the 500-unit page with fitToPage and PageFit::apply, then draw or print the mapped
 * path. Every write goes through QSaveFile, so nothing reaches the target name until commit
 * succeeds, and each failure throws before commit.
 */
#include "SilhouetteExport.h"

#include "SnapshotError.h"

#include "platform/Log.h"
#include "stage/DecimalText.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace {
// Formats a rectangle as "(x, y, width, height)" through decimalText, for the debug log.
QString boxText(const QRectF &box)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(decimalText(box.x()), decimalText(box.y()), decimalText(box.width()), decimalText(box.height()));
}

// QSaveFile writes to a temporary file and only commit replaces the target, so a failed open, a
// short write or a failed commit throws AppError and leaves any earlier file of that name as it
// was.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}
} // namespace

// Example: "poses/Wave Hand.glb" becomes "poses_Wave-Hand"; ".hidden" keeps its dot because it
// leads its component, turns into "_hidden" and is trimmed to "hidden".
QString SilhouetteExport::sanitizedFileName(const QString &name)
{
    QString base = name;
    const qsizetype dot = base.lastIndexOf(u'.');
    const qsizetype slash = base.lastIndexOf(u'/');
    // An extension is a last "." inside the last path component, not leading it.
    if (dot > slash + 1)
        base.truncate(dot);

    QString result = fileNameCharacters(base);
    qsizetype start = 0;
    qsizetype end = result.size();
    const auto trimmed = [](QChar c) { return c == u'_' || c == u'-'; };
    while (start < end && trimmed(result[start]))
        ++start;
    while (end > start && trimmed(result[end - 1]))
        --end;
    result = result.mid(start, end - start);
    // An input of punctuation only, such as "...", trims to nothing and falls back to "value".
    return result.isEmpty() ? QStringLiteral("value") : result;
}

QImage SilhouetteExport::silhouetteImage(const QImage &snapshot)
{
    if (snapshot.isNull())
        return {};
    // In premultiplied format a colour channel may not exceed alpha; zero colour with the original
    // alpha is valid for every pixel, so the loop can rewrite pixels in place.
    QImage image = snapshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        // ARGB32 holds one QRgb per pixel, so a scan line reads as an array of width QRgb values.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    return image;
}

QString SilhouetteExport::fileNameCharacters(const QString &text)
{
    QString result;
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || scalar == U'-' || scalar == U'_')
            result += QString::fromUcs4(&scalar, 1);
        else if (scalar == U' ')
            result += u'-';
        else
            result += u'_';
    }
    return result;
}

SilhouettePath SilhouetteExport::trace(const QImage &image)
{
    SilhouettePath path;
    if (image.isNull())
        return path;
    // Converted so the alpha is the fourth byte of every pixel, which row[x * 4 + 3] reads.
    const QImage bitmap = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int width = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar *row = bitmap.constScanLine(y);
        int runStart = -1;
        // x runs one past the last pixel and counts as transparent there, so a run touching the
        // right edge is still closed. Example: width 6 with alpha above 128 at x = 2..4 adds the
        // rectangle (2, y, 3, 1).
        for (int x = 0; x <= width; ++x) {
            const bool opaque = x < width && row[x * 4 + 3] > 128;
            if (opaque && runStart < 0) {
                runStart = x;
            } else if (!opaque && runStart >= 0) {
                path.addRect(QRectF(runStart, y, x - runStart, 1));
                runStart = -1;
            }
        }
    }
    return path;
}

std::optional<SilhouetteExport::PageFit> SilhouetteExport::fitToPage(const SilhouettePath &path)
{
    const QRectF bounds = path.boundingRect();
    if (bounds.height() <= 0 || bounds.width() <= 0)
        return std::nullopt;
    PageFit fit;
    fit.bounds = bounds;
    // By the larger side, so that a wide pose stays on the page.
    fit.scale = pageSize / std::max(bounds.width(), bounds.height());
    // Example: bounds 100 wide and 200 high give scale 500 / 200 = 2.5, offsetX (500 - 250) / 2 =
    // 125 and offsetY 0.
    fit.offsetX = (pageSize - bounds.width() * fit.scale) / 2.0;
    fit.offsetY = (pageSize - bounds.height() * fit.scale) / 2.0;
    return fit;
}

SilhouettePath SilhouetteExport::PageFit::apply(const SilhouettePath &path) const
{
    // Moves the bounds' top-left corner to the origin before scaling, then shifts by the offsets,
    // so the figure is centred wherever it sat in the image.
    return path.mapped(bounds.topLeft(), scale, QPointF(offsetX, offsetY));
}

QString SilhouetteExport::svgDocument(const SilhouettePath &pagePath)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" height=\"500\" "
                          "viewBox=\"0 0 500 500\" version=\"1.1\">\n"
                          "  <path d=\"%1\" fill=\"black\" />\n"
                          "</svg>")
        .arg(pagePath.svgPathData());
}

void SilhouetteExport::writePNG(const QImage &silhouette, const QString &path)
{
    // Encoding into a memory buffer first means an encoding failure throws before the target file
    // is opened.
    if (silhouette.isNull())
        throw SnapshotError(SnapshotError::Kind::encodingFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(silhouette))
        throw SnapshotError(SnapshotError::Kind::encodingFailed);
    writeWhole(path, bytes);
}

void SilhouetteExport::writePDF(const QImage &silhouette, const QString &path)
{
    if (silhouette.isNull())
        throw SnapshotError(SnapshotError::Kind::encodingFailed);
    // Tracing and fitting come before the file is opened, so a fully transparent snapshot throws
    // pdfCreationFailed without creating anything.
    const SilhouettePath traced = trace(silhouette);
    const std::optional<PageFit> fit = fitToPage(traced);
    if (!fit)
        throw SnapshotError(SnapshotError::Kind::pdfCreationFailed);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SnapshotError(SnapshotError::Kind::encodingFailed);
    QPdfWriter writer(&file);
    // ExactMatch keeps the 500 by 500 point size instead of letting QPageSize pick a nearby
    // standard size.
    writer.setPageSize(QPageSize(QSizeF(pageSize, pageSize), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72); // one painter unit is one point
    QPainter painter;
    // Throwing here leaves the save file uncommitted, so no file appears.
    if (!painter.begin(&writer))
        throw SnapshotError(SnapshotError::Kind::encodingFailed);

    Log::write(QStringLiteral("DEBUG: Image size: %1 x %2")
                   .arg(decimalText(double(silhouette.width())), decimalText(double(silhouette.height()))));
    Log::write(QStringLiteral("DEBUG: Scale: ") + decimalText(fit->scale));
    Log::write(QStringLiteral("DEBUG: Page size: %1 x %1").arg(decimalText(pageSize)));
    Log::write(QStringLiteral("DEBUG: Path bounding box: ") + boxText(fit->bounds));
    Log::write(QStringLiteral("DEBUG: Scaled dimensions: %1 x %2")
                   .arg(decimalText(fit->bounds.width() * fit->scale), decimalText(fit->bounds.height() * fit->scale)));
    Log::write(QStringLiteral("DEBUG: Offset X: ") + decimalText(fit->offsetX));

    // The painter's y axis points down like the image's: the figure's top row
    // is at the top of the page, as in the SVG.
    const SilhouettePath onPage = fit->apply(traced);
    Log::write(QStringLiteral("DEBUG: Transformed path bounding box: ") + boxText(onPage.boundingRect()));
    painter.fillPath(onPage.toPainterPath(), Qt::black);
    // A page that could not be drawn is no export: QSaveFile drops the file.
    if (!painter.end() || !file.commit())
        throw SnapshotError(SnapshotError::Kind::pdfCreationFailed);
}

void SilhouetteExport::writeSVG(const QImage &silhouette, const QString &path)
{
    if (silhouette.isNull())
        throw SnapshotError(SnapshotError::Kind::encodingFailed);
    const SilhouettePath traced = trace(silhouette);
    const std::optional<PageFit> fit = fitToPage(traced);
    if (!fit)
        throw SnapshotError(SnapshotError::Kind::svgCreationFailed);
    // UTF-8 bytes match the encoding the document's XML declaration states.
    writeWhole(path, svgDocument(fit->apply(traced)).toUtf8());
}
