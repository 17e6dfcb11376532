/*
 * Runs the md-render program as a separate process and checks what it prints, the PNG it writes
 * and how it fails. Each test calls mdRender, which starts the program at the build-configured
 * path, waits for it to finish, and collects the exit code and both output streams as UTF-8 text.
 * The tests then read the picture back with QImage. Files the tests write go into a temporary
 * folder that is removed at the end of each test.
 */
#include "HostileMarkdown.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks for at most 60000 ms. If the program is still running then, the output read is only what
// it has written so far.
ToolRun mdRender(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(MD_RENDER_PATH), arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

TEST(MdRenderToolTest, RendersASampleAndPrintsTheBlockSplit)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("out.png"));
    const ToolRun run = mdRender({QStringLiteral(UI_TEST_DATA "/sample-message.md"), png, QStringLiteral("--width"),
                              QStringLiteral("420"), QStringLiteral("--dark")});
    // The error stream is printed on failure, so a crash or a usage message explains the failed
    // run.
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // Only a prefix is matched, so whatever follows "code-cpp-" on that line is not pinned by this
    // test.
    EXPECT_TRUE(run.out.contains(QStringLiteral("codeBlock       code-cpp-"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("horizontalRule  hr#1")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("blocks rendered in")));
    const QImage image(png);
    // The width given with --width must come out exactly. The height depends on the sample, and
    // 300 only guards against a nearly empty render.
    EXPECT_EQ(image.width(), 420);
    EXPECT_GT(image.height(), 300);
}

// A message taller than one graphics surface holds is still one picture at
// its real size, and the last line says it was drawn in pieces.
TEST(MdRenderToolTest, DrawsATallMessageInPiecesIntoOnePicture)
{
    QTemporaryDir folder;
    QFile input(folder.filePath(QStringLiteral("tall.md")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(HostileMarkdown::tallMessage(600).toUtf8());
    input.close();
    const QString png = folder.filePath(QStringLiteral("tall.png"));
    const ToolRun run = mdRender({input.fileName(), png});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // Converted to ARGB32 so that qAlpha reads real alpha whatever format the PNG loaded as.
    const QImage image = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_GT(image.height(), 16384 + 4096);
    // Ceiling division. A 20500-row picture gives (20500 + 4095) / 4096 = 6 pieces, the last one
    // 20500 - 5 * 4096 = 20 rows.
    const int pieces = (image.height() + 4095) / 4096;
    EXPECT_TRUE(run.out.contains(QStringLiteral("(560 x %1, one picture drawn in %2 pieces of at most 4096 rows)")
                                     .arg(image.height())
                                     .arg(pieces)))
        << qPrintable(run.out);
    // Opaque pixels in the first and last rows show that both the first and the last piece were
    // drawn.
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 255) << "the top is drawn";
    EXPECT_EQ(qAlpha(image.pixel(2, image.height() - 1)), 255) << "and the bottom";
}

TEST(MdRenderToolTest, FailsClearly)
{
    QTemporaryDir folder;
    const ToolRun missing = mdRender({folder.filePath(QStringLiteral("none.md")), folder.filePath(QStringLiteral("x.png"))});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("md-render: cannot read"))) << qPrintable(missing.err);

    // A single argument leaves out the output path.
    const ToolRun usage = mdRender({QStringLiteral("only-one.md")});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("usage:"), Qt::CaseInsensitive)) << qPrintable(usage.err);

    QFile input(folder.filePath(QStringLiteral("in.md")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("# hi\n");
    input.close();
    // The output path lies in directories that do not exist.
    const ToolRun unwritable = mdRender({input.fileName(), folder.filePath(QStringLiteral("no/such/dir/x.png"))});
    EXPECT_NE(unwritable.exitCode, 0);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("cannot write")));

    // A non-numeric width must be refused; only the exit code is checked here.
    const ToolRun badWidth = mdRender({input.fileName(), folder.filePath(QStringLiteral("x.png")), QStringLiteral("--width"),
                                   QStringLiteral("wide")});
    EXPECT_NE(badWidth.exitCode, 0);
}
