#pragma once

#include "library/LibraryFixture.h"
#include "persona/PersonaFixture.h"

#include "server/AvatarStore.h"
#include "server/BackendServer.h"
#include "server/CompanionStore.h"

#include "avatar_settings/AvatarRuntimeSettingsService.h"
#include "library/AvatarService.h"

// A signed-in user with the avatar library and the backend on loopback; the
// avatars the tests add are in the library and on the backend.
class AvatarSettingsTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        user = signIn(QStringLiteral("avatars@murrowvane.local"));
        makeLibrary();
    }

    // An avatar in the library and on the backend, with a name there when given.
    StoredAvatar addAvatar(const QString &avatarId, const std::optional<QString> &name = std::nullopt)
    {
        const StoredAvatar avatar = storeLocalAvatar(*library, avatarId);
        const AvatarService avatars = AvatarService::fromEnvironment();
        awaitTask(avatars.createAvatar(avatar));
        if (name) {
            AvatarUpdateRequest request;
            request.name = name;
            awaitTask(avatars.updateAvatar(avatarId, request));
        }
        return avatar;
    }

    // The backend's own number of the user's avatar.
    qint64 backendId(const QString &avatarId)
    {
        return backend.server().context().avatars.require(user.id, avatarId).id;
    }

    CompanionStore &companion() { return backend.server().context().companion; }

    // Exchanges with the avatar until the backend keeps a relationship.
    void befriend(const QString &avatarId, int exchanges = 1)
    {
        for (int i = 0; i < exchanges; ++i)
            companion().recordInteraction(backendId(avatarId), false, false);
    }

    TestBackend::User user;
};

