/*
 * Adapts WebViewManager to ActiveAvatarSource: each accessor forwards to the manager, and its two
 * change signals are relayed as the source's own.
 */
#include "LibraryAvatarSource.h"

#include "WebViewManager.h"

LibraryAvatarSource::LibraryAvatarSource(WebViewManager *manager)
    : ActiveAvatarSource(manager)
    , m_manager(manager)
{
    // Signal-to-signal connections, so listeners of the source hear the manager's changes without
    // knowing the manager.
    connect(manager, &WebViewManager::activeAvatarIdChanged, this, &ActiveAvatarSource::activeAvatarChanged);
    connect(manager, &WebViewManager::avatarSettingsChanged, this, &ActiveAvatarSource::avatarSettingsChanged);
}

std::optional<StoredAvatar> LibraryAvatarSource::activeAvatar() const
{
    return m_manager->activeAvatar();
}

QUrl LibraryAvatarSource::fileURL(const QString &fileName) const
{
    return m_manager->fileURL(fileName);
}

AvatarCreatorSettings *LibraryAvatarSource::avatarSettings() const
{
    return m_manager->avatarSettings();
}
