#pragma once

#include "core/AvatarGender.h"

#include <QString>
#include <QUrl>

#include <optional>

// The pictures of animation cards and of emotions with a custom icon:
// images of the application's resources ("Resources/Images/<name>.svg" or
// ".png"), looked up by name.
class AnimationPreviewImage
{
public:
    // "<gender>_<groupId>" when that image exists, else
    // "universal_<groupId>" when that one does, else nothing.
    static std::optional<QString> previewImageName(AvatarGender gender, const QString &groupId);
    // The image's file URL, or nothing when there is no such image.
    static std::optional<QUrl> url(const QString &imageName);
};
