#pragma once

#include "AvatarRuntimeSettingsService.h"

#include "core/StoredAvatar.h"
#include "persona/PersonaSheetModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state and actions of one avatar's runtime settings sheet
// (AvatarRuntimeSettingsSheet): the six switches, loaded when the sheet
// comes on screen and saved together, and the three resets, each after a
// confirmation. Failures show fixed texts; the error itself is dropped.
// Running operations are counted: the progress row shows while any runs.
// Save needs a load that succeeded, so defaults never overwrite the
// backend's values.
class AvatarRuntimeSettingsSheetModel : public PersonaSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StoredAvatar avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    Q_PROPERTY(AvatarRuntimeSettingsService *settingsService READ settingsService WRITE setSettingsService
                   NOTIFY settingsServiceChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // The switches show the backend's values (a load succeeded).
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(bool isSaveEnabled READ isSaveEnabled NOTIFY isSaveEnabledChanged)
    Q_PROPERTY(bool usePersonaProfile READ usePersonaProfile WRITE setUsePersonaProfile NOTIFY switchesChanged)
    Q_PROPERTY(bool useDynamicTone READ useDynamicTone WRITE setUseDynamicTone NOTIFY switchesChanged)
    Q_PROPERTY(bool useRelationships READ useRelationships WRITE setUseRelationships NOTIFY switchesChanged)
    Q_PROPERTY(bool useMemory READ useMemory WRITE setUseMemory NOTIFY switchesChanged)
    Q_PROPERTY(bool useTopicBlocking READ useTopicBlocking WRITE setUseTopicBlocking NOTIFY switchesChanged)
    Q_PROPERTY(bool useAutoEvaluation READ useAutoEvaluation WRITE setUseAutoEvaluation NOTIFY switchesChanged)
    Q_PROPERTY(bool isShowingResetRelationshipConfirm READ isShowingResetRelationshipConfirm
                   WRITE setIsShowingResetRelationshipConfirm NOTIFY confirmationsChanged)
    Q_PROPERTY(bool isShowingResetToneConfirm READ isShowingResetToneConfirm WRITE setIsShowingResetToneConfirm
                   NOTIFY confirmationsChanged)
    Q_PROPERTY(bool isShowingResetMemoryConfirm READ isShowingResetMemoryConfirm WRITE setIsShowingResetMemoryConfirm
                   NOTIFY confirmationsChanged)

public:
    explicit AvatarRuntimeSettingsSheetModel(QObject *parent = nullptr);

    const StoredAvatar &avatar() const { return m_avatar; }
    void setAvatar(const StoredAvatar &avatar);
    AvatarRuntimeSettingsService *settingsService() const { return m_settingsService; }
    void setSettingsService(AvatarRuntimeSettingsService *service);

    bool isLoading() const { return m_runningOperations > 0; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasLoaded() const { return m_hasLoaded; }
    bool isSaveEnabled() const { return m_hasLoaded && !isLoading(); }

    // The switches as the sheet shows them.
    const AvatarSettingsResponse &switches() const { return m_switches; }
    bool usePersonaProfile() const { return m_switches.use_persona_profile; }
    void setUsePersonaProfile(bool on);
    bool useDynamicTone() const { return m_switches.use_dynamic_tone; }
    void setUseDynamicTone(bool on);
    bool useRelationships() const { return m_switches.use_relationships; }
    void setUseRelationships(bool on);
    bool useMemory() const { return m_switches.use_memory; }
    void setUseMemory(bool on);
    bool useTopicBlocking() const { return m_switches.use_topic_blocking; }
    void setUseTopicBlocking(bool on);
    bool useAutoEvaluation() const { return m_switches.use_auto_evaluation; }
    void setUseAutoEvaluation(bool on);

    bool isShowingResetRelationshipConfirm() const { return m_isShowingResetRelationshipConfirm; }
    void setIsShowingResetRelationshipConfirm(bool showing);
    bool isShowingResetToneConfirm() const { return m_isShowingResetToneConfirm; }
    void setIsShowingResetToneConfirm(bool showing);
    bool isShowingResetMemoryConfirm() const { return m_isShowingResetMemoryConfirm; }
    void setIsShowingResetMemoryConfirm(bool showing);

    // The sheet came on screen: loads the switches.
    Q_INVOKABLE void appear();
    // Sends all six switches; closes the sheet when they are stored.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The confirmations' destructive buttons.
    Q_INVOKABLE void resetRelationship();
    Q_INVOKABLE void resetTone();
    Q_INVOKABLE void resetMemory();

    QCoro::Task<> loadSettings(CancellationToken token = {});

Q_SIGNALS:
    void avatarChanged();
    void settingsServiceChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void hasLoadedChanged();
    void isSaveEnabledChanged();
    void switchesChanged();
    void confirmationsChanged();

private:
    using Reset = QCoro::Task<> (AvatarRuntimeSettingsService::*)(QString) const;

    QCoro::Task<> saveSettings();
    QCoro::Task<> runReset(Reset reset, QString failureText);
    void startReset(Reset reset, const QString &failureText, bool AvatarRuntimeSettingsSheetModel::*confirmation);

    // Around every flow: the count behind isLoading, and a cleared error.
    void beginOperation();
    void endOperation();
    void setErrorMessage(const std::optional<QString> &message);
    void setSwitch(bool AvatarSettingsResponse::*field, bool on);
    void setConfirmation(bool AvatarRuntimeSettingsSheetModel::*flag, bool showing);
    void setHasLoaded(bool loaded);

    StoredAvatar m_avatar;
    QPointer<AvatarRuntimeSettingsService> m_settingsService;
    int m_runningOperations = 0;
    std::optional<QString> m_errorMessage;
    bool m_hasLoaded = false;
    AvatarSettingsResponse m_switches;
    bool m_isShowingResetRelationshipConfirm = false;
    bool m_isShowingResetToneConfirm = false;
    bool m_isShowingResetMemoryConfirm = false;
};
