#pragma once

#include <QByteArray>
#include <QString>

// The model and thumbnail the avatar service hands out when no avatar
// templates are installed: a small but valid GLB (an "Armature" holding a
// body and a head) and a PNG portrait, tinted by body ("feminine" or
// "masculine"), so that the creator's Export always works.
class FallbackAvatar
{
public:
    static QByteArray model(const QString &body);
    static QByteArray thumbnail(const QString &body);
};
