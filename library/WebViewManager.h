#pragma once

#include "AvatarFileSet.h"
#include "AvatarFolder.h"
#include "AvatarService.h"
#include "WebViewController.h"
#include "WebViewDelegate.h"

#include "backend/ReadyPlayerMeAPI.h"
#include "core/AvatarCreatorSettings.h"
#include "core/StoredAvatar.h"
#include "platform/CancellationToken.h"

#include <QByteArray>
#include <QQuickWebEngineProfile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ActiveAvatarSource;
class CreatorWebProfile;

// The signed-in user's avatar library: the stored avatars with their files
// and "avatars.json", the active avatar, the avatar service's user id, the
// user's settings store, the avatar creator page, exports, deletion, reload
// and the two-way synchronisation with the backend. It follows the current
// user on every "authStateChanged". One instance per run, main thread only.
class WebViewManager : public WebViewDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the avatar library")
    Q_PROPERTY(bool isWebViewVisible READ isWebViewVisible NOTIFY isWebViewVisibleChanged)
    Q_PROPERTY(bool hasCookies READ hasCookies NOTIFY hasCookiesChanged)
    Q_PROPERTY(AvatarCreatorSettings *avatarSettings READ avatarSettings NOTIFY avatarSettingsChanged)
    // StoredAvatar values, index 0 first; placeholders included.
    Q_PROPERTY(QVariantList avatars READ avatarValues NOTIFY avatarsChanged)
    // Empty: no message.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString rpmUserId READ rpmUserIdText NOTIFY rpmUserIdChanged)
    // The active avatar's id as stored (upper-case UUID); empty: none.
    Q_PROPERTY(QString activeAvatarId READ activeAvatarIdText NOTIFY activeAvatarIdChanged)
    Q_PROPERTY(QString updatedAvatarId READ updatedAvatarIdText NOTIFY updatedAvatarIdChanged)
    // A StoredAvatar, or null.
    Q_PROPERTY(QVariant activeAvatar READ activeAvatarValue NOTIFY activeAvatarIdChanged)
    // The creator page's persistent browser profile; null while the web
    // engine is not available.
    Q_PROPERTY(QQuickWebEngineProfile *creatorProfile READ creatorProfile CONSTANT)

public:
    using Progress = std::function<void(const QString &)>;

    // The entry point passes the avatar service's client and the backend's
    // avatar client. Reads the (bare or user) keys, checks the creator's
    // cookie, loads the stored avatars and starts following
    // "authStateChanged". Never fails.
    WebViewManager(ReadyPlayerMeAPI api, AvatarService avatarService, QObject *parent = nullptr);
    ~WebViewManager() override;

    // Published state.
    bool isWebViewVisible() const { return m_isWebViewVisible; }
    bool hasCookies() const { return m_hasCookies; }
    AvatarCreatorSettings *avatarSettings() const { return m_avatarSettings; }
    const QList<StoredAvatar> &avatars() const { return m_avatars; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &rpmUserId() const { return m_rpmUserId; }
    const std::optional<QUuid> &activeAvatarId() const { return m_activeAvatarId; }
    const std::optional<QUuid> &updatedAvatarId() const { return m_updatedAvatarId; }

    // The first avatar whose id is the active id (it may be loading).
    std::optional<StoredAvatar> activeAvatar() const;
    // The active avatar, its files and the settings store, for the desktop
    // avatar; owned by the manager.
    ActiveAvatarSource *avatarSource() const { return m_avatarSource; }
    // The current user's avatar folder (a local path); created when missing.
    QString userStorageURL() const;
    // A file of the current user's folder as a URL, for views; empty for a
    // name that is not a bare file name.
    Q_INVOKABLE QUrl fileURL(const QString &fileName) const;
    WebViewController *webViewController() const { return m_webViewController; }
    std::optional<bool> pendingClearHistory() const { return m_pendingClearHistory; }
    const ReadyPlayerMeAPI &api() const override { return m_api; }
    const AvatarService &avatarService() const { return m_avatarService; }
    const QString &storageURL() const { return m_storageURL; }

    // The root folder "<data>/<application id>/ReadyPlayerMeAvatars",
    // created when missing.
    static QString makeStorageURL();
    // The avatar service's id of an exported avatar: the event's avatarId
    // when not empty, else the first run of 24 lower-case hex digits in its
    // URL. Only plain ids ([A-Za-z0-9_-], at most 64) come back.
    static std::optional<QString> extractAvatarId(const AvatarExportedEvent &event);
    // The gender that a metadata file names ("outfitGender", else
    // "gender"); universal when it names none. Logs what it found.
    static AvatarGender parseMetadataGender(const QByteArray &metadata);

    // The library file.
    void saveAvatars();
    void loadStoredAvatars();

    // Makes the avatar with that id active (none: no active avatar) and
    // stores the choice; a loading avatar cannot become active. Never tells
    // the backend: the synchronisation does.
    void setActiveAvatar(const std::optional<QUuid> &id, bool syncWithBackend = false);
    Q_INVOKABLE void setActiveAvatar(const QString &id);
    void setRpmUserId(const QString &rpmUserId) override;
    void handleUserLogout() override;
    void handleAuthStateChanged();

    // Deletion and reload (the avatars window).
    void deleteAvatar(const StoredAvatar &avatar);
    void reloadAvatar(const StoredAvatar &avatar);
    Q_INVOKABLE void deleteAvatar(const QString &id);
    Q_INVOKABLE void reloadAvatar(const QString &id);

    // The two-way synchronisation in a task of the user's session; returns
    // when it has ended. Never fails; progress receives each step's text.
    QCoro::Task<> syncWithBackend(Progress progress = {});
    QCoro::Task<> runBackendSync(Progress progress, CancellationToken token = {});

    // The creator page.
    Q_INVOKABLE void attachWebViewController(WebViewController *controller);
    Q_INVOKABLE void showWebView(bool clearHistory);
    Q_INVOKABLE void hideWebView();
    void checkCookies();
    void refreshCookies();
    QCoro::Task<> loadCreatorPage(WebViewController *controller);
    // The browser profile behind creatorProfile, made on first use.
    CreatorWebProfile *creatorWebProfile();
    QQuickWebEngineProfile *creatorProfile();

    // Exports.
    void handleAvatarExported(const AvatarExportedEvent &event) override;
    void upsertPlaceholder(const QString &avatarId, const AvatarExportedEvent &event);
    void storeAvatar(const AvatarExportedEvent &event);
    // Downloads and writes the files under new names; the folder keeps the
    // old files until the record is committed.
    QCoro::Task<StoredAvatar> storeAvatarFiles(AvatarExportedEvent event, QString avatarId, AvatarFolder folder,
                                               std::optional<StoredAvatar> existing, CancellationToken token);
    QCoro::Task<AvatarFileSet> downloadAvatarFiles(QString avatarId, CancellationToken token = {}) const;
    // Puts the finished record in place; returns the record it replaced.
    std::optional<StoredAvatar> commitStoredAvatar(const StoredAvatar &avatar, const QString &avatarId);
    void handleStoreFailure(const AppError &error, const QString &avatarId);
    std::optional<StoredAvatar> findAvatarUnderUpdate(const QString &avatarId) const;

    // Replaces the avatar list (published, not saved); for the
    // synchronisation and tests.
    void setAvatars(const QList<StoredAvatar> &avatars);
    void setErrorMessage(const std::optional<QString> &message);
    AvatarFolder userFolder() const;

    static constexpr const char *rpmCookieName = "rpm-uid";
    static constexpr const char *userIdKey = "rpm_user_id";
    static constexpr const char *activeAvatarKey = "rpm_active_avatar_id";

Q_SIGNALS:
    void isWebViewVisibleChanged();
    void hasCookiesChanged();
    void avatarSettingsChanged();
    void avatarsChanged();
    void errorMessageChanged();
    void rpmUserIdChanged();
    // Emitted on every setActiveAvatar, also when the id stays the same.
    void activeAvatarIdChanged();
    void updatedAvatarIdChanged();

private:
    QVariantList avatarValues() const;
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString rpmUserIdText() const { return m_rpmUserId.value_or(QString()); }
    QString activeAvatarIdText() const;
    QString updatedAvatarIdText() const;
    QVariant activeAvatarValue() const;
    // Assigns and signals when the value changes.
    template<typename T>
    void update(T &member, const T &value, void (WebViewManager::*changed)());
    void setHasCookies(bool hasCookies);
    void setUpdatedAvatarId(const std::optional<QUuid> &id);
    void readUserKeys();
    void replaceSettingsStore();
    std::optional<qsizetype> indexOf(const QUuid &id) const;

    QCoro::Task<> runStorage(AvatarExportedEvent event, QString avatarId, AvatarFolder folder, CancellationToken token);
    QCoro::Task<> runReload(StoredAvatar avatar, AvatarFolder folder, CancellationToken token);
    // Puts loading entries of an avatar id back as they were before a
    // failed or cancelled task: avatars under update stop loading, new
    // placeholders go.
    void restoreLoadingEntries(const QString &avatarId);
    void registerWithBackend(const StoredAvatar &avatar);
    // Starts loadCreatorPage unless one is already on its way for that controller.
    void startPageLoad(WebViewController *controller);

    bool m_isWebViewVisible = false;
    bool m_hasCookies = false;
    AvatarCreatorSettings *m_avatarSettings = nullptr;
    ActiveAvatarSource *m_avatarSource = nullptr;
    QList<StoredAvatar> m_avatars;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_rpmUserId;
    std::optional<QUuid> m_activeAvatarId;
    std::optional<QUuid> m_updatedAvatarId;

    QPointer<WebViewController> m_webViewController;
    // The controller whose page load waits for its creator token.
    QPointer<WebViewController> m_pageLoadController;
    std::optional<bool> m_pendingClearHistory;
    ReadyPlayerMeAPI m_api;
    AvatarService m_avatarService;
    QString m_storageURL;
    CreatorWebProfile *m_creatorWebProfile = nullptr;
};
