#pragma once

#include "PersonaBuilderViewModel.h"
#include "PersonaProfileService.h"
#include "PersonaProfileUpdateRequest.h"
#include "PersonaSheetModel.h"
#include "PersonaTemplateDetailResponse.h"
#include "PersonaTemplateSummaryResponse.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state and actions of the shared-profiles sheet (SharedProfilesSheet):
// the list of shared profiles, creating and editing one in the wizard, and
// deleting one with or without copies for the avatars that use it. Every
// change is followed by a fresh load of the list. The owner hears only of
// deletes, through sharedProfilesChanged().
class SharedProfilesSheetModel : public PersonaSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PersonaProfileService *personaService READ personaService WRITE setPersonaService
                   NOTIFY personaServiceChanged)
    Q_PROPERTY(QVariantList templates READ templateValues NOTIFY templatesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasTemplateToDelete READ hasTemplateToDelete NOTIFY templateToDeleteChanged)
    // The question of the delete confirmation.
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY templateToDeleteChanged)
    Q_PROPERTY(bool isShowingDeleteConfirmation READ isShowingDeleteConfirmation
                   WRITE setIsShowingDeleteConfirmation NOTIFY isShowingDeleteConfirmationChanged)
    Q_PROPERTY(bool isCreatingTemplate READ isCreatingTemplate NOTIFY isCreatingTemplateChanged)
    Q_PROPERTY(bool isShowingBuilder READ isShowingBuilder WRITE setIsShowingBuilder NOTIFY isShowingBuilderChanged)

public:
    explicit SharedProfilesSheetModel(QObject *parent = nullptr);

    PersonaProfileService *personaService() const { return m_personaService; }
    void setPersonaService(PersonaProfileService *service);
    const QList<PersonaTemplateSummaryResponse> &templates() const { return m_templates; }
    QVariantList templateValues() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const std::optional<PersonaTemplateSummaryResponse> &templateToDelete() const { return m_templateToDelete; }
    bool hasTemplateToDelete() const { return m_templateToDelete.has_value(); }
    QString deleteQuestion() const;
    bool isShowingDeleteConfirmation() const { return m_isShowingDeleteConfirmation; }
    void setIsShowingDeleteConfirmation(bool showing);
    const std::optional<PersonaTemplateDetailResponse> &editingTemplateDetail() const { return m_editingTemplateDetail; }
    bool isCreatingTemplate() const { return m_isCreatingTemplate; }
    bool isShowingBuilder() const { return m_isShowingBuilder; }
    void setIsShowingBuilder(bool showing);

    // The sheet came on screen: loads the list.
    Q_INVOKABLE void appear();
    // "Create shared profile": the wizard opens at once.
    Q_INVOKABLE void createSharedProfile();
    // A row's pencil: fetches the shared profile, then opens the wizard on it.
    Q_INVOKABLE void editTemplate(const QString &templateId);
    // A row's trash: asks how to treat the avatars that use it.
    Q_INVOKABLE void requestDelete(const QString &templateId);
    // "Copy for avatars and delete" (true) or "Detach all avatars" (false).
    Q_INVOKABLE void confirmDelete(bool copyForAvatars);
    Q_INVOKABLE void close();
    // A view model for the wizard that is to open: a new shared profile, or
    // the one being edited; null when neither. The caller takes ownership.
    Q_INVOKABLE PersonaBuilderViewModel *makeBuilderViewModel();
    // The wizard's finished PersonaProfileUpdateRequest: saved as the wizard
    // was made for, a new shared profile or the edited one.
    Q_INVOKABLE void builderFinished(const QVariant &request);

    QCoro::Task<> loadTemplates(CancellationToken token = {});

Q_SIGNALS:
    void personaServiceChanged();
    void templatesChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void templateToDeleteChanged();
    void isShowingDeleteConfirmationChanged();
    void isCreatingTemplateChanged();
    void isShowingBuilderChanged();
    // To the owner: a shared profile was deleted and the list reloaded.
    void sharedProfilesChanged();

private:
    QCoro::Task<> openForEdit(PersonaTemplateSummaryResponse summary);
    // Creates (no id) or updates (the id the wizard was made for).
    QCoro::Task<> saveTemplate(std::optional<QString> templateId, PersonaProfileUpdateRequest request);
    QCoro::Task<> deleteTemplate(PersonaTemplateSummaryResponse summary, bool copyForAvatars);
    // The list fetched again after a change the backend made; a failure
    // says so as a failed load, since the change itself went through.
    QCoro::Task<> reloadAfterChange(QPointer<PersonaProfileService> service);
    std::optional<PersonaTemplateSummaryResponse> summaryWithId(const QString &templateId) const;

    void setTemplates(const QList<PersonaTemplateSummaryResponse> &templates);
    void setIsLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);
    void setTemplateToDelete(const std::optional<PersonaTemplateSummaryResponse> &summary);
    void setIsCreatingTemplate(bool creating);

    QPointer<PersonaProfileService> m_personaService;
    QList<PersonaTemplateSummaryResponse> m_templates;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<PersonaTemplateSummaryResponse> m_templateToDelete;
    bool m_isShowingDeleteConfirmation = false;
    std::optional<PersonaTemplateDetailResponse> m_editingTemplateDetail;
    bool m_isCreatingTemplate = false;
    bool m_isShowingBuilder = false;
    // The shared profile the open wizard was made for; none: a new one.
    std::optional<QString> m_builderTemplateId;
};
