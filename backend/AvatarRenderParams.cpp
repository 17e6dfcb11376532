/*
 * Maps the model download's enums to and from their query words and renders the options as a query
 * string. Blend-shape parts are built here for both the model and the image request, with floats
 * written in their shortest round-trip form. Lookups from a word give nothing when the word is not
 * in its table.
 */
#include "AvatarRenderParams.h"

#include "platform/RawValueTable.h"
#include "platform/UrlText.h"

#include <charconv>

namespace {
// Words must keep each enum's declaration order.
constexpr RawValueTable<AvatarRenderParams::AvatarScene, 4> scenes(
    {u"fullbody-portrait-v1", u"fullbody-portrait-v2", u"fullbody-posture-v1", u"halfbody-portrait-v1"});
constexpr RawValueTable<AvatarRenderParams::AvatarArmature, 2> armatures({u"standard", u"humanoid"});
constexpr RawValueTable<AvatarRenderParams::AvatarPose, 2> poses({u"T", u"A"});
// The word for none exists for lookups, but queryString never sends it.
constexpr RawValueTable<AvatarRenderParams::TextureAtlas, 4> atlases({u"none", u"1024", u"512", u"256"});

// std::to_chars without a format gives the shortest text that reads back as the same float. A
// whole number gains ".0" (1 gives "1", then "1.0"), 0.25 stays "0.25", and exponent forms ('e')
// or "nan" and "inf" (both contain 'n') are left untouched.
QString shortestFloat(float value)
{
    // 64 characters exceeds any float's shortest form, so the conversion cannot run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QLatin1String(".0");
    return text;
}
} // namespace

QString AvatarRenderParams::rawValue(AvatarScene scene)
{
    return scenes.text(scene);
}

QString AvatarRenderParams::rawValue(AvatarArmature armature)
{
    return armatures.text(armature);
}

QString AvatarRenderParams::rawValue(AvatarPose pose)
{
    return poses.text(pose);
}

QString AvatarRenderParams::rawValue(TextureAtlas atlas)
{
    return atlases.text(atlas);
}

std::optional<AvatarRenderParams::AvatarScene> AvatarRenderParams::sceneFromRawValue(QStringView text)
{
    return scenes.find(text);
}

std::optional<AvatarRenderParams::AvatarArmature> AvatarRenderParams::armatureFromRawValue(QStringView text)
{
    return armatures.find(text);
}

std::optional<AvatarRenderParams::AvatarPose> AvatarRenderParams::poseFromRawValue(QStringView text)
{
    return poses.find(text);
}

std::optional<AvatarRenderParams::TextureAtlas> AvatarRenderParams::textureAtlasFromRawValue(QStringView text)
{
    return atlases.find(text);
}

QStringList AvatarRenderParams::blendShapeParts(const QMap<QString, float> &blendShapes)
{
    QStringList parts;
    for (auto it = blendShapes.begin(); it != blendShapes.end(); ++it)
        parts.append(QStringLiteral("blendShapes[%1]=%2").arg(UrlText::encodedQueryValue(it.key()), shortestFloat(it.value())));
    return parts;
}

QString AvatarRenderParams::queryString() const
{
    // These four parts are always present. With the defaults the query is
    // "scene=fullbody-portrait-v1&armature=standard&pose=A&lod=0&textureSizeLimit=1024".
    QStringList parts{QStringLiteral("scene=") + rawValue(scene), QStringLiteral("armature=") + rawValue(armature),
                      QStringLiteral("pose=") + rawValue(pose), QStringLiteral("lod=%1").arg(lod)};
    // No atlas means no textureAtlas part at all, not "textureAtlas=none".
    if (textureAtlas != TextureAtlas::none)
        parts.append(QStringLiteral("textureAtlas=") + rawValue(textureAtlas));
    parts.append(QStringLiteral("textureSizeLimit=%1").arg(textureSizeLimit));
    // The flags are sent only when true; false is never written out.
    if (useDracoMeshCompression)
        parts.append(QStringLiteral("useDracoMeshCompression=true"));
    if (useHands)
        parts.append(QStringLiteral("useHands=true"));
    // An empty list sends no morphTargets key. Each name is encoded on its own so that the joining
    // commas stay literal.
    if (!morphTargets.isEmpty()) {
        QStringList targets;
        for (const QString &target : morphTargets)
            targets.append(UrlText::encodedQueryValue(target));
        parts.append(QStringLiteral("morphTargets=") + targets.join(QLatin1Char(',')));
    }
    parts.append(blendShapeParts(blendShapes));
    return parts.join(QLatin1Char('&'));
}
