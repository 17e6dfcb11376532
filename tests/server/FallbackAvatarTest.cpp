/*
 * Checks the built-in fallback avatar for each body kind. The model bytes must parse as a binary
 * glTF with three nodes, the first named Armature, and a single mesh. The thumbnail must decode as
 * a 512 by 512 PNG.
 */
#include "server/FallbackAvatar.h"

#include <QImage>

#include <tiny_gltf.h>

#include <gtest/gtest.h>

TEST(FallbackAvatarTest, ModelIsAValidGlbWithAnArmature)
{
    for (const QString &body : {QStringLiteral("feminine"), QStringLiteral("masculine")}) {
        const QByteArray glb = FallbackAvatar::model(body);
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error;
        std::string warning;
        ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &error, &warning,
                                                reinterpret_cast<const unsigned char *>(glb.constData()),
                                                unsigned(glb.size())))
            << error;
        EXPECT_TRUE(warning.empty()) << warning;
        ASSERT_EQ(model.nodes.size(), 3u);
        EXPECT_EQ(model.nodes.at(0).name, "Armature");
        ASSERT_EQ(model.meshes.size(), 1u);
        const tinygltf::Primitive &primitive = model.meshes.at(0).primitives.at(0);
        // 24 positions and 36 indices fit a box: six faces of four vertices each, and six faces of
        // two triangles of three indices each.
        EXPECT_EQ(model.accessors.at(primitive.attributes.at("POSITION")).count, 24u);
        EXPECT_EQ(model.accessors.at(primitive.indices).count, 36u);
    }
    // The two body kinds must not produce identical model bytes.
    EXPECT_NE(FallbackAvatar::model(QStringLiteral("feminine")), FallbackAvatar::model(QStringLiteral("masculine")));
}

TEST(FallbackAvatarTest, ThumbnailIsAPortraitPng)
{
    const QImage image = QImage::fromData(FallbackAvatar::thumbnail(QStringLiteral("feminine")), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(512, 512));
    EXPECT_NE(image.pixel(256, 200), image.pixel(10, 10)); // a head on a background
}
