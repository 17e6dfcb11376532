#pragma once

#include "AvatarExportedEvent.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ReadyPlayerMeAPI;

// Where the creator page's controller reports the page's events. The avatar
// library is the application's one implementation; tests record with their
// own.
class WebViewDelegate : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;

    virtual void handleAvatarExported(const AvatarExportedEvent &event) = 0;
    virtual void setRpmUserId(const QString &rpmUserId) = 0;
    virtual void handleUserLogout() = 0;
    // The avatar service's client, for linking the creator's user.
    virtual const ReadyPlayerMeAPI &api() const = 0;
};
