/*
 * Tests that deleting and reloading avatars keep four things in step: the in-memory list, the
 * saved avatars.json record, the files on disk and the backend record. SetUp signs in the default
 * account and then builds a fresh library. storedServiceAvatar creates an avatar on the service,
 * stores it and waits until the backend also lists it, so each test starts from a settled avatar
 * the backend knows. The reload tests then let the task finish, fail, be cancelled or meet a user
 * switch. In each case the record must be either replaced whole or left as it was, with no file
 * left that no record names.
 */
#include "LibraryFixture.h"

#include <functional>

namespace {
class DeleteReloadTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The user is kept so backendAvatarIds can query this account's records; the user-switch
        // test reassigns it when it signs in another account.
        user = signIn();
        // The library is created only after sign-in, so it starts with that user current.
        makeLibrary();
    }

    // A service avatar in the library and on the backend.
    StoredAvatar storedServiceAvatar()
    {
        const QString id = backend.createServiceAvatar(QStringLiteral("feminine"));
        // The event has an empty URL and no creator user id. The library must resolve the avatar
        // from the given id alone, which extractAvatarId prefers over the URL.
        library->handleAvatarExported(AvatarExportedEvent{QString(), id, std::nullopt});
        // Both waits are needed: settling only means the files are stored, while the backend sync
        // finishes later.
        EXPECT_TRUE(waitForSettled());
        EXPECT_TRUE(waitUntil([&] { return backendAvatarIds(user).contains(id); }));
        // New exports go to the front of the list, so the first entry is the avatar just stored.
        return library->avatars().first();
    }

    TestBackend::User user;
};
} // namespace

TEST_F(DeleteReloadTest, DeletionRemovesFilesRecordAndBackendRecord)
{
    const StoredAvatar doomed = storedServiceAvatar();
    const StoredAvatar other = storeLocalAvatar(*library, QStringLiteral("other"));
    // The avatar to be deleted is made active, so the deletion must also move the active id.
    library->setActiveAvatar(doomed.id);
    LogCapture log;

    // The local effects of deletion are checked right away; the backend deletion is seen only
    // later, in the log.
    library->deleteAvatar(doomed);
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{other});
    EXPECT_EQ(library->activeAvatarId(), other.id);
    // Three files remain, the other avatar's model, thumbnail and metadata; filesIn leaves out
    // avatars.json.
    EXPECT_EQ(filesIn(library->userStorageURL()).size(), 3);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{other});
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ Avatar deleted from backend: ") + doomed.avatarId); }));
    EXPECT_FALSE(backendAvatarIds(user).contains(doomed.avatarId));

    // The backend no longer knows it: only logged.
    library->deleteAvatar(other);
    // With nothing left, the active id is cleared rather than left naming a deleted record.
    EXPECT_TRUE(library->avatars().isEmpty());
    EXPECT_FALSE(library->activeAvatarId());
    // The backend failure is only logged and does not undo the local deletion.
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("⚠️ Failed to delete avatar from backend: ")); }));
}

TEST_F(DeleteReloadTest, DeletingTheActiveAvatarNeverActivatesAPlaceholder)
{
    const StoredAvatar active = storeLocalAvatar(*library, QStringLiteral("active"));
    library->setActiveAvatar(active.id);
    StoredAvatar placeholder;
    placeholder.id = QUuid::createUuid();
    placeholder.avatarId = QStringLiteral("coming");
    placeholder.isLoading = true;
    // The loading placeholder is put first, where it would be picked if deletion moved activity to
    // the first remaining entry.
    library->setAvatars({placeholder, active});
    library->deleteAvatar(active);
    // The active id stays on the deleted avatar instead of moving to the placeholder, so
    // activeAvatar finds no record for it.
    EXPECT_EQ(library->activeAvatarId(), active.id);
    EXPECT_FALSE(library->activeAvatar());
}

TEST_F(DeleteReloadTest, ReloadWritesNewFilesAndAnnouncesTheActiveAvatar)
{
    StoredAvatar avatar = storedServiceAvatar();
    // Stale files and a gender that the metadata no longer says.
    const AvatarFolder folder = library->userFolder();
    // The stored files are overwritten with stale bytes, so expectStoredAsServed below passes only
    // if the reload really wrote new content.
    folder.writeFiles({avatar.modelFileName, avatar.thumbnailFileName, avatar.metadataFileName},
                      AvatarFileSet{"stale glb", "stale png", "{}"});
    // The record says male, but the service avatar was created feminine; the reload must take the
    // gender from the downloaded metadata.
    avatar.gender = AvatarGender::male;
    library->setAvatars({avatar});
    library->setActiveAvatar(avatar.id);
    int announced = 0;
    // Counts activeAvatarIdChanged from here on; reloading the active avatar must announce it
    // exactly once.
    QObject::connect(library.get(), &WebViewManager::activeAvatarIdChanged, [&] { ++announced; });
    LogCapture log;

    library->reloadAvatar(avatar);
    // The entry is marked loading as soon as reloadAvatar returns, before any download finishes.
    EXPECT_TRUE(library->avatars().first().isLoading);
    ASSERT_TRUE(waitForSettled());
    const StoredAvatar reloaded = library->avatars().first();
    // The whole record stays but for the new file names and the gender the
    // downloaded metadata gives.
    StoredAvatar expected = avatar;
    expected.modelFileName = reloaded.modelFileName;
    expected.thumbnailFileName = reloaded.thumbnailFileName;
    expected.metadataFileName = reloaded.metadataFileName;
    expected.gender = AvatarGender::female;
    EXPECT_EQ(reloaded, expected);
    // The reload writes new file names instead of overwriting the old files.
    EXPECT_NE(reloaded.modelFileName, avatar.modelFileName);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{reloaded});
    // Only the three new files remain, so the old ones were removed; entries are sorted by name.
    EXPECT_EQ(filesIn(library->userStorageURL()),
              (QStringList{reloaded.modelFileName, reloaded.metadataFileName, reloaded.thumbnailFileName}));
    expectStoredAsServed(reloaded, library->userStorageURL());
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Avatar reloaded: ") + avatar.avatarId));

    // A cancellation after the end (sign-out) undoes nothing.
    UserSessionTaskManager::shared().endSession();
    // Ending the session after the reload finished leaves the saved record and the files in place.
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{reloaded});
    expectStoredAsServed(reloaded, library->userStorageURL());
}

TEST_F(DeleteReloadTest, FailedReloadPutsTheAvatarBackWithItsFiles)
{
    const StoredAvatar avatar = storedServiceAvatar();
    const QStringList files = filesIn(library->userStorageURL());
    // Makes the model download answer 500; the fault names the method and path it applies to.
    backend.setFault(QStringLiteral("GET /rpm/models/") + avatar.avatarId + QStringLiteral(".glb=500"));
    LogCapture log;

    library->reloadAvatar(avatar);
    ASSERT_TRUE(waitForSettled());
    // The avatar comes back exactly as before and not loading, and the message carries the reload
    // prefix.
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{avatar});
    EXPECT_EQ(library->errorMessage(), QStringLiteral("Failed to reload avatar: Server error"));
    EXPECT_EQ(filesIn(library->userStorageURL()), files);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to reload avatar: Server error")));
}

TEST_F(DeleteReloadTest, CancelledReloadLosesNothing)
{
    const StoredAvatar avatar = storedServiceAvatar();
    const QStringList files = filesIn(library->userStorageURL());
    LogCapture log;

    library->reloadAvatar(avatar);
    // While the reload runs, only the in-memory list marks the avatar loading; the saved library
    // never does.
    EXPECT_FALSE(libraryFile(library->userStorageURL()).contains("\"isLoading\":true"));
    // Ending the session cancels the reload task that is still running.
    UserSessionTaskManager::shared().endSession();
    ASSERT_TRUE(waitForSettled());
    EXPECT_TRUE(log.contains(QStringLiteral("🛑 Avatar reload cancelled: ") + avatar.avatarId));
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{avatar});
    EXPECT_EQ(filesIn(library->userStorageURL()), files);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{avatar});
}

// A reload whose avatar is not in the list at its end (never was, or was
// deleted meanwhile) leaves no file behind that no record names.
TEST_F(DeleteReloadTest, ReloadOfAnAvatarNotInTheListLeavesNoFiles)
{
    struct Case
    {
        const char *name;
        std::function<void(const StoredAvatar &)> whileReloading; // after the reload started
        bool removedFirst;                                        // from the list before the reload
    };
    // In the first case the avatar is removed from the list and saved before the reload starts; in
    // the second it is deleted just after the reload starts.
    const Case cases[] = {
        {"not in the list", {}, true},
        {"deleted meanwhile", [this](const StoredAvatar &avatar) { library->deleteAvatar(avatar); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StoredAvatar avatar = storedServiceAvatar();
        const StoredAvatar other = storeLocalAvatar(*library, QStringLiteral("other"));
        QList<StoredAvatar> kept = library->avatars();
        if (c.removedFirst) {
            // The service avatar is first and the local one second, so removeFirst drops the
            // service avatar.
            kept.removeFirst();
            library->setAvatars(kept);
            library->saveAvatars();
        }
        LogCapture log;
        library->reloadAvatar(avatar);
        if (c.whileReloading)
            c.whileReloading(avatar);
        // The reload itself succeeds; only afterwards are its new files found to have no record,
        // and they are removed.
        ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ Avatar reloaded: ") + avatar.avatarId); }));
        EXPECT_TRUE(log.contains(QStringLiteral("🗑️ Removed the reloaded files of an avatar not in the library: ")
                                 + avatar.avatarId));
        EXPECT_EQ(library->avatars(), QList<StoredAvatar>{other});
        EXPECT_EQ(filesIn(library->userStorageURL()),
                  (QStringList{other.modelFileName, other.metadataFileName, other.thumbnailFileName}));
        // Emptying the library here lets the next case start with the service avatar alone at the
        // front.
        library->deleteAvatar(other);
    }
}

// The user changes while the reload runs: the task writes nothing into the
// former user's list and leaves no new file there, and that user's avatar
// keeps its files.
TEST_F(DeleteReloadTest, UserSwitchDuringAReloadLeavesTheFormerUsersAvatar)
{
    struct Case
    {
        const char *account;
        bool throughTheSession; // sign-out and sign-in: the session cancels the task
    };
    // The first case keeps the account SetUp signed in; the second switches to another account
    // first, so each case works in its own user folder.
    for (const Case c : {Case{"alice@murrowvane.local", true}, Case{"carol@murrowvane.local", false}}) {
        SCOPED_TRACE(c.account);
        if (QString::fromLatin1(c.account) != QStringLiteral("alice@murrowvane.local")) { // signed in by SetUp
            signOut();
            user = signIn(QString::fromLatin1(c.account));
        }
        const StoredAvatar avatar = storedServiceAvatar();
        // Captured before the switch, because userStorageURL then points at the new user's folder.
        const QString formerFolder = library->userStorageURL();
        const QStringList files = filesIn(formerFolder);
        LogCapture log;

        library->reloadAvatar(avatar);
        if (c.throughTheSession) {
            signOut();
            signIn(QStringLiteral("bob@murrowvane.local"));
        } else {
            // The download runs on and the files are written, then found to
            // belong to a folder that is no longer the library's.
            setActiveUserId(QStringLiteral("someone-else"));
            EventBus::shared().post(BusEvents::AuthStateChanged);
        }
        ASSERT_TRUE(
            waitUntil([&] { return log.contains(QStringLiteral("🛑 Avatar reload cancelled: ") + avatar.avatarId); }));
        EXPECT_FALSE(log.contains(QStringLiteral("✅ Avatar reloaded: ")));
        EXPECT_EQ(filesIn(formerFolder), files);
        // The former user's saved library still holds the avatar unchanged.
        EXPECT_EQ(*AvatarFolder(formerFolder).readLibrary(), QList<StoredAvatar>{avatar});
        // The new current user starts with an empty folder and an empty list.
        EXPECT_TRUE(filesIn(library->userStorageURL()).isEmpty());
        EXPECT_TRUE(library->avatars().isEmpty());
    }
}
