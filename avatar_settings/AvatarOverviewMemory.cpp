/*
 * Keeps one Maps per user id in a process-wide static hash; recall copies the entry or gives empty
 * maps, and remember replaces it.
 */
#include "AvatarOverviewMemory.h"

namespace {
// Main thread only, like the overview itself.
QHash<QString, AvatarOverviewMemory::Maps> &memories()
{
    static QHash<QString, AvatarOverviewMemory::Maps> maps;
    return maps;
}
} // namespace

AvatarOverviewMemory::Maps AvatarOverviewMemory::recall(const QString &userId)
{
    return memories().value(userId);
}

void AvatarOverviewMemory::remember(const QString &userId, const Maps &maps)
{
    memories().insert(userId, maps);
}
