/*
 * Runs avatargen's preview mode on one animation file per case: the file as generated, the same
 * file rebuilt through GlbChunks, and corruptions of its bytes or its JSON. Each case's file is
 * written to a temporary folder. The test checks the exit status, the error message and whether a
 * picture appeared.
 */
#include "GlbChunks.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// The bytes with a little-endian 32-bit word at `offset` replaced.
QByteArray withWord(QByteArray bytes, qsizetype offset, quint32 value)
{
    // Writes four bytes in place, so `offset` must leave four bytes inside the array.
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}
} // namespace

// A corrupted animation file gives a message that names it and exit status
// 1, never a crash and never a picture; the file as generated still poses
// the avatar.
TEST(AnimationPreviewTest, RefusesCorruptedAnimationFilesCleanly)
{
    QFile source(QStringLiteral(ANIMATION_FILE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << ANIMATION_FILE;
    const QByteArray original = source.readAll();
    const GlbChunks glb(original);
    // The JSON cases edit animations/0, so the file needs at least one animation.
    ASSERT_FALSE(glb.json[QStringLiteral("animations")].toArray().isEmpty());
    const auto edited = [&](const char *path, const QJsonValue &value) {
        return glb.withValue(QString::fromLatin1(path), value);
    };
    // Where glb.rest starts: the binary chunk's length word, overwritten by the short-chunk case.
    // For example, 20000 bytes with 4000 of rest give offset 16000.
    const qsizetype binaryHeader = original.size() - glb.rest.size();

    struct Case
    {
        const char *name;
        QByteArray bytes;
        int status;
    };
    // Offsets follow the GLB layout. Byte 8 holds the total length, byte 12 the JSON chunk length,
    // and the JSON text starts at byte 20. "rewritten unchanged" must pass, so that every edited
    // case fails only for its edit.
    const Case cases[] = {
        {"as generated", original, 0},
        {"rewritten unchanged", glb.bytes(), 0},
        {"cut in half", original.left(original.size() / 2), 1},
        {"cut after its header", original.left(12), 1},
        {"total length past the end", withWord(original, 8, quint32(original.size()) * 2), 1},
        {"JSON chunk length past the end", withWord(original, 12, 0x7ffffff0), 1},
        {"binary chunk shorter than its buffer", withWord(original, binaryHeader, 16), 1},
        {"JSON chunk that is not JSON", QByteArray(original).replace(20, 8, "xxxxxxxx"), 1},
        {"no animations", edited("animations", QJsonArray()), 1},
        {"sampler input past the accessors", edited("animations/0/samplers/0/input", 9999), 1},
        {"sampler output negative", edited("animations/0/samplers/0/output", -3), 1},
        {"channel sampler past the samplers", edited("animations/0/channels/0/sampler", 9999), 1},
        {"channel node past the nodes", edited("animations/0/channels/0/target/node", 9999), 1},
        {"accessor buffer view past the views", edited("accessors/2/bufferView", 9999), 1},
        {"accessor count past its view", edited("accessors/2/count", 100000000), 1},
        {"accessor offset past its view", edited("accessors/2/byteOffset", 1000000), 1},
        {"rotations read as single numbers", edited("accessors/2/type", QStringLiteral("SCALAR")), 1},
        {"fewer rotations than key times", edited("accessors/2/count", 2), 1},
        {"buffer view past its buffer", edited("bufferViews/2/byteOffset", 10000000), 1},
        {"buffer view on a buffer not there", edited("bufferViews/2/buffer", 7), 1},
        {"buffer longer than the binary chunk", edited("buffers/0/byteLength", 100000000), 1},
        {"buffer of no bytes", edited("buffers/0/byteLength", 0), 1},
    };
    QTemporaryDir folder;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString animation = folder.filePath(QStringLiteral("animation.glb"));
        const QString picture = folder.filePath(QStringLiteral("picture.png"));
        // The same two paths serve every case. Removing the picture first means a picture left by
        // an earlier case cannot count.
        QFile::remove(picture);
        QFile file(animation);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(test.bytes), test.bytes.size());
        file.close();

        QProcess avatargen;
        avatargen.start(QStringLiteral(AVATARGEN_PATH),
                        {QStringLiteral("--preview"), picture, QStringLiteral("--animation"), animation,
                         QStringLiteral("--time"), QStringLiteral("1.5")});
        // On a hang, ASSERT ends the whole test, not just this case.
        ASSERT_TRUE(avatargen.waitForFinished(60000));
        const QString errors = QString::fromUtf8(avatargen.readAllStandardError());
        // A crash would end as CrashExit whatever the code, so this check tells crashes from
        // refusals.
        EXPECT_EQ(avatargen.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(avatargen.exitCode(), test.status) << errors.toStdString();
        EXPECT_EQ(QFile::exists(picture), test.status == 0);
        // A refusal must start with "avatargen: " and name the animation's full path.
        if (test.status != 0) {
            EXPECT_TRUE(errors.startsWith(QStringLiteral("avatargen: ")) && errors.contains(animation))
                << errors.toStdString();
        }
    }
}
