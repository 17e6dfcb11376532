/*
 * Runs the scene snapshot tool at SCENE_SNAPSHOT_PATH as a child process on models written by
 * FixtureAvatar and MorphPanel, then checks the PNG files it writes by counting pixels whose alpha
 * passes a threshold. snapshot launches the tool and returns its exit code and standard error, and
 * opaquePixels counts covered pixels in a rectangle. Each test compares covered regions between a
 * rest and a posed render, measures the rows or box that were drawn, or checks that bad input ends
 * with exit code 1 and a message. When the environment variable MURROWVANE_SCENE_PICTURES is set,
 * the renders are also copied there.
 */
#include "FixtureAvatar.h"
#include "MorphPanel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {
// Result of one tool run; a default-constructed value, exit code -1 with no text, is what a
// timed-out run returns.
struct ToolRun
{
    // -1 stands for both a timeout and a crash, so a test that asserts 0 or 1 fails in either
    // case.
    int exitCode = -1;
    QString errors;
};

// Starts the tool and blocks for up to 30 seconds. It returns the exit code only for a normal
// exit, otherwise -1, together with everything the tool wrote to standard error.
ToolRun snapshot(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(SCENE_SNAPSHOT_PATH), arguments);
    // On timeout the default ToolRun comes back, with exit code -1 and no error text.
    if (!process.waitForFinished(30000))
        return {};
    // A crash also reports -1, because exitCode() only has meaning after a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Counts the pixels in area whose alpha exceeds 128. Both edges are inclusive, as QRect's right()
// and bottom() are, and the area must lie inside the image.
int opaquePixels(const QImage &image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}
} // namespace

// Renders the fixture avatar once at rest and once posed with two morph targets set. It checks for
// a transparent background and for a region near the right shoulder that only the raised arm
// covers.
TEST(SceneSnapshotToolTest, RendersAPosedAvatarWithAlpha)
{
    QTemporaryDir folder;
    ASSERT_TRUE(FixtureAvatar::writeAvatar(folder.filePath("avatar.glb")));
    ASSERT_TRUE(FixtureAvatar::writeAnimations(folder.filePath("animations.glb")));
    const QString rest = folder.filePath("rest.png");
    const QString waving = folder.filePath("waving.png");

    // The rest render passes --quality economy; the posed render below leaves the quality at the
    // tool's default.
    ToolRun run = snapshot({folder.filePath("avatar.glb"), rest, "--size", "200x400", "--quality", "economy"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Both clips of the file play; the later one ("Wave") lies on top.
    run = snapshot({folder.filePath("avatar.glb"), waving, "--size", "200x400", "--animation",
                    folder.filePath("animations.glb"), "--time", "1.0", "--morph", "jawOpen=0.8", "--morph",
                    "mouthSmileLeft=1"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // Optional: both renders are copied to the folder this variable names. QFile::copy does not
    // overwrite, so any older copies there stay.
    if (const QString pictures = qEnvironmentVariable("MURROWVANE_SCENE_PICTURES"); !pictures.isEmpty()) {
        QDir().mkpath(pictures);
        QFile::copy(rest, QDir(pictures).filePath("tool-rest-economy.png"));
        QFile::copy(waving, QDir(pictures).filePath("tool-waving-balanced.png"));
    }
    // Converted to ARGB32 so that qAlpha reads real alpha whatever format the PNG loads in.
    const QImage still = QImage(rest).convertToFormat(QImage::Format_ARGB32);
    const QImage posed = QImage(waving).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(still.size(), QSize(200, 400));
    ASSERT_EQ(posed.size(), QSize(200, 400));
    // A fully transparent corner shows that the tool keeps an alpha channel instead of filling the
    // background.
    EXPECT_EQ(qAlpha(still.pixel(0, 0)), 0) << "alpha kept";
    // More than 3000 covered pixels out of 80000 shows that the avatar was drawn at all.
    EXPECT_GT(opaquePixels(still, still.rect()), 3000);
    // Covers x 40 to 74 and y 70 to 129 of the 200x400 image. This area is empty at rest and
    // covered once the arm is raised.
    const QRect aboveRightShoulder(40, 70, 35, 60);
    EXPECT_EQ(opaquePixels(still, aboveRightShoulder), 0);
    EXPECT_GT(opaquePixels(posed, aboveRightShoulder), 40) << "the raised arm";
}

// Exports of other tools: the rig in centimetres under "Armature" scaled by
// 0.01, "mixamorig:" joints, two meshes on one skin, short pose clips in the
// file. Drawn like any model: standing in the middle half of the picture.
TEST(SceneSnapshotToolTest, FramesAThirdPartyExportLikeAnyModel)
{
    QTemporaryDir folder;
    const QString model = folder.filePath("export.glb");
    ASSERT_TRUE(FixtureAvatar::writeAvatar(model, FixtureAvatar::thirdPartyExport()));
    // At rest, and posed by the file's own clips (the short pose clips
    // repeat many times by then).
    const QList<QStringList> runs = {{}, {"--animation", model, "--time", "1.0"}};
    // Two runs: first with no extra arguments, then with the model as its own animation source at
    // 1.0 s. The same framing checks apply to both.
    for (const QStringList &extra : runs) {
        // Labels any failure with the extra arguments of that run.
        SCOPED_TRACE(extra.join(' ').toStdString());
        const QString out = folder.filePath("export.png");
        // Both runs write to the same path, so the old image is removed first. A run that writes
        // nothing then fails to load instead of passing on the earlier picture.
        QFile::remove(out);
        const ToolRun run = snapshot(QStringList{model, out, "--size", "200x400", "--quality", "economy"} + extra);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        if (const QString pictures = qEnvironmentVariable("MURROWVANE_SCENE_PICTURES"); !pictures.isEmpty()) {
            QDir().mkpath(pictures);
            const QString name = extra.isEmpty() ? "tool-third-party-export.png" : "tool-third-party-export-posed.png";
            // Removed first because QFile::copy will not replace an existing file.
            QFile::remove(QDir(pictures).filePath(name));
            QFile::copy(out, QDir(pictures).filePath(name));
        }
        const QImage image = QImage(out).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(200, 400));
        EXPECT_GT(opaquePixels(image, image.rect()), 3000);
        // The first and last rows holding any covered pixel; both stay -1 if nothing was drawn.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            // A rectangle one pixel high spanning the whole row.
            if (opaquePixels(image, QRect(0, y, image.width(), 1)) > 0) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        // Rows 100 and 300 of a 400-pixel-high picture mean the model spans the middle half,
        // within 4 pixels at each end.
        EXPECT_NEAR(top, 100, 4);
        EXPECT_NEAR(bottom, 300, 4);
    }
}

// The model as its blend shapes leave it, whole in both directions however
// deep it is: centred, it spans the middle half of the picture's height, or
// the middle three quarters of its width when it is too wide for that, and
// both of its textured primitives show their checkerboards.
TEST(SceneSnapshotToolTest, FramesTheWholeMorphedModelInBothDirections)
{
    // One MorphPanel model per case; name is used for the files and for the trace label.
    struct Case
    {
        const char *name;
        MorphPanel::Options panel;
    };
    // The option values are passed to MorphPanel::Options by position, and the last case gives a
    // fifth value.
    const Case cases[] = {
        {"wide", {3.0f, 1.0f, 1.0f, 0.0f}},
        {"stretched-upwards-by-its-blend-shape", {1.0f, 1.0f, 2.0f, 1.0f}},
        {"flat-and-tilted-by-its-blend-shape", {2.0f, 0.0f, 1.0f, 0.5f}},
        // Seen from the front, its near end is the bottom of the picture.
        {"a-ramp-155-units-deep", {20.0f, 0.0f, 20.0f, 1.0f, 155.0f}},
    };
    QTemporaryDir folder;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString model = folder.filePath(QStringLiteral("%1.glb").arg(test.name));
        const QString out = folder.filePath(QStringLiteral("%1.png").arg(test.name));
        ASSERT_TRUE(MorphPanel::write(model, test.panel));
        const ToolRun run = snapshot({model, out, "--size", "300x300", "--quality", "economy"});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        if (const QString pictures = qEnvironmentVariable("MURROWVANE_SCENE_PICTURES"); !pictures.isEmpty()) {
            QDir().mkpath(pictures);
            const QString name = QStringLiteral("tool-panel-%1.png").arg(test.name);
            QFile::remove(QDir(pictures).filePath(name));
            QFile::copy(out, QDir(pictures).filePath(name));
        }
        const QImage image = QImage(out).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(300, 300));
        // Grows to the bounding box of every pixel with alpha of 128 or more; uniting a null QRect
        // with another rectangle gives that other rectangle.
        QRect drawn;
        int red = 0, yellow = 0, blue = 0, green = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Pixels with alpha under 128 count as background here.
                if (qAlpha(pixel) < 128)
                    continue;
                drawn |= QRect(x, y, 1, 1);
                const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
                // Each tally counts pixels whose channels for that colour lead the others by fixed
                // margins. The tests are independent, so one pixel can add to more than one tally.
                red += r > g + 100 && r > b + 100;
                yellow += r > b + 100 && g > b + 100;
                blue += b > r + 100 && b > g + 60;
                green += g > r + 60 && g > b + 40;
            }
        }
        // The drawn box must be centred on (150, 150) within 3 pixels.
        EXPECT_NEAR(drawn.center().x(), 150, 3);
        EXPECT_NEAR(drawn.center().y(), 150, 3);
        // The check accepts whichever limit binds. Height times 2 reaches 300 when the model spans
        // half the height (150 px). Width times 4/3 reaches 300 when it spans three quarters of
        // the width (225 px). The larger of the two must be 300 within 8.
        EXPECT_NEAR(std::max(drawn.width() * 4.0 / 3.0, drawn.height() * 2.0), 300.0, 8.0);
        // Keeps a margin on the left and top. For a box 225 pixels wide centred at 150, the left
        // edge is 37.
        EXPECT_GE(std::min(drawn.left(), drawn.top()), 35) << "nothing cut off at the edges";
        // Each of the four colours must cover more than 100 pixels, which shows that both
        // primitives are drawn with their checkerboard textures.
        for (const int count : {red, yellow, blue, green})
            EXPECT_GT(count, 100) << "both checkerboards: " << red << " " << yellow << " " << blue << " " << green;
    }
}

// Each bad input must end with exit code 1, and most cases must also write a message on standard
// error that names the problem.
TEST(SceneSnapshotToolTest, FailsClearlyOnWhatItCannotUse)
{
    QTemporaryDir folder;
    QFile broken(folder.filePath("broken.glb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Text that starts with the glTF magic word but holds no valid container after it.
    broken.write("glTF but not really");
    broken.close();
    const QString out = folder.filePath("out.png");

    ToolRun run = snapshot({folder.filePath("broken.glb"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot load model")) << run.errors.toStdString();
    // A failed load must not leave an output image behind.
    EXPECT_FALSE(QFile::exists(out));

    // A model path that was never created.
    run = snapshot({folder.filePath("missing.glb"), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("does not exist")) << run.errors.toStdString();

    ASSERT_TRUE(FixtureAvatar::writeAvatar(folder.filePath("avatar.glb")));
    // An unknown --quality value is refused with a message that names the option.
    run = snapshot({folder.filePath("avatar.glb"), out, "--quality", "ultra"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("--quality")) << run.errors.toStdString();
    // The broken file given as the animation source fails with its own message, not the one for
    // models.
    run = snapshot({folder.filePath("avatar.glb"), out, "--animation", folder.filePath("broken.glb")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot load animation")) << run.errors.toStdString();
    // A --morph argument without an '=value' part is refused; only the exit code is checked.
    run = snapshot({folder.filePath("avatar.glb"), out, "--morph", "jawOpen"});
    EXPECT_EQ(run.exitCode, 1);
}
