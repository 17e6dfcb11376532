#pragma once

#include "library/RelationshipStateResponse.h"

#include <QHash>
#include <QString>

// What the avatars overview last knew of each user's avatars in this run of
// the application: a reopened overview starts from it, so a load that fails
// (the backend is down) keeps the names and characters on the cards.
class AvatarOverviewMemory
{
public:
    struct Maps
    {
        QHash<QString, QString> personaNames;
        QHash<QString, QString> avatarNames;
        QHash<QString, RelationshipStateResponse> relationshipSummaries;
    };

    // Empty maps for a user not seen yet.
    static Maps recall(const QString &userId);
    static void remember(const QString &userId, const Maps &maps);
};
