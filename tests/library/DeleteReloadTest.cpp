#include "LibraryFixture.h"

namespace {
class DeleteReloadTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        user = signIn();
        makeLibrary();
    }

    // A service avatar in the library and on the backend.
    StoredAvatar storedServiceAvatar()
    {
        const QString id = backend.createServiceAvatar(QStringLiteral("feminine"));
        library->handleAvatarExported(AvatarExportedEvent{QString(), id, std::nullopt});
        EXPECT_TRUE(waitForSettled());
        EXPECT_TRUE(waitUntil([&] { return backendAvatarIds(user).contains(id); }));
        return library->avatars().first();
    }

    TestBackend::User user;
};
} // namespace

TEST_F(DeleteReloadTest, DeletionRemovesFilesRecordAndBackendRecord)
{
    const StoredAvatar doomed = storedServiceAvatar();
    const StoredAvatar other = storeLocalAvatar(*library, QStringLiteral("other"));
    library->setActiveAvatar(doomed.id);
    LogCapture log;

    library->deleteAvatar(doomed);
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{other});
    EXPECT_EQ(library->activeAvatarId(), other.id);
    EXPECT_EQ(filesIn(library->userStorageURL()).size(), 3);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{other});
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ Avatar deleted from backend: ") + doomed.avatarId); }));
    EXPECT_FALSE(backendAvatarIds(user).contains(doomed.avatarId));

    // The backend no longer knows it: only logged.
    library->deleteAvatar(other);
    EXPECT_TRUE(library->avatars().isEmpty());
    EXPECT_FALSE(library->activeAvatarId());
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
    library->setAvatars({placeholder, active});
    library->deleteAvatar(active);
    EXPECT_EQ(library->activeAvatarId(), active.id);
    EXPECT_FALSE(library->activeAvatar());
}

TEST_F(DeleteReloadTest, ReloadWritesNewFilesAndAnnouncesTheActiveAvatar)
{
    const StoredAvatar avatar = storedServiceAvatar();
    library->setActiveAvatar(avatar.id);
    int announced = 0;
    QObject::connect(library.get(), &WebViewManager::activeAvatarIdChanged, [&] { ++announced; });
    LogCapture log;

    library->reloadAvatar(avatar);
    EXPECT_TRUE(library->avatars().first().isLoading);
    ASSERT_TRUE(waitForSettled());
    const StoredAvatar reloaded = library->avatars().first();
    EXPECT_EQ(reloaded.id, avatar.id);
    EXPECT_EQ(reloaded.createdAt, avatar.createdAt);
    EXPECT_NE(reloaded.modelFileName, avatar.modelFileName);
    EXPECT_EQ(filesIn(library->userStorageURL()),
              (QStringList{reloaded.modelFileName, reloaded.metadataFileName, reloaded.thumbnailFileName}));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Avatar reloaded: ") + avatar.avatarId));
}

TEST_F(DeleteReloadTest, FailedReloadPutsTheAvatarBackWithItsFiles)
{
    const StoredAvatar avatar = storedServiceAvatar();
    const QStringList files = filesIn(library->userStorageURL());
    backend.setFault(QStringLiteral("GET /rpm/models/") + avatar.avatarId + QStringLiteral(".glb=500"));
    LogCapture log;

    library->reloadAvatar(avatar);
    ASSERT_TRUE(waitForSettled());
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
    EXPECT_FALSE(libraryFile(library->userStorageURL()).contains("\"isLoading\":true"));
    UserSessionTaskManager::shared().endSession();
    ASSERT_TRUE(waitForSettled());
    EXPECT_TRUE(log.contains(QStringLiteral("🛑 Avatar reload cancelled: ") + avatar.avatarId));
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{avatar});
    EXPECT_EQ(filesIn(library->userStorageURL()), files);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{avatar});
}

TEST_F(DeleteReloadTest, ReloadOfAnAvatarNotInTheListStillFetchesIt)
{
    const StoredAvatar avatar = storedServiceAvatar();
    library->setAvatars({});
    LogCapture log;
    library->reloadAvatar(avatar);
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ Avatar reloaded: ")); }));
    EXPECT_TRUE(library->avatars().isEmpty());
}
