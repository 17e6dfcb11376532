#pragma once

#include <QByteArray>

// The downloaded files of one avatar.
struct AvatarFileSet
{
    QByteArray model;     // GLB
    QByteArray thumbnail; // PNG
    QByteArray metadata;  // JSON
};
