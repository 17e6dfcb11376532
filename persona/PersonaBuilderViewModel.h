#pragma once

#include "AddressingStyleOption.h"
#include "InitiativeOption.h"
#include "MessageLengthOption.h"
#include "PersonaDictionariesResponse.h"
#include "PersonaPreset.h"
#include "PersonaProfileService.h"
#include "PersonaProfileResponse.h"
#include "PersonaProfileUpdateRequest.h"
#include "PersonaTemplateDetailResponse.h"
#include "SelfDisclosureOption.h"
#include "ToneLevel.h"

#include "platform/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// Everything the persona wizard edits, and its one product: a
// PersonaProfileUpdateRequest. Loads the dictionaries, the presets and, for
// an avatar, its current profile; starts filled from an avatar's profile or
// a shared profile. Never writes to the backend: the presenting sheet saves
// the request. QML sees options as their raw ids ("low", "you_formal") and
// sets of topics as lists without duplicates. Main thread.
class PersonaBuilderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The persona sheets make the builder's view model")
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
    Q_PROPERTY(QVariantList availablePresets READ availablePresetValues NOTIFY availablePresetsChanged)
    // Empty while no preset is selected.
    Q_PROPERTY(QString selectedPresetId READ selectedPresetIdText NOTIFY selectedPresetIdChanged)
    Q_PROPERTY(QString customPresetId READ customPresetIdText CONSTANT)
    Q_PROPERTY(QString archetypeName READ archetypeName WRITE setArchetypeName NOTIFY archetypeNameChanged)
    Q_PROPERTY(QString shortDescription READ shortDescription WRITE setShortDescription NOTIFY shortDescriptionChanged)
    Q_PROPERTY(QString warmthLevel READ warmthLevelId WRITE setWarmthLevelId NOTIFY warmthLevelChanged)
    Q_PROPERTY(QString energyLevel READ energyLevelId WRITE setEnergyLevelId NOTIFY energyLevelChanged)
    Q_PROPERTY(QString humorLevel READ humorLevelId WRITE setHumorLevelId NOTIFY humorLevelChanged)
    Q_PROPERTY(QString emojiLevel READ emojiLevelId WRITE setEmojiLevelId NOTIFY emojiLevelChanged)
    Q_PROPERTY(QStringList selectedInterests READ selectedInterests NOTIFY selectedInterestsChanged)
    Q_PROPERTY(QStringList customInterests READ customInterests WRITE setCustomInterests NOTIFY customInterestsChanged)
    Q_PROPERTY(QString messageLength READ messageLengthId WRITE setMessageLengthId NOTIFY messageLengthChanged)
    Q_PROPERTY(QString initiative READ initiativeId WRITE setInitiativeId NOTIFY initiativeChanged)
    Q_PROPERTY(QString selfDisclosure READ selfDisclosureId WRITE setSelfDisclosureId NOTIFY selfDisclosureChanged)
    Q_PROPERTY(QString addressingStyle READ addressingStyleId WRITE setAddressingStyleId NOTIFY addressingStyleChanged)
    Q_PROPERTY(QStringList blockedTopicsUser READ blockedTopicsUser NOTIFY blockedTopicsUserChanged)
    Q_PROPERTY(QStringList customBlockedTopics READ customBlockedTopics WRITE setCustomBlockedTopics
                   NOTIFY customBlockedTopicsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY canEditChanged)
    // From the dictionaries, empty until they load.
    Q_PROPERTY(bool hasDictionaries READ hasDictionaries NOTIFY dictionariesChanged)
    Q_PROPERTY(QVariantList interestCategories READ interestCategoryValues NOTIFY dictionariesChanged)
    Q_PROPERTY(QStringList blockedTopicChoices READ blockedTopicChoices NOTIFY dictionariesChanged)
    // Segments of the pickers: {value: id, title: label}, in picker order;
    // the tone levels also carry their {description}.
    Q_PROPERTY(QVariantList toneOptions READ toneOptions NOTIFY dictionariesChanged)
    Q_PROPERTY(QVariantList messageLengthOptions READ messageLengthOptions NOTIFY dictionariesChanged)
    Q_PROPERTY(QVariantList initiativeOptions READ initiativeOptions NOTIFY dictionariesChanged)
    Q_PROPERTY(QVariantList selfDisclosureOptions READ selfDisclosureOptions NOTIFY dictionariesChanged)
    Q_PROPERTY(QVariantList addressingStyleOptions READ addressingStyleOptions NOTIFY dictionariesChanged)

public:
    static constexpr int totalStepCount = 6;
    static const QString customPresetId;

    // For one avatar: the persona sheet's avatar id, name field, presets,
    // selection and loaded profile. Loading also fetches the avatar's profile.
    PersonaBuilderViewModel(QString avatarId, std::optional<QString> initialAvatarName,
                            PersonaProfileService *personaService, std::optional<QList<PersonaPreset>> presets,
                            std::optional<QString> selectedPresetId,
                            std::optional<PersonaProfileResponse> existingProfile, QObject *parent = nullptr);
    // A new shared profile, from the builder's defaults.
    explicit PersonaBuilderViewModel(PersonaProfileService *personaService, QObject *parent = nullptr);
    // An existing shared profile.
    PersonaBuilderViewModel(const PersonaTemplateDetailResponse &sharedProfile, PersonaProfileService *personaService,
                            QObject *parent = nullptr);

    // The preset that stands for building from scratch, first in
    // availablePresets.
    static PersonaPreset customPreset();

    int currentStep() const { return m_currentStep; }
    int totalSteps() const { return totalStepCount; }
    const QString &avatarId() const { return m_avatarId; }
    const std::optional<QString> &initialAvatarName() const { return m_initialAvatarName; }
    bool loadProfileForAvatar() const { return m_loadProfileForAvatar; }
    PersonaProfileService *personaService() const { return m_personaService; }
    const QList<PersonaPreset> &availablePresets() const { return m_availablePresets; }
    QVariantList availablePresetValues() const;
    const std::optional<QString> &selectedPresetId() const { return m_selectedPresetId; }
    QString selectedPresetIdText() const { return m_selectedPresetId.value_or(QString()); }
    // The entry of availablePresets that selectedPresetId names.
    std::optional<PersonaPreset> selectedPreset() const;
    QString customPresetIdText() const { return customPresetId; }
    const QString &archetypeName() const { return m_archetypeName; }
    void setArchetypeName(const QString &name);
    const QString &shortDescription() const { return m_shortDescription; }
    void setShortDescription(const QString &description);

    ToneLevel warmthLevel() const { return m_warmthLevel; }
    void setWarmthLevel(ToneLevel level);
    ToneLevel energyLevel() const { return m_energyLevel; }
    void setEnergyLevel(ToneLevel level);
    ToneLevel humorLevel() const { return m_humorLevel; }
    void setHumorLevel(ToneLevel level);
    ToneLevel emojiLevel() const { return m_emojiLevel; }
    void setEmojiLevel(ToneLevel level);
    QString warmthLevelId() const { return m_warmthLevel.id(); }
    void setWarmthLevelId(const QString &id);
    QString energyLevelId() const { return m_energyLevel.id(); }
    void setEnergyLevelId(const QString &id);
    QString humorLevelId() const { return m_humorLevel.id(); }
    void setHumorLevelId(const QString &id);
    QString emojiLevelId() const { return m_emojiLevel.id(); }
    void setEmojiLevelId(const QString &id);

    const QStringList &selectedInterests() const { return m_selectedInterests; }
    void setSelectedInterests(const QStringList &interests);
    const QStringList &customInterests() const { return m_customInterests; }
    void setCustomInterests(const QStringList &interests);

    MessageLengthOption messageLength() const { return m_messageLength; }
    void setMessageLength(MessageLengthOption option);
    InitiativeOption initiative() const { return m_initiative; }
    void setInitiative(InitiativeOption option);
    SelfDisclosureOption selfDisclosure() const { return m_selfDisclosure; }
    void setSelfDisclosure(SelfDisclosureOption option);
    AddressingStyleOption addressingStyle() const { return m_addressingStyle; }
    void setAddressingStyle(AddressingStyleOption option);
    QString messageLengthId() const { return m_messageLength.id(); }
    void setMessageLengthId(const QString &id);
    QString initiativeId() const { return m_initiative.id(); }
    void setInitiativeId(const QString &id);
    QString selfDisclosureId() const { return m_selfDisclosure.id(); }
    void setSelfDisclosureId(const QString &id);
    QString addressingStyleId() const { return m_addressingStyle.id(); }
    void setAddressingStyleId(const QString &id);

    const QStringList &blockedTopicsUser() const { return m_blockedTopicsUser; }
    void setBlockedTopicsUser(const QStringList &topics);
    const QStringList &customBlockedTopics() const { return m_customBlockedTopics; }
    void setCustomBlockedTopics(const QStringList &topics);

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessage(const std::optional<QString> &message);
    const std::optional<PersonaDictionariesResponse> &dictionaries() const { return m_dictionaries; }
    bool hasDictionaries() const { return m_dictionaries.has_value(); }
    bool canEdit() const { return m_canEdit; }
    bool didLoadInitialData() const { return m_didLoadInitialData; }

    QVariantList interestCategoryValues() const;
    QStringList blockedTopicChoices() const;
    QVariantList toneOptions() const;
    QVariantList messageLengthOptions() const;
    QVariantList initiativeOptions() const;
    QVariantList selfDisclosureOptions() const;
    QVariantList addressingStyleOptions() const;

    // Fetches the dictionaries, the presets and, for an avatar, its profile,
    // one after the other, and fills the state from them. Does nothing once
    // it has succeeded, and nothing while another load runs, unless that
    // one's token was cancelled: then this one takes over, and the cancelled
    // one leaves the state alone. A cancelled token ends it quietly.
    QCoro::Task<> loadInitialData(CancellationToken token = {});
    Q_INVOKABLE void goToNextStep();
    Q_INVOKABLE void goToPreviousStep();
    void applyPreset(const PersonaPreset &preset);
    // The entry of availablePresets with that id; any other id does nothing.
    Q_INVOKABLE void applyPreset(const QString &presetId);
    // Adds the topic to the set when it is missing, removes it otherwise.
    Q_INVOKABLE void toggleInterest(const QString &topic);
    Q_INVOKABLE void toggleBlockedTopic(const QString &topic);
    // The state as a request; nothing while the role name is blank.
    std::optional<PersonaProfileUpdateRequest> buildProfileRequest() const;

    // The dictionaries' lookups: entries and labels, raw ids without them.
    std::optional<PersonaToneLevelDictResponse> toneLevelEntry(ToneLevel level) const;
    QString messageLengthLabel(MessageLengthOption option) const;
    QString initiativeLabel(InitiativeOption option) const;
    QString selfDisclosureLabel(SelfDisclosureOption option) const;
    QString addressingStyleLabel(AddressingStyleOption option) const;
    // A tone level's label, or its raw kind without a dictionary entry.
    QString toneLevelLabel(ToneLevel level) const;
    // The dictionary's description of the level, empty without an entry.
    Q_INVOKABLE QString toneDescription(const QString &levelId) const;
    // The number the backend stores for the level: the dictionary's, else 0.5.
    double toneValue(ToneLevel level) const;
    static std::optional<QString> styleOptionLabel(const QString &id,
                                                   const QList<PersonaStyleOptionDictResponse> &options);

Q_SIGNALS:
    void currentStepChanged();
    void availablePresetsChanged();
    void selectedPresetIdChanged();
    void archetypeNameChanged();
    void shortDescriptionChanged();
    void warmthLevelChanged();
    void energyLevelChanged();
    void humorLevelChanged();
    void emojiLevelChanged();
    void selectedInterestsChanged();
    void customInterestsChanged();
    void messageLengthChanged();
    void initiativeChanged();
    void selfDisclosureChanged();
    void addressingStyleChanged();
    void blockedTopicsUserChanged();
    void customBlockedTopicsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void dictionariesChanged();
    void canEditChanged();

private:
    // How a persona record is copied in: when the builder is made, or after
    // loading (against the dictionaries and the fetched presets).
    enum class CopyForm { A, B };

    void copyPersona(const PersonaRecordFields &record, std::optional<bool> isCustom, CopyForm form);
    // Chosen interests and topics to avoid that no chip of the dictionaries
    // offers become typed entries, where they can be seen and removed.
    void moveUnofferedToTyped();
    // Every item of every interest category of the dictionaries.
    QStringList offeredInterests() const;
    // The preset a record stands for: its preset key, else its role name as
    // a preset's display name.
    static std::optional<QString> matchingPresetId(const PersonaRecordFields &record,
                                                   const QList<PersonaPreset> &presets);
    void setAvailablePresets(const QList<PersonaPreset> &presets);
    void setSelectedPresetId(const std::optional<QString> &id);
    void setIsLoading(bool loading);
    void setCurrentStep(int step);

    int m_currentStep = 1;
    QString m_avatarId;
    std::optional<QString> m_initialAvatarName;
    bool m_loadProfileForAvatar = false;
    QPointer<PersonaProfileService> m_personaService;
    QList<PersonaPreset> m_availablePresets;
    std::optional<QString> m_selectedPresetId;
    QString m_archetypeName;
    QString m_shortDescription;
    ToneLevel m_warmthLevel;
    ToneLevel m_energyLevel;
    ToneLevel m_humorLevel;
    ToneLevel m_emojiLevel;
    QStringList m_selectedInterests;
    QStringList m_customInterests;
    MessageLengthOption m_messageLength;
    InitiativeOption m_initiative;
    SelfDisclosureOption m_selfDisclosure;
    AddressingStyleOption m_addressingStyle;
    QStringList m_blockedTopicsUser;
    QStringList m_customBlockedTopics;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<PersonaDictionariesResponse> m_dictionaries;
    bool m_canEdit = false;
    bool m_didLoadInitialData = false;
    // A shared profile's lists are checked against the dictionaries once
    // they arrive.
    bool m_checksEntriesAgainstDictionaries = false;
    // The running load, by the number it took; its token tells whether its
    // wizard still waits for it.
    quint64 m_loadGeneration = 0;
    std::optional<CancellationToken> m_runningLoadToken;
};
