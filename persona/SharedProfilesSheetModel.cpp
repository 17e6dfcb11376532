/*
 * Backs the shared-profiles sheet. It lists templates, opens one in the builder for editing or a
 * blank builder for a new one, saves the builder's result, and deletes a template with a chosen
 * mode for the avatars that use it. Each action runs as a task through run, and the load on appear
 * goes through runLoad. All of them call the PersonaProfileService set from QML and show a failure
 * as one of the fixed messages below. makeBuilderViewModel reads m_isCreatingTemplate and
 * m_editingTemplateDetail, then records m_builderTemplateId, which builderFinished passes to
 * saveTemplate.
 */
#include "SharedProfilesSheetModel.h"

#include "Attempt.h"
#include "PersonaBuilderViewModel.h"
#include "PersonaProfileService.h"
#include "Published.h"
#include "QmlValues.h"

#include <QQmlEngine>

namespace {
const QString loadFailed = QStringLiteral("Failed to load shared profiles.");
const QString openFailed = QStringLiteral("Failed to load shared profile.");
const QString saveFailed = QStringLiteral("Failed to save shared profile.");
const QString deleteFailed = QStringLiteral("Failed to delete shared profile.");
} // namespace

SharedProfilesSheetModel::SharedProfilesSheetModel(QObject *parent)
    : PersonaSheetModel(parent)
{
}

void SharedProfilesSheetModel::setPersonaService(PersonaProfileService *service)
{
    publish(this, m_personaService, service, &SharedProfilesSheetModel::personaServiceChanged);
}

QVariantList SharedProfilesSheetModel::templateValues() const
{
    return qmlValues(m_templates);
}

// Without a pending deletion the question names no profile. Otherwise it quotes the archetype, so
// the archetype Mentor gives "...using the shared profile 'Mentor'."
QString SharedProfilesSheetModel::deleteQuestion() const
{
    if (!m_templateToDelete)
        return QStringLiteral("Choose how to handle avatars using this shared profile.");
    return QStringLiteral("Choose how to handle avatars using the shared profile '") + m_templateToDelete->archetype
           + QStringLiteral("'.");
}

void SharedProfilesSheetModel::setIsShowingDeleteConfirmation(bool showing)
{
    publish(this, m_isShowingDeleteConfirmation, showing, &SharedProfilesSheetModel::isShowingDeleteConfirmationChanged);
}

void SharedProfilesSheetModel::setIsShowingBuilder(bool showing)
{
    publish(this, m_isShowingBuilder, showing, &SharedProfilesSheetModel::isShowingBuilderChanged);
}

void SharedProfilesSheetModel::appear()
{
    runLoad([this](CancellationToken token) { return loadTemplates(token); },
            QStringLiteral("SharedProfilesSheet load"));
}

// The creating flag picks the create branch in makeBuilderViewModel, and any earlier edit detail
// is dropped as well.
void SharedProfilesSheetModel::createSharedProfile()
{
    setErrorMessage(std::nullopt);
    setIsCreatingTemplate(true);
    m_editingTemplateDetail.reset();
    setIsShowingBuilder(true);
}

void SharedProfilesSheetModel::editTemplate(const QString &templateId)
{
    // An id that is not in the loaded list does nothing. The summary is copied into the task, so a
    // reload of the list meanwhile does not change it.
    if (const std::optional<PersonaTemplateSummaryResponse> summary = summaryWithId(templateId))
        run([this, summary = *summary] { return openForEdit(summary); }, QStringLiteral("SharedProfilesSheet edit"));
}

void SharedProfilesSheetModel::requestDelete(const QString &templateId)
{
    // As with editing, an unknown id is ignored and nothing is shown.
    if (const std::optional<PersonaTemplateSummaryResponse> summary = summaryWithId(templateId)) {
        setTemplateToDelete(summary);
        setIsShowingDeleteConfirmation(true);
    }
}

void SharedProfilesSheetModel::confirmDelete(bool copyForAvatars)
{
    // The confirmation closes even when no deletion is pending. The summary is copied, so clearing
    // m_templateToDelete later does not affect the running delete.
    setIsShowingDeleteConfirmation(false);
    if (m_templateToDelete) {
        run([this, summary = *m_templateToDelete, copyForAvatars] { return deleteTemplate(summary, copyForAvatars); },
            QStringLiteral("SharedProfilesSheet delete"));
    }
}

void SharedProfilesSheetModel::close()
{
    Q_EMIT dismissRequested();
}

// Returns a new builder model, or null when neither a create nor an edit is pending.
// m_builderTemplateId is set at this point: empty for a new template, the detail's id for an edit,
// so the save goes to the template the builder was opened on.
PersonaBuilderViewModel *SharedProfilesSheetModel::makeBuilderViewModel()
{
    PersonaBuilderViewModel *viewModel = nullptr;
    if (m_isCreatingTemplate) {
        viewModel = new PersonaBuilderViewModel(m_personaService);
        m_builderTemplateId.reset();
    } else if (m_editingTemplateDetail) {
        viewModel = new PersonaBuilderViewModel(*m_editingTemplateDetail, m_personaService);
        m_builderTemplateId = m_editingTemplateDetail->id;
    } else {
        return nullptr;
    }
    // The QML engine will not delete this object.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    return viewModel;
}

void SharedProfilesSheetModel::builderFinished(const QVariant &request)
{
    // A value that is not an update request is ignored.
    if (!request.canConvert<PersonaProfileUpdateRequest>())
        return;
    // The template id is captured now, so a later makeBuilderViewModel cannot redirect this save.
    run([this, id = m_builderTemplateId, update = request.value<PersonaProfileUpdateRequest>()] {
        return saveTemplate(id, update);
    },
        QStringLiteral("SharedProfilesSheet save"));
}

QCoro::Task<> SharedProfilesSheetModel::loadTemplates(CancellationToken token)
{
    const QPointer<SharedProfilesSheetModel> self(this);
    // With no service or a failed fetch, the error message is shown and the list stays as it was.
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    std::optional<QList<PersonaTemplateSummaryResponse>> templates;
    if (m_personaService) {
        const std::optional<QList<PersonaTemplateSummaryResponse>> fetched =
            co_await attempt(m_personaService->fetchTemplates(token));
        // The sheet may be gone after the await; return before touching any member.
        if (!self)
            co_return;
        templates = fetched;
    }
    if (templates)
        setTemplates(*templates);
    else
        setErrorMessage(loadFailed);
    setIsLoading(false);
}

QCoro::Task<> SharedProfilesSheetModel::openForEdit(PersonaTemplateSummaryResponse summary)
{
    const QPointer<SharedProfilesSheetModel> self(this);
    setErrorMessage(std::nullopt);
    setIsLoading(true);
    std::optional<PersonaTemplateDetailResponse> detail;
    if (m_personaService) {
        const std::optional<PersonaTemplateDetailResponse> fetched =
            co_await attempt(m_personaService->fetchTemplate(summary.id));
        if (!self)
            co_return;
        detail = fetched;
    }
    // Only a fetched detail opens the builder, in edit mode with m_isCreatingTemplate cleared.
    if (detail) {
        m_editingTemplateDetail = detail;
        setIsCreatingTemplate(false);
        setIsShowingBuilder(true);
    } else {
        setErrorMessage(openFailed);
    }
    setIsLoading(false);
}

QCoro::Task<> SharedProfilesSheetModel::saveTemplate(std::optional<QString> templateId,
                                                     PersonaProfileUpdateRequest request)
{
    const QPointer<SharedProfilesSheetModel> self(this);
    // The service pointer is taken before the await, so the reload after saving uses the same
    // service, or none if it was destroyed.
    const QPointer<PersonaProfileService> service = m_personaService;
    bool saved = false;
    // An id means update and no id means create. Without a service neither runs, and saved stays
    // false.
    if (service && templateId) {
        const std::optional<PersonaTemplateDetailResponse> updated =
            co_await attempt(service->updateTemplate(*templateId, request));
        saved = updated.has_value();
    } else if (service) {
        const std::optional<PersonaTemplateDetailResponse> created = co_await attempt(service->createTemplate(request));
        saved = created.has_value();
    }
    if (!self)
        co_return;
    // Success ends the mode that opened the builder, closes the builder, then reloads the list.
    if (saved) {
        if (templateId)
            m_editingTemplateDetail.reset();
        else
            setIsCreatingTemplate(false);
        setIsShowingBuilder(false);
        co_await reloadAfterChange(service);
    } else {
        // The builder also closes on failure, leaving the error message on screen.
        setErrorMessage(saveFailed);
        setIsShowingBuilder(false);
    }
}

QCoro::Task<> SharedProfilesSheetModel::deleteTemplate(PersonaTemplateSummaryResponse summary, bool copyForAvatars)
{
    const QPointer<SharedProfilesSheetModel> self(this);
    const QPointer<PersonaProfileService> service = m_personaService;
    setErrorMessage(std::nullopt);
    setIsLoading(true);
    bool deleted = false;
    if (service) {
        const bool done = co_await attempt(service->deleteTemplate(summary.id, copyForAvatars));
        deleted = done;
    }
    if (!self)
        co_return;
    // A failed delete keeps the list and the pending summary unchanged.
    if (!deleted) {
        setErrorMessage(deleteFailed);
        setIsLoading(false);
        co_return;
    }
    // Gone on the backend: gone from the list, whatever the reload does.
    QList<PersonaTemplateSummaryResponse> remaining = m_templates;
    remaining.removeIf([&](const PersonaTemplateSummaryResponse &entry) { return entry.id == summary.id; });
    setTemplates(remaining);
    setTemplateToDelete(std::nullopt);
    setIsShowingDeleteConfirmation(false);
    // reloadAfterChange does not touch isLoading, so it is cleared below, after the reload.
    co_await reloadAfterChange(service);
    if (!self)
        co_return;
    // Emitted only after a delete that went through on the backend.
    Q_EMIT sharedProfilesChanged();
    if (self)
        setIsLoading(false);
}

// Refetches without a token, so disappear does not cancel it. A failed refetch shows loadFailed
// but keeps the current list.
QCoro::Task<> SharedProfilesSheetModel::reloadAfterChange(QPointer<PersonaProfileService> service)
{
    const QPointer<SharedProfilesSheetModel> self(this);
    std::optional<QList<PersonaTemplateSummaryResponse>> templates;
    if (service) {
        const std::optional<QList<PersonaTemplateSummaryResponse>> fetched = co_await attempt(service->fetchTemplates());
        templates = fetched;
    }
    if (!self)
        co_return;
    // The change itself went through: only the list is out of date.
    if (templates)
        setTemplates(*templates);
    else
        setErrorMessage(loadFailed);
}

// Linear search of the loaded list; the first match wins.
std::optional<PersonaTemplateSummaryResponse> SharedProfilesSheetModel::summaryWithId(const QString &templateId) const
{
    for (const PersonaTemplateSummaryResponse &summary : m_templates) {
        if (summary.id == templateId)
            return summary;
    }
    return std::nullopt;
}

void SharedProfilesSheetModel::setTemplates(const QList<PersonaTemplateSummaryResponse> &templates)
{
    // publish compares whole lists, so a reload that returns an identical list emits no
    // templatesChanged.
    publish(this, m_templates, templates, &SharedProfilesSheetModel::templatesChanged);
}

void SharedProfilesSheetModel::setIsLoading(bool loading)
{
    publish(this, m_isLoading, loading, &SharedProfilesSheetModel::isLoadingChanged);
}

void SharedProfilesSheetModel::setErrorMessage(const std::optional<QString> &message)
{
    publish(this, m_errorMessage, message, &SharedProfilesSheetModel::errorMessageChanged);
}

void SharedProfilesSheetModel::setTemplateToDelete(const std::optional<PersonaTemplateSummaryResponse> &summary)
{
    publish(this, m_templateToDelete, summary, &SharedProfilesSheetModel::templateToDeleteChanged);
}

void SharedProfilesSheetModel::setIsCreatingTemplate(bool creating)
{
    publish(this, m_isCreatingTemplate, creating, &SharedProfilesSheetModel::isCreatingTemplateChanged);
}
