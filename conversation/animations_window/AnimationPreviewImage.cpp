/*
 * Resolves the resource images that animation cards and emotion tiles show, turning an image name
 * into a file URL, and falls back to a symbol name when no image is found.
 */
#include "AnimationPreviewImage.h"

#include "resources/ResourceBundle.h"

std::optional<QString> AnimationPreviewImage::previewImageName(AvatarGender gender, const QString &groupId)
{
    for (const QString &candidate : {gender.rawValue() + u'_' + groupId, QStringLiteral("universal_") + groupId}) {
        if (url(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QUrl> AnimationPreviewImage::url(const QString &imageName)
{
    // SVG is tried before PNG, so it wins when both exist; an empty path from the bundle means the
    // image is missing.
    for (const char *extension : {"svg", "png"}) {
        const QString path = ResourceBundle::path(imageName, QLatin1String(extension), QStringLiteral("Resources/Images"));
        if (!path.isEmpty())
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

AnimationPreviewImage::Picture AnimationPreviewImage::animationPicture(AvatarGender gender, const QString &groupId)
{
    // url() is looked up again for the name that previewImageName() has just found through that
    // same lookup.
    if (const auto name = previewImageName(gender, groupId))
        return {url(*name)->toString(), {}};
    return {{}, QStringLiteral("play.circle.fill")};
}

AnimationPreviewImage::Picture AnimationPreviewImage::emotionPicture(const QString &icon)
{
    static const QString customPrefix = QStringLiteral("custom:");
    if (!icon.startsWith(customPrefix))
        return {{}, icon};
    // For "custom:wave" the image name looked up is "wave".
    if (const auto image = url(icon.mid(customPrefix.size())))
        return {image->toString(), {}};
    return {{}, QStringLiteral("face.smiling")};
}
