/*
 * Tests for PersonaBuilderViewModel, which holds the persona being edited (role name, chosen
 * preset, interest and blocked-topic chips with typed extras, tone levels and style options) and
 * turns it into a PersonaProfileUpdateRequest, and for PersonaBuilderFlowModel, which takes one
 * view model as its child and derives the step counter, which buttons are enabled and the preview
 * texts from it. Plain TEST cases build a model with no service and the two presets defined here,
 * so no dictionaries are ever loaded: labels are raw ids and tone values are 0.5. PersonaTest
 * cases give the model the fixture's service, whose loadInitialData fetches dictionaries, presets
 * and the avatar's profile in that order from the test backend, where setFault makes chosen
 * requests fail.
 */
#include "PersonaFixture.h"

#include "persona/PersonaBuilderFlowModel.h"
#include "persona/PersonaBuilderViewModel.h"
#include "platform/Tasks.h"

#include <QSignalSpy>

namespace {
// PersonaPreset is filled by position: id, then name, label and description made from the id, then
// traits before interests. The name "<id> name" is what profile() below is matched against.
PersonaPreset preset(const QString &id, const QStringList &interests = {}, const QStringList &traits = {})
{
    return {id, id + QStringLiteral(" name"), id + QStringLiteral(" label"), id + QStringLiteral(" description"),
            traits, interests};
}

// "friend" has seven core traits and two interests, "mentor" one of each.
const QList<PersonaPreset> presets{
    preset(QStringLiteral("friend"), {QStringLiteral("Music"), QStringLiteral("Movies")},
           {"kind", "warm", "loyal", "calm", "bright", "funny", "patient"}),
    preset(QStringLiteral("mentor"), {QStringLiteral("Books")}, {QStringLiteral("wise")}),
};

// A builder for an avatar without a profile, offered the presets above.
std::unique_ptr<PersonaBuilderViewModel> builder(std::optional<QString> name = QStringLiteral("Ada"),
                                                 std::optional<PersonaProfileResponse> profile = std::nullopt,
                                                 std::optional<QString> selected = std::nullopt)
{
    // Passes no service, so nothing can be fetched; the argument order is name, service, presets,
    // selected preset id, profile.
    return std::make_unique<PersonaBuilderViewModel>(QStringLiteral("avatar-1"), name, nullptr, presets, selected,
                                                     profile);
}

// A stored profile as the backend would return it. "Music" appears twice so the builder must drop
// the repeat, and the tone values 0.9, 0.33, 0.5 and 0.67 are read as the high, low, medium and
// high levels expected by the test at 462.
PersonaProfileResponse profile(const QString &archetype, bool custom)
{
    PersonaProfileResponse record;
    record.id = QStringLiteral("p");
    record.archetype = archetype;
    record.is_custom = custom;
    record.interests = {QStringLiteral("Music"), QStringLiteral("Chess"), QStringLiteral("Music")};
    record.topic_blocked = {QStringLiteral("Politics"), QStringLiteral("Spiders")};
    record.background = QStringLiteral("Hums while thinking.");
    record.msg_length = QStringLiteral("short");
    record.initiative = QStringLiteral("High"); // not an id: the default
    record.self_disclosure = QStringLiteral("often");
    record.addressing_style = QStringLiteral("you_formal");
    record.tone_warmth = 0.9;
    record.tone_energy = 0.33;
    record.tone_humor_level = 0.5;
    record.tone_emoji_freq = 0.67;
    return record;
}

// A custom profile whose interests and topics each mix one entry the backend offers as a chip
// ("Music", "Politics") with one it does not ("Chess", "Spiders"), which the load test at 518
// expects to be split apart.
PersonaProfileUpdateRequest customPersona(const QString &name)
{
    PersonaProfileUpdateRequest request = PersonaProfileUpdateRequest();
    request.archetype = name;
    request.is_custom = true;
    request.interests = {QStringLiteral("Music"), QStringLiteral("Chess")};
    request.msg_length = QStringLiteral("short");
    request.initiative = QStringLiteral("high");
    request.self_disclosure = QStringLiteral("often");
    request.addressing_style = QStringLiteral("you_formal");
    request.topic_blocked = {QStringLiteral("Politics"), QStringLiteral("Spiders")};
    return request;
}

// Secrets that arrive a turn of the event loop after they are asked for, as
// a system keychain's do.
class DeferringSecretStore : public MemorySecretStore
{
public:
    // Waiting zero milliseconds still suspends until the next turn of the event loop, so a load
    // that reads its tokens through this store is still running when the caller's next statement
    // runs.
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override
    {
        co_await sleepFor(0ms);
        const std::optional<QString> secret = co_await MemorySecretStore::read(service, account);
        co_return secret;
    }
};

// Takes the list by value and sorts the copy, so tests can compare requests whose list order is
// not fixed.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

TEST(PersonaBuilderTest, TheRequestCleansTheTypedListsAndFallsBackOnThePreset)
{
    // Built without a name, so the request cannot be built.
    auto model = builder(std::nullopt);
    EXPECT_FALSE(model->buildProfileRequest()); // no role name
    model->setArchetypeName(QStringLiteral(" \n "));
    // A role name of only blanks and line breaks counts as none.
    EXPECT_FALSE(model->buildProfileRequest());
    model->setArchetypeName(QStringLiteral("  Night owl  "));

    // The custom preset: its description stands in for a blank one.
    model->applyPreset(PersonaBuilderViewModel::customPreset());
    std::optional<PersonaProfileUpdateRequest> request = model->buildProfileRequest();
    ASSERT_TRUE(request);
    // The role name goes into the request trimmed.
    EXPECT_EQ(request->archetype, QStringLiteral("Night owl"));
    EXPECT_EQ(request->background, QStringLiteral("Start from scratch without using a template."));
    EXPECT_TRUE(request->core_traits.isEmpty());
    EXPECT_FALSE(request->preset_key);
    EXPECT_EQ(request->is_custom, true);
    EXPECT_FALSE(request->template_id);
    EXPECT_FALSE(request->tone_friendliness);
    // Without dictionaries each tone is 0.5, and the style fields take their defaults: medium,
    // sometimes and you.
    EXPECT_EQ(request->tone_warmth, 0.5); // no dictionaries
    EXPECT_EQ(request->msg_length, QStringLiteral("medium"));
    EXPECT_EQ(request->self_disclosure, QStringLiteral("sometimes"));
    EXPECT_EQ(request->addressing_style, QStringLiteral("you"));

    // A backend preset: its interests while none are chosen.
    model->applyPreset(presets[0]);
    // With no interests chosen, the request falls back on the preset's interests, traits, key and
    // description.
    model->setSelectedInterests({});
    request = model->buildProfileRequest();
    EXPECT_EQ(request->interests, presets[0].interests);
    EXPECT_EQ(request->core_traits, presets[0].coreTraits);
    EXPECT_EQ(request->preset_key, QStringLiteral("friend"));
    EXPECT_EQ(request->background, presets[0].description);

    model->setShortDescription(QStringLiteral("  Up late.\n"));
    model->setSelectedInterests({QStringLiteral("Chess")});
    // Typed entries are trimmed and blank ones dropped, and an exact repeat of a chosen interest
    // is dropped, while differing case counts as different. "Chess", " Chess ", "chess" and "Go "
    // thus give Chess, chess and Go.
    model->setCustomInterests({QStringLiteral("  "), QStringLiteral(" Chess "), QStringLiteral("chess"),
                               QStringLiteral("Go ")});
    model->setBlockedTopicsUser({QStringLiteral("Politics")});
    // Politics is both a chip and a typed entry and the empty entry is dropped, so each topic is
    // sent once.
    model->setCustomBlockedTopics({QStringLiteral("Politics"), QStringLiteral(""), QStringLiteral(" Spiders")});
    request = model->buildProfileRequest();
    EXPECT_EQ(request->background, QStringLiteral("Up late."));
    EXPECT_EQ(sorted(request->interests), (QStringList{"Chess", "Go", "chess"}));
    EXPECT_EQ(sorted(request->topic_blocked), (QStringList{"Politics", "Spiders"}));
}

TEST(PersonaBuilderTest, ASharedProfileWhosePresetIsGoneKeepsItsKeyButNothingElseOfIt)
{
    PersonaTemplateDetailResponse shared;
    shared.archetype = QStringLiteral("Navigator");
    shared.preset_key = QStringLiteral("retired_preset");
    shared.interests = {QStringLiteral("Maps")};
    shared.topic_blocked = {QStringLiteral("Politics")};
    shared.msg_length = QStringLiteral("long");
    shared.initiative = QStringLiteral("low");
    shared.self_disclosure = QStringLiteral("never");
    shared.addressing_style = QStringLiteral("you");
    shared.tone_warmth = 0.1;
    shared.tone_energy = 0.9;
    shared.tone_humor_level = 0.5;
    shared.tone_emoji_freq = 0.5;
    // Built from a shared template with no presets offered, so the preset key cannot be found
    // among them.
    PersonaBuilderViewModel model(shared, nullptr);
    EXPECT_EQ(model.selectedPresetId(), QStringLiteral("retired_preset"));
    EXPECT_EQ(model.archetypeName(), QStringLiteral("Navigator"));
    // Warmth 0.1 reads as low and energy 0.9 as high.
    EXPECT_EQ(model.warmthLevel().kind(), ToneLevelKind::low);
    EXPECT_EQ(model.energyLevel().kind(), ToneLevelKind::high);
    EXPECT_EQ(model.messageLength().key(), MessageLengthKey::long_);
    EXPECT_EQ(model.selectedInterests(), QStringList{QStringLiteral("Maps")});
    EXPECT_EQ(model.blockedTopicsUser(), QStringList{QStringLiteral("Politics")});
    // With no dictionaries loaded, the template's interests and topics all stay chosen chips; none
    // are moved to typed entries.
    EXPECT_TRUE(model.customBlockedTopics().isEmpty());
    EXPECT_FALSE(model.loadProfileForAvatar());

    const std::optional<PersonaProfileUpdateRequest> request = model.buildProfileRequest();
    ASSERT_TRUE(request);
    // The unknown key is still sent, but without its preset there are no traits or description to
    // fill in.
    EXPECT_EQ(request->preset_key, QStringLiteral("retired_preset"));
    EXPECT_TRUE(request->core_traits.isEmpty());
    EXPECT_FALSE(request->background);
}

TEST(PersonaBuilderTest, PickingPresetsKeepsWhatTheUserTyped)
{
    auto model = builder();
    // Choosing a preset while no interests are chosen selects the preset's ones, here "Books".
    model->applyPreset(presets[1]);
    EXPECT_EQ(model->selectedInterests(), QStringList{QStringLiteral("Books")});
    model->applyPreset(presets[0]); // chosen interests stay
    EXPECT_EQ(model->selectedInterests(), QStringList{QStringLiteral("Books")});
    model->setCustomInterests({QStringLiteral("chess")});
    model->setBlockedTopicsUser({QStringLiteral("Politics")});
    model->setCustomBlockedTopics({QStringLiteral("spiders")});
    // The custom preset clears the chosen chips of both lists but keeps what was typed.
    model->applyPreset(PersonaBuilderViewModel::customPresetId);
    EXPECT_EQ(model->selectedPresetId(), PersonaBuilderViewModel::customPresetId);
    EXPECT_TRUE(model->selectedInterests().isEmpty());
    EXPECT_TRUE(model->blockedTopicsUser().isEmpty());
    EXPECT_EQ(model->customInterests(), QStringList{QStringLiteral("chess")});
    EXPECT_EQ(model->customBlockedTopics(), QStringList{QStringLiteral("spiders")});

    // Toggling adds a missing interest and removes a present one, so Music goes in and out and
    // only Art remains.
    model->toggleInterest(QStringLiteral("Music"));
    model->toggleInterest(QStringLiteral("Art"));
    model->toggleInterest(QStringLiteral("Music"));
    EXPECT_EQ(model->selectedInterests(), QStringList{QStringLiteral("Art")});

    // Moving is clamped to steps 1 through 6 in both directions.
    for (int i = 0; i < 8; ++i)
        model->goToNextStep();
    EXPECT_EQ(model->currentStep(), 6);
    for (int i = 0; i < 8; ++i)
        model->goToPreviousStep();
    EXPECT_EQ(model->currentStep(), 1);
}

TEST(PersonaBuilderTest, TheAvatarInitialiserProposesTheNameOrCopiesTheProfile)
{
    // The given name is kept as it stands, blanks and all; only an all-blank name becomes empty.
    EXPECT_EQ(builder(QStringLiteral(" Ada "))->archetypeName(), QStringLiteral(" Ada ")); // unchanged
    EXPECT_EQ(builder(QStringLiteral("  "))->archetypeName(), QString());
    auto fresh = builder();
    // The custom preset comes ahead of the two given ones, and with no profile no preset is
    // chosen.
    ASSERT_EQ(fresh->availablePresets().size(), 3);
    EXPECT_EQ(fresh->availablePresets().first(), PersonaBuilderViewModel::customPreset());
    EXPECT_FALSE(fresh->selectedPresetId());

    // A profile: copied as it stands, its preset found by its display name.
    auto copied = builder(QStringLiteral("Ada"), profile(QStringLiteral("mentor name"), false));
    EXPECT_EQ(copied->archetypeName(), QStringLiteral("mentor name"));
    EXPECT_EQ(copied->selectedPresetId(), QStringLiteral("mentor"));
    EXPECT_EQ(copied->shortDescription(), QStringLiteral("Hums while thinking."));
    // The repeated "Music" is kept once, and all three entries stay chips, so nothing becomes a
    // typed entry.
    EXPECT_EQ(sorted(copied->selectedInterests()), (QStringList{"Chess", "Music"}));
    EXPECT_TRUE(copied->customInterests().isEmpty());
    EXPECT_EQ(copied->warmthLevel().kind(), ToneLevelKind::high);
    EXPECT_EQ(copied->energyLevel().kind(), ToneLevelKind::low);
    EXPECT_EQ(copied->humorLevel().kind(), ToneLevelKind::medium);
    EXPECT_EQ(copied->emojiLevel().kind(), ToneLevelKind::high);
    // "High" is not an initiative id, so the default medium is used.
    EXPECT_EQ(copied->initiative().key(), InitiativeKey::medium);
    EXPECT_EQ(copied->addressingStyle().key(), AddressingStyleKey::youFormal);

    // No preset matches: the custom one; a given selection is kept.
    EXPECT_EQ(builder(QStringLiteral("Ada"), profile(QStringLiteral("Stranger"), true))->selectedPresetId(),
              PersonaBuilderViewModel::customPresetId);
    // A preset id given to the constructor is kept over the one matched from the profile.
    EXPECT_EQ(builder(QStringLiteral("Ada"), profile(QStringLiteral("mentor name"), false), QStringLiteral("friend"))
                  ->selectedPresetId(),
              QStringLiteral("friend"));
}

TEST(PersonaBuilderTest, WithoutDictionariesLabelsAreRawIdsAndTonesAreOneHalf)
{
    auto model = builder();
    // With no dictionaries, each label is the option's own id.
    EXPECT_EQ(model->messageLengthLabel(MessageLengthKey::short_), QStringLiteral("short"));
    EXPECT_EQ(model->addressingStyleLabel(AddressingStyleKey::youFormal), QStringLiteral("you_formal"));
    EXPECT_EQ(model->toneLevelLabel(ToneLevelKind::high), QStringLiteral("high"));
    // There is no dictionary entry for a tone level and no description for one, so both come back
    // empty.
    EXPECT_FALSE(model->toneLevelEntry(ToneLevelKind::low));
    EXPECT_EQ(model->toneValue(ToneLevelKind::high), 0.5);
    EXPECT_EQ(model->toneDescription(QStringLiteral("low")), QString());
    // Three segments are still offered, in the order of their ids, the third being "often".
    const QVariantList segments = model->selfDisclosureOptions();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[2].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("often"));
    EXPECT_EQ(PersonaBuilderViewModel::styleOptionLabel(
                  QStringLiteral("a"), {{QStringLiteral("a"), QString(), QString()}, {QStringLiteral("a"), "x", ""}}),
              QString()); // the first entry, even with an empty label

    // QML writes options by id; an unknown id changes nothing.
    model->setInitiativeId(QStringLiteral("high"));
    model->setInitiativeId(QStringLiteral("extreme"));
    EXPECT_EQ(model->initiative().key(), InitiativeKey::high);
}

TEST_F(PersonaTest, LoadingFillsTheBuilderFromTheBackend)
{
    // An avatar without a profile: the custom preset, nothing to avoid.
    PersonaBuilderViewModel fresh(avatar.avatarId, QStringLiteral("Ada"), service.get(), std::nullopt, std::nullopt,
                                  std::nullopt);
    // The blocked topic is set before loading; an avatar without a profile starts from the custom
    // preset with no topics, so loading clears it.
    fresh.setBlockedTopicsUser({QStringLiteral("Politics")});
    awaitTask(fresh.loadInitialData());
    EXPECT_TRUE(fresh.didLoadInitialData());
    EXPECT_TRUE(fresh.canEdit());
    EXPECT_FALSE(fresh.isLoading());
    EXPECT_FALSE(fresh.errorMessage());
    EXPECT_EQ(fresh.selectedPresetId(), PersonaBuilderViewModel::customPresetId);
    EXPECT_TRUE(fresh.blockedTopicsUser().isEmpty());
    // Seven presets counting the custom one that always comes first.
    EXPECT_EQ(fresh.availablePresets().size(), 7);
    // Now dictionaries supply the labels and values, such as "Short", 0.85 for a high tone and a
    // tone description.
    EXPECT_EQ(fresh.messageLengthLabel(MessageLengthKey::short_), QStringLiteral("Short"));
    EXPECT_EQ(fresh.toneValue(ToneLevelKind::high), 0.85);
    EXPECT_EQ(fresh.toneDescription(QStringLiteral("medium")), QStringLiteral("Balanced."));

    // A custom profile: known interests and topics become chips, the rest typed entries.
    awaitTask(service->updateProfile(avatar.avatarId, customPersona(QStringLiteral("Strategist"))));
    PersonaBuilderViewModel custom(avatar.avatarId, QStringLiteral("Ada"), service.get(), std::nullopt, std::nullopt,
                                   std::nullopt);
    awaitTask(custom.loadInitialData());
    EXPECT_EQ(custom.archetypeName(), QStringLiteral("Strategist"));
    EXPECT_EQ(custom.selectedInterests(), QStringList{QStringLiteral("Music")});
    EXPECT_EQ(custom.customInterests(), QStringList{QStringLiteral("Chess")});
    EXPECT_EQ(custom.blockedTopicsUser(), QStringList{QStringLiteral("Politics")});
    EXPECT_EQ(custom.customBlockedTopics(), QStringList{QStringLiteral("Spiders")});
    EXPECT_EQ(custom.selectedPresetId(), PersonaBuilderViewModel::customPresetId);

    // A preset profile: its preset, and the avatar's name as the role name,
    // though the profile's own showed first.
    const PersonaProfileResponse preset = awaitTask(service->assignPreset(avatar.avatarId, QStringLiteral("calm_mentor")));
    PersonaBuilderViewModel followed(avatar.avatarId, QStringLiteral(" Ada "), service.get(),
                                     awaitTask(service->fetchPresets()), std::nullopt, preset);
    // Before loading, the role name is the profile's archetype; loading then replaces it with the
    // avatar's name, trimmed from " Ada " to "Ada".
    EXPECT_EQ(followed.archetypeName(), QStringLiteral("Calm Mentor"));
    EXPECT_EQ(followed.selectedPresetId(), QStringLiteral("calm_mentor"));
    awaitTask(followed.loadInitialData());
    EXPECT_EQ(followed.archetypeName(), QStringLiteral("Ada"));
    EXPECT_EQ(followed.selectedPresetId(), QStringLiteral("calm_mentor"));
    // The formal addressing style comes from the assigned preset's profile.
    EXPECT_EQ(followed.addressingStyle().key(), AddressingStyleKey::youFormal);

    // Loaded once: a second load changes nothing, edits included.
    followed.setArchetypeName(QStringLiteral("Edited"));
    awaitTask(followed.loadInitialData());
    EXPECT_EQ(followed.archetypeName(), QStringLiteral("Edited"));
}

TEST_F(PersonaTest, LoadingFailuresLeaveTheBuilderAsFarAsItGot)
{
    // No name and no presets, so everything this model shows comes from the loads below.
    PersonaBuilderViewModel model(avatar.avatarId, std::nullopt, service.get(), std::nullopt, std::nullopt,
                                  std::nullopt);
    // Dictionaries are fetched first, so when they fail nothing else is fetched and editing stays
    // off.
    backend.setFault(QStringLiteral("/persona/dictionaries=500:1"));
    awaitTask(model.loadInitialData());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to load persona configuration."));
    EXPECT_FALSE(model.canEdit());
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.availablePresets().isEmpty());

    // The dictionaries from this attempt stay, so editing is allowed although the presets failed.
    backend.setFault(QStringLiteral("/persona/presets=500:1"));
    awaitTask(model.loadInitialData());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to load persona data."));
    EXPECT_TRUE(model.canEdit());
    EXPECT_TRUE(model.availablePresets().isEmpty());

    // Presets now arrive before the profile request fails, so the seven presets stay while the
    // load still counts as not done.
    backend.setFault(QStringLiteral("GET /persona/avatar-1=500:1"));
    awaitTask(model.loadInitialData());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to load persona data."));
    EXPECT_EQ(model.availablePresets().size(), 7);
    EXPECT_FALSE(model.didLoadInitialData());

    // Since no earlier attempt finished, this call runs the whole load again instead of being
    // ignored.
    awaitTask(model.loadInitialData()); // starts again, and succeeds
    EXPECT_TRUE(model.didLoadInitialData());
    EXPECT_FALSE(model.errorMessage());
}

TEST(PersonaBuilderFlowTest, NavigationFollowsTheStepsRules)
{
    PersonaBuilderFlowModel flow;
    // The model is released because setViewModel makes the flow its parent, and the flow then
    // deletes it.
    auto *model = builder(QString()).release();
    flow.setViewModel(model);
    EXPECT_EQ(model->parent(), &flow);
    // The counter shows the model's current step out of six.
    EXPECT_EQ(flow.stepCounterText(), QStringLiteral("Step 1 of 6"));
    // Nothing loaded: no dictionaries, so nothing may be pressed yet.
    model->setArchetypeName(QStringLiteral("Ada"));
    EXPECT_TRUE(flow.canGoToNextStep());
    EXPECT_FALSE(flow.isNextEnabled());
    EXPECT_FALSE(flow.isBackEnabled());
}

TEST_F(PersonaTest, TheWizardMovesSavesAndPreviews)
{
    PersonaBuilderFlowModel flow;
    // Built with only a service; the flow owns it as at 578.
    auto *model = new PersonaBuilderViewModel(service.get());
    flow.setViewModel(model);
    QSignalSpy finished(&flow, &PersonaBuilderFlowModel::finished);
    QSignalSpy dismissed(&flow, &PersonaBuilderFlowModel::dismissRequested);
    // start begins the initial load, so the model reports loading at once and Next stays off until
    // it ends.
    flow.start();
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(flow.isNextEnabled());
    ASSERT_TRUE(waitUntil([&] { return model->didLoadInitialData(); }));

    // The role name needs a character other than blanks and line breaks, so " x" is the first
    // value that enables Next.
    model->setArchetypeName(QStringLiteral(" \n"));
    EXPECT_FALSE(flow.isNextEnabled());
    model->setArchetypeName(QStringLiteral("  "));
    EXPECT_FALSE(flow.isNextEnabled());
    model->setArchetypeName(QStringLiteral(" x"));
    EXPECT_TRUE(flow.isNextEnabled());
    flow.goNext();
    EXPECT_EQ(model->currentStep(), 2);
    EXPECT_TRUE(flow.isBackEnabled());
    EXPECT_FALSE(flow.isNextEnabled()); // no preset yet
    model->applyPreset(PersonaBuilderViewModel::customPresetId);
    EXPECT_TRUE(flow.isNextEnabled());

    // The preview of the custom preset without a description.
    model->setArchetypeName(QString());
    EXPECT_TRUE(flow.hasPreviewHeader());
    EXPECT_EQ(flow.previewTitle(), QStringLiteral("New custom profile"));
    EXPECT_EQ(flow.previewDescription(), QStringLiteral("Start from scratch without using a template."));
    EXPECT_EQ(flow.previewCoreTraits(), QString());
    // Every tone is medium after loading, so the tone preview names that level four times.
    EXPECT_EQ(flow.previewTone(), QStringLiteral("Warmth: medium, energy: medium, humor: medium, emojis: medium"));
    // Options are written by id; the preview shows their dictionary labels, so "you_formal" reads
    // as "formal".
    model->setAddressingStyleId(QStringLiteral("you_formal"));
    model->setMessageLengthId(QStringLiteral("long"));
    EXPECT_EQ(flow.previewStyle(),
              QStringLiteral("Message length: long, initiative: medium, self-disclosure: sometimes, addressing: formal"));
    EXPECT_EQ(flow.previewAvoidedTopics(), QString());
    model->toggleBlockedTopic(QStringLiteral("Politics"));
    // The typed " spiders " is trimmed and the typed "Politics" repeats the chosen chip, so two
    // topics remain.
    model->setCustomBlockedTopics({QStringLiteral(" spiders "), QStringLiteral("Politics")});
    EXPECT_EQ(flow.previewAvoidedTopics(), QStringLiteral("Politics, spiders"));

    // A backend preset: at most five traits, seven interests, each once.
    model->applyPreset(QStringLiteral("witty_companion"));
    model->setSelectedInterests({}); // none chosen: the preset's
    model->setArchetypeName(QStringLiteral("   "));
    EXPECT_EQ(flow.previewTitle(), QStringLiteral("   ")); // not trimmed for the test
    // No interests chosen and none typed, so the preview lists the preset's interests.
    EXPECT_EQ(flow.previewInterests(), QStringLiteral("Video games, Movies, Theatre, Science"));
    // The preset's four interests plus the typed ones, less the repeated "Movies", make nine; the
    // preview stops at seven.
    model->setCustomInterests({QStringLiteral("Movies"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                               QStringLiteral("d"), QStringLiteral("e")});
    EXPECT_EQ(flow.previewInterests().split(QStringLiteral(", ")).size(), 7);
    model->toggleInterest(QStringLiteral("Music"));
    // Once an interest is chosen the preset's are no longer used: Music plus the six typed entries
    // is exactly seven.
    EXPECT_EQ(flow.previewInterests(), QStringLiteral("Music, Movies, a, b, c, d, e"));
    EXPECT_EQ(flow.previewCoreTraits(), QStringLiteral("playful, clever, curious, upbeat"));

    // Steps forward until the flow reports its last step, the sixth.
    while (!flow.isLastStep())
        flow.goNext();
    EXPECT_EQ(flow.stepCounterText(), QStringLiteral("Step 6 of 6"));
    model->setArchetypeName(QStringLiteral(" "));
    EXPECT_FALSE(flow.isSaveEnabled());
    // Saving with a blank role name only sets the error and emits neither signal.
    flow.saveProfile();
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Failed to save persona profile."));
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(dismissed.size(), 0);

    model->setArchetypeName(QStringLiteral("Jester"));
    EXPECT_TRUE(flow.isSaveEnabled());
    // A valid save emits finished once with the request and asks once to be dismissed.
    flow.saveProfile();
    EXPECT_FALSE(model->errorMessage());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(dismissed.size(), 1);
    // The single signal argument holds the request wrapped in a QVariant, so it is unwrapped
    // twice.
    const auto request = finished.first().first().value<QVariant>().value<PersonaProfileUpdateRequest>();
    EXPECT_EQ(request.archetype, QStringLiteral("Jester"));
    EXPECT_EQ(request.preset_key, QStringLiteral("witty_companion"));
    EXPECT_EQ(request.tone_warmth, 0.5);
    EXPECT_EQ(request.msg_length, QStringLiteral("long"));
}

TEST_F(PersonaTest, ASharedProfilesEntriesThatNoChipOffersBecomeTypedOnes)
{
    PersonaTemplateDetailResponse shared;
    shared.id = QStringLiteral("t");
    shared.archetype = QStringLiteral("Collector");
    shared.interests = {QStringLiteral("Music"), QStringLiteral("Knitting")};
    shared.topic_blocked = {QStringLiteral("Politics"), QStringLiteral("Spiders")};
    shared.msg_length = QStringLiteral("short");
    shared.initiative = QStringLiteral("low");
    shared.self_disclosure = QStringLiteral("never");
    shared.addressing_style = QStringLiteral("you");
    // Built from the template with the service; the typed interests are set before loading, and
    // both differ from "Knitting" only by case or not at all.
    PersonaBuilderViewModel model(shared, service.get());
    model.setCustomInterests({QStringLiteral("knitting"), QStringLiteral("Knitting")});
    awaitTask(model.loadInitialData());
    ASSERT_TRUE(model.didLoadInitialData());
    // What has a chip stays chosen; the rest can be seen and removed as typed entries.
    EXPECT_EQ(model.selectedInterests(), QStringList{QStringLiteral("Music")});
    EXPECT_EQ(model.customInterests(), (QStringList{QStringLiteral("knitting"), QStringLiteral("Knitting")}));
    EXPECT_EQ(model.blockedTopicsUser(), QStringList{QStringLiteral("Politics")});
    EXPECT_EQ(model.customBlockedTopics(), QStringList{QStringLiteral("Spiders")});
    const std::optional<PersonaProfileUpdateRequest> request = model.buildProfileRequest();
    ASSERT_TRUE(request);
    // Knitting and knitting differ in case and are both sent, with Music once.
    EXPECT_EQ(sorted(request->interests), (QStringList{"Knitting", "Music", "knitting"}));
    EXPECT_EQ(sorted(request->topic_blocked), (QStringList{"Politics", "Spiders"}));
}

TEST_F(PersonaTest, OneInitialLoadAtATime)
{
    PersonaBuilderViewModel model(avatar.avatarId, QStringLiteral("Ada"), service.get(), std::nullopt, std::nullopt,
                                  std::nullopt);
    QList<bool> loadedWhenLoadingEnded;
    // Records, each time loading ends, whether the initial load counted as done.
    QObject::connect(&model, &PersonaBuilderViewModel::isLoadingChanged, [&] {
        if (!model.isLoading())
            loadedWhenLoadingEnded.append(model.didLoadInitialData());
    });

    // A second load while the first runs leaves it alone.
    CancellationToken first;
    // The first load runs with its own token and stays pending until awaited.
    QCoro::Task<> running = model.loadInitialData(first);
    EXPECT_TRUE(model.isLoading());
    // A second call while the first runs returns an already finished task and starts nothing.
    EXPECT_TRUE(model.loadInitialData().isReady());
    awaitTask(std::move(running));
    EXPECT_TRUE(model.didLoadInitialData());

    // A load whose wizard went away gives way to the next one, and leaves
    // its loading state to it. The abandoned one is still on its way (its
    // secrets come a turn of the event loop later) when the next starts.
    DeferringSecretStore slowSecrets;
    // Tokens are saved to and read through the deferring store, so the next load is suspended
    // after it starts.
    SecretStore::setSharedForTesting(&slowSecrets);
    awaitTask(TokenStore::save(AuthTokens{user.accessToken, user.refreshToken, QStringLiteral("Bearer"), 3600}));
    PersonaBuilderViewModel other(avatar.avatarId, QStringLiteral("Ada"), service.get(), std::nullopt, std::nullopt,
                                  std::nullopt);
    QObject::connect(&other, &PersonaBuilderViewModel::isLoadingChanged, [&] {
        if (!other.isLoading())
            loadedWhenLoadingEnded.append(other.didLoadInitialData());
    });
    CancellationToken gone;
    QCoro::Task<> abandoned = other.loadInitialData(gone);
    // The token is cancelled while the abandoned load is still suspended on its secrets.
    gone.cancel();
    EXPECT_FALSE(abandoned.isReady());
    QCoro::Task<> replacing = other.loadInitialData();
    EXPECT_FALSE(replacing.isReady());
    // The abandoned load ends without clearing the loading flag, which now belongs to the
    // replacing load.
    awaitTask(std::move(abandoned));
    EXPECT_TRUE(other.isLoading()); // still the replacing load's
    awaitTask(std::move(replacing));
    EXPECT_TRUE(other.didLoadInitialData());
    EXPECT_FALSE(other.isLoading());
    // Exactly two loads ended their loading, both finished; the abandoned one added no entry.
    EXPECT_EQ(loadedWhenLoadingEnded, (QList<bool>{true, true}));
    // Puts back the fixture's own store so later tests read their tokens from it.
    SecretStore::setSharedForTesting(&secrets);
}

TEST_F(PersonaTest, TheStepsTakeNoInputWhileLoading)
{
    PersonaBuilderFlowModel flow;
    auto *model = new PersonaBuilderViewModel(avatar.avatarId, QStringLiteral("Ada"), service.get(), std::nullopt,
                                              std::nullopt, std::nullopt);
    flow.setViewModel(model);
    flow.start();
    // While the initial load runs the steps take no input; editing turns on once it has finished.
    EXPECT_FALSE(flow.isEditingEnabled());
    ASSERT_TRUE(waitUntil([&] { return model->didLoadInitialData(); }));
    EXPECT_TRUE(flow.isEditingEnabled());
}
