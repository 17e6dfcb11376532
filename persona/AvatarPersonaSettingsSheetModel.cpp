/*
 * Implements the persona sheet model: appear resets the name field and loads the presets, the
 * shared profiles and the avatar's profile in turn, then works out which preset or shared profile
 * the profile stands for and records that as the initial choice. save compares the trimmed name
 * and the choice with what was loaded; when a custom profile would be replaced, it first shows the
 * overwrite dialog, and replaceCustomProfile resumes with the stashed name. Each backend coroutine
 * awaits through attempt, so a thrown call becomes an error message, and checks a QPointer to
 * itself after every await because the model may be destroyed while it waits. Published fields go
 * through publish with their change signal, and several of those signals are forwarded to
 * stateChanged so that hasChanges and isSaveEnabled are re-read.
 */
#include "AvatarPersonaSettingsSheetModel.h"

#include "Attempt.h"
#include "PersonaBuilderViewModel.h"
#include "PersonaProfileService.h"
#include "Published.h"
#include "QmlValues.h"

#include "library/AvatarUpdateRequest.h"

#include <QQmlEngine>

namespace {
// The texts put into errorMessage, one per failing action below; each action clears the message
// with std::nullopt before its backend call.
const QString loadFailed = QStringLiteral("Failed to load persona presets or profile.");
const QString nameRequired = QStringLiteral("Avatar name is required.");
const QString renameFailed = QStringLiteral("Failed to save avatar name.");
const QString saveFailed = QStringLiteral("Failed to save persona profile.");
const QString saveSharedFailed = QStringLiteral("Failed to save shared profile.");
const QString templatesLoadFailed = QStringLiteral("Failed to load shared profiles.");
const QString deleteFailed = QStringLiteral("Failed to delete persona profile.");
} // namespace

// hasChanges and isSaveEnabled notify only through stateChanged, so forwarding these signals is
// what makes QML re-read them.
AvatarPersonaSettingsSheetModel::AvatarPersonaSettingsSheetModel(QObject *parent)
    : PersonaSheetModel(parent)
{
    // Every published change may change what the derived values say.
    for (auto changed : {&AvatarPersonaSettingsSheetModel::avatarNameChanged,
                         &AvatarPersonaSettingsSheetModel::initialAvatarNameChanged,
                         &AvatarPersonaSettingsSheetModel::selectedPresetIDChanged,
                         &AvatarPersonaSettingsSheetModel::selectedTemplateIDChanged,
                         &AvatarPersonaSettingsSheetModel::isLoadingChanged})
        connect(this, changed, this, &AvatarPersonaSettingsSheetModel::stateChanged);
}

void AvatarPersonaSettingsSheetModel::setAvatar(const StoredAvatar &avatar)
{
    publish(this, m_avatar, avatar, &AvatarPersonaSettingsSheetModel::avatarChanged);
}

void AvatarPersonaSettingsSheetModel::setInitialAvatarName(const std::optional<QString> &name)
{
    publish(this, m_initialAvatarName, name, &AvatarPersonaSettingsSheetModel::initialAvatarNameChanged);
}

// An absent name reaches QML as null, not as an empty text.
QVariant AvatarPersonaSettingsSheetModel::initialAvatarNameValue() const
{
    return m_initialAvatarName ? QVariant(*m_initialAvatarName) : QVariant();
}

// Both an invalid and a null QVariant count as absent; any other value is converted to text, so a
// number 5 becomes "5".
void AvatarPersonaSettingsSheetModel::setInitialAvatarNameValue(const QVariant &name)
{
    const bool absent = !name.isValid() || name.isNull();
    setInitialAvatarName(absent ? std::nullopt : std::optional<QString>(name.toString()));
}

void AvatarPersonaSettingsSheetModel::setPersonaService(PersonaProfileService *service)
{
    publish(this, m_personaService, service, &AvatarPersonaSettingsSheetModel::personaServiceChanged);
}

void AvatarPersonaSettingsSheetModel::setAvatarName(const QString &name)
{
    publish(this, m_avatarName, name, &AvatarPersonaSettingsSheetModel::avatarNameChanged);
}

QVariantList AvatarPersonaSettingsSheetModel::presetValues() const
{
    return qmlValues(m_presets);
}

QVariantList AvatarPersonaSettingsSheetModel::templateValues() const
{
    return qmlValues(m_templates);
}

void AvatarPersonaSettingsSheetModel::setIsShowingBuilder(bool showing)
{
    publish(this, m_isShowingBuilder, showing, &AvatarPersonaSettingsSheetModel::isShowingBuilderChanged);
}

QVariant AvatarPersonaSettingsSheetModel::currentProfileValue() const
{
    return m_currentProfile ? QVariant::fromValue(*m_currentProfile) : QVariant();
}

void AvatarPersonaSettingsSheetModel::setIsShowingSaveAsSharedAlert(bool showing)
{
    publish(this, m_isShowingSaveAsSharedAlert, showing, &AvatarPersonaSettingsSheetModel::isShowingSaveAsSharedAlertChanged);
}

void AvatarPersonaSettingsSheetModel::setIsShowingCustomOverwriteDialog(bool showing)
{
    publish(this, m_isShowingCustomOverwriteDialog, showing, &AvatarPersonaSettingsSheetModel::isShowingCustomOverwriteDialogChanged);
}

// An absent initial name counts as empty, and trimming makes "  Ava " and "Ava" compare equal.
QString AvatarPersonaSettingsSheetModel::trimmedInitialName() const
{
    return m_initialAvatarName.value_or(QString()).trimmed();
}

bool AvatarPersonaSettingsSheetModel::nameDiffers(const QString &trimmedName) const
{
    return trimmedName != trimmedInitialName();
}

// For example, with an initial name "Ava", a field holding "Ava  " and an unchanged preset and
// shared profile, this is false.
bool AvatarPersonaSettingsSheetModel::hasChanges() const
{
    return nameDiffers(m_avatarName.trimmed()) || m_selectedPresetID != m_initialSelectedPresetID
           || m_selectedTemplateID != m_initialSelectedTemplateID;
}

// A field of only spaces, such as "   ", trims to empty and keeps saving disabled.
bool AvatarPersonaSettingsSheetModel::isSaveEnabled() const
{
    return !m_isLoading && !m_avatarName.trimmed().isEmpty() && hasChanges();
}

void AvatarPersonaSettingsSheetModel::appear()
{
    // Any earlier edits in the name field are dropped; the field starts again from the owner's
    // name, or empty.
    setAvatarName(m_initialAvatarName.value_or(QString()));
    runLoad([this](CancellationToken token) { return loadPersonaData(token); },
            QStringLiteral("AvatarPersonaSettingsSheet load"));
}

// Selecting a preset clears the shared profile and the reverse, so no call to setSelection in this
// code leaves both set.
void AvatarPersonaSettingsSheetModel::selectPreset(const QString &presetId)
{
    setSelection(presetId, std::nullopt);
}

void AvatarPersonaSettingsSheetModel::selectTemplate(const QString &templateId)
{
    setSelection(std::nullopt, templateId);
}

void AvatarPersonaSettingsSheetModel::openBuilder()
{
    setIsShowingBuilder(true);
}

void AvatarPersonaSettingsSheetModel::save()
{
    const QString trimmedName = m_avatarName.trimmed();
    const bool nameChanged = nameDiffers(trimmedName);
    // The blank-name check runs before change detection, so a blank name shows the message even
    // when nothing else changed.
    if (trimmedName.isEmpty()) {
        setErrorMessage(nameRequired);
        return;
    }
    const bool presetChanged = m_selectedPresetID != m_initialSelectedPresetID;
    const bool templateChanged = m_selectedTemplateID != m_initialSelectedTemplateID;
    if (!nameChanged && !presetChanged && !templateChanged)
        return;
    // Leaving a custom profile deletes it on the backend: ask first.
    if (hasCustomProfile() && ((m_selectedPresetID && presetChanged) || (m_selectedTemplateID && templateChanged))) {
        // The dialog's answer arrives later through replaceCustomProfile, so the name and whether
        // it changed are kept until then. A rename alone never asks; only moving to a different
        // preset or shared profile does.
        m_pendingSaveTrimmedName = trimmedName;
        m_pendingSaveNameChanged = nameChanged;
        setIsShowingCustomOverwriteDialog(true);
        return;
    }
    run([this, trimmedName, nameChanged] { return performSave(trimmedName, nameChanged); },
        QStringLiteral("AvatarPersonaSettingsSheet save"));
}

void AvatarPersonaSettingsSheetModel::replaceCustomProfile()
{
    setIsShowingCustomOverwriteDialog(false);
    // The stashed values are copied into the lambda, while the preset or shared profile to assign
    // is read from the selection when performSave runs.
    run([this, name = m_pendingSaveTrimmedName, changed = m_pendingSaveNameChanged] {
        return performSave(name, changed);
    },
        QStringLiteral("AvatarPersonaSettingsSheet save"));
}

void AvatarPersonaSettingsSheetModel::cancel()
{
    Q_EMIT dismissRequested();
}

void AvatarPersonaSettingsSheetModel::saveCustomProfileAsShared()
{
    // With no loaded profile there is nothing to share, and the click does nothing.
    if (!m_currentProfile)
        return;
    run([this, profile = *m_currentProfile] { return saveAsShared(profile); },
        QStringLiteral("AvatarPersonaSettingsSheet save as shared profile"));
}

void AvatarPersonaSettingsSheetModel::deleteCurrentProfile()
{
    run([this] { return deleteProfile(); }, QStringLiteral("AvatarPersonaSettingsSheet delete"));
}

PersonaBuilderViewModel *AvatarPersonaSettingsSheetModel::makeBuilderViewModel()
{
    // The wizard starts from the name field as it stands, unsaved edits included, and from the
    // selected preset and the loaded profile.
    auto *viewModel = new PersonaBuilderViewModel(m_avatar.avatarId, m_avatarName, m_personaService, m_presets,
                                                  m_selectedPresetID, m_currentProfile);
    // CppOwnership stops the QML engine from collecting the returned object, since the wizard that
    // receives it owns it.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    return viewModel;
}

void AvatarPersonaSettingsSheetModel::builderFinished(const QVariant &request)
{
    // A value that is not a PersonaProfileUpdateRequest is ignored, with no message.
    if (!request.canConvert<PersonaProfileUpdateRequest>())
        return;
    run([this, update = request.value<PersonaProfileUpdateRequest>()] { return saveCustomProfile(update); },
        QStringLiteral("AvatarPersonaSettingsSheet custom profile"));
}

// Fetches run one after another with the same token, and the first failure ends the load with
// loadFailed. Nothing is stored until all three succeed, so a failed load keeps the previous lists
// and profile.
QCoro::Task<> AvatarPersonaSettingsSheetModel::loadPersonaData(CancellationToken token)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    const QPointer<PersonaProfileService> service = m_personaService;
    setIsLoading(true);
    const auto fail = [this] {
        setErrorMessage(loadFailed);
        setIsLoading(false);
    };
    if (!service) {
        fail();
        co_return;
    }
    const std::optional<QList<PersonaPreset>> presets = co_await attempt(service->fetchPresets(token));
    if (!self)
        co_return;
    // The service is checked again because it may have been destroyed during the await.
    if (!presets || !service) {
        fail();
        co_return;
    }
    const std::optional<QList<PersonaTemplateSummaryResponse>> templates =
        co_await attempt(service->fetchTemplates(token));
    if (!self)
        co_return;
    if (!templates || !service) {
        fail();
        co_return;
    }
    // The outer optional tells whether the call succeeded; the inner one is empty when the avatar
    // has no profile, which is a valid result.
    const std::optional<std::optional<PersonaProfileResponse>> profile =
        co_await attempt(service->fetchProfile(m_avatar.avatarId, token));
    if (!self)
        co_return;
    if (!profile) {
        fail();
        co_return;
    }

    m_presets = *presets;
    Q_EMIT presetsChanged();
    m_templates = *templates;
    Q_EMIT templatesChanged();
    setCurrentProfile(*profile);
    // The derived choice becomes the initial choice, so hasChanges is false right after a load.
    // The initial fields are not published, which is why stateChanged is emitted by hand.
    deriveChoice();
    m_initialSelectedPresetID = m_selectedPresetID;
    m_initialSelectedTemplateID = m_selectedTemplateID;
    Q_EMIT stateChanged();
    setIsLoading(false);
}

// A template_id takes priority; a custom profile selects nothing. Otherwise the preset whose id
// equals preset_key is used, and failing that, the preset whose displayName equals the archetype.
// For example, with no preset_key, an archetype "Mentor" and a preset named "Mentor", that
// preset's id is selected. When neither matches, nothing is selected.
void AvatarPersonaSettingsSheetModel::deriveChoice()
{
    if (!m_currentProfile) {
        setSelection(std::nullopt, std::nullopt);
        return;
    }
    const PersonaProfileResponse &profile = *m_currentProfile;
    if (profile.template_id) {
        setSelection(std::nullopt, profile.template_id);
        return;
    }
    if (profile.is_custom) {
        setSelection(std::nullopt, std::nullopt);
        return;
    }
    std::optional<QString> presetID;
    if (profile.preset_key) {
        for (const PersonaPreset &preset : m_presets) {
            if (preset.id == *profile.preset_key) {
                presetID = preset.id;
                break;
            }
        }
    }
    if (!presetID) {
        for (const PersonaPreset &preset : m_presets) {
            if (preset.displayName == profile.archetype) {
                presetID = preset.id;
                break;
            }
        }
    }
    setSelection(presetID, std::nullopt);
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::performSave(QString trimmedName, bool nameChanged)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    // The rename runs before the assignment, so a failed rename stops the save before any profile
    // changes.
    if (nameChanged) {
        const bool renamed = co_await saveAvatarName(trimmedName);
        // A failed rename keeps the sheet open with its message: going on
        // would hide it and leave the owner with the old name.
        if (!self || !renamed)
            co_return;
    }
    // Only one of the two selections can be set, so at most one assignment is made. When neither
    // choice changed, only the name did, and the sheet closes straight away.
    if (m_selectedPresetID && m_selectedPresetID != m_initialSelectedPresetID) {
        co_await saveSelectedPreset();
    } else if (m_selectedTemplateID && m_selectedTemplateID != m_initialSelectedTemplateID) {
        co_await saveSelectedTemplate();
    } else {
        Q_EMIT dismissRequested();
    }
}

QCoro::Task<bool> AvatarPersonaSettingsSheetModel::saveAvatarName(QString trimmedName)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    AvatarUpdateRequest request;
    request.name = trimmedName;
    // With no service set, a service built from the environment is used.
    const AvatarService avatars = avatarService();
    const std::optional<AvatarResponse> renamed = co_await attempt(avatars.updateAvatar(m_avatar.avatarId, request));
    if (!self)
        co_return false;
    // avatarNameSaved is emitted only on success, so the owner never hears of a name that the
    // backend rejected.
    if (renamed)
        Q_EMIT avatarNameSaved(trimmedName);
    else
        setErrorMessage(renameFailed);
    setIsLoading(false);
    co_return renamed.has_value();
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::saveSelectedPreset()
{
    if (!m_selectedPresetID)
        co_return;
    // The selected id must still be among the loaded presets, and the found preset's own id is
    // sent.
    const auto preset = std::find_if(m_presets.cbegin(), m_presets.cend(),
                                     [this](const PersonaPreset &entry) { return entry.id == *m_selectedPresetID; });
    if (preset == m_presets.cend() || !m_personaService)
        co_return;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    co_await assign(m_personaService->assignPreset(m_avatar.avatarId, preset->id));
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::saveSelectedTemplate()
{
    if (!m_selectedTemplateID || !m_personaService)
        co_return;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    co_await assign(m_personaService->assignTemplate(m_avatar.avatarId, *m_selectedTemplateID));
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::assign(QCoro::Task<PersonaProfileResponse> assignment)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    const std::optional<PersonaProfileResponse> profile = co_await attempt(std::move(assignment));
    if (!self)
        co_return;
    if (profile) {
        // A slot connected to profileSaved may delete this model, so self is checked again before
        // each later use.
        Q_EMIT profileSaved(profile->archetype);
        if (self)
            Q_EMIT dismissRequested();
    } else {
        setErrorMessage(saveFailed);
    }
    if (self)
        setIsLoading(false);
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::saveCustomProfile(PersonaProfileUpdateRequest request)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    if (!m_personaService) {
        setErrorMessage(saveFailed);
        co_return;
    }
    const std::optional<PersonaProfileResponse> profile =
        co_await attempt(m_personaService->updateProfile(m_avatar.avatarId, request));
    if (!self)
        co_return;
    if (!profile) {
        setErrorMessage(saveFailed);
        co_return;
    }
    // After a successful update the whole sheet reloads, which picks up the new profile and resets
    // the initial choice so that hasChanges becomes false.
    Q_EMIT profileSaved(profile->archetype);
    if (self)
        co_await loadPersonaData();
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::saveAsShared(PersonaProfileResponse profile)
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    const QPointer<PersonaProfileService> service = m_personaService;
    setErrorMessage(std::nullopt);
    // The request is built from the profile copied when the button was clicked, not from whatever
    // is loaded by now.
    const PersonaProfileUpdateRequest request = PersonaProfileUpdateRequest::from(profile);
    setIsLoading(true);
    if (!service) {
        setErrorMessage(saveSharedFailed);
        setIsLoading(false);
        co_return;
    }
    const std::optional<PersonaTemplateDetailResponse> created = co_await attempt(service->createTemplate(request));
    if (!self)
        co_return;
    if (!created) {
        setErrorMessage(saveSharedFailed);
        setIsLoading(false);
        co_return;
    }
    std::optional<QList<PersonaTemplateSummaryResponse>> templates;
    // If the service was destroyed while the shared profile was being created, the list is not
    // fetched and templatesLoadFailed is shown.
    if (service) {
        const std::optional<QList<PersonaTemplateSummaryResponse>> fetched = co_await attempt(service->fetchTemplates());
        if (!self)
            co_return;
        templates = fetched;
    }
    // The shared profile exists now: only the list can be out of date, and
    // calling the save failed would invite a duplicate.
    if (templates) {
        m_templates = *templates;
        Q_EMIT templatesChanged();
    } else {
        setErrorMessage(templatesLoadFailed);
    }
    // The alert appears whether or not the list refresh worked, because the creation itself
    // succeeded.
    setIsShowingSaveAsSharedAlert(true);
    setIsLoading(false);
}

QCoro::Task<> AvatarPersonaSettingsSheetModel::deleteProfile()
{
    const QPointer<AvatarPersonaSettingsSheetModel> self(this);
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    bool deleted = false;
    if (m_personaService) {
        // attempt yields false when the call threw, so a failed delete and a missing service both
        // lead to deleteFailed.
        const bool done = co_await attempt(m_personaService->deleteProfile(m_avatar.avatarId));
        deleted = done;
    }
    if (!self)
        co_return;
    if (deleted) {
        setCurrentProfile(std::nullopt);
        setSelection(std::nullopt, std::nullopt);
        // Clearing the initial choice along with the selection keeps hasChanges comparing empty
        // with empty after the delete.
        m_initialSelectedPresetID.reset();
        m_initialSelectedTemplateID.reset();
        Q_EMIT stateChanged();
        Q_EMIT profileDeleted();
        // The owner may destroy this model when it hears profileDeleted, so self is checked before
        // loading is reset.
        if (!self)
            co_return;
    } else {
        setErrorMessage(deleteFailed);
    }
    setIsLoading(false);
}

void AvatarPersonaSettingsSheetModel::setSelection(const std::optional<QString> &presetID,
                                                   const std::optional<QString> &templateID)
{
    const bool presetChanged = m_selectedPresetID != presetID;
    const bool templateChanged = m_selectedTemplateID != templateID;
    // Both selections are stored before either signal fires, so a handler always sees a consistent
    // pair. Only a selection that actually differs emits its signal.
    m_selectedPresetID = presetID;
    m_selectedTemplateID = templateID;
    if (presetChanged)
        Q_EMIT selectedPresetIDChanged();
    if (templateChanged)
        Q_EMIT selectedTemplateIDChanged();
}

void AvatarPersonaSettingsSheetModel::setIsLoading(bool loading)
{
    publish(this, m_isLoading, loading, &AvatarPersonaSettingsSheetModel::isLoadingChanged);
}

void AvatarPersonaSettingsSheetModel::setErrorMessage(const std::optional<QString> &message)
{
    publish(this, m_errorMessage, message, &AvatarPersonaSettingsSheetModel::errorMessageChanged);
}

void AvatarPersonaSettingsSheetModel::setCurrentProfile(const std::optional<PersonaProfileResponse> &profile)
{
    publish(this, m_currentProfile, profile, &AvatarPersonaSettingsSheetModel::currentProfileChanged);
}
