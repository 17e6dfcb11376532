/*
 * Converts between StoredAvatar records and the QVariant values QML passes, and answers the
 * picker's questions through static helpers that the invokable methods wrap. A QML call with a
 * missing library or a value that is not an avatar yields null, an empty URL or -1.
 */
#include "DevToolAvatars.h"

#include "library/WebViewManager.h"

#include <QDir>

std::optional<StoredAvatar> DevToolAvatars::initialAvatar(const WebViewManager &library)
{
    // The active avatar wins, else the first in the library's list; an empty library gives none.
    if (std::optional<StoredAvatar> active = library.activeAvatar())
        return active;
    if (!library.avatars().isEmpty())
        return library.avatars().first();
    return std::nullopt;
}

std::optional<QUrl> DevToolAvatars::modelURL(const WebViewManager &library, const StoredAvatar &avatar)
{
    if (avatar.modelFileName.isEmpty())
        return std::nullopt;
    // Joins the user storage folder and the file name: a storage folder /data/avatars and model
    // file a.glb give the file URL for /data/avatars/a.glb.
    return QUrl::fromLocalFile(QDir(library.userStorageURL()).filePath(avatar.modelFileName));
}

std::optional<StoredAvatar> DevToolAvatars::fromVariant(const QVariant &value)
{
    // Only a QVariant holding exactly a StoredAvatar counts; null, undefined or any other type
    // maps to none.
    if (value.metaType() == QMetaType::fromType<StoredAvatar>())
        return value.value<StoredAvatar>();
    return std::nullopt;
}

QVariant DevToolAvatars::toVariant(const std::optional<StoredAvatar> &avatar)
{
    // An empty QVariant reaches QML as undefined, which `!== null` takes for an avatar.
    return avatar ? QVariant::fromValue(*avatar) : QVariant::fromValue(nullptr);
}

QVariant DevToolAvatars::initialAvatar(WebViewManager *library) const
{
    return toVariant(library ? initialAvatar(*library) : std::nullopt);
}

QUrl DevToolAvatars::modelURL(WebViewManager *library, const QVariant &avatar) const
{
    const std::optional<StoredAvatar> record = fromVariant(avatar);
    if (!library || !record)
        return {};
    return modelURL(*library, *record).value_or(QUrl());
}

bool DevToolAvatars::same(const QVariant &a, const QVariant &b) const
{
    // Any two values that are not avatars, nulls included, both become none and so compare equal.
    return fromVariant(a) == fromVariant(b);
}

int DevToolAvatars::indexOf(const QVariantList &avatars, const QVariant &avatar) const
{
    const std::optional<StoredAvatar> record = fromVariant(avatar);
    if (!record)
        return -1;
    for (int i = 0; i < avatars.size(); ++i) {
        if (fromVariant(avatars[i]) == record)
            return i;
    }
    return -1;
}
