/*
 * Tests how an export event becomes a stored library entry. A loading placeholder appears at once;
 * then the downloaded model, thumbnail and metadata replace it with a saved record whose gender
 * comes from the metadata, and a backend sync follows. exportEvent builds the event with the
 * service's model URL, the avatar id and a creator user id, and exportAndWait sends it and returns
 * the stored record for that id. Other tests cover re-exports of a known id, failures,
 * cancellation and user switches. An unfinished export must leave no files and no loading record
 * on disk.
 */
#include "LibraryFixture.h"

#include "library/AvatarDownloader.h"

namespace {
class ExportTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        user = signIn();
        makeLibrary();
    }

    AvatarExportedEvent exportEvent(const QString &avatarId) const
    {
        // The URL points at the test backend's model path, so downloads reach the local service.
        return AvatarExportedEvent{backend.baseUrlText() + QStringLiteral("/rpm/models/") + avatarId + QStringLiteral(".glb"),
                                   avatarId, QStringLiteral("rpm-creator-user")};
    }

    // Exports the service avatar and waits until it is stored.
    StoredAvatar exportAndWait(const QString &avatarId)
    {
        // Waits only for settling, not for the backend sync.
        library->handleAvatarExported(exportEvent(avatarId));
        EXPECT_TRUE(waitForSettled());
        for (const StoredAvatar &avatar : library->avatars()) {
            if (avatar.avatarId == avatarId)
                return avatar;
        }
        // Fails the test without aborting it and returns an empty record, so the caller goes on.
        ADD_FAILURE() << "not in the library: " << avatarId.toStdString();
        return {};
    }

    TestBackend::User user;
};
} // namespace

TEST_F(ExportTest, FirstExportShowsAPlaceholderThenTheStoredActiveAvatar)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    // The web view is hidden first; the export must not show it again.
    library->showWebView(false);
    LogCapture log;
    library->handleAvatarExported(exportEvent(id));

    EXPECT_FALSE(library->isWebViewVisible());
    // Right after the event and before any download, there is a single placeholder with no file
    // names that carries the creator user id from the event.
    ASSERT_EQ(library->avatars().size(), 1);
    const StoredAvatar placeholder = library->avatars().first();
    EXPECT_TRUE(placeholder.isLoading);
    EXPECT_TRUE(placeholder.modelFileName.isEmpty());
    EXPECT_EQ(placeholder.userId, QStringLiteral("rpm-creator-user"));
    EXPECT_TRUE(log.contains(QStringLiteral("➕ Creating new placeholder avatar: ") + id));

    ASSERT_TRUE(waitForSettled());
    const StoredAvatar avatar = library->avatars().first();
    EXPECT_EQ(avatar.gender, AvatarGender::male);
    EXPECT_EQ(avatar.sourceURL, exportEvent(id).url);
    // The model file name begins with the avatar id and a hyphen, the form newFileNames gives.
    EXPECT_EQ(avatar.modelFileName.section(QLatin1Char('-'), 0, 0), id);
    EXPECT_EQ(filesIn(library->userStorageURL()),
              (QStringList{avatar.modelFileName, avatar.metadataFileName, avatar.thumbnailFileName}));
    // The first export becomes active and is flagged as the avatar just updated.
    EXPECT_EQ(library->activeAvatarId(), avatar.id);
    EXPECT_EQ(library->updatedAvatarId(), avatar.id);
    EXPECT_EQ(library->rpmUserId(), QStringLiteral("rpm-creator-user"));
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{avatar});
    expectStoredAsServed(avatar, library->userStorageURL());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Replaced placeholder with avatar: ") + id));
    EXPECT_TRUE(log.contains(QStringLiteral("📊 Avatar metadata parsed - gender: male")));

    EXPECT_TRUE(waitUntil([&] { return backendAvatarIds(user).contains(id); }));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ Avatar synced with backend: ") + id); }));
    // The updated flag is cleared later, once the backend sync is done.
    EXPECT_TRUE(waitUntil([&] { return !library->updatedAvatarId(); }));
}

TEST_F(ExportTest, ANewExportLeavesTheActiveAvatarActive)
{
    const StoredAvatar mine = storeLocalAvatar(*library, QStringLiteral("mine"));
    library->setActiveAvatar(mine.id);
    const StoredAvatar added = exportAndWait(backend.createServiceAvatar(QStringLiteral("feminine")));
    // The new export goes in front of the existing avatar.
    EXPECT_EQ(library->avatars(), (QList<StoredAvatar>{added, mine}));
    EXPECT_EQ(added.gender, AvatarGender::female);
    // An existing active avatar keeps its place; only a first export becomes active.
    EXPECT_EQ(library->activeAvatarId(), mine.id);
}

TEST_F(ExportTest, ReExportKeepsIdentityAndCreationTimeAndReplacesTheFiles)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    const StoredAvatar first = exportAndWait(id);
    // The list is reset to just the exported record with loading off, before a local avatar is
    // added after it.
    library->setAvatars({first.withLoading(false)});
    const StoredAvatar other = storeLocalAvatar(*library, QStringLiteral("other"));
    library->setActiveAvatar(first.id);

    // A second export of the same id reuses the entry: it is marked loading in place and keeps its
    // UUID.
    library->handleAvatarExported(exportEvent(id));
    ASSERT_TRUE(library->avatars().first().isLoading);
    EXPECT_EQ(library->avatars().first().id, first.id);
    // Until the new files are in, the library file keeps the avatar as it was.
    EXPECT_EQ(library->userFolder().readLibrary()->first(), first);

    ASSERT_TRUE(waitForSettled());
    const StoredAvatar again = library->avatars().first();
    EXPECT_EQ(again.id, first.id);
    // The creation time is kept from the first export.
    EXPECT_EQ(again.createdAt, first.createdAt);
    EXPECT_NE(again.modelFileName, first.modelFileName);
    EXPECT_EQ(library->activeAvatarId(), first.id);
    EXPECT_EQ(library->avatars().size(), 2);
    EXPECT_EQ(library->avatars()[1], other);
    const QStringList files = filesIn(library->userStorageURL());
    EXPECT_TRUE(files.contains(again.modelFileName));
    EXPECT_FALSE(files.contains(first.modelFileName));
    EXPECT_FALSE(files.contains(first.thumbnailFileName));
    // Six files: three new ones for this avatar and the local avatar's three; the first export's
    // files are gone.
    EXPECT_EQ(files.size(), 6);
}

TEST_F(ExportTest, FailedReExportKeepsTheOldAvatar)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    const StoredAvatar first = exportAndWait(id);
    const QStringList files = filesIn(library->userStorageURL());
    // Only the model download of this id fails, with 500.
    backend.setFault(QStringLiteral("GET /rpm/models/") + id + QStringLiteral(".glb=500"));
    LogCapture log;

    library->handleAvatarExported(exportEvent(id));
    ASSERT_TRUE(waitForSettled());
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{first});
    // For an export the message is the bare server error, without the prefix a failed reload adds.
    EXPECT_EQ(library->errorMessage(), QStringLiteral("Server error"));
    EXPECT_EQ(filesIn(library->userStorageURL()), files);
    EXPECT_EQ(*library->userFolder().readLibrary(), QList<StoredAvatar>{first});
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to process avatar: ") + id + QStringLiteral(", error: Server error")));
}

TEST_F(ExportTest, FailuresRemoveTheNewPlaceholderAndSayWhy)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> prepare;
        QString message;
    } cases[] = {
        {"unknown avatar", [](const QString &) {}, QStringLiteral("Avatar not found.")},
        {"thumbnail fails", [this](const QString &id) {
             // Only the thumbnail request is faulted, so the model download can succeed and the
             // failure comes later.
             backend.setFault(QStringLiteral("GET /rpm/models/") + id + QStringLiteral(".png=500:1"));
         }, QStringLiteral("Server error")},
        {"signed out", [](const QString &) { awaitTask(TokenStore::clear()); },
         QStringLiteral("Unauthorized request. Please re-authenticate.")},
    };
    for (const auto &entry : cases) {
        // The unknown case uses a well-formed id that the backend never created, so the backend
        // reports it as not found.
        const QString id = QString::fromLatin1(entry.name) == QLatin1String("unknown avatar")
                             ? QStringLiteral("0123456789abcdef01234567")
                             : backend.createServiceAvatar(QStringLiteral("feminine"));
        // For the signed-out case the tokens are cleared before the export, so the download is
        // refused as unauthorized.
        entry.prepare(id);
        library->handleAvatarExported(exportEvent(id));
        EXPECT_TRUE(waitForSettled()) << entry.name;
        // Each case removes the new placeholder again and leaves no files; errorMessage gives the
        // reason.
        EXPECT_TRUE(library->avatars().isEmpty()) << entry.name;
        EXPECT_EQ(library->errorMessage(), entry.message) << entry.name;
        EXPECT_TRUE(filesIn(library->userStorageURL()).isEmpty()) << entry.name;
    }
}

TEST_F(ExportTest, AnUnresolvableAvatarIsReportedAndChangesNothing)
{
    const StoredAvatar mine = storeLocalAvatar(*library, QStringLiteral("mine"));
    library->showWebView(false);
    // The URL's last element is not a lower-case hex id and no id is given, so resolution fails
    // before any placeholder is made.
    library->handleAvatarExported(AvatarExportedEvent{QStringLiteral("https://models.example/avatar.glb"), std::nullopt,
                                                      std::nullopt});
    EXPECT_FALSE(library->isWebViewVisible());
    EXPECT_EQ(library->errorMessage(), QStringLiteral("Failed to resolve avatar identifier."));
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{mine});

    // An id with path components is also rejected, and the list stays as it was.
    library->handleAvatarExported(AvatarExportedEvent{QStringLiteral("x"), QStringLiteral("../../escape"), std::nullopt});
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{mine});
}

TEST_F(ExportTest, CancelledReExportLosesNothing)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    const StoredAvatar first = exportAndWait(id);
    const QStringList files = filesIn(library->userStorageURL());
    LogCapture log;

    library->handleAvatarExported(exportEvent(id));
    // Cancels through the task registry without ending the session.
    UserSessionTaskManager::shared().cancelAllTasks();
    ASSERT_TRUE(waitForSettled());
    EXPECT_TRUE(log.contains(QStringLiteral("🛑 Avatar storage cancelled: ") + id));
    EXPECT_EQ(library->avatars(), QList<StoredAvatar>{first});
    EXPECT_EQ(filesIn(library->userStorageURL()), files);
    // The saved library never held the loading state of the re-export.
    EXPECT_FALSE(libraryFile(library->userStorageURL()).contains("\"isLoading\":true"));
}

TEST_F(ExportTest, SwitchingUsersCancelsTheExportOfTheFormerUser)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    const QString alicesFolder = library->userStorageURL();
    LogCapture log;
    // The user is switched at once, before the export can settle.
    library->handleAvatarExported(exportEvent(id));
    signOut();
    signIn(QStringLiteral("bob@murrowvane.local"));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("🛑 Avatar storage cancelled: ") + id); }));
    EXPECT_TRUE(library->avatars().isEmpty());
    EXPECT_TRUE(filesIn(library->userStorageURL()).isEmpty());
    // The former user's folder has no files, and its library file holds an empty list, so no
    // placeholder was ever saved there.
    EXPECT_TRUE(filesIn(alicesFolder).isEmpty());
    EXPECT_EQ(libraryFile(alicesFolder), "[]");
}

TEST(AvatarDownloaderTest, AsksForTheModelAndThumbnailAsTheLibraryStoresThem)
{
    // The query strings must match exactly, including the order of the parameters.
    EXPECT_EQ(AvatarDownloader::modelParams().queryString(),
              QStringLiteral("scene=fullbody-portrait-v1&armature=standard&pose=A&lod=0&textureSizeLimit=1024"
                             "&morphTargets=ARKit"));
    // The given timestamp is passed through unchanged as the uat parameter.
    EXPECT_EQ(AvatarDownloader::thumbnailParams(QStringLiteral("2025-03-01T09:15:00.123Z")).queryString(),
              QStringLiteral("scene=fullbody-portrait-v1&size=512&camera=portrait&cacheControl=true"
                             "&uat=2025-03-01T09:15:00.123Z"));
}
