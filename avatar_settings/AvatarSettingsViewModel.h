#pragma once

#include "AvatarCardListModel.h"
#include "AvatarRuntimeSettingsService.h"

#include "core/StoredAvatar.h"
#include "library/AvatarOverviewResponse.h"
#include "library/AvatarService.h"
#include "library/WebViewManager.h"
#include "persona/PersonaProfileService.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The avatars window's content (AvatarSettingsView): the library's avatars
// as cards with the names, persona characters and relationship states the
// backend keeps for them, the entry to the creator and to the shared
// profiles, the per-avatar sheets (name, persona, runtime settings) and the
// follow-up after the creator delivered an avatar: the name sheet, then the
// persona sheet. The maps are keyed by the avatar-service id; sheets and
// cards name an avatar by its local id. Makes its own three backend clients.
class AvatarSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebViewManager *webViewManager READ webViewManager WRITE setWebViewManager NOTIFY webViewManagerChanged)
    Q_PROPERTY(PersonaProfileService *personaService READ personaService CONSTANT)
    Q_PROPERTY(AvatarRuntimeSettingsService *runtimeSettingsService READ runtimeSettingsService CONSTANT)
    Q_PROPERTY(AvatarCardListModel *cards READ cards CONSTANT)
    // Placeholders included.
    Q_PROPERTY(int avatarCount READ avatarCount NOTIFY avatarCountChanged)
    Q_PROPERTY(bool showingAlert READ showingAlert WRITE setShowingAlert NOTIFY showingAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    // StoredAvatar values, or null: while set, the sheet is shown.
    Q_PROPERTY(QVariant selectedAvatarForPersona READ selectedAvatarForPersonaValue
                   WRITE setSelectedAvatarForPersonaValue NOTIFY selectedAvatarForPersonaChanged)
    Q_PROPERTY(QVariant selectedAvatarForName READ selectedAvatarForNameValue WRITE setSelectedAvatarForNameValue
                   NOTIFY selectedAvatarForNameChanged)
    Q_PROPERTY(QVariant selectedAvatarForRuntimeSettings READ selectedAvatarForRuntimeSettingsValue
                   WRITE setSelectedAvatarForRuntimeSettingsValue NOTIFY selectedAvatarForRuntimeSettingsChanged)
    Q_PROPERTY(bool isShowingSharedProfiles READ isShowingSharedProfiles WRITE setIsShowingSharedProfiles
                   NOTIFY isShowingSharedProfilesChanged)
    // The avatar-service id whose relationship popover is open; empty: none.
    Q_PROPERTY(QString relationshipInfoAvatarId READ relationshipInfoAvatarId NOTIFY relationshipInfoAvatarIdChanged)
    // Avatar-service id -> whether its name popover is open.
    Q_PROPERTY(QVariantMap showingNamePopover READ showingNamePopoverValue NOTIFY showingNamePopoverChanged)

public:
    // The clients with the configured API_BASE_URL.
    explicit AvatarSettingsViewModel(QObject *parent = nullptr);
    // The clients with this base URL.
    explicit AvatarSettingsViewModel(const QString &baseURL, QObject *parent = nullptr);
    ~AvatarSettingsViewModel() override;

    WebViewManager *webViewManager() const { return m_webViewManager; }
    void setWebViewManager(WebViewManager *manager);
    PersonaProfileService *personaService() const { return m_personaService; }
    const AvatarService &avatarService() const { return m_avatarService; }
    AvatarRuntimeSettingsService *runtimeSettingsService() const { return m_runtimeSettingsService; }
    AvatarCardListModel *cards() const { return m_cards; }
    int avatarCount() const { return m_cards->count(); }

    bool showingAlert() const { return m_showingAlert; }
    void setShowingAlert(bool showing);
    const QString &alertMessage() const { return m_alertMessage; }

    const QHash<QString, QString> &avatarNames() const { return m_avatarNames; }
    const QHash<QString, QString> &personaNames() const { return m_personaNames; }
    const QHash<QString, RelationshipStateResponse> &relationshipSummaries() const { return m_relationshipSummaries; }
    const QSet<QUuid> &avatarsWithPersonaSheetShown() const { return m_avatarsWithPersonaSheetShown; }

    const std::optional<StoredAvatar> &selectedAvatarForPersona() const { return m_selectedAvatarForPersona; }
    const std::optional<StoredAvatar> &selectedAvatarForName() const { return m_selectedAvatarForName; }
    const std::optional<StoredAvatar> &selectedAvatarForRuntimeSettings() const
    {
        return m_selectedAvatarForRuntimeSettings;
    }
    QVariant selectedAvatarForPersonaValue() const;
    void setSelectedAvatarForPersonaValue(const QVariant &avatar);
    QVariant selectedAvatarForNameValue() const;
    void setSelectedAvatarForNameValue(const QVariant &avatar);
    QVariant selectedAvatarForRuntimeSettingsValue() const;
    void setSelectedAvatarForRuntimeSettingsValue(const QVariant &avatar);
    bool isShowingSharedProfiles() const { return m_isShowingSharedProfiles; }
    void setIsShowingSharedProfiles(bool showing);
    const QString &relationshipInfoAvatarId() const { return m_relationshipInfoAvatarId; }
    QVariantMap showingNamePopoverValue() const;

    // The screen came on screen: shows the library's pending failure and
    // loads the overview. disappear() drops the load's answer.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Create your avatar" / "Manage": the creator for a new avatar.
    Q_INVOKABLE void createAvatar();
    Q_INVOKABLE void openSharedProfiles();

    // The card's actions, by the avatar's local id.
    Q_INVOKABLE void selectAvatar(const QString &id);
    // The persona sheet, or first the name sheet for an avatar without a name.
    Q_INVOKABLE void openPersona(const QString &id);
    Q_INVOKABLE void openRuntimeSettings(const QString &id);
    Q_INVOKABLE void editAvatar(const QString &id);
    Q_INVOKABLE void reloadAvatar(const QString &id);
    Q_INVOKABLE void deleteAvatar(const QString &id);
    Q_INVOKABLE void setNamePopover(const QString &avatarId, bool showing);
    Q_INVOKABLE void showRelationshipInfo(const QString &avatarId);
    // The avatar's relationship popover closed: forgotten unless another
    // avatar's has taken its place.
    Q_INVOKABLE void relationshipInfoClosed(const QString &avatarId);

    // The name an avatar-service id has on the backend, as the sheets take
    // it: a text, or null.
    Q_INVOKABLE QVariant avatarName(const QString &avatarId) const;

    // The sheets' callbacks, by avatar-service id.
    // The name sheet saved a name: the persona sheet follows.
    Q_INVOKABLE void nameSheetSaved(const QVariant &avatar, const QString &name);
    Q_INVOKABLE void personaNameChanged(const QString &avatarId, const QString &name);
    Q_INVOKABLE void personaProfileSaved(const QString &avatarId, const QString &archetype);
    Q_INVOKABLE void personaProfileDeleted(const QString &avatarId);
    Q_INVOKABLE void sharedProfilesChanged();

    QCoro::Task<> loadOverview();
    void applyOverview(const QList<AvatarOverviewResponse> &overview);
    void handleUpdatedAvatar(const std::optional<QUuid> &id);

Q_SIGNALS:
    void webViewManagerChanged();
    void avatarCountChanged();
    void showingAlertChanged();
    void alertMessageChanged();
    void selectedAvatarForPersonaChanged();
    void selectedAvatarForNameChanged();
    void selectedAvatarForRuntimeSettingsChanged();
    void isShowingSharedProfilesChanged();
    void relationshipInfoAvatarIdChanged();
    void showingNamePopoverChanged();
    // The library committed this avatar from the creator: the list shows it.
    void scrollToAvatarRequested(const QString &id);

private:
    void showLibraryError();
    void showAlert(const QString &message);
    void refreshCards();
    std::optional<StoredAvatar> avatarWithId(const QString &id) const;
    // The trimmed name, empty when there is none.
    QString trimmedName(const QString &avatarId) const;
    void setSelected(std::optional<StoredAvatar> &field, const std::optional<StoredAvatar> &avatar,
                     void (AvatarSettingsViewModel::*changed)());
    void setRelationshipInfoAvatarId(const QString &avatarId);

    QPointer<WebViewManager> m_webViewManager;
    QList<QMetaObject::Connection> m_libraryConnections;
    PersonaProfileService *m_personaService;
    AvatarService m_avatarService;
    AvatarRuntimeSettingsService *m_runtimeSettingsService;
    AvatarCardListModel *m_cards;

    bool m_showingAlert = false;
    QString m_alertMessage;
    QHash<QString, QString> m_personaNames;
    QHash<QString, QString> m_avatarNames;
    QHash<QString, RelationshipStateResponse> m_relationshipSummaries;
    std::optional<StoredAvatar> m_selectedAvatarForPersona;
    std::optional<StoredAvatar> m_selectedAvatarForName;
    std::optional<StoredAvatar> m_selectedAvatarForRuntimeSettings;
    QSet<QUuid> m_avatarsWithPersonaSheetShown;
    QString m_relationshipInfoAvatarId;
    bool m_isShowingSharedProfiles = false;
    QHash<QString, bool> m_showingNamePopover;
    // Each overview load takes the next number; only the latest one's
    // answer is applied.
    quint64 m_overviewGeneration = 0;
    // The signed-in user when the screen was made: whose remembered maps.
    QString m_userId;
};
