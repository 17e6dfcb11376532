/*
 * Runs the asset generator executables, whose paths the build supplies as AVATARGEN_PATH,
 * ANIMGEN_PATH and ANIMPREVIEW_PATH, and checks that their output is reproducible byte for byte.
 * generate() launches one program with the output folder appended as its last argument and waits
 * for it. It then maps each produced file's relative path to its SHA-256, so two runs compare with
 * a single map equality. The preview test also requires stale previews to be removed, unrelated
 * images kept, and the build's shipped previews to match a fresh run; a last test expects a
 * non-zero exit for malformed command lines.
 */
#include "resources/ResourceBundle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Runs a generator into a folder (its last argument); returns a digest
// of every file there afterwards.
QMap<QString, QByteArray> generate(const QString &program, const QStringList &arguments, const QString &folder)
{
    // Failures are recorded with EXPECT because ASSERT can't return from a function with a
    // non-void result; the digest map is still built from whatever the folder holds.
    QProcess process;
    process.start(program, arguments + QStringList{folder});
    // Allows up to 120 seconds for a generator run; a timeout is reported as a failure here.
    EXPECT_TRUE(process.waitForFinished(120000)) << qPrintable(program);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QMap<QString, QByteArray> digests;
    // Recurses into subfolders. QMap keeps its keys sorted, so the key list can be compared
    // against a fixed sorted list whatever order the directory is walked in.
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Keys are relative, e.g. <folder>/Resources/Images/a.png becomes Resources/Images/a.png,
        // so runs into different temporary folders compare equal.
        digests.insert(QDir(folder).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digests;
}
} // namespace

TEST(GeneratorTest, AvatarsAreTheSameBytesEveryTime)
{
    // Two separate empty folders, so the second run can't reuse anything the first wrote.
    QTemporaryDir first, second;
    const auto a = generate(QStringLiteral(AVATARGEN_PATH), {QStringLiteral("--out")}, first.path());
    const auto b = generate(QStringLiteral(AVATARGEN_PATH), {QStringLiteral("--out")}, second.path());
    // Listed in QMap's sorted key order.
    EXPECT_EQ(a.keys(), QStringList({QStringLiteral("feminine.glb"), QStringLiteral("feminine.json"), QStringLiteral("feminine.png"),
                                     QStringLiteral("masculine.glb"), QStringLiteral("masculine.json"), QStringLiteral("masculine.png")}));
    EXPECT_EQ(a, b);
}

TEST(GeneratorTest, AnimationsAreTheSameBytesEveryTime)
{
    QTemporaryDir first, second;
    const auto a = generate(QStringLiteral(ANIMGEN_PATH), {QStringLiteral("--out")}, first.path());
    const auto b = generate(QStringLiteral(ANIMGEN_PATH), {QStringLiteral("--out")}, second.path());
    // Requiring more than 20 files catches a generator that exits successfully while writing
    // little or nothing.
    EXPECT_GT(a.size(), 20);
    EXPECT_EQ(a, b);
    for (const QString &path : a.keys())
        EXPECT_TRUE(path.startsWith(QLatin1String("Resources/Animations/"))) << qPrintable(path);
}

TEST(GeneratorTest, PreviewsAreTheSameBytesEveryTimeAndReplaceOnlyStalePreviews)
{
    const QString resources = ResourceBundle::rootPath();
    ASSERT_FALSE(resources.isEmpty());
    QTemporaryDir first, second;
    // A group that left the catalogue, and an image that is no preview.
    for (const char *name : {"female_Gone_Dance.png", "custom_badge.png"}) {
        // Plants two files in the second output folder before its run: a preview for a group no
        // longer in the catalogue, and an image that isn't a preview.
        QDir(second.path()).mkpath(QStringLiteral("Resources/Images"));
        QFile file(QDir(second.path()).filePath(QStringLiteral("Resources/Images/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // --out comes last because generate() appends the folder after it, giving --resources <root>
    // --out <folder>.
    const QStringList arguments{QStringLiteral("--resources"), resources, QStringLiteral("--out")};
    const auto a = generate(QStringLiteral(ANIMPREVIEW_PATH), arguments, first.path());
    auto b = generate(QStringLiteral(ANIMPREVIEW_PATH), arguments, second.path());
    // The stale preview must be gone and custom_badge.png must remain. Removing the badge from b,
    // and expecting it was there, leaves the two maps comparable.
    EXPECT_FALSE(b.contains(QStringLiteral("Resources/Images/female_Gone_Dance.png")));
    EXPECT_TRUE(b.remove(QStringLiteral("Resources/Images/custom_badge.png")));
    EXPECT_GT(a.size(), 30);
    EXPECT_EQ(a, b);
    // The build's own pictures came from the same avatars and animations.
    for (auto picture = a.cbegin(); picture != a.cend(); ++picture) {
        // Each key is relative to the output folder, so joining it with the bundle root finds the
        // copy this build shipped; equal hashes tie those pictures to a fresh generator run.
        QFile built(QDir(resources).filePath(picture.key()));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << qPrintable(picture.key());
        EXPECT_EQ(QCryptographicHash::hash(built.readAll(), QCryptographicHash::Sha256), picture.value())
            << qPrintable(picture.key());
    }
}

TEST(GeneratorTest, RefusesBadArguments)
{
    // Each pair is a program and a command line it must refuse: an unknown option, --out without a
    // folder, no arguments, --resources without a value, and a resources folder that doesn't
    // exist. Unlike generate(), nothing is appended.
    for (const auto &[program, arguments] :
         {std::pair{QStringLiteral(AVATARGEN_PATH), QStringList{QStringLiteral("--bogus")}},
          std::pair{QStringLiteral(ANIMGEN_PATH), QStringList{QStringLiteral("--out")}},
          std::pair{QStringLiteral(AVATARGEN_PATH), QStringList{}},
          std::pair{QStringLiteral(ANIMPREVIEW_PATH), QStringList{}},
          std::pair{QStringLiteral(ANIMPREVIEW_PATH), QStringList{QStringLiteral("--resources")}},
          std::pair{QStringLiteral(ANIMPREVIEW_PATH), QStringList{QStringLiteral("--resources"), QStringLiteral("/nonexistent")}}}) {
        QProcess process;
        process.start(program, arguments);
        // ASSERT works here because the test body returns void; a hung program ends the test after
        // 30 seconds.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_NE(process.exitCode(), 0) << qPrintable(program) << " " << qPrintable(arguments.join(QLatin1Char(' ')));
    }
}
