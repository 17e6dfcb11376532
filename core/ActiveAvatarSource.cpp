/*
 * Wraps the active avatar in a QVariant, null when absent.
 */
#include "ActiveAvatarSource.h"

QVariant ActiveAvatarSource::activeAvatarValue() const
{
    const std::optional<StoredAvatar> avatar = activeAvatar();
    return avatar ? QVariant::fromValue(*avatar) : QVariant();
}
