/*
 * Tests how the library syncs with the backend. Each test signs a user in, builds a fresh library,
 * and sets up avatars locally, on the test backend, or both. It then runs sync and checks the
 * progress texts, the library contents, the files on disk, the backend records and the log. The
 * helpers register avatars and set the active one with direct HTTP calls that bypass the library,
 * so a sync treats them as existing server state. `sync` collects every progress text in order and
 * can also pass each one to a callback, so a test can act partway through a run.
 */
#include "LibraryFixture.h"

namespace {
class BackendSyncTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The user is kept for the HTTP helpers and backend lookups that the tests make after
        // setup.
        user = signIn();
        makeLibrary();
    }

    // Creates a backend avatar record for the signed-in user, with the gender given as the
    // backend's own string. A failed ASSERT here only leaves this helper, so the calling test
    // keeps running and the printed body shows the cause.
    void registerOnBackend(const QString &avatarId, const QString &gender = QStringLiteral("female"))
    {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("rpm_avatar_id"), avatarId},
                                                          {QStringLiteral("gender"), gender}})
                                    .toJson(QJsonDocument::Compact);
        const HttpResponse response = awaitTask(HttpSession::shared().send(backend.request(user, "POST", "/avatars", body)));
        ASSERT_EQ(response.statusCode, 201) << response.body.toStdString();
    }

    void setActiveOnBackend(const QString &avatarId)
    {
        const HttpResponse response = awaitTask(HttpSession::shared().send(
            backend.request(user, "PATCH", QStringLiteral("/avatars/") + avatarId + QStringLiteral("/set-active"))));
        ASSERT_EQ(response.statusCode, 200);
    }

    // Finds the user's backend record by its service avatar id and returns an empty object when
    // none matches. Fields read from that empty object convert to false, so an avatar that was
    // never uploaded reads as not active.
    QJsonObject backendRecord(const QString &avatarId)
    {
        for (const QJsonValue &record : backendAvatars(user)) {
            if (record[QStringLiteral("rpm_avatar_id")].toString() == avatarId)
                return record.toObject();
        }
        return {};
    }

    // Waits for one whole sync run and returns its progress texts in the order reported. Each text
    // is also handed to `also`, which lets a test react to one specific step, as the cancellation
    // test does.
    QStringList sync(const std::function<void(const QString &)> &also = {})
    {
        QStringList texts;
        awaitTask(library->syncWithBackend([&](const QString &text) {
            texts.append(text);
            if (also)
                also(text);
        }));
        return texts;
    }

    TestBackend::User user;
};

// A run that finishes starts with the first two texts and ends with the third. Runs that stop
// early, with no token or after a failed list, never report `completed`.
const QString starting = QStringLiteral("Starting sync...");
const QString loading = QStringLiteral("Loading avatar list...");
const QString completed = QStringLiteral("Sync completed");
} // namespace

TEST_F(BackendSyncTest, EmptyOnBothSides)
{
    // With nothing on either side, no upload or download step is reported.
    EXPECT_EQ(sync(), (QStringList{starting, loading, completed}));
    EXPECT_TRUE(library->avatars().isEmpty());
}

TEST_F(BackendSyncTest, LocalAvatarsAreUploadedAndTheActiveOneIsSetOnTheBackend)
{
    const StoredAvatar first = storeLocalAvatar(*library, QStringLiteral("first"), AvatarGender::male);
    const StoredAvatar second = storeLocalAvatar(*library, QStringLiteral("second"), AvatarGender::female);
    const StoredAvatar third = storeLocalAvatar(*library, QStringLiteral("third"), AvatarGender::universal);
    // The second avatar is made active before the sync, so the test can check that this choice
    // reaches the backend.
    library->setActiveAvatar(second.id);
    LogCapture log;

    // Each avatar that exists only locally gets its own upload text, numbered in the order the
    // avatars were stored, with the total of 3.
    EXPECT_EQ(sync(), (QStringList{starting, loading, QStringLiteral("Syncing local avatars..."),
                                   QStringLiteral("Uploading avatar 1 of 3 to server..."),
                                   QStringLiteral("Uploading avatar 2 of 3 to server..."),
                                   QStringLiteral("Uploading avatar 3 of 3 to server..."), completed}));
    // Local genders are sent as the backend's strings: male becomes "male" and universal becomes
    // "universal".
    EXPECT_EQ(backendRecord(QStringLiteral("first"))[QStringLiteral("gender")], QStringLiteral("male"));
    EXPECT_EQ(backendRecord(QStringLiteral("third"))[QStringLiteral("gender")], QStringLiteral("universal"));
    EXPECT_TRUE(backendRecord(QStringLiteral("second"))[QStringLiteral("is_active")].toBool());
    EXPECT_FALSE(backendRecord(QStringLiteral("first"))[QStringLiteral("is_active")].toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Active avatar set on backend: second")));
    // Uploading leaves the library's list and its order unchanged.
    EXPECT_EQ(library->avatars(), (QList<StoredAvatar>{first, second, third}));
}

TEST_F(BackendSyncTest, BackendAvatarsAreDownloadedNewestFirst)
{
    const QString older = backend.createServiceAvatar(QStringLiteral("masculine"));
    const QString newer = backend.createServiceAvatar(QStringLiteral("feminine"));
    registerOnBackend(older, QStringLiteral("male"));
    registerOnBackend(newer);
    // The older avatar is active on the backend and registered as "male", so the downloaded copy
    // can be checked for both.
    setActiveOnBackend(older);
    library->setRpmUserId(QStringLiteral("rpm-me"));
    LogCapture log;

    const QStringList texts = sync();
    ASSERT_EQ(library->avatars().size(), 2);
    const QStringList order = backendAvatarIds(user);
    EXPECT_EQ(texts, (QStringList{starting, loading, QStringLiteral("Downloading avatar 1 of 2..."),
                                  QStringLiteral("Downloading avatar 2 of 2..."), completed}));
    // The library holds the backend's list in reverse order: library index 0 is backend index 1,
    // and library index 1 is backend index 0.
    EXPECT_EQ(library->avatars()[0].avatarId, order[1]);
    EXPECT_EQ(library->avatars()[1].avatarId, order[0]);
    // The avatar is picked by id, not by position, so the checks below hold whichever slot it
    // landed in.
    const StoredAvatar downloaded = library->avatars()[0].avatarId == older ? library->avatars()[0] : library->avatars()[1];
    EXPECT_EQ(downloaded.gender, AvatarGender::male);
    EXPECT_EQ(downloaded.userId, QStringLiteral("rpm-me"));
    // The source URL is the backend base plus "/rpm/models/", the id and ".glb".
    EXPECT_EQ(downloaded.sourceURL, backend.baseUrlText() + QStringLiteral("/rpm/models/") + older + QStringLiteral(".glb"));
    // The avatar that is active on the backend becomes the active one in the library.
    EXPECT_EQ(library->activeAvatarId(), downloaded.id);
    // Two downloaded avatars leave six files, three per avatar, as the single-avatar tests below
    // also show.
    EXPECT_EQ(filesIn(library->userStorageURL()).size(), 6);
    for (const StoredAvatar &avatar : library->avatars())
        expectStoredAsServed(avatar, library->userStorageURL());
    // The library file written to disk matches the list in memory.
    EXPECT_EQ(*library->userFolder().readLibrary(), library->avatars());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Downloaded and added avatar from backend: ") + older));

    // The second run has nothing left to do.
    EXPECT_EQ(sync(), (QStringList{starting, loading, completed}));
}

TEST_F(BackendSyncTest, AFailedDownloadIsSkippedAndStillCounted)
{
    const QString broken = backend.createServiceAvatar(QStringLiteral("masculine"));
    const QString fine = backend.createServiceAvatar(QStringLiteral("feminine"));
    registerOnBackend(broken);
    registerOnBackend(fine);
    const QStringList order = backendAvatarIds(user);
    // The fault makes the image request for the first listed avatar return 500, while its model
    // still downloads.
    backend.setFault(QStringLiteral("GET /rpm/models/") + order[0] + QStringLiteral(".png=500"));
    LogCapture log;

    // The broken avatar still takes its "1 of 2" step, so the count covers every backend avatar,
    // including ones that fail.
    EXPECT_EQ(sync(), (QStringList{starting, loading, QStringLiteral("Downloading avatar 1 of 2..."),
                                   QStringLiteral("Downloading avatar 2 of 2..."), completed}));
    ASSERT_EQ(library->avatars().size(), 1);
    EXPECT_EQ(library->avatars().first().avatarId, order[1]);
    // Three files means only the good avatar's files are left.
    EXPECT_EQ(filesIn(library->userStorageURL()).size(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Failed to download avatar from backend: Server error")));
}

TEST_F(BackendSyncTest, TheLocalGenderWinsOnTheBackend)
{
    storeLocalAvatar(*library, QStringLiteral("differs"), AvatarGender::male);
    storeLocalAvatar(*library, QStringLiteral("agrees"), AvatarGender::universal);
    registerOnBackend(QStringLiteral("differs"), QStringLiteral("female"));
    registerOnBackend(QStringLiteral("agrees"), QStringLiteral("universal"));
    LogCapture log;

    // Both avatars exist on both sides, so neither an upload nor a download step is reported.
    EXPECT_EQ(sync(), (QStringList{starting, loading, completed}));
    EXPECT_EQ(backendRecord(QStringLiteral("differs"))[QStringLiteral("gender")], QStringLiteral("male"));
    // Only the avatar whose gender differs gets a metadata update, and it takes the local value.
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Updated avatar metadata on backend: differs")));
    // The log never names "agrees" at all, so a matching record causes no request.
    EXPECT_FALSE(log.contains(QStringLiteral("agrees")));
}

TEST_F(BackendSyncTest, WithoutATokenNothingIsAsked)
{
    awaitTask(TokenStore::clear());
    QDir(library->userStorageURL()).removeRecursively();
    // Any avatar request would now fail, so the absence of a "Failed" line below shows the run
    // sent none.
    backend.setFault(QStringLiteral("/avatars*=500"));
    LogCapture log;
    // With no token the run stops right after its first text.
    EXPECT_EQ(sync(), QStringList{starting});
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Not authenticated, skipping avatar sync from backend")));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed")));
    // The storage folder removed above exists again after the run.
    EXPECT_TRUE(QFileInfo(library->userStorageURL()).isDir());
}

TEST_F(BackendSyncTest, AFailedListEndsTheRun)
{
    storeLocalAvatar(*library, QStringLiteral("local"));
    // Only the list request fails, so a failure here shows the list is fetched before any upload.
    backend.setFault(QStringLiteral("GET /avatars=500"));
    LogCapture log;
    // The run ends after the loading text, and the local avatar is never uploaded.
    EXPECT_EQ(sync(), (QStringList{starting, loading}));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Failed to sync avatars from backend: ")));
    EXPECT_TRUE(backendAvatarIds(user).isEmpty());
}

TEST_F(BackendSyncTest, CancellationStopsBeforeTheNextAvatar)
{
    for (const char *id : {"one", "two", "three"})
        storeLocalAvatar(*library, QString::fromLatin1(id));
    // The third avatar is made active, so a cancelled run can be shown never to reach the step
    // that sets the active avatar.
    library->setActiveAvatar(library->avatars()[2].id);
    LogCapture log;

    const QStringList texts = sync([](const QString &text) {
        // The cancel happens when the first upload text is reported.
        if (text == QLatin1String("Uploading avatar 1 of 3 to server..."))
            UserSessionTaskManager::shared().cancelAllTasks();
    });
    EXPECT_EQ(texts.last(), QStringLiteral("Uploading avatar 1 of 3 to server..."));
    EXPECT_TRUE(log.contains(QStringLiteral("🛑 Avatar sync cancelled")));
    // The first upload still completes, and no later avatar is sent.
    EXPECT_EQ(backendAvatarIds(user), QStringList{QStringLiteral("one")});
    EXPECT_FALSE(backendRecord(QStringLiteral("one"))[QStringLiteral("is_active")].toBool());
}

TEST_F(BackendSyncTest, ASecondMachineDownloadsTheUsersAvatars)
{
    const QString id = backend.createServiceAvatar(QStringLiteral("masculine"));
    // An export event with no URL but a service avatar id is handled as a new avatar, which the
    // library then registers on the backend.
    library->handleAvatarExported(AvatarExportedEvent{QString(), id, std::nullopt});
    ASSERT_TRUE(waitForSettled());
    ASSERT_TRUE(waitUntil([&] { return backendAvatarIds(user).contains(id); }));
    // The return value is ignored; this run is only for its backend effect.
    sync(); // tells the backend which avatar is active

    // A fresh data folder, the same user.
    library.reset();
    QDir(AvatarFolder::rootPath()).removeRecursively();
    QSettings().clear();
    makeLibrary();
    EXPECT_TRUE(library->avatars().isEmpty());
    EXPECT_EQ(sync(), (QStringList{starting, loading, QStringLiteral("Downloading avatar 1 of 1..."), completed}));
    ASSERT_EQ(library->avatars().size(), 1);
    EXPECT_EQ(library->avatars().first().avatarId, id);
    // The avatar marked active on the backend is made active on the fresh machine too.
    EXPECT_EQ(library->activeAvatar(), library->avatars().first());
}
