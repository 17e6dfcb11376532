#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Runs a generator into a fresh folder; returns a digest of every file it wrote.
QMap<QString, QByteArray> generate(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.start(program, arguments + QStringList{folder});
    EXPECT_TRUE(process.waitForFinished(120000)) << qPrintable(program);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QMap<QString, QByteArray> digests;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        digests.insert(QDir(folder).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digests;
}
} // namespace

TEST(GeneratorTest, AvatarsAreTheSameBytesEveryTime)
{
    QTemporaryDir first, second;
    const auto a = generate(QStringLiteral(AVATARGEN_PATH), {QStringLiteral("--out")}, first.path());
    const auto b = generate(QStringLiteral(AVATARGEN_PATH), {QStringLiteral("--out")}, second.path());
    EXPECT_EQ(a.keys(), QStringList({QStringLiteral("feminine.glb"), QStringLiteral("feminine.json"), QStringLiteral("feminine.png"),
                                     QStringLiteral("masculine.glb"), QStringLiteral("masculine.json"), QStringLiteral("masculine.png")}));
    EXPECT_EQ(a, b);
}

TEST(GeneratorTest, AnimationsAreTheSameBytesEveryTime)
{
    QTemporaryDir first, second;
    const auto a = generate(QStringLiteral(ANIMGEN_PATH), {QStringLiteral("--out")}, first.path());
    const auto b = generate(QStringLiteral(ANIMGEN_PATH), {QStringLiteral("--out")}, second.path());
    EXPECT_GT(a.size(), 20);
    EXPECT_EQ(a, b);
    for (const QString &path : a.keys())
        EXPECT_TRUE(path.startsWith(QLatin1String("Resources/Animations/"))) << qPrintable(path);
}

TEST(GeneratorTest, RefusesBadArguments)
{
    for (const auto &[program, arguments] :
         {std::pair{QStringLiteral(AVATARGEN_PATH), QStringList{QStringLiteral("--bogus")}},
          std::pair{QStringLiteral(ANIMGEN_PATH), QStringList{QStringLiteral("--out")}},
          std::pair{QStringLiteral(AVATARGEN_PATH), QStringList{}}}) {
        QProcess process;
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_NE(process.exitCode(), 0) << qPrintable(program) << " " << qPrintable(arguments.join(QLatin1Char(' ')));
    }
}
