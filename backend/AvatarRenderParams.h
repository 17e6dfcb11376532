#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Options of an avatar model download, rendered as its query.
struct AvatarRenderParams
{
    enum class AvatarScene { fullbodyPortraitV1, fullbodyPortraitV2, fullbodyPostureV1, halfbodyPortraitV1 };
    enum class AvatarArmature { standard, humanoid };
    enum class AvatarPose { tPose, aPose };
    enum class TextureAtlas { none, high, medium, low };

    AvatarScene scene = AvatarScene::fullbodyPortraitV1;
    AvatarArmature armature = AvatarArmature::standard;
    AvatarPose pose = AvatarPose::aPose;
    qint64 lod = 0;
    TextureAtlas textureAtlas = TextureAtlas::none;
    qint64 textureSizeLimit = 1024;
    bool useDracoMeshCompression = false;
    bool useHands = false;
    QStringList morphTargets;
    QMap<QString, float> blendShapes;

    // "scene=…&armature=…&pose=…&lod=…[&textureAtlas=…]&textureSizeLimit=…
    // [&useDracoMeshCompression=true][&useHands=true][&morphTargets=a,b]
    // [&blendShapes[name]=value…]"
    QString queryString() const;

    static QString rawValue(AvatarScene scene);
    static QString rawValue(AvatarArmature armature);
    static QString rawValue(AvatarPose pose);
    static QString rawValue(TextureAtlas atlas);
    static std::optional<AvatarScene> sceneFromRawValue(QStringView text);
    static std::optional<AvatarArmature> armatureFromRawValue(QStringView text);
    static std::optional<AvatarPose> poseFromRawValue(QStringView text);
    static std::optional<TextureAtlas> textureAtlasFromRawValue(QStringView text);

    // One "blendShapes[name]=value" part per entry; the value in its
    // shortest form with at least one digit after the point (1.0, 0.25).
    static QStringList blendShapeParts(const QMap<QString, float> &blendShapes);
};
