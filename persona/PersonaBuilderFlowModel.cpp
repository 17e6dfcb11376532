/*
 * Derives the persona wizard's button states, step counter and preview texts from a
 * PersonaBuilderViewModel, and drives that model's load and save. setViewModel forwards every
 * signal declared by the view model's class to stateChanged, so QML re-reads each derived property
 * whenever any view-model value changes. start() spawns the view model's loadInitialData with a
 * fresh cancellation token, which stop() and the destructor cancel. saveProfile() builds the
 * request and emits finished, then dismissRequested, checking after each emit that this object
 * still exists.
 */
#include "PersonaBuilderFlowModel.h"

#include "platform/Tasks.h"

#include <QMetaMethod>
#include <QQmlEngine>

namespace {
// Keeps the order and drops entries that are only whitespace: {" a ", "  ", "b"} gives {"a", "b"}.
QStringList trimmedEntries(const QStringList &entries)
{
    QStringList trimmed;
    for (const QString &entry : entries) {
        if (const QString text = entry.trimmed(); !text.isEmpty())
            trimmed.append(text);
    }
    return trimmed;
}

// Duplicates go first, keeping the first occurrence, and then the list is cut to limit; a negative
// limit keeps everything. For example, {"x", "y", "x", "z"} with limit 2 gives "x, y".
QString joined(QStringList items, qsizetype limit = -1)
{
    items.removeDuplicates();
    if (limit >= 0)
        items = items.mid(0, limit);
    return items.join(QStringLiteral(", "));
}
} // namespace

PersonaBuilderFlowModel::PersonaBuilderFlowModel(QObject *parent)
    : QObject(parent)
{
}

PersonaBuilderFlowModel::~PersonaBuilderFlowModel()
{
    // Cancels a load still running from start(), so it stops after its current fetch.
    m_loadToken.cancel();
}

void PersonaBuilderFlowModel::setViewModel(PersonaBuilderViewModel *viewModel)
{
    // Only the first non-null model is taken, so the signal connections below are made once.
    if (m_viewModel || !viewModel)
        return;
    m_viewModel = viewModel;
    // CppOwnership stops the QML engine from collecting the view model; reparenting makes it die
    // with this object.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    viewModel->setParent(this);
    // Every published change of the view model may change a derived value.
    const QMetaObject *meta = viewModel->metaObject();
    const QMetaMethod stateSignal = QMetaMethod::fromSignal(&PersonaBuilderFlowModel::stateChanged);
    // methodOffset skips the signals of base classes such as QObject, so destroyed() and
    // objectNameChanged() are not forwarded.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(viewModel, method, this, stateSignal);
    }
    Q_EMIT viewModelChanged();
    // Bindings read before a model existed got empty or false values, so they are refreshed here.
    Q_EMIT stateChanged();
}

QString PersonaBuilderFlowModel::stepCounterText() const
{
    if (!m_viewModel)
        return {};
    // For example, currentStep 2 and totalSteps 4 give "Step 2 of 4".
    return QStringLiteral("Step %1 of %2").arg(m_viewModel->currentStep()).arg(m_viewModel->totalSteps());
}

bool PersonaBuilderFlowModel::canGoToNextStep() const
{
    if (!m_viewModel)
        return false;
    // Step 1 needs a non-blank name and step 2 needs a chosen preset; every other step allows
    // Next.
    switch (m_viewModel->currentStep()) {
    case 1:
        return !m_viewModel->archetypeName().trimmed().isEmpty();
    case 2:
        return m_viewModel->selectedPresetId().has_value();
    default:
        return true;
    }
}

bool PersonaBuilderFlowModel::isBackEnabled() const
{
    return m_viewModel && m_viewModel->currentStep() != 1 && !m_viewModel->isLoading() && m_viewModel->canEdit();
}

bool PersonaBuilderFlowModel::isNextEnabled() const
{
    // canGoToNextStep is false without a model, so the short-circuit keeps m_viewModel from being
    // dereferenced when it is null.
    return canGoToNextStep() && !m_viewModel->isLoading() && m_viewModel->canEdit();
}

bool PersonaBuilderFlowModel::isLastStep() const
{
    // Uses >= so that any step at or past the total counts as last.
    return m_viewModel && m_viewModel->currentStep() >= m_viewModel->totalSteps();
}

bool PersonaBuilderFlowModel::isSaveEnabled() const
{
    // buildProfileRequest is empty while the trimmed name is blank, so Save stays off until a name
    // is typed.
    return m_viewModel && !m_isSaving && !m_viewModel->isLoading() && m_viewModel->canEdit()
           && m_viewModel->buildProfileRequest().has_value();
}

bool PersonaBuilderFlowModel::isEditingEnabled() const
{
    return m_viewModel && !m_viewModel->isLoading();
}

bool PersonaBuilderFlowModel::hasPreviewHeader() const
{
    return m_viewModel && m_viewModel->selectedPreset().has_value();
}

QString PersonaBuilderFlowModel::previewTitle() const
{
    const std::optional<PersonaPreset> preset = m_viewModel ? m_viewModel->selectedPreset() : std::nullopt;
    if (!preset)
        return {};
    // The typed name is tested untrimmed; when it is empty, the preset's display name shows.
    return m_viewModel->archetypeName().isEmpty() ? preset->displayName : m_viewModel->archetypeName();
}

QString PersonaBuilderFlowModel::previewDescription() const
{
    const std::optional<PersonaPreset> preset = m_viewModel ? m_viewModel->selectedPreset() : std::nullopt;
    if (!preset)
        return {};
    const QString description = m_viewModel->shortDescription().trimmed();
    // A description that is blank after trimming falls back to the preset's own description.
    return description.isEmpty() ? preset->description : description;
}

QString PersonaBuilderFlowModel::previewCoreTraits() const
{
    const std::optional<PersonaPreset> preset = m_viewModel ? m_viewModel->selectedPreset() : std::nullopt;
    // Only the first previewCoreTraitLimit (5) traits are joined, for example "a, b, c, d, e".
    return preset ? preset->coreTraits.mid(0, previewCoreTraitLimit).join(QStringLiteral(", ")) : QString();
}

QStringList PersonaBuilderFlowModel::selectedPresetInterests() const
{
    const std::optional<PersonaPreset> preset = m_viewModel ? m_viewModel->selectedPreset() : std::nullopt;
    return preset ? preset->interests : QStringList();
}

QStringList PersonaBuilderFlowModel::previewInterestBase() const
{
    if (m_viewModel && !m_viewModel->selectedInterests().isEmpty())
        return m_viewModel->selectedInterests();
    return selectedPresetInterests();
}

QString PersonaBuilderFlowModel::previewInterests() const
{
    if (!m_viewModel)
        return {};
    // Typed interests follow the base list; after duplicates are removed, only 7 are kept. So 6
    // base interests plus 2 new typed ones show the 6 and the first typed one.
    return joined(previewInterestBase() + trimmedEntries(m_viewModel->customInterests()), previewInterestLimit);
}

QString PersonaBuilderFlowModel::previewTone() const
{
    if (!m_viewModel)
        return {};
    const PersonaBuilderViewModel &model = *m_viewModel;
    // Each label is the dictionary's label, or the raw level id before the dictionaries load,
    // lowercased to fit the sentence.
    return QStringLiteral("Warmth: %1, energy: %2, humor: %3, emojis: %4")
        .arg(model.toneLevelLabel(model.warmthLevel()).toLower(), model.toneLevelLabel(model.energyLevel()).toLower(),
             model.toneLevelLabel(model.humorLevel()).toLower(), model.toneLevelLabel(model.emojiLevel()).toLower());
}

QString PersonaBuilderFlowModel::previewStyle() const
{
    if (!m_viewModel)
        return {};
    const PersonaBuilderViewModel &model = *m_viewModel;
    return QStringLiteral("Message length: %1, initiative: %2, self-disclosure: %3, addressing: %4")
        .arg(model.messageLengthLabel(model.messageLength()).toLower(),
             model.initiativeLabel(model.initiative()).toLower(),
             model.selfDisclosureLabel(model.selfDisclosure()).toLower(),
             model.addressingStyleLabel(model.addressingStyle()).toLower());
}

QString PersonaBuilderFlowModel::previewAvoidedTopics() const
{
    if (!m_viewModel)
        return {};
    // No limit applies here; the result is empty only when both lists are empty after trimming.
    return joined(m_viewModel->blockedTopicsUser() + trimmedEntries(m_viewModel->customBlockedTopics()));
}

void PersonaBuilderFlowModel::start()
{
    // Cancels the earlier token before it is replaced, so the earlier load stops at its next
    // check.
    stop();
    if (!m_viewModel)
        return;
    // A fresh token, because the previous one is now cancelled for good.
    m_loadToken = CancellationToken();
    spawn(m_viewModel->loadInitialData(m_loadToken), QStringLiteral("PersonaBuilderFlowModel load"));
}

void PersonaBuilderFlowModel::stop()
{
    m_loadToken.cancel();
}

void PersonaBuilderFlowModel::goBack()
{
    if (isBackEnabled())
        m_viewModel->goToPreviousStep();
}

void PersonaBuilderFlowModel::goNext()
{
    // Next does nothing on the last step, where Save takes its place.
    if (isNextEnabled() && !isLastStep())
        m_viewModel->goToNextStep();
}

void PersonaBuilderFlowModel::saveProfile()
{
    if (!m_viewModel || m_isSaving)
        return;
    // Setting the flag first turns Save off and makes a nested call return at once.
    setIsSaving(true);
    // Clears an error left from an earlier attempt.
    m_viewModel->setErrorMessage(std::nullopt);
    const std::optional<PersonaProfileUpdateRequest> request = m_viewModel->buildProfileRequest();
    if (!request) {
        m_viewModel->setErrorMessage(QStringLiteral("Failed to save persona profile."));
        setIsSaving(false);
        return;
    }
    // The presenter may drop the wizard, and this model with it, on either signal.
    const QPointer<PersonaBuilderFlowModel> self(this);
    Q_EMIT finished(QVariant::fromValue(*request));
    // A receiver of finished may have deleted this object; without the check, the emit would use
    // freed memory.
    if (self)
        Q_EMIT dismissRequested();
    if (self)
        setIsSaving(false);
}

void PersonaBuilderFlowModel::close()
{
    Q_EMIT dismissRequested();
}

void PersonaBuilderFlowModel::setIsSaving(bool saving)
{
    // An unchanged value emits no signals.
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    Q_EMIT isSavingChanged();
    Q_EMIT stateChanged();
}
