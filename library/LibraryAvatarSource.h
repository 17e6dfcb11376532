#pragma once

#include "core/ActiveAvatarSource.h"

class WebViewManager;

// The avatar library as the desktop avatar's source: the manager's active
// avatar, user folder and settings store. The manager makes and owns it.
class LibraryAvatarSource : public ActiveAvatarSource
{
    Q_OBJECT

public:
    explicit LibraryAvatarSource(WebViewManager *manager);

    std::optional<StoredAvatar> activeAvatar() const override;
    QUrl fileURL(const QString &fileName) const override;
    AvatarCreatorSettings *avatarSettings() const override;

private:
    WebViewManager *m_manager; // the parent
};
