#pragma once

#include "core/StoredAvatar.h"
#include "library/WebViewManager.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The avatar choice the tools share: a picker of "None" and the library's
// avatars, rows told apart by the whole record; the first choice is the
// library's active avatar, else its first, else none; a model file is the
// user's avatar folder with the avatar's model file name. QML reads it as
// the singleton DevToolAvatars, with avatars as StoredAvatar values (or null).
class DevToolAvatars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static std::optional<StoredAvatar> initialAvatar(const WebViewManager &library);
    // Nothing for an avatar without a model file name.
    static std::optional<QUrl> modelURL(const WebViewManager &library, const StoredAvatar &avatar);

    static std::optional<StoredAvatar> fromVariant(const QVariant &value);
    // None is a null value (QML's null).
    static QVariant toVariant(const std::optional<StoredAvatar> &avatar);

    Q_INVOKABLE QVariant initialAvatar(WebViewManager *library) const;
    // An empty URL for none.
    Q_INVOKABLE QUrl modelURL(WebViewManager *library, const QVariant &avatar) const;
    // Whole-record equality; null equals null only.
    Q_INVOKABLE bool same(const QVariant &a, const QVariant &b) const;
    // The index of the record in the list, -1 when it is not there (or null).
    Q_INVOKABLE int indexOf(const QVariantList &avatars, const QVariant &avatar) const;
};
