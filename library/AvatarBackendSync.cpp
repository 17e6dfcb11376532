/*
 * Runs one avatar sync against the backend as a coroutine. run wraps steps and turns a
 * CancellationError or an AppError into a log line. steps reads the token and lists the backend
 * records. For each record it either downloads the missing avatar or reconciles its gender. It
 * then registers the local avatars the backend lacks and finally pushes the local active avatar.
 * checkCancellation follows each await and stops the run when the token is cancelled, the library
 * object is gone or its user folder changed. The per-avatar helpers log their own AppError so that
 * the loop goes on.
 */
#include "AvatarBackendSync.h"

#include "WebViewManager.h"

#include "backend/TokenStore.h"
#include "platform/Log.h"

// m_folder starts as the library's storage location, and steps replaces it with the user folder;
// checkCancellation compares against that later value.
AvatarBackendSync::AvatarBackendSync(WebViewManager *library, Progress progress, CancellationToken token)
    : m_library(library)
    , m_progress(std::move(progress))
    , m_token(std::move(token))
    , m_folder(library->storageURL())
{
}

void AvatarBackendSync::report(const QString &text) const
{
    // An empty callback means nobody shows progress, so the text is dropped.
    if (m_progress)
        m_progress(text);
}

void AvatarBackendSync::checkCancellation() const
{
    // The token comes first; then a null QPointer (library destroyed) or a different user folder
    // also ends the run, which guards each later m_library use after an await.
    m_token.throwIfCancelled();
    if (!m_library || !(m_library->userFolder() == m_folder))
        throw CancellationError();
}

QCoro::Task<> AvatarBackendSync::run()
{
    // Nothing escapes run: cancellation and app errors end here as log lines.
    try {
        co_await steps();
    } catch (const CancellationError &) {
        Log::write(QStringLiteral("🛑 Avatar sync cancelled"));
    } catch (const AppError &error) {
        Log::write(QStringLiteral("⚠️ Failed to sync avatars from backend: ") + error.description());
    }
}

QCoro::Task<> AvatarBackendSync::steps()
{
    Log::write(QStringLiteral("🔄 Starting avatar sync from backend..."));
    report(QStringLiteral("Starting sync..."));
    // The folder is captured at the start so that a sign-in change during an await is detected,
    // and so that downloads land in the user's folder as it was then.
    m_folder = m_library->userFolder();

    const std::optional<QString> accessToken = co_await TokenStore::accessToken();
    // Without a token the run ends quietly, before any network call or progress beyond the first
    // message.
    if (!accessToken) {
        Log::write(QStringLiteral("⚠️ Not authenticated, skipping avatar sync from backend"));
        co_return;
    }
    checkCancellation();
    Log::write(QStringLiteral("✅ User authenticated, token available, proceeding with sync..."));
    report(QStringLiteral("Loading avatar list..."));

    const AvatarService service = m_library->avatarService();
    const QList<AvatarResponse> records = co_await service.listAvatars(m_token);
    checkCancellation();
    Log::write(QStringLiteral("📥 Loaded %1 avatars from backend").arg(records.size()));

    // Missing avatars are counted first so progress can read "k of n"; for example, 5 records with
    // 2 absent locally give "1 of 2", then "2 of 2".
    QSet<QString> localIds;
    for (const StoredAvatar &avatar : m_library->avatars())
        localIds.insert(avatar.avatarId);
    int missing = 0;
    for (const AvatarResponse &record : records) {
        if (!localIds.contains(record.rpm_avatar_id))
            ++missing;
    }

    int k = 0;
    // localIds is the library as it was before this loop, so avatars downloaded here are not then
    // treated as present.
    for (const AvatarResponse &record : records) {
        checkCancellation();
        if (!localIds.contains(record.rpm_avatar_id)) {
            ++k;
            co_await downloadMissing(record, k, missing);
        } else {
            co_await correctGender(record);
        }
    }

    QSet<QString> backendIds;
    for (const AvatarResponse &record : records)
        backendIds.insert(record.rpm_avatar_id);
    checkCancellation();
    QList<StoredAvatar> localOnly;
    // The library is read after the downloads, so new avatars are in it, but their ids are in
    // backendIds and are never uploaded.
    for (const StoredAvatar &avatar : m_library->avatars()) {
        if (!backendIds.contains(avatar.avatarId))
            localOnly.append(avatar);
    }
    if (!localOnly.isEmpty())
        report(QStringLiteral("Syncing local avatars..."));

    // j counts only the avatars being uploaded, so it runs up to localOnly.size(); with 4 local
    // avatars and 1 not on the backend, the message is "1 of 1".
    int j = 0;
    const QList<StoredAvatar> library = m_library->avatars();
    for (const StoredAvatar &avatar : library) {
        checkCancellation();
        if (backendIds.contains(avatar.avatarId))
            continue;
        ++j;
        co_await upload(avatar, j, int(localOnly.size()));
    }

    checkCancellation();
    // The active avatar is pushed last, after the uploads, so a freshly registered local avatar
    // can already be made active.
    co_await setActiveOnBackend();
    report(QStringLiteral("Sync completed"));
}

QCoro::Task<> AvatarBackendSync::downloadMissing(const AvatarResponse &record, int k, int n)
{
    const QString avatarId = record.rpm_avatar_id;
    report(QStringLiteral("Downloading avatar %1 of %2...").arg(k).arg(n));
    Log::write(QStringLiteral("📥 Avatar exists on backend but not locally: ") + avatarId
               + QStringLiteral(", downloading files..."));
    std::optional<AvatarFolder::FileNames> written;
    try {
        // The id names files and the source path, so it is checked first; a bad id is an AppError
        // caught below and skips only this avatar.
        if (!AvatarFolder::isAvatarId(avatarId))
            throw AppError(QStringLiteral("\"%1\" is not an avatar id").arg(avatarId));
        // The names are chosen before the download so the catch handlers know which files to
        // remove.
        const AvatarFolder::FileNames names = m_folder.newFileNames(avatarId);
        const AvatarFileSet files = co_await m_library->downloadAvatarFiles(avatarId, m_token);
        checkCancellation();
        m_folder.writeFiles(names, files);
        // written is set only after writeFiles succeeds, because writeFiles removes its own
        // partial files; the handlers then clean up only a full triple whose record was never
        // saved.
        written = names;

        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        avatar.avatarId = avatarId;
        avatar.userId = m_library->rpmUserId();
        // The model's source URL is modelsBaseURL, a slash, the avatar id and ".glb".
        avatar.sourceURL = m_library->api().modelsBaseURL() + QLatin1Char('/') + avatarId + QStringLiteral(".glb");
        avatar.createdAt = StoredAvatar::now();
        avatar.modelFileName = names.model;
        avatar.thumbnailFileName = names.thumbnail;
        avatar.metadataFileName = names.metadata;
        avatar.gender = WebViewManager::parseMetadataGender(files.metadata);
        avatar.isLoading = false;

        QList<StoredAvatar> avatars = m_library->avatars();
        // Prepending puts the downloaded avatar at the head of the list, and the list is saved
        // before any activation.
        avatars.prepend(avatar);
        m_library->setAvatars(avatars);
        m_library->saveAvatars();
        // A backend active flag is adopted locally; setActiveOnBackend later sends the local
        // active avatar back anyway.
        if (record.is_active)
            m_library->setActiveAvatar(avatar.id);
        Log::write(QStringLiteral("✅ Downloaded and added avatar from backend: ") + avatarId);
    } catch (const CancellationError &) {
        // Cancellation removes this avatar's files and is rethrown so the whole run stops.
        if (written)
            m_folder.removeFiles(written->all());
        throw;
    } catch (const AppError &error) {
        // Any other failure leaves no files behind, is logged, and the loop goes on to the next
        // record.
        if (written)
            m_folder.removeFiles(written->all());
        Log::write(QStringLiteral("⚠️ Failed to download avatar from backend: ") + error.description());
    }
}

// Reconciles a gender in one direction only: the local gender wins and is written to the backend.
QCoro::Task<> AvatarBackendSync::correctGender(const AvatarResponse &record)
{
    std::optional<StoredAvatar> local;
    for (const StoredAvatar &avatar : m_library->avatars()) {
        if (avatar.avatarId == record.rpm_avatar_id) {
            local = avatar;
            break;
        }
    }
    if (!local)
        co_return;
    // An unreadable backend gender counts as universal; for example, a backend "" with a local
    // universal avatar sends no update.
    const AvatarGender backendGender = AvatarGender::fromRawValue(record.gender).value_or(AvatarGender::universal);
    if (backendGender == local->gender)
        co_return;
    AvatarUpdateRequest request;
    request.gender = local->gender.rawValue();
    const AvatarService service = m_library->avatarService();
    try {
        const AvatarResponse updated = co_await service.updateAvatar(record.rpm_avatar_id, request);
        Q_UNUSED(updated);
        Log::write(QStringLiteral("✅ Updated avatar metadata on backend: ") + record.rpm_avatar_id);
    } catch (const AppError &error) {
        Log::write(QStringLiteral("⚠️ Failed to update avatar metadata on backend: ") + error.description());
    }
}

QCoro::Task<> AvatarBackendSync::upload(const StoredAvatar &avatar, int j, int m)
{
    report(QStringLiteral("Uploading avatar %1 of %2 to server...").arg(j).arg(m));
    Log::write(QStringLiteral("📤 Local avatar not on backend: ") + avatar.avatarId + QStringLiteral(", syncing..."));
    const AvatarService service = m_library->avatarService();
    try {
        // The request body is built from the stored avatar; the created record itself is not used.
        const AvatarResponse created = co_await service.createAvatar(avatar);
        Q_UNUSED(created);
        Log::write(QStringLiteral("✅ Synced local avatar to backend: ") + avatar.avatarId);
    } catch (const AppError &error) {
        Log::write(QStringLiteral("⚠️ Failed to sync local avatar to backend: ") + error.description());
    }
}

QCoro::Task<> AvatarBackendSync::setActiveOnBackend()
{
    const std::optional<StoredAvatar> active = m_library->activeAvatar();
    // With no local active avatar the backend's choice is left as it is.
    if (!active)
        co_return;
    const AvatarService service = m_library->avatarService();
    try {
        const AvatarResponse response = co_await service.setActiveAvatar(active->avatarId);
        Q_UNUSED(response);
        Log::write(QStringLiteral("✅ Active avatar set on backend: ") + active->avatarId);
    } catch (const AppError &error) {
        Log::write(QStringLiteral("⚠️ Failed to set active avatar on backend: ") + error.description());
    }
}
