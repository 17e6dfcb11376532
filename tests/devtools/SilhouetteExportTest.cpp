/*
 * Tests the silhouette export: making file names safe, tracing the more-than-half-opaque pixels of
 * an image into one rectangle per horizontal run, fitting that path onto a 500 x 500 page, and
 * writing PNG, SVG and PDF files. The helpers build test figures as opaque rectangles on a
 * transparent image and read written files back. pdfContent inflates the streams of a PDF so its
 * drawing operators can be matched as text. The write tests pass each image through
 * silhouetteImage and then writePNG, writeSVG or writePDF. The last test checks which
 * SnapshotError kind each writer throws for an image with no figure or a null image.
 */
#include "devtools/animation_tester/SilhouetteExport.h"
#include "devtools/animation_tester/SnapshotError.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// A transparent image with opaque rectangles.
QImage figure(QSize size, const QList<QRect> &opaque, int alpha = 255)
{
    // The image is filled with Qt::transparent, so alpha is 0 everywhere outside the rectangles
    // and only they count as figure. An alpha below 255 makes the rectangles themselves partly
    // transparent.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QRect &rect : opaque)
        painter.fillRect(rect, QColor(200, 30, 30, alpha));
    return image;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, so the comparisons that follow fail
    // instead of this helper throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The content streams of a PDF, inflated (zlib, as QPdfWriter writes them).
QByteArray pdfContent(const QByteArray &pdf)
{
    QByteArray content;
    qsizetype from = 0;
    // Each match of "stream\n" starts a stream body, and 7 is the length of that keyword. The body
    // ends at the next "endstream".
    while ((from = pdf.indexOf("stream\n", from)) >= 0) {
        const qsizetype start = from + 7;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        QByteArray sized(4, 0);
        // qUncompress expects a 4-byte big-endian length in front of the zlib data. This writes a
        // size hint computed from the compressed length, because the inflated stream is larger
        // than its input.
        qToBigEndian<quint32>(quint32((end - start) * 50 + 4096), sized.data());
        // qUncompress returns an empty array for data it cannot inflate, so such a stream adds no
        // text to the result.
        content += qUncompress(sized + pdf.mid(start, end - start));
        // Skipping the 9 characters of "endstream" matters. "endstream" followed by a newline
        // itself contains "stream\n", which would otherwise be read as the start of another
        // stream.
        from = end + 9;
    }
    return content;
}
} // namespace

TEST(SilhouetteExportTest, FileNamesAreMadeSafe)
{
    const struct
    {
        const char *name;
        const char *expected;
    } cases[] = {
        {"Hip Hop #1.glb", "Hip-Hop-_1"},
        {"   .glb", "value"},
        {"", "value"},
        {"F_Dance_001.glb", "F_Dance_001"},
        {"__-dance-__.fbx", "dance"},
        {"Tänze über Café", "Tänze-über-Café"},
        {"a.b.c", "a_b"},
        {".hidden", "hidden"},
        {"emoji 😀 dance.glb", "emoji-_-dance"},
    };
    // The table shows the rules. Blanks become '-', while '#' and the emoji become '_'. The last
    // extension is dropped and inner dots become '_'. Leading and trailing '-' or '_' are trimmed,
    // accented letters stay, and a name left empty becomes "value".
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(SilhouetteExport::sanitizedFileName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST(SilhouetteExportTest, TracingTakesRunsOfPixelsMoreThanHalfOpaque)
{
    QImage image(6, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Row 0: opaque, gap, opaque to the end; row 1: alpha 128 and 129; row 2: empty.
    for (int x : {0, 1, 4, 5})
        image.setPixel(x, 0, qRgba(0, 0, 0, 255));
    // Alpha 128 is not taken and 129 is, so the cut-off lies between them. Row 1 therefore yields
    // only the one-pixel run at x = 2.
    image.setPixel(1, 1, qRgba(0, 0, 0, 128));
    image.setPixel(2, 1, qRgba(0, 0, 0, 129));

    const SilhouettePath path = SilhouetteExport::trace(image);
    // Runs come row by row, left to right, each as a closed rectangle one unit high. Row 0 gives x
    // 0..2 and 4..6, and row 1 gives x 2..3. The bounds are 6 wide and 2 high because the empty
    // row 2 adds nothing.
    EXPECT_EQ(path.svgPathData(), QStringLiteral("M 0.000 0.000 L 2.000 0.000 L 2.000 1.000 L 0.000 1.000 Z "
                                                 "M 4.000 0.000 L 6.000 0.000 L 6.000 1.000 L 4.000 1.000 Z "
                                                 "M 2.000 1.000 L 3.000 1.000 L 3.000 2.000 L 2.000 2.000 Z"));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 6, 2));
    // An image with no opaque pixel traces to an empty path.
    EXPECT_TRUE(SilhouetteExport::trace(figure({4, 4}, {})).isEmpty());
}

TEST(SilhouetteExportTest, FigureIsScaledByItsLargerSideAndCentred)
{
    // 100 x 200 at (40, 10): 2.5 times, centred sideways, filling the height.
    const std::optional<SilhouetteExport::PageFit> tall =
        SilhouetteExport::fitToPage(SilhouetteExport::trace(figure({300, 300}, {QRect(40, 10, 100, 200)})));
    ASSERT_TRUE(tall);
    // The traced box is 100 x 200. Its larger side, 200, maps onto the 500-unit page, so scale =
    // 500 / 200 = 2.5. The scaled width of 250 then leaves (500 - 250) / 2 = 125 on each side.
    EXPECT_DOUBLE_EQ(tall->scale, 2.5);
    EXPECT_DOUBLE_EQ(tall->offsetX, 125.0);
    EXPECT_DOUBLE_EQ(tall->offsetY, 0.0);
    const SilhouettePath onPage = tall->apply(SilhouetteExport::trace(figure({300, 300}, {QRect(40, 10, 100, 200)})));
    // apply measures from the corner of the box, not of the image. The first run, (40, 10) to
    // (140, 11), lands at (125, 0) to (375, 2.5).
    EXPECT_TRUE(onPage.svgPathData().startsWith(QStringLiteral("M 125.000 0.000 L 375.000 0.000 L 375.000 2.500 ")));
    EXPECT_EQ(onPage.boundingRect(), QRectF(125, 0, 250, 500));

    // 200 x 50: scaled by its width, so it stays on the page, centred up and down.
    const std::optional<SilhouetteExport::PageFit> wide =
        SilhouetteExport::fitToPage(SilhouetteExport::trace(figure({300, 300}, {QRect(0, 100, 200, 50)})));
    ASSERT_TRUE(wide);
    // Here the width of 200 is the larger side, which again gives 2.5. The height of 50 scales to
    // 125, centred at (500 - 125) / 2 = 187.5.
    EXPECT_DOUBLE_EQ(wide->scale, 2.5);
    EXPECT_DOUBLE_EQ(wide->offsetX, 0.0);
    EXPECT_DOUBLE_EQ(wide->offsetY, 187.5);
    EXPECT_EQ(wide->apply(SilhouetteExport::trace(figure({300, 300}, {QRect(0, 100, 200, 50)}))).boundingRect(),
              QRectF(0, 187.5, 500, 125));

    // An empty path has no box to scale, so no fit is returned.
    EXPECT_FALSE(SilhouetteExport::fitToPage(SilhouettePath()));
}

TEST(SilhouetteExportTest, SvgIsTheFourLineDocument)
{
    SilhouettePath path;
    path.addRect(QRectF(0, 0, 12.5, 2.5));
    // The text is compared exactly: an XML declaration, an svg element with a fixed 500 x 500 size
    // and viewBox, one black path, and no trailing newline. Coordinates print with three decimals.
    EXPECT_EQ(SilhouetteExport::svgDocument(path),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" height=\"500\" "
                             "viewBox=\"0 0 500 500\" version=\"1.1\">\n"
                             "  <path d=\"M 0.000 0.000 L 12.500 0.000 L 12.500 2.500 L 0.000 2.500 Z\" fill=\"black\" />\n"
                             "</svg>"));
}

TEST(SilhouetteExportTest, WrittenFilesReadBack)
{
    QTemporaryDir dir;
    const QImage silhouette =
        SilhouetteExport::silhouetteImage(figure({80, 120}, {QRect(20, 10, 40, 100), QRect(10, 40, 60, 10)}));
    EXPECT_EQ(silhouette.pixel(30, 20), qRgba(0, 0, 0, 255)); // black where the figure is
    EXPECT_EQ(qAlpha(silhouette.pixel(2, 2)), 0);

    // PNG: the image, black on transparency.
    SilhouetteExport::writePNG(silhouette, dir.filePath("pose.png"));
    const QImage png(dir.filePath("pose.png"));
    EXPECT_EQ(png.size(), QSize(80, 120));
    EXPECT_EQ(png.pixel(30, 20), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(png.pixel(2, 2)), 0);

    // SVG: 500 x 500 with one path of 100 rectangles, one per row (the rows
    // the arms cross are one wider run).
    SilhouetteExport::writeSVG(silhouette, dir.filePath("pose.svg"));
    const QByteArray svg = readFile(dir.filePath("pose.svg"));
    QSvgRenderer renderer(svg);
    EXPECT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 500, 500));
    EXPECT_EQ(svg.count("<path "), 1);
    // One " Z" closes each rectangle. Rows 10 to 109 each give one run, because in the ten arm
    // rows the arms and the body merge into a single run from x 10 to 70.
    EXPECT_EQ(svg.count(" Z"), 100);
    EXPECT_FALSE(svg.endsWith('\n'));
    const QImage drawn = [&] {
        QImage image(500, 500, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }();
    // With scale 5 and offset X 100, page point (250, 250) maps back to image point (40, 60),
    // which is inside the body. Page point (10, 10) lies left of the box of the figure.
    EXPECT_EQ(qAlpha(drawn.pixel(250, 250)), 255); // the body, in the middle of the page
    EXPECT_EQ(qAlpha(drawn.pixel(10, 10)), 0);

    // PDF: one 500 x 500 page whose content fills a path in black.
    LogCapture log;
    SilhouetteExport::writePDF(silhouette, dir.filePath("pose.pdf"));
    const QByteArray pdf = readFile(dir.filePath("pose.pdf"));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The [^s] keeps "/Type /Pages" from matching, so exactly one page object is required.
    EXPECT_EQ(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+500(\\.0*)?\\s+500(\\.0*)?\\s*\\]"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    const QByteArray content = pdfContent(pdf);
    // Drawn in page points with y down from the top: the body's first row
    // starts at (150, 0).
    EXPECT_TRUE(content.contains("1 0 0 -1 0 500 cm\n")) << content.left(400).toStdString();
    // The first body row runs from x = (20 - 10) * 5 + 100 = 150 to (60 - 10) * 5 + 100 = 350, and
    // from y = 0 to 5.
    EXPECT_TRUE(content.contains("\n150 0 m\n350 0 l\n350 5 l\n150 5 l\n")) << content.left(400).toStdString();
    EXPECT_EQ(content.count(" m\n"), 100);
    // The PDF fill operator f, or f* for the even-odd rule, must end a line of the content.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\bf\\*?\\n")).match(QString::fromLatin1(content)).hasMatch());
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Image size: 80.0 x 120.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Scale: 5.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Page size: 500.0 x 500.0")));
    // The logged values trace the fit: a box of 60 x 100, scale 500 / 100 = 5, scaled size 300 x
    // 500, and offset X (500 - 300) / 2 = 100.
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Path bounding box: (10.0, 10.0, 60.0, 100.0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Scaled dimensions: 300.0 x 500.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Offset X: 100.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Transformed path bounding box: (100.0, 0.0, 300.0, 500.0)")));
}

TEST(SilhouetteExportTest, PoseWithoutFigureWritesOnlyThePng)
{
    QTemporaryDir dir;
    // A fill alpha of 100 stays under the cut-off, so the silhouette has no figure even though the
    // image is fully covered.
    const QImage empty = SilhouetteExport::silhouetteImage(figure({40, 40}, {QRect(0, 0, 40, 40)}, 100));
    SilhouetteExport::writePNG(empty, dir.filePath("empty.png"));
    // The PNG is still written, at the source size, even when there is no figure.
    EXPECT_EQ(QImage(dir.filePath("empty.png")).size(), QSize(40, 40));

    // An earlier file of the name stays; nothing half-written appears.
    QFile earlier(dir.filePath("kept.pdf"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    const struct
    {
        void (*write)(const QImage &, const QString &);
        QString file;
        SnapshotError::Kind kind;
        const char *message;
    } cases[] = {
        {&SilhouetteExport::writePDF, dir.filePath("kept.pdf"), SnapshotError::Kind::pdfCreationFailed,
         "Failed to create PDF file."},
        {&SilhouetteExport::writePDF, dir.filePath("new.pdf"), SnapshotError::Kind::pdfCreationFailed,
         "Failed to create PDF file."},
        {&SilhouetteExport::writeSVG, dir.filePath("new.svg"), SnapshotError::Kind::svgCreationFailed,
         "Failed to create SVG file."},
        {&SilhouetteExport::writePNG, dir.filePath("null.png"), SnapshotError::Kind::encodingFailed,
         "Failed to encode image to PNG."},
    };
    for (const auto &c : cases) {
        // Only the PNG case uses a null image, because there the encoding is what fails. The other
        // cases get the silhouette without a figure.
        const QImage image = c.kind == SnapshotError::Kind::encodingFailed ? QImage() : empty;
        try {
            c.write(image, c.file);
            // Reached only when the write returned instead of throwing.
            ADD_FAILURE() << c.file.toStdString();
        } catch (const SnapshotError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.description(), QString::fromUtf8(c.message));
        }
    }
    // A failed write leaves an earlier file of the same name unchanged.
    EXPECT_EQ(readFile(dir.filePath("kept.pdf")), "earlier");
    // No failed write leaves a file behind, so the folder holds only the PNG and the untouched
    // earlier PDF.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"empty.png", "kept.pdf"}));

    // A folder that cannot take the file: the write's own error.
    EXPECT_THROW(SilhouetteExport::writeSVG(SilhouetteExport::silhouetteImage(figure({4, 4}, {QRect(0, 0, 2, 2)})),
                                            dir.filePath("missing/folder/pose.svg")),
                 AppError);
}
