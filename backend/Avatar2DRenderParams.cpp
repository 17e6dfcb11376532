/*
 * Maps the image options' enums to and from their query words and renders the options as one query
 * string. Each table lists its words in the order its enum declares its values, and the
 * fromRawValue lookups give nothing for a word not in the table. The scene's words come from
 * AvatarRenderParams, as do the blend-shape parts.
 */
#include "Avatar2DRenderParams.h"

#include "platform/RawValueTable.h"
#include "platform/UrlText.h"

namespace {
// Words must stay in Avatar2DCamera's order: portrait, fullbody, fit.
constexpr RawValueTable<Avatar2DRenderParams::Avatar2DCamera, 3> cameras({u"portrait", u"fullbody", u"fit"});
constexpr RawValueTable<Avatar2DRenderParams::Avatar2DExpression, 5> expressions(
    {u"happy", u"lol", u"sad", u"scared", u"rage"});
// Hyphenated words stand for the camel-case enum values, e.g. powerStance is sent as
// "power-stance".
constexpr RawValueTable<Avatar2DRenderParams::Avatar2DPose, 4> poses(
    {u"power-stance", u"relaxed", u"standing", u"thumbs-up"});
} // namespace

QString Avatar2DRenderParams::rawValue(Avatar2DCamera camera)
{
    return cameras.text(camera);
}

QString Avatar2DRenderParams::rawValue(Avatar2DExpression expression)
{
    return expressions.text(expression);
}

QString Avatar2DRenderParams::rawValue(Avatar2DPose pose)
{
    return poses.text(pose);
}

std::optional<Avatar2DRenderParams::Avatar2DCamera> Avatar2DRenderParams::cameraFromRawValue(QStringView text)
{
    return cameras.find(text);
}

std::optional<Avatar2DRenderParams::Avatar2DExpression> Avatar2DRenderParams::expressionFromRawValue(QStringView text)
{
    return expressions.find(text);
}

std::optional<Avatar2DRenderParams::Avatar2DPose> Avatar2DRenderParams::poseFromRawValue(QStringView text)
{
    return poses.find(text);
}

// Parts are joined with '&' in a fixed order, and an unset option adds no part, so no empty
// segments appear. With the defaults the result is "size=512&camera=portrait".
QString Avatar2DRenderParams::queryString() const
{
    QStringList parts;
    if (scene)
        parts.append(QStringLiteral("scene=") + AvatarRenderParams::rawValue(*scene));
    parts.append(QStringLiteral("size=%1").arg(size));
    if (quality)
        parts.append(QStringLiteral("quality=%1").arg(*quality));
    parts.append(QStringLiteral("camera=") + rawValue(camera));
    // Only the free-text values (background, uat) are percent-encoded; enum words are fixed text
    // and go out as they are.
    if (background)
        parts.append(QStringLiteral("background=") + UrlText::encodedQueryValue(*background));
    if (expression)
        parts.append(QStringLiteral("expression=") + rawValue(*expression));
    if (pose)
        parts.append(QStringLiteral("pose=") + rawValue(*pose));
    // An empty map appends no parts, so it leaves no stray '&'.
    parts.append(AvatarRenderParams::blendShapeParts(blendShapes));
    if (cacheControl) {
        parts.append(QStringLiteral("cacheControl=true"));
        // A uat without cacheControl is never sent.
        if (uat)
            parts.append(QStringLiteral("uat=") + UrlText::encodedQueryValue(*uat));
    }
    return parts.join(QLatin1Char('&'));
}
