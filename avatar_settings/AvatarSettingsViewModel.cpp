/*
 * Backs the avatars screen. It mirrors the WebViewManager's avatar list as card states and adds to
 * each card a name, a persona archetype and a relationship state, taken from three maps keyed by
 * avatar-service id. It opens a sheet by setting one of three selected-avatar fields. The maps
 * start from what AvatarOverviewMemory recalled for the user, and they are overwritten by
 * loadOverview's answer and by the sheets' callbacks. Every change ends in refreshCards, which
 * stores the maps back and rebuilds the whole card list. Cards and card actions need a manager set
 * through setWebViewManager.
 */
#include "AvatarSettingsViewModel.h"

#include "AvatarOverviewMemory.h"
#include "core/ActiveUser.h"
#include "core/Environment.h"
#include "persona/Published.h"
#include "platform/AppError.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QImageReader>
#include <QLocale>

namespace {
// Used both in the log line and in the alert text.
const QString overviewFailed = QStringLiteral("Failed to load avatars overview: ");
// A persona name equal to this text counts as no persona when deciding whether to open the persona
// sheet.
const QString personaNotSet = QStringLiteral("not set");

// Turns a QML value into an avatar. Invalid, null or non-convertible values yield nullopt, which
// hides the sheet.
std::optional<StoredAvatar> avatarFrom(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || !value.canConvert<StoredAvatar>())
        return std::nullopt;
    return value.value<StoredAvatar>();
}

QVariant valueOf(const std::optional<StoredAvatar> &avatar)
{
    // nullopt becomes an invalid QVariant, which QML sees as null.
    return avatar ? QVariant::fromValue(*avatar) : QVariant();
}
} // namespace

AvatarSettingsViewModel::AvatarSettingsViewModel(QObject *parent)
    : AvatarSettingsViewModel(Environment::apiBaseURL(), parent)
{
}

// The persona and runtime-settings services and the card model are children of this object. The
// avatar service is held by value.
AvatarSettingsViewModel::AvatarSettingsViewModel(const QString &baseURL, QObject *parent)
    : QObject(parent)
    , m_personaService(new PersonaProfileService(baseURL, this))
    , m_avatarService(baseURL)
    , m_runtimeSettingsService(new AvatarRuntimeSettingsService(baseURL, this))
    , m_cards(new AvatarCardListModel(this))
    , m_userId(activeUserId().value_or(QString()))
{
    // What an earlier overview of this run showed, until this one's load answers.
    AvatarOverviewMemory::Maps remembered = AvatarOverviewMemory::recall(m_userId);
    // Moved in so the cards can show last run's data before this screen's load answers.
    m_personaNames = std::move(remembered.personaNames);
    m_avatarNames = std::move(remembered.avatarNames);
    m_relationshipSummaries = std::move(remembered.relationshipSummaries);
    // Relays the model's count change so the avatarCount property notifies.
    connect(m_cards, &AvatarCardListModel::countChanged, this, &AvatarSettingsViewModel::avatarCountChanged);
}

AvatarSettingsViewModel::~AvatarSettingsViewModel() = default;

void AvatarSettingsViewModel::setWebViewManager(WebViewManager *manager)
{
    // The same manager returns early, which keeps its connections from being made twice.
    if (m_webViewManager == manager)
        return;
    // The previous manager's connections are dropped so it no longer drives this model.
    for (const QMetaObject::Connection &connection : std::as_const(m_libraryConnections))
        disconnect(connection);
    m_libraryConnections.clear();
    m_webViewManager = manager;
    if (manager) {
        // Any change to the list, the active avatar or the updated avatar rebuilds the cards.
        for (auto changed : {&WebViewManager::avatarsChanged, &WebViewManager::activeAvatarIdChanged,
                             &WebViewManager::updatedAvatarIdChanged})
            m_libraryConnections.append(connect(manager, changed, this, &AvatarSettingsViewModel::refreshCards));
        m_libraryConnections.append(connect(manager, &WebViewManager::errorMessageChanged, this,
                                            &AvatarSettingsViewModel::showLibraryError));
        // The scroll target is the UUID without braces in upper case, so it matches the card ids
        // QML compares against.
        m_libraryConnections.append(connect(manager, &WebViewManager::updatedAvatarIdChanged, this, [this] {
            if (!m_webViewManager)
                return;
            const std::optional<QUuid> id = m_webViewManager->updatedAvatarId();
            if (id)
                Q_EMIT scrollToAvatarRequested(id->toString(QUuid::WithoutBraces).toUpper());
            // Also called with nullopt, where it returns at once.
            handleUpdatedAvatar(id);
        }));
    }
    // Runs with a null manager too, which empties the card list.
    refreshCards();
    Q_EMIT webViewManagerChanged();
}

void AvatarSettingsViewModel::setShowingAlert(bool showing)
{
    publish(this, m_showingAlert, showing, &AvatarSettingsViewModel::showingAlertChanged);
}

QVariant AvatarSettingsViewModel::selectedAvatarForPersonaValue() const
{
    return valueOf(m_selectedAvatarForPersona);
}

void AvatarSettingsViewModel::setSelectedAvatarForPersonaValue(const QVariant &avatar)
{
    setSelected(m_selectedAvatarForPersona, avatarFrom(avatar), &AvatarSettingsViewModel::selectedAvatarForPersonaChanged);
}

QVariant AvatarSettingsViewModel::selectedAvatarForNameValue() const
{
    return valueOf(m_selectedAvatarForName);
}

void AvatarSettingsViewModel::setSelectedAvatarForNameValue(const QVariant &avatar)
{
    setSelected(m_selectedAvatarForName, avatarFrom(avatar), &AvatarSettingsViewModel::selectedAvatarForNameChanged);
}

QVariant AvatarSettingsViewModel::selectedAvatarForRuntimeSettingsValue() const
{
    return valueOf(m_selectedAvatarForRuntimeSettings);
}

void AvatarSettingsViewModel::setSelectedAvatarForRuntimeSettingsValue(const QVariant &avatar)
{
    setSelected(m_selectedAvatarForRuntimeSettings, avatarFrom(avatar),
                &AvatarSettingsViewModel::selectedAvatarForRuntimeSettingsChanged);
}

// The signal is passed as a member pointer so all three sheet fields share this one path.
void AvatarSettingsViewModel::setSelected(std::optional<StoredAvatar> &field, const std::optional<StoredAvatar> &avatar,
                                          void (AvatarSettingsViewModel::*changed)())
{
    // Set again to the same avatar still counts: the sheet is asked for anew.
    field = avatar;
    Q_EMIT(this->*changed)();
}

void AvatarSettingsViewModel::setIsShowingSharedProfiles(bool showing)
{
    publish(this, m_isShowingSharedProfiles, showing, &AvatarSettingsViewModel::isShowingSharedProfilesChanged);
}

// Copies into a new QVariantMap on every read, because QML takes the map in that form.
QVariantMap AvatarSettingsViewModel::showingNamePopoverValue() const
{
    QVariantMap map;
    for (auto it = m_showingNamePopover.cbegin(); it != m_showingNamePopover.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void AvatarSettingsViewModel::appear()
{
    showLibraryError();
    // Each call starts a new load, which supersedes any load still in flight through the
    // generation number.
    spawn(loadOverview(), QStringLiteral("AvatarSettingsView overview"));
}

void AvatarSettingsViewModel::disappear()
{
    // Bumping the number makes the load in flight see a mismatch and discard its answer.
    ++m_overviewGeneration;
}

void AvatarSettingsViewModel::createAvatar()
{
    if (!m_webViewManager)
        return;
    // Clearing the editing id makes the creator start a new avatar rather than the last one
    // edited.
    if (AvatarCreatorSettings *settings = m_webViewManager->avatarSettings())
        settings->clearEditingAvatarId();
    m_webViewManager->showWebView(true);
}

void AvatarSettingsViewModel::openSharedProfiles()
{
    setIsShowingSharedProfiles(true);
}

// An unknown id or a missing manager does nothing.
void AvatarSettingsViewModel::selectAvatar(const QString &id)
{
    if (const std::optional<StoredAvatar> avatar = avatarWithId(id); avatar && m_webViewManager)
        m_webViewManager->setActiveAvatar(avatar->id, false);
}

void AvatarSettingsViewModel::openPersona(const QString &id)
{
    const std::optional<StoredAvatar> avatar = avatarWithId(id);
    if (!avatar)
        return;
    // The name check uses the avatar-service id. A stored name of only spaces counts as none, so
    // it leads to the name sheet.
    if (trimmedName(avatar->avatarId).isEmpty())
        setSelected(m_selectedAvatarForName, avatar, &AvatarSettingsViewModel::selectedAvatarForNameChanged);
    else
        setSelected(m_selectedAvatarForPersona, avatar, &AvatarSettingsViewModel::selectedAvatarForPersonaChanged);
}

void AvatarSettingsViewModel::openRuntimeSettings(const QString &id)
{
    if (const std::optional<StoredAvatar> avatar = avatarWithId(id))
        setSelected(m_selectedAvatarForRuntimeSettings, avatar,
                    &AvatarSettingsViewModel::selectedAvatarForRuntimeSettingsChanged);
}

void AvatarSettingsViewModel::editAvatar(const QString &id)
{
    const std::optional<StoredAvatar> avatar = avatarWithId(id);
    // Does nothing when the id is unknown or there is no manager.
    if (!avatar || !m_webViewManager)
        return;
    if (AvatarCreatorSettings *settings = m_webViewManager->avatarSettings())
        settings->setEditingAvatarId(avatar->avatarId);
    m_webViewManager->showWebView(false);
}

void AvatarSettingsViewModel::reloadAvatar(const QString &id)
{
    if (const std::optional<StoredAvatar> avatar = avatarWithId(id); avatar && m_webViewManager)
        m_webViewManager->reloadAvatar(*avatar);
}

void AvatarSettingsViewModel::deleteAvatar(const QString &id)
{
    if (const std::optional<StoredAvatar> avatar = avatarWithId(id); avatar && m_webViewManager)
        m_webViewManager->deleteAvatar(*avatar);
}

void AvatarSettingsViewModel::setNamePopover(const QString &avatarId, bool showing)
{
    // value() gives false for a missing key, so contains() is also checked. For example, an
    // unknown id with showing = false is still inserted and notified.
    if (m_showingNamePopover.value(avatarId) == showing && m_showingNamePopover.contains(avatarId))
        return;
    m_showingNamePopover.insert(avatarId, showing);
    Q_EMIT showingNamePopoverChanged();
}

void AvatarSettingsViewModel::showRelationshipInfo(const QString &avatarId)
{
    setRelationshipInfoAvatarId(avatarId);
}

void AvatarSettingsViewModel::relationshipInfoClosed(const QString &avatarId)
{
    // If another avatar's popover opened first, closing this one leaves that one set.
    if (m_relationshipInfoAvatarId == avatarId)
        setRelationshipInfoAvatarId(QString());
}

void AvatarSettingsViewModel::setRelationshipInfoAvatarId(const QString &avatarId)
{
    publish(this, m_relationshipInfoAvatarId, avatarId, &AvatarSettingsViewModel::relationshipInfoAvatarIdChanged);
}

QVariant AvatarSettingsViewModel::avatarName(const QString &avatarId) const
{
    const auto found = m_avatarNames.constFind(avatarId);
    // A missing key gives null. A stored empty name still returns an empty text.
    return found == m_avatarNames.cend() ? QVariant() : QVariant(*found);
}

void AvatarSettingsViewModel::nameSheetSaved(const QVariant &avatar, const QString &name)
{
    const std::optional<StoredAvatar> named = avatarFrom(avatar);
    if (!named)
        return;
    // The name is stored before the refresh so the card shows it. The persona sheet then opens for
    // the same avatar.
    m_avatarNames.insert(named->avatarId, name);
    refreshCards();
    setSelected(m_selectedAvatarForPersona, named, &AvatarSettingsViewModel::selectedAvatarForPersonaChanged);
}

void AvatarSettingsViewModel::personaNameChanged(const QString &avatarId, const QString &name)
{
    // Updated locally at once. The next overview load may replace the value.
    m_avatarNames.insert(avatarId, name);
    refreshCards();
}

void AvatarSettingsViewModel::personaProfileSaved(const QString &avatarId, const QString &archetype)
{
    m_personaNames.insert(avatarId, archetype);
    refreshCards();
}

void AvatarSettingsViewModel::personaProfileDeleted(const QString &avatarId)
{
    // Removing the entry makes the card show no character. It also lets handleUpdatedAvatar offer
    // the persona sheet.
    m_personaNames.remove(avatarId);
    refreshCards();
}

void AvatarSettingsViewModel::sharedProfilesChanged()
{
    // A new load replaces any earlier one by generation.
    spawn(loadOverview(), QStringLiteral("AvatarSettingsView overview"));
}

QCoro::Task<> AvatarSettingsViewModel::loadOverview()
{
    // The QPointer detects this object being destroyed while the coroutine waits.
    const QPointer<AvatarSettingsViewModel> self(this);
    // Taken before the await, so a later appear(), disappear() or reload moves the counter past
    // it.
    const quint64 generation = ++m_overviewGeneration;
    // The coroutine awaits on this local copy rather than on the member.
    const AvatarService service = m_avatarService;
    std::optional<QList<AvatarOverviewResponse>> overview;
    QString failure;
    // AppError supplies its own description. Other exceptions give their what() text.
    try {
        const QList<AvatarOverviewResponse> fetched = co_await service.fetchOverview();
        overview = fetched;
    } catch (const AppError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A later load, or the screen going away, makes this answer stale.
    if (!self || generation != m_overviewGeneration)
        co_return;
    // Success applies the list. Failure logs and alerts with the same text.
    if (overview) {
        applyOverview(*overview);
    } else {
        Log::write(QStringLiteral("⚠️ AvatarSettingsView: ") + overviewFailed + failure);
        showAlert(overviewFailed + failure);
    }
}

void AvatarSettingsViewModel::applyOverview(const QList<AvatarOverviewResponse> &overview)
{
    // Works on copies and assigns at the end. The name maps keep entries for avatars missing from
    // the overview. Relationships start empty, so only avatars in this overview keep one. If an
    // avatar appears twice, the later entry wins.
    QHash<QString, QString> personaNames = m_personaNames;
    QHash<QString, QString> avatarNames = m_avatarNames;
    QHash<QString, RelationshipStateResponse> relationships;
    for (const AvatarOverviewResponse &entry : overview) {
        const QString &key = entry.avatar.rpm_avatar_id;
        // A blank name keeps the one known before.
        if (const QString name = entry.avatar.name.value_or(QString()).trimmed(); !name.isEmpty())
            avatarNames.insert(key, name);
        // A missing summary removes the persona, so the card drops its character.
        if (entry.persona_summary)
            personaNames.insert(key, entry.persona_summary->archetype);
        else
            personaNames.remove(key);
        if (entry.relationship)
            relationships.insert(key, *entry.relationship);
        else
            relationships.remove(key);
    }
    m_personaNames = personaNames;
    m_avatarNames = avatarNames;
    m_relationshipSummaries = relationships;
    refreshCards();
}

void AvatarSettingsViewModel::handleUpdatedAvatar(const std::optional<QUuid> &id)
{
    // Opens a follow-up sheet at most once per local id for this model. The id is only marked once
    // the avatar exists and has finished loading, so an earlier signal for a loading avatar leaves
    // the id open for a later one.
    if (!id || m_avatarsWithPersonaSheetShown.contains(*id) || !m_webViewManager)
        return;
    const QList<StoredAvatar> &avatars = m_webViewManager->avatars();
    const auto found = std::find_if(avatars.cbegin(), avatars.cend(), [&](const StoredAvatar &avatar) {
        return avatar.id == *id && !avatar.isLoading;
    });
    if (found == avatars.cend())
        return;
    const StoredAvatar avatar = *found;
    m_avatarsWithPersonaSheetShown.insert(*id);
    const auto persona = m_personaNames.constFind(avatar.avatarId);
    // The name sheet comes first. The persona sheet opens only for a named avatar with no persona
    // or one equal to personaNotSet. Otherwise nothing opens, but the id stays marked.
    if (trimmedName(avatar.avatarId).isEmpty())
        setSelected(m_selectedAvatarForName, avatar, &AvatarSettingsViewModel::selectedAvatarForNameChanged);
    else if (persona == m_personaNames.cend() || *persona == personaNotSet)
        setSelected(m_selectedAvatarForPersona, avatar, &AvatarSettingsViewModel::selectedAvatarForPersonaChanged);
}

void AvatarSettingsViewModel::showLibraryError()
{
    if (!m_webViewManager)
        return;
    // An absent or empty message shows no alert.
    if (const QString message = m_webViewManager->errorMessage().value_or(QString()); !message.isEmpty())
        showAlert(message);
}

void AvatarSettingsViewModel::showAlert(const QString &message)
{
    // The text is published before the alert opens, so the alert shows the new message.
    publish(this, m_alertMessage, message, &AvatarSettingsViewModel::alertMessageChanged);
    // Shown again for a new failure, also when the text is the same.
    if (m_showingAlert)
        setShowingAlert(false);
    setShowingAlert(true);
}

void AvatarSettingsViewModel::refreshCards()
{
    // The maps are stored on every rebuild, so the next screen for this user recalls the latest
    // state.
    AvatarOverviewMemory::remember(m_userId, {m_personaNames, m_avatarNames, m_relationshipSummaries});
    QList<AvatarCardState> cards;
    if (m_webViewManager) {
        const QLocale locale;
        const std::optional<QUuid> active = m_webViewManager->activeAvatarId();
        const std::optional<QUuid> updated = m_webViewManager->updatedAvatarId();
        for (const StoredAvatar &avatar : m_webViewManager->avatars()) {
            AvatarCardState card;
            card.avatar = avatar;
            card.name = trimmedName(avatar.avatarId);
            if (const auto persona = m_personaNames.constFind(avatar.avatarId); persona != m_personaNames.cend())
                card.character = *persona;
            if (const auto state = m_relationshipSummaries.constFind(avatar.avatarId);
                state != m_relationshipSummaries.cend())
                card.relationship = RelationshipDisplay(*state);
            // Comparing the optional with the UUID gives false when no avatar is active or
            // updated.
            card.isActive = active == avatar.id;
            card.isJustUpdated = updated == avatar.id;
            // A missing or unreadable picture shows the placeholder, quietly.
            if (const QUrl thumbnail = m_webViewManager->fileURL(avatar.thumbnailFileName);
                !avatar.thumbnailFileName.isEmpty() && QImageReader(thumbnail.toLocalFile()).canRead())
                card.thumbnailUrl = thumbnail;
            // The default locale formats the creation date.
            card.createdText = AvatarCardState::formatCreatedAt(avatar.createdAt, locale);
            cards.append(card);
        }
    }
    m_cards->setCards(cards);
}

std::optional<StoredAvatar> AvatarSettingsViewModel::avatarWithId(const QString &id) const
{
    if (!m_webViewManager)
        return std::nullopt;
    // An id that does not parse gives a null QUuid, which matches only an avatar whose id is also
    // null.
    const QUuid wanted = QUuid::fromString(id);
    for (const StoredAvatar &avatar : m_webViewManager->avatars()) {
        if (avatar.id == wanted)
            return avatar;
    }
    return std::nullopt;
}

QString AvatarSettingsViewModel::trimmedName(const QString &avatarId) const
{
    // A missing key gives an empty string, so missing and blank names look the same.
    return m_avatarNames.value(avatarId).trimmed();
}
