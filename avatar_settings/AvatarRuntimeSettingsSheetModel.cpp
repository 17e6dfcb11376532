/*
 * Drives the runtime settings sheet. appear starts a load through the base class's runLoad with a
 * cancellation token, while save and the three resets start their flows through run. Each flow is
 * a coroutine bracketed by beginOperation and endOperation. The operation counter behind isLoading
 * and the hasLoaded flag together decide isSaveEnabled, so both change signals are chained to its
 * signal. Every flow copies the service pointer before awaiting, turns failure into one of the
 * fixed texts below, and returns at once after the await if the model was destroyed.
 */
#include "AvatarRuntimeSettingsSheetModel.h"

#include "persona/Attempt.h"
#include "persona/Published.h"

namespace {
const QString loadFailed = QStringLiteral("Failed to load avatar settings.");
const QString saveFailed = QStringLiteral("Failed to save avatar settings.");
const QString relationshipResetFailed = QStringLiteral("Failed to reset relationship.");
const QString toneResetFailed = QStringLiteral("Failed to reset dynamic tone.");
const QString memoryResetFailed = QStringLiteral("Failed to reset long-term memory.");
} // namespace

AvatarRuntimeSettingsSheetModel::AvatarRuntimeSettingsSheetModel(QObject *parent)
    : PersonaSheetModel(parent)
{
    connect(this, &AvatarRuntimeSettingsSheetModel::isLoadingChanged, this,
            &AvatarRuntimeSettingsSheetModel::isSaveEnabledChanged);
    connect(this, &AvatarRuntimeSettingsSheetModel::hasLoadedChanged, this,
            &AvatarRuntimeSettingsSheetModel::isSaveEnabledChanged);
}

void AvatarRuntimeSettingsSheetModel::setAvatar(const StoredAvatar &avatar)
{
    publish(this, m_avatar, avatar, &AvatarRuntimeSettingsSheetModel::avatarChanged);
}

void AvatarRuntimeSettingsSheetModel::setSettingsService(AvatarRuntimeSettingsService *service)
{
    publish(this, m_settingsService, service, &AvatarRuntimeSettingsSheetModel::settingsServiceChanged);
}

// One setter serves all six switches: the member pointer picks the field in m_switches, and every
// switch shares switchesChanged.
void AvatarRuntimeSettingsSheetModel::setSwitch(bool AvatarSettingsResponse::*field, bool on)
{
    publish(this, m_switches.*field, on, &AvatarRuntimeSettingsSheetModel::switchesChanged);
}

void AvatarRuntimeSettingsSheetModel::setUsePersonaProfile(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_persona_profile, on);
}

void AvatarRuntimeSettingsSheetModel::setUseDynamicTone(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_dynamic_tone, on);
}

void AvatarRuntimeSettingsSheetModel::setUseRelationships(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_relationships, on);
}

void AvatarRuntimeSettingsSheetModel::setUseMemory(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_memory, on);
}

void AvatarRuntimeSettingsSheetModel::setUseTopicBlocking(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_topic_blocking, on);
}

void AvatarRuntimeSettingsSheetModel::setUseAutoEvaluation(bool on)
{
    setSwitch(&AvatarSettingsResponse::use_auto_evaluation, on);
}

// The same pattern covers the three confirmation flags, which share confirmationsChanged.
void AvatarRuntimeSettingsSheetModel::setConfirmation(bool AvatarRuntimeSettingsSheetModel::*flag, bool showing)
{
    publish(this, this->*flag, showing, &AvatarRuntimeSettingsSheetModel::confirmationsChanged);
}

void AvatarRuntimeSettingsSheetModel::setIsShowingResetRelationshipConfirm(bool showing)
{
    setConfirmation(&AvatarRuntimeSettingsSheetModel::m_isShowingResetRelationshipConfirm, showing);
}

void AvatarRuntimeSettingsSheetModel::setIsShowingResetToneConfirm(bool showing)
{
    setConfirmation(&AvatarRuntimeSettingsSheetModel::m_isShowingResetToneConfirm, showing);
}

void AvatarRuntimeSettingsSheetModel::setIsShowingResetMemoryConfirm(bool showing)
{
    setConfirmation(&AvatarRuntimeSettingsSheetModel::m_isShowingResetMemoryConfirm, showing);
}

void AvatarRuntimeSettingsSheetModel::appear()
{
    runLoad([this](CancellationToken token) { return loadSettings(token); },
            QStringLiteral("AvatarRuntimeSettingsSheet load"));
}

void AvatarRuntimeSettingsSheetModel::save()
{
    // Does nothing before a load has succeeded or while any operation is counted as running, so
    // defaults never replace the backend's values.
    if (isSaveEnabled())
        run([this] { return saveSettings(); }, QStringLiteral("AvatarRuntimeSettingsSheet save"));
}

void AvatarRuntimeSettingsSheetModel::cancel()
{
    Q_EMIT dismissRequested();
}

void AvatarRuntimeSettingsSheetModel::resetRelationship()
{
    startReset(&AvatarRuntimeSettingsService::resetRelationship, relationshipResetFailed,
               &AvatarRuntimeSettingsSheetModel::m_isShowingResetRelationshipConfirm);
}

void AvatarRuntimeSettingsSheetModel::resetTone()
{
    startReset(&AvatarRuntimeSettingsService::resetTone, toneResetFailed,
               &AvatarRuntimeSettingsSheetModel::m_isShowingResetToneConfirm);
}

void AvatarRuntimeSettingsSheetModel::resetMemory()
{
    startReset(&AvatarRuntimeSettingsService::resetMemory, memoryResetFailed,
               &AvatarRuntimeSettingsSheetModel::m_isShowingResetMemoryConfirm);
}

void AvatarRuntimeSettingsSheetModel::startReset(Reset reset, const QString &failureText,
                                                 bool AvatarRuntimeSettingsSheetModel::*confirmation)
{
    // The confirmation closes as soon as its destructive button is pressed, before the reset's
    // outcome is known.
    setConfirmation(confirmation, false);
    run([this, reset, failureText] { return runReset(reset, failureText); },
        QStringLiteral("AvatarRuntimeSettingsSheet reset"));
}

QCoro::Task<> AvatarRuntimeSettingsSheetModel::loadSettings(CancellationToken token)
{
    const QPointer<AvatarRuntimeSettingsSheetModel> self(this);
    // Copied before the await, so a service destroyed during the request leaves this QPointer
    // null. With no service set, loaded stays empty and the load ends with the fixed failure text.
    const QPointer<AvatarRuntimeSettingsService> service = m_settingsService;
    beginOperation();
    std::optional<AvatarSettingsResponse> loaded;
    if (service) {
        const std::optional<AvatarSettingsResponse> fetched = co_await attempt(service->fetchSettings(m_avatar.avatarId));
        loaded = fetched;
    }
    if (!self)
        co_return;
    // endOperation still runs on cancellation so the counter returns to zero; skipping it would
    // leave isLoading true.
    if (token.isCancelled()) {
        // The sheet went away: nothing to show the result in.
        endOperation();
        co_return;
    }
    // hasLoaded is set only here, so a failed load leaves Save disabled.
    if (loaded) {
        // The backend's number is not shown; keep the record whole.
        m_switches = *loaded;
        Q_EMIT switchesChanged();
        setHasLoaded(true);
    } else {
        setErrorMessage(loadFailed);
    }
    endOperation();
}

QCoro::Task<> AvatarRuntimeSettingsSheetModel::saveSettings()
{
    const QPointer<AvatarRuntimeSettingsSheetModel> self(this);
    const QPointer<AvatarRuntimeSettingsService> service = m_settingsService;
    beginOperation();
    // Every switch, changed or not.
    AvatarSettingsUpdateRequest request;
    request.use_persona_profile = m_switches.use_persona_profile;
    request.use_dynamic_tone = m_switches.use_dynamic_tone;
    request.use_relationships = m_switches.use_relationships;
    request.use_memory = m_switches.use_memory;
    request.use_topic_blocking = m_switches.use_topic_blocking;
    request.use_auto_evaluation = m_switches.use_auto_evaluation;
    std::optional<AvatarSettingsResponse> saved;
    if (service) {
        const std::optional<AvatarSettingsResponse> stored =
            co_await attempt(service->updateSettings(m_avatar.avatarId, request));
        saved = stored;
    }
    if (!self)
        co_return;
    if (saved) {
        Q_EMIT dismissRequested();
        // A handler of dismissRequested may destroy the model, so it is checked again before
        // endOperation touches the counter.
        if (!self)
            co_return;
    } else {
        setErrorMessage(saveFailed);
    }
    endOperation();
}

QCoro::Task<> AvatarRuntimeSettingsSheetModel::runReset(Reset reset, QString failureText)
{
    const QPointer<AvatarRuntimeSettingsSheetModel> self(this);
    const QPointer<AvatarRuntimeSettingsService> service = m_settingsService;
    beginOperation();
    bool done = false;
    if (service) {
        // Calls the chosen reset through its member pointer on the service; the bool that attempt
        // gives is taken as success.
        const bool succeeded = co_await attempt((service.data()->*reset)(m_avatar.avatarId));
        done = succeeded;
    }
    if (!self)
        co_return;
    // A successful reset changes nothing shown in the sheet, and the switches are not reloaded.
    if (!done)
        setErrorMessage(failureText);
    endOperation();
}

void AvatarRuntimeSettingsSheetModel::beginOperation()
{
    setErrorMessage(std::nullopt);
    // Each flow clears the error at its start, and isLoadingChanged fires only when the count
    // leaves or reaches zero. Example: a load running (1), then a reset starts (2) with no signal,
    // then the load ends (1) still loading, then the reset ends (0) and signals.
    if (++m_runningOperations == 1)
        Q_EMIT isLoadingChanged();
}

void AvatarRuntimeSettingsSheetModel::endOperation()
{
    // Each beginOperation must be matched by one endOperation, including on cancellation, or
    // isLoading stays true.
    if (--m_runningOperations == 0)
        Q_EMIT isLoadingChanged();
}

void AvatarRuntimeSettingsSheetModel::setErrorMessage(const std::optional<QString> &message)
{
    publish(this, m_errorMessage, message, &AvatarRuntimeSettingsSheetModel::errorMessageChanged);
}

void AvatarRuntimeSettingsSheetModel::setHasLoaded(bool loaded)
{
    publish(this, m_hasLoaded, loaded, &AvatarRuntimeSettingsSheetModel::hasLoadedChanged);
}
