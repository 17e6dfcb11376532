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
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(QStringLiteral("codeBlock       code-cpp-"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("horizontalRule  hr#1")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("blocks rendered in")));
    const QImage image(png);
    EXPECT_EQ(image.width(), 420);
    EXPECT_GT(image.height(), 300);
}

TEST(MdRenderToolTest, FailsClearly)
{
    QTemporaryDir folder;
    const ToolRun missing = mdRender({folder.filePath(QStringLiteral("none.md")), folder.filePath(QStringLiteral("x.png"))});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("md-render: cannot read"))) << qPrintable(missing.err);

    const ToolRun usage = mdRender({QStringLiteral("only-one.md")});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("usage:")));

    QFile input(folder.filePath(QStringLiteral("in.md")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("# hi\n");
    input.close();
    const ToolRun unwritable = mdRender({input.fileName(), folder.filePath(QStringLiteral("no/such/dir/x.png"))});
    EXPECT_NE(unwritable.exitCode, 0);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("cannot write")));

    const ToolRun badWidth = mdRender({input.fileName(), folder.filePath(QStringLiteral("x.png")), QStringLiteral("--width"),
                                   QStringLiteral("wide")});
    EXPECT_NE(badWidth.exitCode, 0);
}
