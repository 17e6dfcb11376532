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
    for (const char *extension : {"svg", "png"}) {
        const QString path = ResourceBundle::path(imageName, QLatin1String(extension), QStringLiteral("Resources/Images"));
        if (!path.isEmpty())
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}
