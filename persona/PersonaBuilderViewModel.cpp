/*
 * Holds the persona wizard's editable state: step, name, description, four tone levels, four style
 * options, preset choice, and interests and blocked topics, each kept as a picked list and a typed
 * list. Each setter publishes through its own change signal. The constructors fill this state from
 * an avatar with optional presets and profile, leave it blank, or fill it from a shared template.
 * loadInitialData then fetches the dictionaries, the presets and, if wanted, the avatar's profile,
 * and copies that profile over the state. Labels, descriptions and numeric tone values come from
 * the dictionaries, with raw ids and 0.5 used until those arrive. buildProfileRequest merges all
 * of this into one request.
 */
#include "PersonaBuilderViewModel.h"

#include "PersonaProfileService.h"
#include "Published.h"
#include "QmlValues.h"

#include "platform/AppError.h"

#include <QVariantMap>

// Id of the "no preset" entry placed first in the preset list; buildProfileRequest never sends it
// as preset_key.
const QString PersonaBuilderViewModel::customPresetId = QStringLiteral("__custom__");

namespace {
const QString loadConfigurationFailed = QStringLiteral("Failed to load persona configuration.");
const QString loadDataFailed = QStringLiteral("Failed to load persona data.");

// The list as a set: each text once, first occurrence kept.
QStringList uniqued(QStringList list)
{
    list.removeDuplicates();
    return list;
}

// Typed entries trimmed, blank ones dropped.
QStringList trimmedEntries(const QStringList &entries)
{
    QStringList trimmed;
    for (const QString &entry : entries) {
        const QString text = entry.trimmed();
        if (!text.isEmpty())
            trimmed.append(text);
    }
    return trimmed;
}

// `values` split into those `known` holds and the rest, each without
// duplicates.
std::pair<QStringList, QStringList> splitByKnown(const QStringList &values, const QStringList &known)
{
    // Sorts each value by membership and then dedups both lists: values {"a", "q", "a"} with known
    // {"a"} give ({"a"}, {"q"}).
    QStringList inside;
    QStringList outside;
    for (const QString &value : values)
        (known.contains(value) ? inside : outside).append(value);
    return {uniqued(inside), uniqued(outside)};
}

// One map per option, in the order of Option::all(), holding "value" (the option's id) and "title"
// (the label from the given function).
template<typename Option, typename Label>
QVariantList segments(Label label)
{
    QVariantList list;
    for (const Option &option : Option::all())
        list.append(QVariantMap{{QStringLiteral("value"), option.id()}, {QStringLiteral("title"), label(option)}});
    return list;
}

// The segments with the description of each level, for the caption under
// a tone's title.
QVariantList withDescriptions(QVariantList segments, const std::function<QString(const QString &)> &describe)
{
    // Looks up the description by the segment's "value" id and adds it to the same map.
    for (QVariant &segment : segments) {
        QVariantMap map = segment.toMap();
        map.insert(QStringLiteral("description"), describe(map.value(QStringLiteral("value")).toString()));
        segment = map;
    }
    return segments;
}
} // namespace

PersonaBuilderViewModel::PersonaBuilderViewModel(QString avatarId, std::optional<QString> initialAvatarName,
                                                 PersonaProfileService *personaService,
                                                 std::optional<QList<PersonaPreset>> presets,
                                                 std::optional<QString> selectedPresetId,
                                                 std::optional<PersonaProfileResponse> existingProfile, QObject *parent)
    : QObject(parent)
    , m_avatarId(std::move(avatarId))
    , m_initialAvatarName(std::move(initialAvatarName))
    , m_loadProfileForAvatar(true)
    , m_personaService(personaService)
{
    // The avatar's name becomes the starting name only when there is no existing profile and the
    // trimmed avatar name is not blank.
    if (!existingProfile && m_initialAvatarName && !m_initialAvatarName->trimmed().isEmpty())
        m_archetypeName = *m_initialAvatarName;
    if (presets) {
        m_availablePresets = *presets;
        // The custom entry is always first, ahead of the given presets.
        m_availablePresets.prepend(customPreset());
    }
    m_selectedPresetId = selectedPresetId;
    if (existingProfile) {
        // copyPersona treats CopyForm::A as not B: it takes the record's archetype and copies the
        // lists whole, without the dictionary split.
        copyPersona(*existingProfile, existingProfile->is_custom, CopyForm::A);
        // Only when presets were given and the caller chose no id: match by key, then by archetype
        // name, else use the custom preset.
        if (presets && !m_selectedPresetId)
            m_selectedPresetId = matchingPresetId(*existingProfile, *presets).value_or(customPresetId);
    }
}

PersonaBuilderViewModel::PersonaBuilderViewModel(PersonaProfileService *personaService, QObject *parent)
    : QObject(parent)
    , m_personaService(personaService)
{
}

PersonaBuilderViewModel::PersonaBuilderViewModel(const PersonaTemplateDetailResponse &sharedProfile,
                                                 PersonaProfileService *personaService, QObject *parent)
    : QObject(parent)
    , m_personaService(personaService)
{
    copyPersona(sharedProfile, std::nullopt, CopyForm::A);
    m_selectedPresetId = sharedProfile.preset_key;
    // Template entries can hold texts the dictionaries do not offer; loadInitialData moves these
    // to the typed lists once the dictionaries arrive.
    m_checksEntriesAgainstDictionaries = true;
}

PersonaPreset PersonaBuilderViewModel::customPreset()
{
    // The custom preset has no traits and no interests, so choosing it adds nothing to the
    // request.
    return {customPresetId, QStringLiteral("New custom profile"), QStringLiteral("No preset"),
            QStringLiteral("Start from scratch without using a template."), {}, {}};
}

void PersonaBuilderViewModel::copyPersona(const PersonaRecordFields &record, std::optional<bool> isCustom,
                                          CopyForm form)
{
    // With form B, for a record that is not custom, the trimmed avatar name (if not blank)
    // replaces the record's archetype.
    const QString avatarName = m_initialAvatarName.value_or(QString()).trimmed();
    const bool useAvatarName = form == CopyForm::B && !isCustom.value_or(false) && !avatarName.isEmpty();
    setArchetypeName(useAvatarName ? avatarName : record.archetype);
    setShortDescription(record.background.value_or(QString()));
    setWarmthLevel(ToneLevel::fromToneValue(record.tone_warmth));
    setEnergyLevel(ToneLevel::fromToneValue(record.tone_energy));
    setHumorLevel(ToneLevel::fromToneValue(record.tone_humor_level));
    setEmojiLevel(ToneLevel::fromToneValue(record.tone_emoji_freq));
    // Only with form B and loaded dictionaries: offered entries go to the picked lists and all
    // others to the typed lists, each without duplicates.
    if (form == CopyForm::B && m_dictionaries) {
        const auto [interests, typedInterests] = splitByKnown(record.interests, offeredInterests());
        setSelectedInterests(interests);
        setCustomInterests(typedInterests);
        const auto [topics, typedTopics] = splitByKnown(record.topic_blocked, m_dictionaries->blocked_topics);
        setBlockedTopicsUser(topics);
        setCustomBlockedTopics(typedTopics);
    } else {
        // Otherwise the record's lists, deduplicated, all become picked entries, and both typed
        // lists are cleared.
        setSelectedInterests(uniqued(record.interests));
        setCustomInterests({});
        setBlockedTopicsUser(uniqued(record.topic_blocked));
        setCustomBlockedTopics({});
    }
    setMessageLength(MessageLengthOption::parse(record.msg_length));
    setInitiative(InitiativeOption::parse(record.initiative));
    setSelfDisclosure(SelfDisclosureOption::parse(record.self_disclosure));
    setAddressingStyle(AddressingStyleOption::parse(record.addressing_style));
}

std::optional<QString> PersonaBuilderViewModel::matchingPresetId(const PersonaRecordFields &record,
                                                                 const QList<PersonaPreset> &presets)
{
    // An exact preset_key match wins; failing that, the first preset whose display name equals the
    // archetype is used; failing both, nullopt.
    if (record.preset_key) {
        for (const PersonaPreset &preset : presets) {
            if (preset.id == *record.preset_key)
                return preset.id;
        }
    }
    for (const PersonaPreset &preset : presets) {
        if (preset.displayName == record.archetype)
            return preset.id;
    }
    return std::nullopt;
}

QCoro::Task<> PersonaBuilderViewModel::loadInitialData(CancellationToken token)
{
    // The flag is set only after every fetch succeeds, so a failed or cancelled load can be
    // retried by another start().
    if (m_didLoadInitialData)
        co_return;
    // Two loads would both copy into the state the user is editing.
    if (m_runningLoadToken && !m_runningLoadToken->isCancelled())
        co_return;
    // Each load gets a new number; stopped() compares it so that an older load, resuming after a
    // newer one began, leaves the state alone.
    const quint64 generation = ++m_loadGeneration;
    m_runningLoadToken = token;
    // Both are checked across co_await: the model may be destroyed during a fetch, and a missing
    // service means no fetch, which counts as a failure.
    const QPointer<PersonaBuilderViewModel> self(this);
    const QPointer<PersonaProfileService> service = m_personaService;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    const auto finish = [this] {
        m_runningLoadToken.reset();
        setIsLoading(false);
    };
    const auto fail = [&finish, this](const QString &message) {
        setErrorMessage(message);
        finish();
    };
    // After each fetch: the model may be gone, its wizard closed, or a newer
    // load may own the state now.
    const auto stopped = [&self, &token, &finish, generation] {
        // A destroyed or superseded load returns without calling finish, because the newer load
        // now owns isLoading and m_runningLoadToken.
        if (!self || self->m_loadGeneration != generation)
            return true;
        // A cancelled load clears its own loading state before it stops.
        if (token.isCancelled())
            finish();
        return token.isCancelled();
    };

    std::optional<PersonaDictionariesResponse> dictionaries;
    // Exceptions from the fetch are swallowed; the empty optional below reports the failure.
    try {
        if (service) {
            const PersonaDictionariesResponse fetched = co_await service->fetchDictionaries(token);
            dictionaries = fetched;
        }
    } catch (const std::exception &) {
    }
    if (stopped())
        co_return;
    if (!dictionaries) {
        fail(loadConfigurationFailed);
        co_return;
    }
    // The dictionaries are stored before the presets are fetched, so labels and editing work even
    // if a later fetch fails.
    m_dictionaries = dictionaries;
    Q_EMIT dictionariesChanged();
    // Editing is allowed once dictionaries have loaded, and the flag never goes back to false.
    if (!m_canEdit) {
        m_canEdit = true;
        Q_EMIT canEditChanged();
    }
    // The flag is cleared first, so only the first dictionary load moves entries.
    if (m_checksEntriesAgainstDictionaries) {
        m_checksEntriesAgainstDictionaries = false;
        moveUnofferedToTyped();
    }

    std::optional<QList<PersonaPreset>> presets;
    try {
        if (service) {
            const QList<PersonaPreset> fetched = co_await service->fetchPresets(token);
            presets = fetched;
        }
    } catch (const std::exception &) {
    }
    if (stopped())
        co_return;
    if (!presets) {
        fail(loadDataFailed);
        co_return;
    }
    // The custom entry goes first, as in the avatar constructor.
    setAvailablePresets(QList<PersonaPreset>{customPreset()} + *presets);

    std::optional<PersonaProfileResponse> profile;
    // A fetch that returns no profile still counts as success; only an exception or a missing
    // service fails.
    if (m_loadProfileForAvatar) {
        bool fetchedProfile = false;
        try {
            if (service) {
                const std::optional<PersonaProfileResponse> fetched = co_await service->fetchProfile(m_avatarId, token);
                profile = fetched;
                fetchedProfile = true;
            }
        } catch (const std::exception &) {
        }
        if (stopped())
            co_return;
        if (!fetchedProfile) {
            fail(loadDataFailed);
            co_return;
        }
    }

    m_didLoadInitialData = true;
    if (profile) {
        // A found profile is copied in form B, and its preset is matched among the fetched presets
        // (which do not include the custom entry), falling back to the custom id.
        copyPersona(*profile, profile->is_custom, CopyForm::B);
        setSelectedPresetId(matchingPresetId(*profile, *presets).value_or(customPresetId));
    } else if (m_loadProfileForAvatar) {
        // With no saved profile, the wizard starts from the custom preset with no blocked topics.
        setSelectedPresetId(customPresetId);
        setBlockedTopicsUser({});
        setCustomBlockedTopics({});
    }
    finish();
}

QStringList PersonaBuilderViewModel::offeredInterests() const
{
    // Items of all categories are joined in order; an item listed in two categories appears twice.
    QStringList offered;
    if (m_dictionaries) {
        for (const PersonaInterestCategoryDictResponse &category : m_dictionaries->interest_categories)
            offered += category.items;
    }
    return offered;
}

void PersonaBuilderViewModel::moveUnofferedToTyped()
{
    if (!m_dictionaries)
        return;
    // Picked entries the dictionary does not offer are moved after the existing typed ones,
    // without duplicates; the same is done for blocked topics.
    const auto [interests, typedInterests] = splitByKnown(m_selectedInterests, offeredInterests());
    setSelectedInterests(interests);
    setCustomInterests(uniqued(m_customInterests + typedInterests));
    const auto [topics, typedTopics] = splitByKnown(m_blockedTopicsUser, m_dictionaries->blocked_topics);
    setBlockedTopicsUser(topics);
    setCustomBlockedTopics(uniqued(m_customBlockedTopics + typedTopics));
}

void PersonaBuilderViewModel::goToNextStep()
{
    // The step stays within 1 to totalStepCount; beyond either end, the calls change nothing.
    if (m_currentStep < totalStepCount)
        setCurrentStep(m_currentStep + 1);
}

void PersonaBuilderViewModel::goToPreviousStep()
{
    if (m_currentStep >= 2)
        setCurrentStep(m_currentStep - 1);
}

void PersonaBuilderViewModel::applyPreset(const PersonaPreset &preset)
{
    setSelectedPresetId(preset.id);
    // The custom preset clears the picked interests and topics. A real preset fills interests only
    // while none are picked, so switching presets keeps earlier picks.
    if (preset.id == customPresetId) {
        setSelectedInterests({});
        setBlockedTopicsUser({});
    } else if (m_selectedInterests.isEmpty()) {
        setSelectedInterests(uniqued(preset.interests));
    }
}

void PersonaBuilderViewModel::applyPreset(const QString &presetId)
{
    // An unknown id changes nothing.
    for (const PersonaPreset &preset : m_availablePresets) {
        if (preset.id == presetId) {
            applyPreset(preset);
            return;
        }
    }
}

void PersonaBuilderViewModel::toggleInterest(const QString &topic)
{
    QStringList interests = m_selectedInterests;
    // removeAll returns how many it removed: zero means the topic was absent, so it is added;
    // otherwise every copy is removed.
    if (!interests.removeAll(topic))
        interests.append(topic);
    setSelectedInterests(interests);
}

void PersonaBuilderViewModel::toggleBlockedTopic(const QString &topic)
{
    QStringList topics = m_blockedTopicsUser;
    if (!topics.removeAll(topic))
        topics.append(topic);
    setBlockedTopicsUser(topics);
}

std::optional<PersonaPreset> PersonaBuilderViewModel::selectedPreset() const
{
    // Empty when no id is set or when the id is not among the available presets, for example
    // before the presets load.
    if (!m_selectedPresetId)
        return std::nullopt;
    for (const PersonaPreset &preset : m_availablePresets) {
        if (preset.id == *m_selectedPresetId)
            return preset;
    }
    return std::nullopt;
}

std::optional<PersonaProfileUpdateRequest> PersonaBuilderViewModel::buildProfileRequest() const
{
    // A blank name gives no request, which also keeps Save disabled.
    const QString name = m_archetypeName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const std::optional<PersonaPreset> preset = selectedPreset();

    PersonaProfileUpdateRequest request;
    request.archetype = name;
    // Always sent as custom, even when a real preset is chosen.
    request.is_custom = true;
    if (m_selectedPresetId && *m_selectedPresetId != customPresetId)
        request.preset_key = m_selectedPresetId;
    if (preset)
        request.core_traits = preset->coreTraits;
    // Picked interests replace the preset's interests instead of adding to them; trimmed typed
    // entries follow, then duplicates are removed.
    const QStringList baseInterests =
        !m_selectedInterests.isEmpty() ? m_selectedInterests : (preset ? preset->interests : QStringList());
    request.interests = uniqued(baseInterests + trimmedEntries(m_customInterests));
    const QString description = m_shortDescription.trimmed();
    // A description left blank after trimming falls back to the preset's description, and is
    // omitted when no preset is chosen.
    if (!description.isEmpty())
        request.background = description;
    else if (preset)
        request.background = preset->description;
    request.msg_length = m_messageLength.id();
    request.initiative = m_initiative.id();
    request.self_disclosure = m_selfDisclosure.id();
    request.addressing_style = m_addressingStyle.id();
    // Blocked topics take no default from the preset: only picked and typed topics are sent.
    request.topic_blocked = uniqued(m_blockedTopicsUser + trimmedEntries(m_customBlockedTopics));
    // Each tone is sent as the dictionary's numeric value for its level, or 0.5 if the level is
    // unknown.
    request.tone_warmth = toneValue(m_warmthLevel);
    request.tone_energy = toneValue(m_energyLevel);
    request.tone_humor_level = toneValue(m_humorLevel);
    request.tone_emoji_freq = toneValue(m_emojiLevel);
    return request;
}

std::optional<PersonaToneLevelDictResponse> PersonaBuilderViewModel::toneLevelEntry(ToneLevel level) const
{
    if (!m_dictionaries)
        return std::nullopt;
    for (const PersonaToneLevelDictResponse &entry : m_dictionaries->tone_levels) {
        if (entry.id == level.id())
            return entry;
    }
    return std::nullopt;
}

std::optional<QString> PersonaBuilderViewModel::styleOptionLabel(const QString &id,
                                                                 const QList<PersonaStyleOptionDictResponse> &options)
{
    for (const PersonaStyleOptionDictResponse &option : options) {
        if (option.id == id)
            return option.label;
    }
    return std::nullopt;
}

QString PersonaBuilderViewModel::messageLengthLabel(MessageLengthOption option) const
{
    // The dictionary label for the id, or the raw id before the dictionaries load or when the id
    // is not listed.
    const auto label = m_dictionaries ? styleOptionLabel(option.id(), m_dictionaries->msg_length_options) : std::nullopt;
    return label.value_or(option.id());
}

QString PersonaBuilderViewModel::initiativeLabel(InitiativeOption option) const
{
    const auto label = m_dictionaries ? styleOptionLabel(option.id(), m_dictionaries->initiative_options) : std::nullopt;
    return label.value_or(option.id());
}

QString PersonaBuilderViewModel::selfDisclosureLabel(SelfDisclosureOption option) const
{
    const auto label =
        m_dictionaries ? styleOptionLabel(option.id(), m_dictionaries->self_disclosure_options) : std::nullopt;
    return label.value_or(option.id());
}

QString PersonaBuilderViewModel::addressingStyleLabel(AddressingStyleOption option) const
{
    const auto label =
        m_dictionaries ? styleOptionLabel(option.id(), m_dictionaries->addressing_style_options) : std::nullopt;
    return label.value_or(option.id());
}

QString PersonaBuilderViewModel::toneLevelLabel(ToneLevel level) const
{
    const std::optional<PersonaToneLevelDictResponse> entry = toneLevelEntry(level);
    return entry ? entry->label : level.id();
}

QString PersonaBuilderViewModel::toneDescription(const QString &levelId) const
{
    // An id that ToneLevel does not know, or a level missing from the dictionary, gives an empty
    // description.
    const std::optional<ToneLevel::Kind> kind = ToneLevel::keyFromRawValue(levelId);
    const std::optional<PersonaToneLevelDictResponse> entry = kind ? toneLevelEntry(*kind) : std::nullopt;
    return entry ? entry->description : QString();
}

double PersonaBuilderViewModel::toneValue(ToneLevel level) const
{
    const std::optional<PersonaToneLevelDictResponse> entry = toneLevelEntry(level);
    // 0.5 is used whenever there is no dictionary entry, including before the dictionaries load.
    return entry ? entry->numeric_value : 0.5;
}

QVariantList PersonaBuilderViewModel::availablePresetValues() const
{
    return qmlValues(m_availablePresets);
}

QVariantList PersonaBuilderViewModel::interestCategoryValues() const
{
    // Empty until the dictionaries load, so the interest step shows no categories before then.
    return m_dictionaries ? qmlValues(m_dictionaries->interest_categories) : QVariantList();
}

QStringList PersonaBuilderViewModel::blockedTopicChoices() const
{
    return m_dictionaries ? m_dictionaries->blocked_topics : QStringList();
}

QVariantList PersonaBuilderViewModel::toneOptions() const
{
    // Tone segments carry a description as well as a title, for the caption under each tone's
    // title.
    return withDescriptions(segments<ToneLevel>([this](ToneLevel level) { return toneLevelLabel(level); }),
                            [this](const QString &id) { return toneDescription(id); });
}

QVariantList PersonaBuilderViewModel::messageLengthOptions() const
{
    return segments<MessageLengthOption>([this](MessageLengthOption option) { return messageLengthLabel(option); });
}

QVariantList PersonaBuilderViewModel::initiativeOptions() const
{
    return segments<InitiativeOption>([this](InitiativeOption option) { return initiativeLabel(option); });
}

QVariantList PersonaBuilderViewModel::selfDisclosureOptions() const
{
    return segments<SelfDisclosureOption>([this](SelfDisclosureOption option) { return selfDisclosureLabel(option); });
}

QVariantList PersonaBuilderViewModel::addressingStyleOptions() const
{
    return segments<AddressingStyleOption>(
        [this](AddressingStyleOption option) { return addressingStyleLabel(option); });
}

void PersonaBuilderViewModel::setCurrentStep(int step)
{
    // Each setter passes its field, the new value and the field's change signal to publish.
    publish(this, m_currentStep, step, &PersonaBuilderViewModel::currentStepChanged);
}

void PersonaBuilderViewModel::setAvailablePresets(const QList<PersonaPreset> &presets)
{
    publish(this, m_availablePresets, presets, &PersonaBuilderViewModel::availablePresetsChanged);
}

void PersonaBuilderViewModel::setSelectedPresetId(const std::optional<QString> &id)
{
    publish(this, m_selectedPresetId, id, &PersonaBuilderViewModel::selectedPresetIdChanged);
}

void PersonaBuilderViewModel::setArchetypeName(const QString &name)
{
    publish(this, m_archetypeName, name, &PersonaBuilderViewModel::archetypeNameChanged);
}

void PersonaBuilderViewModel::setShortDescription(const QString &description)
{
    publish(this, m_shortDescription, description, &PersonaBuilderViewModel::shortDescriptionChanged);
}

void PersonaBuilderViewModel::setWarmthLevel(ToneLevel level)
{
    publish(this, m_warmthLevel, level, &PersonaBuilderViewModel::warmthLevelChanged);
}

void PersonaBuilderViewModel::setEnergyLevel(ToneLevel level)
{
    publish(this, m_energyLevel, level, &PersonaBuilderViewModel::energyLevelChanged);
}

void PersonaBuilderViewModel::setHumorLevel(ToneLevel level)
{
    publish(this, m_humorLevel, level, &PersonaBuilderViewModel::humorLevelChanged);
}

void PersonaBuilderViewModel::setEmojiLevel(ToneLevel level)
{
    publish(this, m_emojiLevel, level, &PersonaBuilderViewModel::emojiLevelChanged);
}

namespace {
// A picker's id as its option; an unknown id changes nothing.
template<typename Option, typename Setter>
void setFromId(const QString &id, Setter set)
{
    if (const auto key = Option::keyFromRawValue(id))
        set(Option(*key));
}
} // namespace

void PersonaBuilderViewModel::setWarmthLevelId(const QString &id)
{
    // Takes an id from a QML picker; an id that ToneLevel does not know leaves the level
    // unchanged.
    setFromId<ToneLevel>(id, [this](ToneLevel level) { setWarmthLevel(level); });
}

void PersonaBuilderViewModel::setEnergyLevelId(const QString &id)
{
    setFromId<ToneLevel>(id, [this](ToneLevel level) { setEnergyLevel(level); });
}

void PersonaBuilderViewModel::setHumorLevelId(const QString &id)
{
    setFromId<ToneLevel>(id, [this](ToneLevel level) { setHumorLevel(level); });
}

void PersonaBuilderViewModel::setEmojiLevelId(const QString &id)
{
    setFromId<ToneLevel>(id, [this](ToneLevel level) { setEmojiLevel(level); });
}

void PersonaBuilderViewModel::setSelectedInterests(const QStringList &interests)
{
    publish(this, m_selectedInterests, interests, &PersonaBuilderViewModel::selectedInterestsChanged);
}

void PersonaBuilderViewModel::setCustomInterests(const QStringList &interests)
{
    publish(this, m_customInterests, interests, &PersonaBuilderViewModel::customInterestsChanged);
}

void PersonaBuilderViewModel::setMessageLength(MessageLengthOption option)
{
    publish(this, m_messageLength, option, &PersonaBuilderViewModel::messageLengthChanged);
}

void PersonaBuilderViewModel::setInitiative(InitiativeOption option)
{
    publish(this, m_initiative, option, &PersonaBuilderViewModel::initiativeChanged);
}

void PersonaBuilderViewModel::setSelfDisclosure(SelfDisclosureOption option)
{
    publish(this, m_selfDisclosure, option, &PersonaBuilderViewModel::selfDisclosureChanged);
}

void PersonaBuilderViewModel::setAddressingStyle(AddressingStyleOption option)
{
    publish(this, m_addressingStyle, option, &PersonaBuilderViewModel::addressingStyleChanged);
}

void PersonaBuilderViewModel::setMessageLengthId(const QString &id)
{
    setFromId<MessageLengthOption>(id, [this](MessageLengthOption option) { setMessageLength(option); });
}

void PersonaBuilderViewModel::setInitiativeId(const QString &id)
{
    setFromId<InitiativeOption>(id, [this](InitiativeOption option) { setInitiative(option); });
}

void PersonaBuilderViewModel::setSelfDisclosureId(const QString &id)
{
    setFromId<SelfDisclosureOption>(id, [this](SelfDisclosureOption option) { setSelfDisclosure(option); });
}

void PersonaBuilderViewModel::setAddressingStyleId(const QString &id)
{
    setFromId<AddressingStyleOption>(id, [this](AddressingStyleOption option) { setAddressingStyle(option); });
}

void PersonaBuilderViewModel::setBlockedTopicsUser(const QStringList &topics)
{
    publish(this, m_blockedTopicsUser, topics, &PersonaBuilderViewModel::blockedTopicsUserChanged);
}

void PersonaBuilderViewModel::setCustomBlockedTopics(const QStringList &topics)
{
    publish(this, m_customBlockedTopics, topics, &PersonaBuilderViewModel::customBlockedTopicsChanged);
}

void PersonaBuilderViewModel::setErrorMessage(const std::optional<QString> &message)
{
    publish(this, m_errorMessage, message, &PersonaBuilderViewModel::errorMessageChanged);
}

void PersonaBuilderViewModel::setIsLoading(bool loading)
{
    publish(this, m_isLoading, loading, &PersonaBuilderViewModel::isLoadingChanged);
}
