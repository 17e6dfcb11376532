#include "FixtureAvatar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct ToolRun
{
    int exitCode = -1;
    QString errors;
};

ToolRun snapshot(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(SCENE_SNAPSHOT_PATH), arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

int opaquePixels(const QImage &image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}
} // namespace

TEST(SceneSnapshotToolTest, RendersAPosedAvatarWithAlpha)
{
    QTemporaryDir folder;
    ASSERT_TRUE(FixtureAvatar::writeAvatar(folder.filePath("avatar.glb")));
    ASSERT_TRUE(FixtureAvatar::writeAnimations(folder.filePath("animations.glb")));
    const QString rest = folder.filePath("rest.png");
    const QString waving = folder.filePath("waving.png");

    ToolRun run = snapshot({folder.filePath("avatar.glb"), rest, "--size", "200x400", "--quality", "economy"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Both clips of the file play; the later one ("Wave") lies on top.
    run = snapshot({folder.filePath("avatar.glb"), waving, "--size", "200x400", "--animation",
                    folder.filePath("animations.glb"), "--time", "1.0", "--morph", "jawOpen=0.8", "--morph",
                    "mouthSmileLeft=1"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    if (const QString pictures = qEnvironmentVariable("MURROWVANE_SCENE_PICTURES"); !pictures.isEmpty()) {
        QDir().mkpath(pictures);
        QFile::copy(rest, QDir(pictures).filePath("tool-rest-economy.png"));
        QFile::copy(waving, QDir(pictures).filePath("tool-waving-balanced.png"));
    }
    const QImage still = QImage(rest).convertToFormat(QImage::Format_ARGB32);
    const QImage posed = QImage(waving).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(still.size(), QSize(200, 400));
    ASSERT_EQ(posed.size(), QSize(200, 400));
    EXPECT_EQ(qAlpha(still.pixel(0, 0)), 0) << "alpha kept";
    EXPECT_GT(opaquePixels(still, still.rect()), 3000);
    const QRect aboveRightShoulder(40, 70, 35, 60);
    EXPECT_EQ(opaquePixels(still, aboveRightShoulder), 0);
    EXPECT_GT(opaquePixels(posed, aboveRightShoulder), 40) << "the raised arm";
}

TEST(SceneSnapshotToolTest, FailsClearlyOnWhatItCannotUse)
{
    QTemporaryDir folder;
    QFile broken(folder.filePath("broken.glb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("glTF but not really");
    broken.close();
    const QString out = folder.filePath("out.png");

    ToolRun run = snapshot({folder.filePath("broken.glb"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot load model")) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    run = snapshot({folder.filePath("missing.glb"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("does not exist")) << run.errors.toStdString();

    ASSERT_TRUE(FixtureAvatar::writeAvatar(folder.filePath("avatar.glb")));
    run = snapshot({folder.filePath("avatar.glb"), out, "--quality", "ultra"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("--quality")) << run.errors.toStdString();
    run = snapshot({folder.filePath("avatar.glb"), out, "--animation", folder.filePath("broken.glb")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot load animation")) << run.errors.toStdString();
    run = snapshot({folder.filePath("avatar.glb"), out, "--morph", "jawOpen"});
    EXPECT_EQ(run.exitCode, 1);
}
