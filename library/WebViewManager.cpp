/*
 * Keeps one user's library of exported avatars and the selected avatar, and drives the page where
 * avatars are created. Library, settings keys and files all belong to the signed-in user; when
 * that user changes, the loading entries are dropped, the per-user keys are read again, the
 * settings store is replaced and the library is loaded again. An export first adds a loading
 * placeholder, or marks the existing entry as loading, and then starts a task. That task downloads
 * the files into the user's folder, puts the finished record in the list, removes the files it
 * replaced and registers the avatar with the backend. Reload tasks and storage tasks remember the
 * folder they started with. Before they change the list on success, they check that the manager
 * still exists and that its folder is still that one. Published values go through update(), which
 * emits a change signal only when the value really changes.
 */
#include "WebViewManager.h"

#include "AvatarBackendSync.h"
#include "AvatarDownloader.h"
#include "AvatarFileError.h"
#include "CreatorWebProfile.h"
#include "LibraryAvatarSource.h"
#include "WebEngineSupport.h"
#include "WebViewController.h"

#include "backend/RPMAPIError.h"
#include "core/ActiveUser.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

namespace {
// All settings reads and writes in this file build their keys here, so they all pass through
// userScopedKey in the same way.
QString scopedKey(const char *key)
{
    return userScopedKey(QLatin1String(key));
}

// A missing value and an empty string both come back as nullopt, so writing an empty string acts
// the same as removing the key.
std::optional<QString> storedText(const char *key)
{
    const QVariant value = QSettings().value(scopedKey(key));
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// Text that QUuid cannot parse gives a null id, and a null id is treated like a missing value.
std::optional<QUuid> storedUuid(const char *key)
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Written to settings and shown to QML with no braces and in upper case. QUuid::fromString reads
// this form back, so storedUuid round-trips it.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// What the user reads when storing an exported avatar failed.
QString storeFailureMessage(const AppError &error)
{
    // AppError arrives as a base reference, so dynamic_cast picks the specific error. Only the
    // unauthorized and notFound kinds get fixed text; the other service kinds show their own
    // description.
    if (const auto *rpm = dynamic_cast<const RPMAPIError *>(&error)) {
        if (rpm->kind() == RPMAPIError::Kind::unauthorized)
            return QStringLiteral("Unauthorized request. Please re-authenticate.");
        if (rpm->kind() == RPMAPIError::Kind::notFound)
            return QStringLiteral("Avatar not found.");
        return rpm->description();
    }
    if (const auto *file = dynamic_cast<const AvatarFileError *>(&error); file && file->isOutOfSpace())
        return QStringLiteral("Not enough free space to save the avatar.");
    return error.description();
}
} // namespace

WebViewManager::WebViewManager(ReadyPlayerMeAPI api, AvatarService avatarService, QObject *parent)
    : WebViewDelegate(parent)
    , m_avatarSettings(new AvatarCreatorSettings(AvatarCreatorConfig(), this))
    , m_avatarSource(new LibraryAvatarSource(this))
    , m_api(std::move(api))
    , m_avatarService(std::move(avatarService))
    , m_storageURL(makeStorageURL())
{
    // Must run before loadStoredAvatars, which keeps the restored active id only if the library
    // still holds that entry.
    readUserKeys();
    // No controller is attached yet, so this falls through to refreshCookies. That call also
    // creates the creator profile when the web engine is available.
    checkCookies();
    loadStoredAvatars();
    // Every change of the signed-in user swaps all per-user state; see handleAuthStateChanged.
    EventBus::shared().observe(BusEvents::AuthStateChanged, this, [this](const BusEvent &) { handleAuthStateChanged(); });
}

WebViewManager::~WebViewManager() = default;

// MARK: - Folders and the library file

QString WebViewManager::makeStorageURL()
{
    return AvatarFolder::rootPath();
}

AvatarFolder WebViewManager::userFolder() const
{
    // Worked out again on each call from the current user id. Background tasks compare a folder
    // they kept with this one to find out whether the user changed while they ran.
    return AvatarFolder::forUser(m_storageURL, activeUserId());
}

QString WebViewManager::userStorageURL() const
{
    return userFolder().path();
}

QUrl WebViewManager::fileURL(const QString &fileName) const
{
    const std::optional<QString> path = userFolder().filePath(fileName);
    // When the folder gives no path for the name, an empty QUrl is returned in place of a file
    // URL.
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

void WebViewManager::saveAvatars()
{
    try {
        // A write failure does not propagate; it only shows up as errorMessage, and the in-memory
        // list stays as it is.
        userFolder().writeLibrary(m_avatars);
    } catch (const AppError &error) {
        setErrorMessage(QStringLiteral("Failed to save avatars: ") + error.description());
    }
}

void WebViewManager::loadStoredAvatars()
{
    // Three outcomes follow. A read error clears the list, the active id and sets a message. No
    // library clears the list and the active id. Otherwise the list is replaced.
    std::optional<QList<StoredAvatar>> kept;
    try {
        kept = userFolder().readLibrary();
    } catch (const AppError &error) {
        setAvatars({});
        setErrorMessage(QStringLiteral("Failed to load stored avatars: ") + error.description());
        setActiveAvatar(std::nullopt);
        return;
    }
    if (!kept) {
        setAvatars({});
        if (m_activeAvatarId)
            setActiveAvatar(std::nullopt);
        return;
    }
    setAvatars(*kept);
    // The active id is kept if it is still in the list, else the first entry is chosen, else none.
    // Example: if the stored id is missing from [A, B], A becomes active. setActiveAvatar refuses
    // an entry that is loading, so the id stays as it was in that case.
    if (m_activeAvatarId && indexOf(*m_activeAvatarId))
        setActiveAvatar(m_activeAvatarId);
    else if (!m_avatars.isEmpty())
        setActiveAvatar(m_avatars.first().id);
    else
        setActiveAvatar(std::nullopt);
}

// MARK: - Ids and metadata

std::optional<QString> WebViewManager::extractAvatarId(const AvatarExportedEvent &event)
{
    std::optional<QString> id;
    // An explicit, non-empty avatarId wins. Only otherwise is the URL searched.
    if (event.avatarId && !event.avatarId->isEmpty()) {
        id = event.avatarId;
    } else {
        // Static, so the pattern is compiled once. Only lowercase hex matches, and the first run
        // of 24 counts: for ".../0123456789abcdef01234567.glb" the id is those 24 characters. A
        // longer run gives its first 24.
        static const QRegularExpression hexRun(QStringLiteral("([a-f0-9]{24})"));
        const QRegularExpressionMatch match = hexRun.match(event.url);
        if (match.hasMatch())
            id = match.captured(1);
    }
    // Applies to an explicit id as well: an id that AvatarFolder rejects makes the whole event
    // unresolvable.
    if (id && !AvatarFolder::isAvatarId(*id))
        return std::nullopt;
    return id;
}

AvatarGender WebViewManager::parseMetadataGender(const QByteArray &metadata)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(metadata, &error);
    // Broken JSON and a non-object document both fall back to universal rather than failing the
    // store.
    if (error.error != QJsonParseError::NoError) {
        Log::write(QStringLiteral("❌ Failed to parse metadata JSON: ") + error.errorString());
        return AvatarGender::universal;
    }
    if (!document.isObject())
        return AvatarGender::universal;
    const QJsonObject object = document.object();

    // When outfitGender is a string, it decides the result on its own and gender is never read.
    // Only masculine and feminine are accepted there, in any case. Example:
    // {"outfitGender":"Feminine","gender":"male"} gives female. A non-string outfitGender is
    // skipped and gender is used.
    if (const QJsonValue outfit = object.value(u"outfitGender"); outfit.isString()) {
        const QString value = outfit.toString();
        Log::write(QStringLiteral("📊 Found outfitGender in metadata: ") + value);
        const QString lower = value.toLower();
        if (lower == QLatin1String("masculine"))
            return AvatarGender::male;
        if (lower == QLatin1String("feminine"))
            return AvatarGender::female;
        Log::write(QStringLiteral("⚠️ Unknown outfitGender value: ") + value + QStringLiteral(", using universal"));
        return AvatarGender::universal;
    }
    if (const QJsonValue gender = object.value(u"gender"); gender.isString()) {
        const QString value = gender.toString();
        Log::write(QStringLiteral("📊 Found gender in metadata: ") + value);
        const QString lower = value.toLower();
        // The gender field also accepts male and female, so the word "male" maps to male here but
        // to universal under outfitGender.
        if (lower == QLatin1String("male") || lower == QLatin1String("masculine"))
            return AvatarGender::male;
        if (lower == QLatin1String("female") || lower == QLatin1String("feminine"))
            return AvatarGender::female;
        Log::write(QStringLiteral("⚠️ Unknown gender value: ") + value + QStringLiteral(", using universal"));
        return AvatarGender::universal;
    }
    Log::write(QStringLiteral("⚠️ No gender field found in metadata, using universal"));
    Log::write(QStringLiteral("📊 Available metadata keys: ") + object.keys().join(QStringLiteral(", ")));
    return AvatarGender::universal;
}

// MARK: - Published state

template<typename T>
void WebViewManager::update(T &member, const T &value, void (WebViewManager::*changed)())
{
    // Every setter routes through this, so writing the same value twice emits nothing.
    // setActiveAvatar does not use it and always emits.
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void WebViewManager::setAvatars(const QList<StoredAvatar> &avatars)
{
    update(m_avatars, avatars, &WebViewManager::avatarsChanged);
}

void WebViewManager::setErrorMessage(const std::optional<QString> &message)
{
    update(m_errorMessage, message, &WebViewManager::errorMessageChanged);
}

void WebViewManager::setHasCookies(bool hasCookies)
{
    update(m_hasCookies, hasCookies, &WebViewManager::hasCookiesChanged);
}

void WebViewManager::setUpdatedAvatarId(const std::optional<QUuid> &id)
{
    update(m_updatedAvatarId, id, &WebViewManager::updatedAvatarIdChanged);
}

QVariantList WebViewManager::avatarValues() const
{
    // QML gets copies of the records wrapped in QVariant; editing them does not change m_avatars.
    QVariantList values;
    values.reserve(m_avatars.size());
    for (const StoredAvatar &avatar : m_avatars)
        values.append(QVariant::fromValue(avatar));
    return values;
}

QString WebViewManager::activeAvatarIdText() const
{
    // An empty string means no active avatar.
    return m_activeAvatarId ? uuidText(*m_activeAvatarId) : QString();
}

QString WebViewManager::updatedAvatarIdText() const
{
    return m_updatedAvatarId ? uuidText(*m_updatedAvatarId) : QString();
}

QVariant WebViewManager::activeAvatarValue() const
{
    // Taken from the avatar source, not from m_avatars.
    return m_avatarSource->activeAvatarValue();
}

std::optional<qsizetype> WebViewManager::indexOf(const QUuid &id) const
{
    // A linear search by the local id (the QUuid), not by the service's avatarId. The first match
    // wins.
    for (qsizetype i = 0; i < m_avatars.size(); ++i) {
        if (m_avatars[i].id == id)
            return i;
    }
    return std::nullopt;
}

std::optional<StoredAvatar> WebViewManager::activeAvatar() const
{
    // Gives nullopt both when no id is set and when the id points at an entry that is no longer in
    // the list.
    if (!m_activeAvatarId)
        return std::nullopt;
    if (const std::optional<qsizetype> index = indexOf(*m_activeAvatarId))
        return m_avatars[*index];
    return std::nullopt;
}

// MARK: - Per-user state

void WebViewManager::readUserKeys()
{
    // Both keys are read for the user who is current now. Thanks to update(), signals fire only
    // for the keys that differ from the values in memory.
    update(m_rpmUserId, storedText(userIdKey), &WebViewManager::rpmUserIdChanged);
    update(m_activeAvatarId, storedUuid(activeAvatarKey), &WebViewManager::activeAvatarIdChanged);
}

void WebViewManager::replaceSettingsStore()
{
    // The old store is kept so it can be freed only after the new one has been published.
    AvatarCreatorSettings *previous = m_avatarSettings;
    m_avatarSettings = new AvatarCreatorSettings(AvatarCreatorConfig(), this);
    Q_EMIT avatarSettingsChanged();
    // Views may still hold the old store until they rebuild.
    previous->deleteLater();
}

void WebViewManager::setActiveAvatar(const std::optional<QUuid> &id, bool syncWithBackend)
{
    Q_UNUSED(syncWithBackend); // the synchronisation tells the backend
    if (id) {
        // A loading entry cannot become active; the call then changes nothing. An id that is not
        // in the list is still accepted and stored.
        if (const std::optional<qsizetype> index = indexOf(*id); index && m_avatars[*index].isLoading)
            return;
    }
    m_activeAvatarId = id;
    Q_EMIT activeAvatarIdChanged();
    // The choice is persisted under the user's key, and nullopt removes the key.
    QSettings settings;
    if (id)
        settings.setValue(scopedKey(activeAvatarKey), uuidText(*id));
    else
        settings.remove(scopedKey(activeAvatarKey));
}

void WebViewManager::setActiveAvatar(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    // A string that does not parse, an empty one for example, clears the active avatar instead of
    // being ignored.
    setActiveAvatar(uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid));
}

void WebViewManager::setRpmUserId(const QString &rpmUserId)
{
    // Skips the settings write when the id is already current.
    if (m_rpmUserId == rpmUserId)
        return;
    update(m_rpmUserId, std::optional<QString>(rpmUserId), &WebViewManager::rpmUserIdChanged);
    QSettings().setValue(scopedKey(userIdKey), rpmUserId);
}

void WebViewManager::handleUserLogout()
{
    // Forgets only the creator's user id; the avatars and their files stay.
    update(m_rpmUserId, std::optional<QString>(), &WebViewManager::rpmUserIdChanged);
    QSettings().remove(scopedKey(userIdKey));
}

void WebViewManager::handleAuthStateChanged()
{
    const std::optional<QString> &userId = activeUserId();
    Log::write(QStringLiteral("🔄 WebViewManager: handleAuthStateChanged - userId: ")
               + userId.value_or(QStringLiteral("nil")));
    // Loading entries are dropped first, because their tasks belong to the previous user. This
    // filtered list is not saved, as loadStoredAvatars replaces it.
    QList<StoredAvatar> settled;
    for (const StoredAvatar &avatar : std::as_const(m_avatars)) {
        if (!avatar.isLoading)
            settled.append(avatar);
    }
    setAvatars(settled);
    // The order matters. The keys must be read before the library is loaded so the new user's
    // active id is checked against the new list. The controller must get the new store before the
    // old one is freed.
    readUserKeys();
    replaceSettingsStore();
    if (m_webViewController)
        m_webViewController->setAvatarCreatorSettings(m_avatarSettings);
    loadStoredAvatars();
}

// MARK: - Deletion and reload

void WebViewManager::deleteAvatar(const StoredAvatar &avatar)
{
    // The files go first, then the record. The saved library then no longer names the files.
    userFolder().removeFiles(avatar.fileNames());
    QList<StoredAvatar> remaining;
    for (const StoredAvatar &entry : std::as_const(m_avatars)) {
        if (entry.id != avatar.id)
            remaining.append(entry);
    }
    setAvatars(remaining);
    saveAvatars();
    // If the deleted avatar was active, the first remaining avatar takes its place, or none if the
    // list is empty.
    if (m_activeAvatarId == avatar.id)
        setActiveAvatar(m_avatars.isEmpty() ? std::nullopt : std::optional<QUuid>(m_avatars.first().id));

    // Values are copied into the coroutine's parameters, since a coroutine lambda keeps its
    // by-value parameters in its frame but not its captures. A backend failure is only logged,
    // because the local record is already gone.
    const AvatarService service = m_avatarService;
    const QString avatarId = avatar.avatarId;
    spawn([](AvatarService service, QString avatarId) -> QCoro::Task<> {
        try {
            co_await service.deleteAvatar(avatarId);
            Log::write(QStringLiteral("✅ Avatar deleted from backend: ") + avatarId);
        } catch (const AppError &error) {
            Log::write(QStringLiteral("⚠️ Failed to delete avatar from backend: ") + error.description());
        }
    }(service, avatarId),
          QStringLiteral("avatar deletion"));
}

void WebViewManager::deleteAvatar(const QString &id)
{
    // An unparsable or unknown id does nothing. An explicit copy is passed because deleteAvatar
    // replaces m_avatars while it runs.
    if (const std::optional<qsizetype> index = indexOf(QUuid::fromString(id)))
        deleteAvatar(StoredAvatar(m_avatars[*index]));
}

void WebViewManager::reloadAvatar(const StoredAvatar &avatar)
{
    // The folder is taken before anything else, so the task can later detect a user switch.
    const AvatarFolder folder = userFolder();
    // The entry shows as loading and is saved that way. An id that is not in the list still starts
    // a download; runReload then discards those files.
    if (const std::optional<qsizetype> index = indexOf(avatar.id)) {
        QList<StoredAvatar> avatars = m_avatars;
        avatars[*index] = avatar.withLoading(true);
        setAvatars(avatars);
        saveAvatars();
    }
    CancellationToken token;
    UserSessionTaskManager::shared().registerTask(token);
    spawn(runReload(avatar, folder, token), QStringLiteral("avatar reload"));
}

void WebViewManager::reloadAvatar(const QString &id)
{
    if (const std::optional<qsizetype> index = indexOf(QUuid::fromString(id)))
        reloadAvatar(StoredAvatar(m_avatars[*index]));
}

void WebViewManager::restoreLoadingEntries(const QString &avatarId)
{
    QList<StoredAvatar> restored;
    for (const StoredAvatar &avatar : std::as_const(m_avatars)) {
        // For this avatarId, a loading entry that has a model file goes back to its settled state.
        // A loading entry without one, which is a placeholder, is dropped. Example: [placeholder
        // X, loading A with files] becomes [A settled].
        if (avatar.avatarId != avatarId || !avatar.isLoading)
            restored.append(avatar);
        else if (!avatar.modelFileName.isEmpty())
            restored.append(avatar.withLoading(false));
    }
    setAvatars(restored);
    saveAvatars();
}

QCoro::Task<> WebViewManager::runReload(StoredAvatar avatar, AvatarFolder folder, CancellationToken token)
{
    // All parameters are taken by value because the task outlives its caller. The QPointer shows
    // whether the manager was destroyed across a suspension.
    QPointer<WebViewManager> self(this);
    std::optional<AvatarFolder::FileNames> written;
    std::exception_ptr failure;
    try {
        const AvatarFileSet files = co_await downloadAvatarFiles(avatar.avatarId, token);
        token.throwIfCancelled();
        const AvatarFolder::FileNames names = folder.newFileNames(avatar.avatarId);
        folder.writeFiles(names, files);
        // Set only after writeFiles returns, so the failure path removes exactly these names.
        written = names;
        StoredAvatar reloaded = avatar;
        reloaded.modelFileName = names.model;
        reloaded.thumbnailFileName = names.thumbnail;
        reloaded.metadataFileName = names.metadata;
        reloaded.gender = parseMetadataGender(files.metadata);
        reloaded.isLoading = false;
        // Checked again after writing and parsing, before the list is touched.
        token.throwIfCancelled();
        // A library that went away, or a user who changed meanwhile, leaves
        // the folder's list as it was: the task then counts as cancelled.
        if (!self || !(self->userFolder() == folder))
            throw CancellationError();

        if (const std::optional<qsizetype> index = self->indexOf(avatar.id)) {
            QList<StoredAvatar> avatars = self->m_avatars;
            avatars[*index] = reloaded;
            self->setAvatars(avatars);
            self->saveAvatars();
            // Setting the same id again emits activeAvatarIdChanged and rewrites the key, so
            // anything bound to the active avatar sees the new files.
            if (self->m_activeAvatarId == avatar.id)
                self->setActiveAvatar(avatar.id);
        } else {
            // Not in the list (never, or deleted meanwhile): no record would
            // name the new files, so they do not stay.
            folder.removeFiles(names.all());
            Log::write(QStringLiteral("🗑️ Removed the reloaded files of an avatar not in the library: ")
                       + avatar.avatarId);
        }
        // The record now names the new files; the old ones can go.
        folder.removeFiles(avatar.fileNames());
        Log::write(QStringLiteral("✅ Avatar reloaded: ") + avatar.avatarId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // Files written by this task never outlive a failure or a cancellation.
    if (written)
        folder.removeFiles(written->all());
    try {
        // Rethrown so it can be handled by type. Exceptions that are neither CancellationError nor
        // AppError leave the coroutine from here.
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        Log::write(QStringLiteral("🛑 Avatar reload cancelled: ") + avatar.avatarId);
        if (self && self->userFolder() == folder)
            self->restoreLoadingEntries(avatar.avatarId);
    } catch (const AppError &error) {
        if (self) {
            QList<StoredAvatar> avatars = self->m_avatars;
            // Only the first loading entry with this id goes back to the record as it was before
            // the reload. Its old files are still on disk.
            for (StoredAvatar &entry : avatars) {
                if (entry.id == avatar.id && entry.isLoading) {
                    entry = avatar;
                    break;
                }
            }
            self->setAvatars(avatars);
            self->saveAvatars();
            self->setErrorMessage(QStringLiteral("Failed to reload avatar: ") + error.description());
        }
        Log::write(QStringLiteral("❌ Failed to reload avatar: ") + error.description());
    }
}

// MARK: - Synchronisation

QCoro::Task<> WebViewManager::syncWithBackend(Progress progress)
{
    CancellationToken token;
    // Registered with the session task manager in the same way as the storage and reload tasks.
    UserSessionTaskManager::shared().registerTask(token);
    co_await runBackendSync(std::move(progress), token);
}

QCoro::Task<> WebViewManager::runBackendSync(Progress progress, CancellationToken token)
{
    // The sync runs against this manager and lives in this frame until run() finishes.
    AvatarBackendSync sync(this, std::move(progress), std::move(token));
    co_await sync.run();
}

// MARK: - The creator page

CreatorWebProfile *WebViewManager::creatorWebProfile()
{
    // Created lazily and only when the web engine is available; otherwise every call returns
    // nullptr. The connection keeps hasCookies in step with the profile's cookie changes.
    if (!m_creatorWebProfile && WebEngineSupport::isAvailable()) {
        m_creatorWebProfile = new CreatorWebProfile(this);
        connect(m_creatorWebProfile, &CreatorWebProfile::cookiesChanged, this, [this] {
            setHasCookies(m_creatorWebProfile->hasCookie(QLatin1String(rpmCookieName)));
        });
    }
    return m_creatorWebProfile;
}

QQuickWebEngineProfile *WebViewManager::creatorProfile()
{
    CreatorWebProfile *profile = creatorWebProfile();
    return profile ? profile->profile() : nullptr;
}

void WebViewManager::attachWebViewController(WebViewController *controller)
{
    // Only a different controller is cleaned up. Passing nullptr cleans up the current one and
    // detaches it.
    if (m_webViewController && m_webViewController != controller)
        m_webViewController->cleanup();
    m_webViewController = controller;
    if (!controller)
        return;
    controller->setAvatarCreatorSettings(m_avatarSettings);
    controller->setWebProfile(creatorWebProfile());
    QPointer<WebViewManager> self(this);
    QPointer<WebViewController> attached(controller);
    // The page load waits one event-loop turn. The lambda gives up if either object is gone or
    // another controller was attached in the meantime.
    QTimer::singleShot(0, this, [self, attached] {
        if (!self || !attached || self->m_webViewController != attached)
            return;
        self->checkCookies();
        if (self->m_webViewController)
            self->startPageLoad(self->m_webViewController);
    });
}

void WebViewManager::showWebView(bool clearHistory)
{
    // Kept for loadCreatorPage, which reads and clears it once the token arrives. With no
    // controller attached yet, the load starts from attachWebViewController.
    m_pendingClearHistory = clearHistory;
    update(m_isWebViewVisible, true, &WebViewManager::isWebViewVisibleChanged);
    if (m_webViewController)
        startPageLoad(m_webViewController);
}

void WebViewManager::startPageLoad(WebViewController *controller)
{
    // Showing the creator attaches its controller at once, and both ask for
    // the page: one token request serves both, as it reads the pending state
    // only when the token has come.
    if (m_pageLoadController == controller)
        return;
    // loadCreatorPage clears this marker when its token arrives, so a later request for the same
    // controller starts a new load. A different controller starts its own load.
    m_pageLoadController = controller;
    spawn(loadCreatorPage(controller), QStringLiteral("creator page load"));
}

void WebViewManager::hideWebView()
{
    update(m_isWebViewVisible, false, &WebViewManager::isWebViewVisibleChanged);
    // A load that is still waiting then finds a different controller, or none, and loads nothing.
    if (m_webViewController)
        m_webViewController->cleanup();
    m_webViewController = nullptr;
    m_pendingClearHistory.reset();
    refreshCookies();
}

void WebViewManager::checkCookies()
{
    // The attached controller answers when there is one; otherwise the profile's cookie jar does.
    if (!m_webViewController) {
        refreshCookies();
        return;
    }
    setHasCookies(m_webViewController->hasCreatorCookie());
}

void WebViewManager::refreshCookies()
{
    CreatorWebProfile *profile = creatorWebProfile();
    // False when the web engine is unavailable.
    setHasCookies(profile && profile->hasCookie(QLatin1String(rpmCookieName)));
}

QCoro::Task<> WebViewManager::loadCreatorPage(WebViewController *controller)
{
    QPointer<WebViewManager> self(this);
    QPointer<WebViewController> target(controller);
    // Copied so the request does not read m_api after a suspension.
    const ReadyPlayerMeAPI api = m_api;
    std::optional<QString> token;
    try {
        QString fetched = co_await api.getToken();
        token = fetched;
    } catch (const AppError &error) {
        // A failed token request is not fatal: the page loads without a token.
        Log::write(QStringLiteral("❌ Failed to get token for iframe: ") + error.description());
    }
    if (self && self->m_pageLoadController == target)
        self->m_pageLoadController = nullptr;
    if (!self || !target || self->m_webViewController != target) {
        Log::write(QStringLiteral("🌐 Creator page closed before its token arrived: nothing loaded"));
        co_return;
    }
    // Without a pending flag, the page loads with clearCache false, and only while the view is
    // visible. A pending flag is used once as clearCache and then cleared. Example:
    // showWebView(true) leads to loadAvatarCreator(true, token).
    if (!self->m_pendingClearHistory) {
        if (self->m_isWebViewVisible)
            target->loadAvatarCreator(false, token);
    } else {
        const bool clearCache = *self->m_pendingClearHistory;
        self->m_pendingClearHistory.reset();
        target->loadAvatarCreator(clearCache, token);
    }
}

// MARK: - Exports

void WebViewManager::handleAvatarExported(const AvatarExportedEvent &event)
{
    // The view closes first, even when the event cannot be used.
    hideWebView();
    const std::optional<QString> avatarId = extractAvatarId(event);
    if (!avatarId) {
        setErrorMessage(QStringLiteral("Failed to resolve avatar identifier."));
        return;
    }
    // The creator's user id is stored before the placeholder and the stored record are built.
    if (event.userId)
        setRpmUserId(*event.userId);
    upsertPlaceholder(*avatarId, event);
    storeAvatar(event);
}

void WebViewManager::upsertPlaceholder(const QString &avatarId, const AvatarExportedEvent &event)
{
    QList<StoredAvatar> avatars = m_avatars;
    // Only a settled entry matches. It becomes loading but keeps its file names, so
    // restoreLoadingEntries can bring it back if storing fails.
    auto existing = std::find_if(avatars.begin(), avatars.end(), [&](const StoredAvatar &avatar) {
        return avatar.avatarId == avatarId && !avatar.isLoading;
    });
    if (existing != avatars.end()) {
        *existing = existing->withLoading(true);
        setAvatars(avatars);
        setUpdatedAvatarId(existing->id);
        Log::write(QStringLiteral("🔄 Marking existing avatar as loading: ") + avatarId);
    } else {
        // A new placeholder has a fresh local id and no file names, so a failure removes it. It
        // goes to the front of the list.
        StoredAvatar placeholder;
        placeholder.id = QUuid::createUuid();
        placeholder.avatarId = avatarId;
        placeholder.userId = event.userId ? event.userId : m_rpmUserId;
        placeholder.sourceURL = event.url;
        placeholder.createdAt = StoredAvatar::now();
        placeholder.gender = AvatarGender::universal;
        placeholder.isLoading = true;
        avatars.prepend(placeholder);
        setAvatars(avatars);
        Log::write(QStringLiteral("➕ Creating new placeholder avatar: ") + avatarId);
    }
    saveAvatars();
    // A new export clears any earlier error.
    setErrorMessage(std::nullopt);
}

void WebViewManager::storeAvatar(const AvatarExportedEvent &event)
{
    // Taken now, so a user switch during the download is detected.
    const AvatarFolder folder = userFolder();
    const std::optional<QString> avatarId = extractAvatarId(event);
    if (!avatarId) {
        setErrorMessage(QStringLiteral("Failed to resolve avatar identifier."));
        // Every loading entry is dropped here, not only the ones for this export.
        QList<StoredAvatar> settled;
        for (const StoredAvatar &avatar : std::as_const(m_avatars)) {
            if (!avatar.isLoading)
                settled.append(avatar);
        }
        setAvatars(settled);
        saveAvatars();
        return;
    }
    CancellationToken token;
    UserSessionTaskManager::shared().registerTask(token);
    spawn(runStorage(event, *avatarId, folder, token), QStringLiteral("avatar storage"));
}

std::optional<StoredAvatar> WebViewManager::findAvatarUnderUpdate(const QString &avatarId) const
{
    for (const StoredAvatar &avatar : m_avatars) {
        // A loading entry that has a model file is an existing avatar under replacement.
        // Placeholders have no model file name.
        if (avatar.avatarId == avatarId && avatar.isLoading && !avatar.modelFileName.isEmpty())
            return avatar;
    }
    return std::nullopt;
}

QCoro::Task<AvatarFileSet> WebViewManager::downloadAvatarFiles(QString avatarId, CancellationToken token) const
{
    const AvatarDownloader downloader(m_api);
    AvatarFileSet files = co_await downloader.download(avatarId, token);
    co_return files;
}

// The download is followed by a cancellation check and a check that the manager still exists, so
// no files are written for a cancelled task. The folder's user is not checked here; runStorage
// does that.
QCoro::Task<StoredAvatar> WebViewManager::storeAvatarFiles(AvatarExportedEvent event, QString avatarId,
                                                           AvatarFolder folder, std::optional<StoredAvatar> existing,
                                                           CancellationToken token)
{
    QPointer<WebViewManager> self(this);
    if (existing)
        Log::write(QStringLiteral("🔄 Updating existing avatar: ") + avatarId);
    const AvatarFileSet files = co_await downloadAvatarFiles(avatarId, token);
    token.throwIfCancelled();
    if (!self)
        throw CancellationError();
    const AvatarFolder::FileNames names = folder.newFileNames(avatarId);
    folder.writeFiles(names, files);
    const AvatarGender gender = parseMetadataGender(files.metadata);
    Log::write(QStringLiteral("📊 Avatar metadata parsed - gender: ") + gender.rawValue());

    StoredAvatar avatar;
    // Keeping the existing local id and creation time lets the record replace the old one in
    // place. Selections that refer to it by id stay valid.
    avatar.id = existing ? existing->id : QUuid::createUuid();
    avatar.avatarId = avatarId;
    avatar.userId = event.userId ? event.userId : self->m_rpmUserId;
    avatar.sourceURL = event.url;
    avatar.createdAt = existing ? existing->createdAt : StoredAvatar::now();
    avatar.modelFileName = names.model;
    avatar.thumbnailFileName = names.thumbnail;
    avatar.metadataFileName = names.metadata;
    avatar.gender = gender;
    avatar.isLoading = false;
    co_return avatar;
}

QCoro::Task<> WebViewManager::runStorage(AvatarExportedEvent event, QString avatarId, AvatarFolder folder,
                                         CancellationToken token)
{
    QPointer<WebViewManager> self(this);
    // Looked up when the task starts, while the entry marked by upsertPlaceholder is still
    // loading.
    const std::optional<StoredAvatar> existing = findAvatarUnderUpdate(avatarId);
    std::optional<StoredAvatar> stored;
    std::exception_ptr failure;
    try {
        StoredAvatar avatar = co_await storeAvatarFiles(event, avatarId, folder, existing, token);
        // Set once the files exist, so any later failure removes them.
        stored = avatar;
        token.throwIfCancelled();
        // The files belong to the folder's user; a library that went away or
        // moved on to another user does not take them.
        if (!self || !(self->userFolder() == folder))
            throw CancellationError();
        const std::optional<StoredAvatar> replaced = self->commitStoredAvatar(avatar, avatarId);
        if (replaced) {
            QStringList oldFiles = replaced->fileNames();
            // Files that the new record names as well are kept. Example: old {a.glb, a.png,
            // a.json} and new {b.glb, b.png, a.json} delete only a.glb and a.png.
            oldFiles.removeIf([&](const QString &name) { return avatar.fileNames().contains(name); });
            if (!oldFiles.isEmpty()) {
                folder.removeFiles(oldFiles);
                Log::write(QStringLiteral("🗑️ Deleted old files for avatar: ") + avatarId);
            }
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (stored)
        folder.removeFiles(stored->fileNames());
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        Log::write(QStringLiteral("🛑 Avatar storage cancelled: ") + avatarId);
        if (self && self->userFolder() == folder)
            self->restoreLoadingEntries(avatarId);
    } catch (const AppError &error) {
        // Errors are reported only while the manager exists; otherwise they are dropped.
        if (self)
            self->handleStoreFailure(error, avatarId);
    }
}

std::optional<StoredAvatar> WebViewManager::commitStoredAvatar(const StoredAvatar &avatar, const QString &avatarId)
{
    QList<StoredAvatar> avatars = m_avatars;
    std::optional<StoredAvatar> replaced;
    // A settled entry with this avatarId is preferred over a loading one, and when neither exists
    // the record is put at the front. Example: [placeholder X] becomes [record], and X is returned
    // so its files can be removed.
    auto settled = std::find_if(avatars.begin(), avatars.end(), [&](const StoredAvatar &entry) {
        return entry.avatarId == avatarId && !entry.isLoading;
    });
    auto loading = std::find_if(avatars.begin(), avatars.end(), [&](const StoredAvatar &entry) {
        return entry.avatarId == avatarId && entry.isLoading;
    });
    bool reactivate = false;
    if (settled != avatars.end()) {
        // The active selection is set again only when a settled active entry is replaced.
        reactivate = m_activeAvatarId == settled->id;
        replaced = *settled;
        *settled = avatar;
        Log::write(QStringLiteral("✅ Updated existing avatar: ") + avatarId);
    } else if (loading != avatars.end()) {
        replaced = *loading;
        *loading = avatar;
        Log::write(QStringLiteral("✅ Replaced placeholder with avatar: ") + avatarId);
    } else {
        avatars.prepend(avatar);
        Log::write(QStringLiteral("✅ Inserted new avatar: ") + avatarId);
    }
    setAvatars(avatars);
    if (reactivate)
        setActiveAvatar(avatar.id);
    setUpdatedAvatarId(avatar.id);
    saveAvatars();
    // The first stored avatar becomes active when nothing is selected.
    if (!m_activeAvatarId)
        setActiveAvatar(avatar.id);
    m_avatarSettings->clearEditingAvatarId();

    QPointer<WebViewManager> self(this);
    // The updated marker lasts about two seconds. The QPointer check keeps a destroyed manager
    // from being touched.
    QTimer::singleShot(2000, this, [self] {
        if (self)
            self->setUpdatedAvatarId(std::nullopt);
    });
    registerWithBackend(avatar);
    return replaced;
}

void WebViewManager::registerWithBackend(const StoredAvatar &avatar)
{
    // Fire and forget: the service and the record are copied into the coroutine's parameters, and
    // a failure is only logged.
    spawn([](AvatarService service, StoredAvatar avatar) -> QCoro::Task<> {
        try {
            const AvatarResponse response = co_await service.createAvatar(avatar);
            Q_UNUSED(response);
            Log::write(QStringLiteral("✅ Avatar synced with backend: ") + avatar.avatarId);
        } catch (const AppError &error) {
            Log::write(QStringLiteral("⚠️ Failed to sync avatar with backend: ") + error.description());
        }
    }(m_avatarService, avatar),
          QStringLiteral("avatar registration"));
}

void WebViewManager::handleStoreFailure(const AppError &error, const QString &avatarId)
{
    // Placeholders for this avatarId are removed and the entries under replacement return to their
    // old files. The message then follows the mapping in storeFailureMessage.
    restoreLoadingEntries(avatarId);
    m_avatarSettings->clearEditingAvatarId();
    setErrorMessage(storeFailureMessage(error));
    Log::write(QStringLiteral("❌ Failed to process avatar: ") + avatarId + QStringLiteral(", error: ")
               + error.description());
}
