#pragma once

#include "PersonaBuilderViewModel.h"
#include "PersonaPreset.h"
#include "PersonaProfileService.h"
#include "PersonaProfileResponse.h"
#include "PersonaProfileUpdateRequest.h"
#include "PersonaSheetModel.h"
#include "PersonaTemplateSummaryResponse.h"

#include "core/StoredAvatar.h"
#include "library/AvatarService.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state and actions of one avatar's persona sheet
// (AvatarPersonaSettingsSheet): its name, and whether it follows a preset, a
// shared profile or a custom profile from the builder; saving the custom
// profile as a shared one, and deleting it. The backend is the only store.
// The owner hears of each change through avatarNameSaved, profileSaved and
// profileDeleted. Ids in QML are texts, empty for none.
class AvatarPersonaSettingsSheetModel : public PersonaSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StoredAvatar avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    // A text, or null when the owner knows no name.
    Q_PROPERTY(QVariant initialAvatarName READ initialAvatarNameValue WRITE setInitialAvatarNameValue
                   NOTIFY initialAvatarNameChanged)
    Q_PROPERTY(PersonaProfileService *personaService READ personaService WRITE setPersonaService
                   NOTIFY personaServiceChanged)
    Q_PROPERTY(QString avatarName READ avatarName WRITE setAvatarName NOTIFY avatarNameChanged)
    Q_PROPERTY(QString selectedPresetID READ selectedPresetIDText NOTIFY selectedPresetIDChanged)
    Q_PROPERTY(QString selectedTemplateID READ selectedTemplateIDText NOTIFY selectedTemplateIDChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QVariantList presets READ presetValues NOTIFY presetsChanged)
    Q_PROPERTY(QVariantList templates READ templateValues NOTIFY templatesChanged)
    Q_PROPERTY(bool isShowingBuilder READ isShowingBuilder WRITE setIsShowingBuilder NOTIFY isShowingBuilderChanged)
    // The loaded profile (a PersonaProfileResponse), or null.
    Q_PROPERTY(QVariant currentProfile READ currentProfileValue NOTIFY currentProfileChanged)
    Q_PROPERTY(bool hasCustomProfile READ hasCustomProfile NOTIFY currentProfileChanged)
    Q_PROPERTY(bool isShowingSaveAsSharedAlert READ isShowingSaveAsSharedAlert WRITE setIsShowingSaveAsSharedAlert
                   NOTIFY isShowingSaveAsSharedAlertChanged)
    Q_PROPERTY(bool isShowingCustomOverwriteDialog READ isShowingCustomOverwriteDialog
                   WRITE setIsShowingCustomOverwriteDialog NOTIFY isShowingCustomOverwriteDialogChanged)
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY stateChanged)
    Q_PROPERTY(bool isSaveEnabled READ isSaveEnabled NOTIFY stateChanged)

public:
    explicit AvatarPersonaSettingsSheetModel(QObject *parent = nullptr);

    const StoredAvatar &avatar() const { return m_avatar; }
    void setAvatar(const StoredAvatar &avatar);
    const std::optional<QString> &initialAvatarName() const { return m_initialAvatarName; }
    void setInitialAvatarName(const std::optional<QString> &name);
    QVariant initialAvatarNameValue() const;
    void setInitialAvatarNameValue(const QVariant &name);
    PersonaProfileService *personaService() const { return m_personaService; }
    void setPersonaService(PersonaProfileService *service);
    // Renames go through it; the configured backend unless set.
    void setAvatarService(const AvatarService &service) { m_avatarService = service; }
    AvatarService avatarService() const { return m_avatarService.value_or(AvatarService::fromEnvironment()); }

    const QString &avatarName() const { return m_avatarName; }
    void setAvatarName(const QString &name);
    const std::optional<QString> &selectedPresetID() const { return m_selectedPresetID; }
    QString selectedPresetIDText() const { return m_selectedPresetID.value_or(QString()); }
    const std::optional<QString> &selectedTemplateID() const { return m_selectedTemplateID; }
    QString selectedTemplateIDText() const { return m_selectedTemplateID.value_or(QString()); }
    const std::optional<QString> &initialSelectedPresetID() const { return m_initialSelectedPresetID; }
    const std::optional<QString> &initialSelectedTemplateID() const { return m_initialSelectedTemplateID; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const QList<PersonaPreset> &presets() const { return m_presets; }
    QVariantList presetValues() const;
    const QList<PersonaTemplateSummaryResponse> &templates() const { return m_templates; }
    QVariantList templateValues() const;
    bool isShowingBuilder() const { return m_isShowingBuilder; }
    void setIsShowingBuilder(bool showing);
    const std::optional<PersonaProfileResponse> &currentProfile() const { return m_currentProfile; }
    QVariant currentProfileValue() const;
    bool hasCustomProfile() const { return m_currentProfile && m_currentProfile->is_custom; }
    bool isShowingSaveAsSharedAlert() const { return m_isShowingSaveAsSharedAlert; }
    void setIsShowingSaveAsSharedAlert(bool showing);
    bool isShowingCustomOverwriteDialog() const { return m_isShowingCustomOverwriteDialog; }
    void setIsShowingCustomOverwriteDialog(bool showing);

    // The name or the choice differs from what was loaded.
    bool hasChanges() const;
    bool isSaveEnabled() const;

    // The sheet came on screen: fills the name field and loads.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void selectPreset(const QString &presetId);
    Q_INVOKABLE void selectTemplate(const QString &templateId);
    // "Create Own Profile" and the custom card's pencil.
    Q_INVOKABLE void openBuilder();
    Q_INVOKABLE void save();
    // "Replace custom profile" in the confirmation.
    Q_INVOKABLE void replaceCustomProfile();
    Q_INVOKABLE void cancel();
    // "As template": the profile shown now becomes a new shared profile.
    Q_INVOKABLE void saveCustomProfileAsShared();
    // The custom card's trash button; no confirmation.
    Q_INVOKABLE void deleteCurrentProfile();
    // A new view model for the wizard, starting from this sheet's state;
    // the caller (the wizard) takes ownership.
    Q_INVOKABLE PersonaBuilderViewModel *makeBuilderViewModel();
    // The wizard's finished PersonaProfileUpdateRequest.
    Q_INVOKABLE void builderFinished(const QVariant &request);

    QCoro::Task<> loadPersonaData(CancellationToken token = {});
    QCoro::Task<> saveCustomProfile(PersonaProfileUpdateRequest request);

Q_SIGNALS:
    void avatarChanged();
    void initialAvatarNameChanged();
    void personaServiceChanged();
    void avatarNameChanged();
    void selectedPresetIDChanged();
    void selectedTemplateIDChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void presetsChanged();
    void templatesChanged();
    void isShowingBuilderChanged();
    void currentProfileChanged();
    void isShowingSaveAsSharedAlertChanged();
    void isShowingCustomOverwriteDialogChanged();
    void stateChanged();
    // To the owner: the rename succeeded (the trimmed name).
    void avatarNameSaved(const QString &name);
    // To the owner: a preset, shared or custom profile is the avatar's now;
    // the role name of the profile the backend returned.
    void profileSaved(const QString &archetype);
    // To the owner: the avatar's profile is deleted.
    void profileDeleted();

private:
    QCoro::Task<> performSave(QString trimmedName, bool nameChanged);
    // Whether the rename succeeded.
    QCoro::Task<bool> saveAvatarName(QString trimmedName);
    QCoro::Task<> saveSelectedPreset();
    QCoro::Task<> saveSelectedTemplate();
    // Assigns the preset or the shared profile, then tells and closes.
    QCoro::Task<> assign(QCoro::Task<PersonaProfileResponse> assignment);
    QCoro::Task<> saveAsShared(PersonaProfileResponse profile);
    QCoro::Task<> deleteProfile();

    // The preset, shared profile or neither that the loaded profile stands for.
    void deriveChoice();
    bool nameDiffers(const QString &trimmedName) const;
    QString trimmedInitialName() const;
    void setSelection(const std::optional<QString> &presetID, const std::optional<QString> &templateID);
    void setIsLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);
    void setCurrentProfile(const std::optional<PersonaProfileResponse> &profile);

    StoredAvatar m_avatar;
    std::optional<QString> m_initialAvatarName;
    QPointer<PersonaProfileService> m_personaService;
    std::optional<AvatarService> m_avatarService;

    QString m_avatarName;
    std::optional<QString> m_selectedPresetID;
    std::optional<QString> m_initialSelectedPresetID;
    std::optional<QString> m_selectedTemplateID;
    std::optional<QString> m_initialSelectedTemplateID;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QList<PersonaPreset> m_presets;
    QList<PersonaTemplateSummaryResponse> m_templates;
    bool m_isShowingBuilder = false;
    std::optional<PersonaProfileResponse> m_currentProfile;
    bool m_isShowingSaveAsSharedAlert = false;
    bool m_isShowingCustomOverwriteDialog = false;
    QString m_pendingSaveTrimmedName;
    bool m_pendingSaveNameChanged = false;
};
