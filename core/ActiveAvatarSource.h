#pragma once

#include "AvatarCreatorSettings.h"
#include "StoredAvatar.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// What the desktop avatar needs of the avatar library: the active avatar,
// the address of its files and the user's settings store. The library serves
// it (WebViewManager::avatarSource()); tests and tools can serve their own,
// without the creator page. Main thread only.
class ActiveAvatarSource : public QObject
{
    Q_OBJECT
    // A StoredAvatar, or null.
    Q_PROPERTY(QVariant activeAvatar READ activeAvatarValue NOTIFY activeAvatarChanged)
    Q_PROPERTY(AvatarCreatorSettings *avatarSettings READ avatarSettings NOTIFY avatarSettingsChanged)

public:
    using QObject::QObject;

    virtual std::optional<StoredAvatar> activeAvatar() const = 0;
    // A file of the active user's avatar folder as a URL; empty for a name
    // that is not a bare file name.
    Q_INVOKABLE virtual QUrl fileURL(const QString &fileName) const = 0;
    virtual AvatarCreatorSettings *avatarSettings() const = 0;

    QVariant activeAvatarValue() const;

Q_SIGNALS:
    void activeAvatarChanged();
    void avatarSettingsChanged();
};
