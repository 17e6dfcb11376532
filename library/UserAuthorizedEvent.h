#pragma once

#include <QString>

// The creator page's report that its user signed in to the avatar service.
struct UserAuthorizedEvent
{
    QString id;
};
