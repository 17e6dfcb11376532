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

    // What a card or tile shows: an image (file URL) or else a symbol name.
    struct Picture
    {
        QString image;
        QString symbol;
    };
    // An animation group's preview image, else the play symbol.
    static Picture animationPicture(AvatarGender gender, const QString &groupId);
    // An emotion's icon: a symbol name, or "custom:" and the name of an image
    // (the smiling face while that image is missing).
    static Picture emotionPicture(const QString &icon);
};
