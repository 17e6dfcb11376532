/*
 * Tests the avatar settings overview. They cover how relationship stages and percentages are
 * shown, and how AvatarSettingsViewModel builds cards from the avatar library and the backend's
 * overview answer. They also cover how later answers are merged, how failures become alerts, and
 * how stale or late loads are ignored, using HeldReplyRelay to delay a reply. Further tests check
 * the sheets and popovers that card actions open, and creation-time formatting. The OverviewTest
 * fixture gives each test a fresh view model bound to the fixture's library.
 */
#include "AvatarSettingsFixture.h"
#include "HeldReplyRelay.h"

#include "avatar_settings/AvatarSettingsViewModel.h"
#include "avatar_settings/RelationshipDisplay.h"
#include "platform/Tasks.h"
#include "support/ViewSymbols.h"
#include "persona/PersonaProfileUpdateRequest.h"

#include <QImage>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {
// Closeness and trust default to 0.5 when only the stage matters.
RelationshipStateResponse relationship(const QString &stage, double closeness = 0.5, double trust = 0.5)
{
    RelationshipStateResponse state;
    state.stage = stage;
    state.closeness = closeness;
    state.trust = trust;
    return state;
}

// Omitting persona or state leaves that part of the entry at its default, so the entry carries no
// persona summary or no relationship.
AvatarOverviewResponse entry(const QString &avatarId, std::optional<QString> name,
                             std::optional<QString> persona = std::nullopt,
                             std::optional<RelationshipStateResponse> state = std::nullopt)
{
    AvatarOverviewResponse overview;
    overview.avatar.rpm_avatar_id = avatarId;
    overview.avatar.name = std::move(name);
    if (persona)
        overview.persona_summary = AvatarPersonaSummaryResponse{*persona, true, std::nullopt};
    overview.relationship = std::move(state);
    return overview;
}

// The avatars overview over the library and the backend.
class OverviewTest : public AvatarSettingsTest
{
protected:
    void SetUp() override
    {
        AvatarSettingsTest::SetUp();
        view = std::make_unique<AvatarSettingsViewModel>();
        view->setWebViewManager(library.get());
    }

    void TearDown() override
    {
        // The view was handed library.get(), so it is destroyed before the base teardown runs.
        view.reset();
        AvatarSettingsTest::TearDown();
    }

    // Reports success as the absence of an alert after the load task finishes.
    bool load()
    {
        awaitTask(view->loadOverview());
        return !view->showingAlert();
    }

    const AvatarCardState &card(int row) const { return view->cards()->cards().at(row); }

    QStringList cardNames() const
    {
        QStringList names;
        for (const AvatarCardState &state : view->cards()->cards())
            names.append(state.displayName());
        return names;
    }

    std::unique_ptr<AvatarSettingsViewModel> view;
};
} // namespace

TEST(AvatarSettingsSymbolsTest, EverySymbolTheViewsNameIsInTheIconSet)
{
    // Requires at least 9 symbols named by the views to be found in the icon set.
    EXPECT_GE(expectSymbolsInIconSet(QStringLiteral(":/Murrowvane/AvatarSettings")), 9);
}

TEST(RelationshipDisplayTest, StagesColoursAndLabels)
{
    using Colour = RelationshipDisplay::StageColor;
    // Each row holds the stage string, its expected colour and its label. Labels capitalise each
    // underscore-separated word, so "close_FRIEND" reads "Close Friend". Stages outside the known
    // lower-case set, including "Friend" and the empty string, come out purple.
    const std::tuple<const char *, Colour, const char *> stages[] = {
        {"unknown", Colour::gray, "Unknown"},
        {"stranger", Colour::gray, "Stranger"},
        {"acquaintance", Colour::blue, "Acquaintance"},
        {"casual", Colour::blue, "Casual"},
        {"familiar", Colour::blue, "Familiar"},
        {"friendly", Colour::green, "Friendly"},
        {"companion", Colour::green, "Companion"},
        {"friend", Colour::green, "Friend"},
        {"Friend", Colour::purple, "Friend"}, // compared exactly
        {"best_friend", Colour::purple, "Best Friend"},
        {"close_FRIEND", Colour::purple, "Close Friend"},
        {"", Colour::purple, ""},
    };
    for (const auto &[stage, colour, label] : stages) {
        EXPECT_EQ(RelationshipDisplay::stageColor(QString::fromUtf8(stage)), colour) << stage;
        EXPECT_EQ(RelationshipDisplay::stageLabel(QString::fromUtf8(stage)), QString::fromUtf8(label)) << stage;
    }
}

TEST(RelationshipDisplayTest, PercentagesRoundHalvesAwayFromZeroAndOverallStaysWithinTheScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Halves round away from zero, so 0.125 shows "13" and 0.375 shows "38". Overall is the mean,
    // clamped to 0..100: (1.25 + −0.004) / 2 = 0.623 gives 62, and (1.2 + 1.0) / 2 = 1.1 gives
    // 100. NaN, infinities and 1e300 show "—".
    const std::tuple<double, double, const char *, const char *, int> cases[] = {
        // closeness, trust, closeness text, trust text, overall
        {0.125, 0.375, "13", "38", 25},
        {1.2, 1.0, "120", "100", 100},
        {1.25, -0.004, "125", "0", 62},
        {-0.5, -0.2, "-50", "-20", 0},
        {nan, 0.8, "—", "80", 0},
        {infinity, 0.5, "—", "50", 100},
        {infinity, -infinity, "—", "—", 0},
        {1e300, 0.0, "—", "0", 100},
    };
    for (const auto &[closeness, trust, closenessText, trustText, overall] : cases) {
        const RelationshipDisplay display(relationship(QStringLiteral("friend"), closeness, trust));
        SCOPED_TRACE(testing::Message() << closeness << " " << trust);
        EXPECT_EQ(display.closenessText(), QString::fromUtf8(closenessText));
        EXPECT_EQ(display.trustText(), QString::fromUtf8(trustText));
        EXPECT_EQ(display.overallPercent(), overall);
        EXPECT_GE(display.overallFraction(), 0.0);
        EXPECT_LE(display.overallFraction(), 1.0);
    }
    // The tooltip joins the stage label and both percentages on separate lines.
    EXPECT_EQ(RelationshipDisplay(relationship(QStringLiteral("close_friend"), 0.125, 0.375)).tooltipText(),
              QStringLiteral("Relationship: Close Friend\nCloseness: 13%\nTrust: 38%"));
}

TEST_F(OverviewTest, CardsFollowTheLibrarysOrderWithWhatTheBackendKnows)
{
    // Surrounding spaces are trimmed from names, and an avatar without a name shows as "Unnamed
    // avatar".
    const StoredAvatar first = addAvatar(QStringLiteral("avatar-b"), QStringLiteral("  Mia  "));
    const StoredAvatar second = addAvatar(QStringLiteral("avatar-a"), QStringLiteral("Noor"));
    const StoredAvatar third = addAvatar(QStringLiteral("avatar-c"));
    PersonaProfileService personas(backend.baseUrlText());
    awaitTask(personas.assignPreset(QStringLiteral("avatar-a"), QStringLiteral("calm_mentor")));
    befriend(QStringLiteral("avatar-b"), 3);
    // The second library avatar becomes active, so card 1 is the one expected to be highlighted
    // and active.
    library->setActiveAvatar(second.id);

    ASSERT_TRUE(load());
    EXPECT_EQ(view->avatarCount(), 3);
    EXPECT_EQ(cardNames(), (QStringList{"Mia", "Noor", "Unnamed avatar"}));
    EXPECT_FALSE(card(0).hasCharacter());
    EXPECT_EQ(card(1).characterText(), QStringLiteral("Character: Calm Mentor"));
    ASSERT_TRUE(card(0).relationship);
    EXPECT_EQ(card(0).relationship->stageLabel(),
              RelationshipDisplay::stageLabel(companion().relationship(backendId(QStringLiteral("avatar-b")))->stage));
    // Only avatar-b was befriended, so avatar-a's card has no relationship pill.
    EXPECT_FALSE(card(1).relationship);
    EXPECT_EQ(std::make_tuple(card(0).isHighlighted(), card(1).isHighlighted(), card(1).isActive),
              std::make_tuple(false, true, true));
    // Thumbnails that are no pictures show the placeholder; real ones show.
    EXPECT_TRUE(card(2).thumbnailUrl.isEmpty());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Writing a real PNG at the thumbnail path makes the next load show it instead of the
    // placeholder.
    ASSERT_TRUE(picture.save(library->fileURL(third.thumbnailFileName).toLocalFile(), "PNG"));
    ASSERT_TRUE(load());
    EXPECT_EQ(card(2).thumbnailUrl, library->fileURL(third.thumbnailFileName));
    EXPECT_FALSE(card(2).createdText.isEmpty());

    // Relationships switched off: the next answer drops the pill, the name
    // and character stay.
    AvatarSettingsUpdateRequest off;
    off.use_relationships = false;
    // Turns relationships off for avatar-b on the backend before reloading.
    awaitTask(AvatarRuntimeSettingsService(backend.baseUrlText()).updateSettings(QStringLiteral("avatar-b"), off));
    ASSERT_TRUE(load());
    EXPECT_FALSE(card(0).relationship);
    EXPECT_EQ(cardNames(), (QStringList{"Mia", "Noor", "Unnamed avatar"}));

    // A click on a card makes it active, without telling the backend.
    view->selectAvatar(first.idText());
    EXPECT_EQ(library->activeAvatarId(), first.id);
    EXPECT_TRUE(card(0).isActive);
    EXPECT_FALSE(card(1).isActive);
}

TEST_F(OverviewTest, ApplyingAnAnswerKeepsNamesDropsPersonasAndReplacesRelationships)
{
    // The first answer: "a" has everything, "b" has no relationship, and "c" has a blank name.
    view->applyOverview({entry("a", "Mia", "Coach", relationship("friend")), entry("b", "Noor", "Scout"),
                         entry("c", " ", std::nullopt, relationship("stranger"))});
    // The second answer lists "b" twice. The later entry wins for names, personas and
    // relationships. Blank names never overwrite or add, so "a" keeps "Mia" and "c" is never
    // named. Personas and relationships are replaced wholesale, so those of "a" and "c" drop.
    view->applyOverview({entry("a", QStringLiteral(" \n"), std::nullopt), entry("b", std::nullopt, "Guide"),
                         entry("b", "Noor 2", "Guide 2", relationship("casual"))});
    EXPECT_EQ(view->avatarNames(), (QHash<QString, QString>{{"a", "Mia"}, {"b", "Noor 2"}}));
    EXPECT_EQ(view->personaNames(), (QHash<QString, QString>{{"b", "Guide 2"}}));
    ASSERT_EQ(view->relationshipSummaries().keys(), QStringList{"b"});
    EXPECT_EQ(view->relationshipSummaries().value("b").stage, QStringLiteral("casual"));
}

TEST_F(OverviewTest, AFailedLoadShowsTheAlertAndOnlyTheLatestLoadCounts)
{
    addAvatar(QStringLiteral("avatar-1"), QStringLiteral("Mia"));
    ASSERT_TRUE(load());
    // The backend now fails the overview request, and the load is expected to raise the alert.
    backend.setFault(QStringLiteral("GET /avatars/overview=500:1"));
    awaitTask(view->loadOverview());
    EXPECT_TRUE(view->showingAlert());
    EXPECT_TRUE(view->alertMessage().startsWith(QStringLiteral("Failed to load avatars overview: ")));
    EXPECT_GT(view->alertMessage().size(), QStringLiteral("Failed to load avatars overview: ").size());
    // A failed load leaves names from the earlier successful load in place.
    EXPECT_EQ(view->avatarNames().value(QStringLiteral("avatar-1")), QStringLiteral("Mia")); // kept
    view->setShowingAlert(false);

    // A failing load overtaken by another: its answer, held back until the
    // later one is in, is stale. (Requests are signed only for the
    // configured backend, so the relay is the configured one.)
    HeldReplyRelay relay(backend.port());
    QJsonObject configuration = Environment::values();
    // Points API_BASE_URL at the relay, so services built fromEnvironment() and request signing
    // both go through it.
    configuration.insert(QStringLiteral("API_BASE_URL"), relay.baseURL());
    Environment::setValuesForTesting(configuration);
    AvatarSettingsViewModel relayed(relay.baseURL());
    relayed.setWebViewManager(library.get());
    // Holds the answer to the next overview request, which is the first load below.
    relay.hold("GET /avatars/overview ");
    backend.setFault(QStringLiteral("GET /avatars/overview=500:1"));
    QCoro::Task<> overtaken = relayed.loadOverview();
    // Waits until the backend's failing answer has reached the relay and is being held.
    ASSERT_TRUE(waitUntil([&] { return relay.hasHeldAnswer(); }));
    AvatarUpdateRequest rename;
    rename.name = QStringLiteral("Noor");
    // This PATCH passes straight through, because the relay only holds the one request it matched.
    awaitTask(AvatarService::fromEnvironment().updateAvatar(QStringLiteral("avatar-1"), rename));
    // The pattern was cleared on the first match, so this second load's answer arrives unheld and
    // shows the new name.
    awaitTask(relayed.loadOverview());
    EXPECT_EQ(relayed.avatarNames().value(QStringLiteral("avatar-1")), QStringLiteral("Noor"));
    // Releases the stale failing answer; the overtaken load must finish without raising an alert.
    relay.release();
    awaitTask(std::move(overtaken));
    EXPECT_FALSE(relayed.showingAlert());

    // Nor does an answer that arrives after the screen went away.
    rename.name = QStringLiteral("Ines");
    awaitTask(AvatarService::fromEnvironment().updateAvatar(QStringLiteral("avatar-1"), rename));
    QCoro::Task<> late = relayed.loadOverview();
    // The screen goes away before the answer arrives, so the rename to "Ines" must not reach the
    // names.
    relayed.disappear();
    awaitTask(std::move(late));
    EXPECT_EQ(relayed.avatarNames().value(QStringLiteral("avatar-1")), QStringLiteral("Noor"));
}

TEST_F(OverviewTest, AReopenedOverviewWhoseLoadFailsKeepsWhatWasShownAndLogsIt)
{
    addAvatar(QStringLiteral("avatar-1"), QStringLiteral("Mia"));
    awaitTask(view->personaService()->assignPreset(QStringLiteral("avatar-1"), QStringLiteral("calm_mentor")));
    befriend(QStringLiteral("avatar-1"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(card(0).relationship);

    // The window closes, and opens again while the backend fails.
    view.reset();
    backend.setFault(QStringLiteral("GET /avatars/overview=500:1"));
    LogCapture log;
    view = std::make_unique<AvatarSettingsViewModel>();
    view->setWebViewManager(library.get());
    EXPECT_FALSE(load());
    EXPECT_TRUE(view->alertMessage().startsWith(QStringLiteral("Failed to load avatars overview: ")));
    // The failure is logged exactly once, with the view's prefix in front of the alert message.
    EXPECT_EQ(log.count(QStringLiteral("⚠️ AvatarSettingsView: ") + view->alertMessage()), 1)
        << log.lines().join('\n').toStdString();
    // The reopened view still shows the name, character and relationship from the earlier
    // successful load, despite its own failed load.
    EXPECT_EQ(cardNames(), QStringList{QStringLiteral("Mia")});
    EXPECT_EQ(card(0).characterText(), QStringLiteral("Character: Calm Mentor"));
    EXPECT_TRUE(card(0).relationship);

    // Another user of this run starts from nothing.
    view.reset();
    // After another user signs in, a new view model has no names or personas.
    user = signIn(QStringLiteral("second@murrowvane.local"));
    view = std::make_unique<AvatarSettingsViewModel>();
    view->setWebViewManager(library.get());
    EXPECT_TRUE(view->avatarNames().isEmpty());
    EXPECT_TRUE(view->personaNames().isEmpty());
}

TEST_F(OverviewTest, TheLibrarysFailuresBecomeTheAlert)
{
    library->setErrorMessage(QStringLiteral("Failed to reload avatar: gone"));
    QSignalSpy shown(view.get(), &AvatarSettingsViewModel::showingAlertChanged);
    view->appear(); // the failure already there shows at once
    EXPECT_TRUE(view->showingAlert());
    EXPECT_EQ(view->alertMessage(), QStringLiteral("Failed to reload avatar: gone"));
    view->setShowingAlert(false);
    // Clearing the library's error hides the alert, and a new error shows it again without another
    // appear().
    library->setErrorMessage(QString());
    EXPECT_FALSE(view->showingAlert());
    library->setErrorMessage(QStringLiteral("Failed to save avatars: disk full"));
    EXPECT_TRUE(view->showingAlert());
    EXPECT_EQ(view->alertMessage(), QStringLiteral("Failed to save avatars: disk full"));
}

TEST_F(OverviewTest, TheCreatorsNewAvatarIsNamedThenGivenAPersonaOnce)
{
    const StoredAvatar fresh = addAvatar(QStringLiteral("fresh"));
    const StoredAvatar named = addAvatar(QStringLiteral("named"), QStringLiteral("Mia"));
    const StoredAvatar notSet = addAvatar(QStringLiteral("not-set"), QStringLiteral("Noor"));
    const StoredAvatar complete = addAvatar(QStringLiteral("complete"), QStringLiteral("Ines"));
    ASSERT_TRUE(load());
    // A persona of "not set" is expected to count as no persona, so that avatar still gets the
    // persona sheet.
    view->applyOverview({entry("not-set", "Noor", "not set"), entry("complete", "Ines", "Coach")});
    QList<StoredAvatar> avatars = library->avatars();
    // A loading copy of fresh under a new id, added so the library holds an avatar that is still
    // loading.
    StoredAvatar loading = fresh;
    loading.id = QUuid::createUuid();
    loading.isLoading = true;
    avatars.append(loading);
    library->setAvatars(avatars);
    QSignalSpy nameSheet(view.get(), &AvatarSettingsViewModel::selectedAvatarForNameChanged);
    QSignalSpy personaSheet(view.get(), &AvatarSettingsViewModel::selectedAvatarForPersonaChanged);

    // Still loading, or not in the library: nothing, and not remembered.
    view->handleUpdatedAvatar(loading.id);
    view->handleUpdatedAvatar(QUuid::createUuid());
    view->handleUpdatedAvatar(std::nullopt);
    EXPECT_EQ(nameSheet.size() + personaSheet.size(), 0);
    EXPECT_TRUE(view->avatarsWithPersonaSheetShown().isEmpty());

    // An avatar without a name gets the name sheet; named avatars lacking a persona get the
    // persona sheet, and complete gets neither.
    view->handleUpdatedAvatar(fresh.id);
    EXPECT_EQ(view->selectedAvatarForName(), fresh);
    view->handleUpdatedAvatar(named.id);
    EXPECT_EQ(view->selectedAvatarForPersona(), named);
    view->handleUpdatedAvatar(notSet.id);
    EXPECT_EQ(view->selectedAvatarForPersona(), notSet);
    view->handleUpdatedAvatar(complete.id);
    // Fresh already had its sheet, so this second call opens nothing, and the counts stay at 1 and
    // 2.
    view->handleUpdatedAvatar(fresh.id); // once per avatar
    EXPECT_EQ(nameSheet.size(), 1);
    EXPECT_EQ(personaSheet.size(), 2);

    // Saving the name leads to the persona sheet of the same avatar.
    view->nameSheetSaved(QVariant::fromValue(fresh), QStringLiteral("Ada"));
    EXPECT_EQ(view->avatarNames().value(QStringLiteral("fresh")), QStringLiteral("Ada"));
    EXPECT_EQ(view->selectedAvatarForPersona(), fresh);
    EXPECT_EQ(card(0).displayName(), QStringLiteral("Ada"));
}

TEST_F(OverviewTest, TheCardsButtonsAndPopovers)
{
    const StoredAvatar blank = addAvatar(QStringLiteral("blank"), QStringLiteral("   "));
    const StoredAvatar mia = addAvatar(QStringLiteral("mia"), QStringLiteral("Mia"));
    ASSERT_TRUE(load());

    view->openPersona(blank.idText()); // no name yet: the name sheet first
    EXPECT_EQ(view->selectedAvatarForName(), blank);
    EXPECT_FALSE(view->selectedAvatarForPersona());
    view->openPersona(mia.idText());
    EXPECT_EQ(view->selectedAvatarForPersona(), mia);
    view->openRuntimeSettings(mia.idText());
    EXPECT_EQ(view->selectedAvatarForRuntimeSettings(), mia);
    // A null value stands for the sheet closing and clears the selection.
    view->setSelectedAvatarForRuntimeSettingsValue(QVariant()); // the sheet closed
    EXPECT_FALSE(view->selectedAvatarForRuntimeSettings());

    // The persona sheet's callbacks keep the cards current.
    view->personaProfileSaved(QStringLiteral("mia"), QStringLiteral("Coach"));
    view->personaNameChanged(QStringLiteral("mia"), QStringLiteral("Mia B"));
    EXPECT_EQ(card(1).characterText(), QStringLiteral("Character: Coach"));
    EXPECT_EQ(card(1).displayName(), QStringLiteral("Mia B"));
    view->personaProfileDeleted(QStringLiteral("mia"));
    EXPECT_FALSE(card(1).hasCharacter());

    // One relationship popover at a time; a late close of another leaves it.
    view->showRelationshipInfo(QStringLiteral("blank"));
    view->showRelationshipInfo(QStringLiteral("mia"));
    // The popover shown is mia's, so this late close of blank leaves it open.
    view->relationshipInfoClosed(QStringLiteral("blank"));
    EXPECT_EQ(view->relationshipInfoAvatarId(), QStringLiteral("mia"));
    view->relationshipInfoClosed(QStringLiteral("mia"));
    EXPECT_TRUE(view->relationshipInfoAvatarId().isEmpty());
    view->setNamePopover(QStringLiteral("mia"), true);
    EXPECT_EQ(view->showingNamePopoverValue().value(QStringLiteral("mia")), true);

    // The creator: for a new avatar with its history cleared, or on this one.
    library->avatarSettings()->setEditingAvatarId(QStringLiteral("mia"));
    view->createAvatar();
    EXPECT_TRUE(library->isWebViewVisible());
    EXPECT_FALSE(library->avatarSettings()->config().editingAvatarId);
    EXPECT_EQ(library->pendingClearHistory(), true);
    library->hideWebView();
    // Editing targets this avatar and keeps its history.
    view->editAvatar(mia.idText());
    EXPECT_EQ(library->avatarSettings()->config().editingAvatarId, QStringLiteral("mia"));
    EXPECT_EQ(library->pendingClearHistory(), false);
    library->hideWebView();

    // Deleting goes at once, through the library; its card goes with it.
    view->deleteAvatar(blank.idText());
    EXPECT_EQ(view->avatarCount(), 1);
    EXPECT_EQ(card(0).avatar.id, mia.id);
    // Reloading marks the card as loading, and selecting a loading avatar leaves the active avatar
    // unchanged.
    view->reloadAvatar(mia.idText());
    EXPECT_TRUE(card(0).isLoading());
    view->selectAvatar(mia.idText()); // loading: not made active
    EXPECT_NE(library->activeAvatarId(), mia.id);
    // Lets the reload started above finish before teardown.
    EXPECT_TRUE(waitForSettled());
}

TEST(AvatarCardStateTest, TheCreationTimeReadsAsAMediumDateAndAShortTime)
{
    const QDateTime created(QDate(2025, 3, 1), QTime(9, 15, 42), Qt::LocalTime);
    const QString american = AvatarCardState::formatCreatedAt(created, QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the start and the end are compared, so the characters between the minutes and "AM" are
    // not checked.
    EXPECT_TRUE(american.startsWith(QStringLiteral("Mar 1, 2025, 9:15"))) << american.toStdString();
    EXPECT_TRUE(american.endsWith(QStringLiteral("AM"))) << american.toStdString();
    // The C locale puts the day before the month and uses a 24-hour clock with a leading zero.
    EXPECT_EQ(AvatarCardState::formatCreatedAt(created, QLocale::c()), QStringLiteral("1 Mar 2025, 09:15"));
}
