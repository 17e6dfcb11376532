/*
 * Tests the avatar library manager against the state it keeps: the active avatar id and per-user
 * values in QSettings, the avatar list read from the library file, and the per-user storage
 * folders swapped on sign-in and sign-out. Each test makes a library through the fixture, stores
 * avatars and reads both the manager and the settings to see that they agree. The last tests
 * follow the avatar source that the desktop avatar reads, and the bus event that reloads the list
 * on a user switch.
 */
#include "LibraryFixture.h"

#include "core/ActiveAvatarSource.h"

#include <QSignalSpy>

namespace {
// Reads a settings value as text; a missing key gives an empty string.
QString settingsText(const QString &key)
{
    return QSettings().value(key).toString();
}
} // namespace

TEST_F(LibraryTest, SetActiveAvatarStoresAnyIdButRefusesLoadingOnes)
{
    WebViewManager &manager = makeLibrary();
    const StoredAvatar first = storeLocalAvatar(manager, QStringLiteral("first"));
    const StoredAvatar second = storeLocalAvatar(manager, QStringLiteral("second"));
    // Counts every announcement of the active id, repeats included.
    QSignalSpy announced(&manager, &WebViewManager::activeAvatarIdChanged);

    manager.setActiveAvatar(second.id);
    EXPECT_EQ(manager.activeAvatar(), second);
    EXPECT_EQ(settingsText(QStringLiteral("rpm_active_avatar_id")), second.idText());
    manager.setActiveAvatar(second.id); // the same id is announced again
    EXPECT_EQ(announced.count(), 2);

    // A fresh random id that matches no stored avatar.
    const QUuid nowhere = QUuid::createUuid();
    // An unknown id is still taken as active, yet there is no avatar to return for it.
    manager.setActiveAvatar(nowhere);
    EXPECT_EQ(manager.activeAvatarId(), nowhere);
    EXPECT_FALSE(manager.activeAvatar());

    QList<StoredAvatar> avatars = manager.avatars();
    // The first stored avatar is replaced by a copy marked as loading, which the manager then
    // refuses to make active.
    avatars[0] = first.withLoading(true);
    manager.setAvatars(avatars);
    manager.setActiveAvatar(first.id);
    EXPECT_EQ(manager.activeAvatarId(), nowhere);
    // The refused call leaves both the id and the stored text as they were; the text is the uuid
    // in upper case without braces.
    EXPECT_EQ(settingsText(QStringLiteral("rpm_active_avatar_id")), nowhere.toString(QUuid::WithoutBraces).toUpper());

    // Clearing the active avatar removes the key rather than writing an empty value.
    manager.setActiveAvatar(std::nullopt);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("rpm_active_avatar_id")));
}

TEST_F(LibraryTest, LoadingPicksTheStoredActiveAvatarOrTheFirst)
{
    {
        WebViewManager &manager = makeLibrary();
        storeLocalAvatar(manager, QStringLiteral("first"));
        storeLocalAvatar(manager, QStringLiteral("second"));
    }
    // A stored id that does not parse as a uuid makes loading fall back to the first avatar and
    // write that avatar's id back.
    QSettings().setValue(QStringLiteral("rpm_active_avatar_id"), QStringLiteral("not a uuid"));
    WebViewManager &manager = makeLibrary();
    ASSERT_EQ(manager.avatars().size(), 2);
    EXPECT_EQ(manager.activeAvatarId(), manager.avatars().first().id);
    EXPECT_EQ(settingsText(QStringLiteral("rpm_active_avatar_id")), manager.avatars().first().idText());

    // The active avatar's files went away: the next load chooses again.
    const StoredAvatar second = manager.avatars()[1];
    manager.setActiveAvatar(second.id);
    // Removing the thumbnail is enough for the next load to drop the avatar, and the active choice
    // goes with it.
    manager.userFolder().removeFiles({second.thumbnailFileName});
    manager.loadStoredAvatars();
    EXPECT_EQ(manager.avatars().size(), 1);
    EXPECT_EQ(manager.activeAvatarId(), manager.avatars().first().id);
}

TEST_F(LibraryTest, UnreadableLibraryFileIsReportedAndClearsTheList)
{
    WebViewManager &manager = makeLibrary();
    storeLocalAvatar(manager, QStringLiteral("first"));
    QFile file(QDir(manager.userStorageURL()).filePath(QStringLiteral("avatars.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An entry whose id is not a uuid makes the whole file unreadable, not just that one entry.
    file.write(R"([{"id":"nope"}])");
    file.close();
    manager.loadStoredAvatars();
    EXPECT_TRUE(manager.avatars().isEmpty());
    EXPECT_TRUE(manager.errorMessage().value_or(QString()).startsWith(QStringLiteral("Failed to load stored avatars: ")));
    // With the list cleared, the active id is cleared too.
    EXPECT_FALSE(manager.activeAvatarId());
}

TEST_F(LibraryTest, RpmUserIdIsStoredPerUserAndForgottenAtLogout)
{
    WebViewManager &manager = makeLibrary();
    const TestBackend::User alice = signIn();
    manager.setRpmUserId(QStringLiteral("rpm-1"));
    // The key carries the signed-in user's id after a dot, so each user keeps a value of their
    // own.
    EXPECT_EQ(settingsText(QStringLiteral("rpm_user_id.") + alice.id), QStringLiteral("rpm-1"));
    QSignalSpy changed(&manager, &WebViewManager::rpmUserIdChanged);
    manager.setRpmUserId(QStringLiteral("rpm-1"));
    // Setting the same value again sends no change signal.
    EXPECT_EQ(changed.count(), 0);
    manager.handleUserLogout();
    EXPECT_FALSE(manager.rpmUserId());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("rpm_user_id.") + alice.id));
}

TEST_F(LibraryTest, EachUserHasTheirOwnLibrary)
{
    WebViewManager &manager = makeLibrary();
    // While signed out, the user folder is the storage root itself.
    EXPECT_EQ(manager.userStorageURL(), manager.storageURL());

    const TestBackend::User alice = signIn(QStringLiteral("alice@murrowvane.local"));
    EXPECT_EQ(manager.userStorageURL(), QDir(manager.storageURL()).filePath(alice.id));
    const StoredAvatar avatar = storeLocalAvatar(manager, QStringLiteral("alices"));
    manager.setActiveAvatar(avatar.id);
    manager.setRpmUserId(QStringLiteral("rpm-alice"));
    AvatarCreatorSettings *alicesSettings = manager.avatarSettings();
    // A changed setting for the first user, checked again after the switch back.
    alicesSettings->setMaxAvatarHeight(420);

    signOut();
    // Signing out empties the list, the active id and the user id all at once.
    EXPECT_TRUE(manager.avatars().isEmpty());
    EXPECT_FALSE(manager.activeAvatarId());
    EXPECT_FALSE(manager.rpmUserId());
    EXPECT_EQ(manager.userStorageURL(), manager.storageURL());

    const TestBackend::User bob = signIn(QStringLiteral("bob@murrowvane.local"));
    EXPECT_TRUE(manager.avatars().isEmpty());
    // A new user gets the default height of 300, not the previous user's 420.
    EXPECT_EQ(manager.avatarSettings()->config().maxAvatarHeight, 300);
    storeLocalAvatar(manager, QStringLiteral("bobs"));

    signOut();
    signIn(QStringLiteral("alice@murrowvane.local"));
    ASSERT_EQ(manager.avatars().size(), 1);
    EXPECT_EQ(manager.avatars().first(), avatar);
    EXPECT_EQ(manager.activeAvatarId(), avatar.id);
    EXPECT_EQ(manager.rpmUserId(), QStringLiteral("rpm-alice"));
    EXPECT_EQ(manager.avatarSettings()->config().maxAvatarHeight, 420);
    // The second user's avatar stayed on disk in that user's own folder while the first user was
    // signed in.
    EXPECT_EQ(filesIn(QDir(manager.storageURL()).filePath(bob.id)).size(), 3);
}

// The desktop avatar sees the library through its avatar source: the active
// avatar, its files and the settings store of whoever is signed in.
TEST_F(LibraryTest, AvatarSourceFollowsTheActiveAvatarAndTheUser)
{
    WebViewManager &manager = makeLibrary();
    ActiveAvatarSource *source = manager.avatarSource();
    ASSERT_NE(source, nullptr);
    QSignalSpy avatarChanges(source, &ActiveAvatarSource::activeAvatarChanged);
    QSignalSpy storeChanges(source, &ActiveAvatarSource::avatarSettingsChanged);
    EXPECT_FALSE(source->activeAvatar());
    // With no active avatar the property reads as an invalid variant, not as an empty avatar.
    EXPECT_FALSE(source->property("activeAvatar").isValid());

    const TestBackend::User alice = signIn(QStringLiteral("alice@murrowvane.local"));
    EXPECT_EQ(source->avatarSettings(), manager.avatarSettings());
    // Signing in swaps the settings store, so at least one change is announced.
    EXPECT_GE(storeChanges.count(), 1);
    const StoredAvatar avatar = storeLocalAvatar(manager, QStringLiteral("alices"));
    avatarChanges.clear();
    manager.setActiveAvatar(avatar.id);
    EXPECT_EQ(avatarChanges.count(), 1);
    EXPECT_EQ(source->activeAvatar(), avatar);
    EXPECT_EQ(source->property("activeAvatar").value<StoredAvatar>(), avatar);
    // File names resolve inside the signed-in user's folder under the storage root.
    EXPECT_EQ(source->fileURL(avatar.modelFileName),
              QUrl::fromLocalFile(QDir(manager.storageURL()).filePath(alice.id + QLatin1Char('/') + avatar.modelFileName)));
    // A name that climbs out of that folder gives an empty URL.
    EXPECT_TRUE(source->fileURL(QStringLiteral("../") + avatar.modelFileName).isEmpty());

    signOut();
    EXPECT_FALSE(source->activeAvatar());
    EXPECT_GE(avatarChanges.count(), 2);
    EXPECT_EQ(source->avatarSettings(), manager.avatarSettings());
}

TEST_F(LibraryTest, UserSwitchDropsLoadingEntriesFromTheList)
{
    WebViewManager &manager = makeLibrary();
    signIn();
    const StoredAvatar avatar = storeLocalAvatar(manager, QStringLiteral("mine"));
    StoredAvatar placeholder = avatar;
    placeholder.id = QUuid::createUuid();
    // A loading placeholder with a new id and no model file, placed before the real avatar.
    placeholder.isLoading = true;
    placeholder.modelFileName.clear();
    manager.setAvatars({placeholder, avatar});
    // Posting the auth change on the shared bus makes the manager reload the list; afterwards only
    // the stored avatar is left.
    EventBus::shared().post(BusEvents::AuthStateChanged);
    EXPECT_EQ(manager.avatars(), QList<StoredAvatar>{avatar});
}
