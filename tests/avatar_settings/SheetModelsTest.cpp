/*
 * Drives the two avatar sheet models against the fixture's fake backend and checks what they
 * expose after each step. RuntimeSheetTest wires a runtime settings sheet to one stored avatar and
 * to a settings service pointed at the backend. NameSheetTest wires a name sheet to the same kind
 * of avatar. Signal spies built with each fixture count dismissRequested and, for names, saved
 * over the whole test. Every asynchronous step is followed by settle(), which waits until the
 * sheet reports no running work, and faults are armed with setFault before the call they are meant
 * to break.
 */
#include "AvatarSettingsFixture.h"

#include "avatar_settings/AvatarNameSheetModel.h"
#include "avatar_settings/AvatarRuntimeSettingsSheetModel.h"

#include <QSignalSpy>

namespace {
// One avatar's runtime settings sheet against the backend.
class RuntimeSheetTest : public AvatarSettingsTest
{
protected:
    // The base SetUp must run first so the backend and its user exist before addAvatar. The
    // service itself is built in its member initializer from the backend's address, so it already
    // exists here.
    void SetUp() override
    {
        AvatarSettingsTest::SetUp();
        avatar = addAvatar(QStringLiteral("avatar-1"));
        sheet.setAvatar(avatar);
        sheet.setSettingsService(&service);
    }

    // Tests wrap this in ASSERT_TRUE, so a sheet that never goes idle stops the test instead of
    // letting it read half-finished state.
    bool settle() { return waitUntil([&] { return !sheet.hasRunningTasks(); }); }

    // The switches in the sheet's order.
    static std::array<bool, 6> switchesOf(const AvatarSettingsResponse &settings)
    {
        // The order is persona profile, dynamic tone, relationships, memory, topic blocking,
        // auto-evaluation, so a failed array comparison shows which index differs.
        return {settings.use_persona_profile, settings.use_dynamic_tone, settings.use_relationships,
                settings.use_memory, settings.use_topic_blocking, settings.use_auto_evaluation};
    }

    AvatarSettingsResponse backendSettings()
    {
        // Reads back through the same service, so a save is judged by what the backend stored, not
        // by what the sheet still holds.
        return awaitTask(service.fetchSettings(avatar.avatarId));
    }

    StoredAvatar avatar;
    AvatarRuntimeSettingsService service{backend.baseUrlText()};
    AvatarRuntimeSettingsSheetModel sheet;
    // The runtime sheet's dismissal is connected through PersonaSheetModel's dismissRequested
    // signal.
    QSignalSpy dismissed{&sheet, &PersonaSheetModel::dismissRequested};
};

class NameSheetTest : public AvatarSettingsTest
{
protected:
    void SetUp() override
    {
        AvatarSettingsTest::SetUp();
        avatar = addAvatar(QStringLiteral("avatar-1"));
        sheet.setAvatar(avatar);
    }

    // The name sheet has no load step, so being idle means only that no save is running.
    bool settle() { return waitUntil([&] { return !sheet.isSaving(); }); }

    QString backendName()
    {
        // Reads the name of the user's first avatar, which is the one added in SetUp.
        return backendAvatars(user).first()[QStringLiteral("name")].toString();
    }

    StoredAvatar avatar;
    AvatarNameSheetModel sheet;
    QSignalSpy saved{&sheet, &AvatarNameSheetModel::saved};
    QSignalSpy dismissed{&sheet, &AvatarNameSheetModel::dismissRequested};
};
} // namespace

TEST_F(RuntimeSheetTest, LoadsTheBackendsSwitchesAndSavesAllSix)
{
    // Before the answer: the sheet's own defaults, and nothing to save yet.
    EXPECT_EQ(switchesOf(sheet.switches()), (std::array{true, true, true, false, true, true}));
    // Nothing has been loaded yet, so save stays disabled even though the sheet shows values.
    EXPECT_FALSE(sheet.isSaveEnabled());
    // Only two fields are set here: persona off and memory on. After the load below, the other
    // four read true.
    AvatarSettingsUpdateRequest stored;
    stored.use_persona_profile = false;
    stored.use_memory = true;
    awaitTask(service.updateSettings(avatar.avatarId, stored));

    // appear() starts the load at once, so isLoading is already true before any event loop runs.
    sheet.appear();
    EXPECT_TRUE(sheet.isLoading());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(sheet.isLoading());
    EXPECT_TRUE(sheet.hasLoaded());
    EXPECT_EQ(switchesOf(sheet.switches()), (std::array{false, true, true, true, true, true}));
    // A successful load alone enables save; no switch has to change.
    EXPECT_TRUE(sheet.isSaveEnabled());

    // Save sends every switch, changed or not, and closes.
    sheet.setUseAutoEvaluation(false);
    sheet.save();
    // Save turns itself off as soon as it starts, before the request finishes.
    EXPECT_FALSE(sheet.isSaveEnabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(dismissed.size(), 1);
    // This is the loaded state with only index 5, auto-evaluation, turned off. All six values
    // reached the backend.
    EXPECT_EQ(switchesOf(backendSettings()), (std::array{false, true, true, true, true, false}));
}

TEST_F(RuntimeSheetTest, AFailedLoadLeavesNothingToSave)
{
    // The next GET on the settings route answers 500.
    backend.setFault(QStringLiteral("GET /avatar-settings/*=500:1"));
    sheet.appear();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load avatar settings."));
    EXPECT_FALSE(sheet.hasLoaded());
    // The defaults are not the backend's values: saving them would overwrite those.
    EXPECT_FALSE(sheet.isSaveEnabled());
    // With nothing loaded, save starts no task and the defaults stay in place.
    sheet.save();
    EXPECT_FALSE(sheet.hasRunningTasks());
    EXPECT_EQ(switchesOf(sheet.switches()), (std::array{true, true, true, false, true, true}));
    // Cancel still dismisses after a failed load.
    sheet.cancel();
    EXPECT_EQ(dismissed.size(), 1);
}

TEST_F(RuntimeSheetTest, FailuresShowTheirTextAndTheNextAttemptClearsIt)
{
    sheet.appear();
    ASSERT_TRUE(settle());
    // Memory is turned on so the test can show that neither a failed save nor any reset touches
    // it.
    sheet.setUseMemory(true);

    backend.setFault(QStringLiteral("PUT /avatar-settings/*=500:1"));
    sheet.save();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save avatar settings."));
    EXPECT_TRUE(sheet.useMemory()); // the user's choice stays
    EXPECT_EQ(dismissed.size(), 0);

    // Each case holds the route suffix to break, the reset member to call through a pointer, and
    // the message it must show.
    struct Case
    {
        const char *route;
        void (AvatarRuntimeSettingsSheetModel::*reset)();
        const char *text;
    };
    const Case cases[] = {
        {"reset-relationship", &AvatarRuntimeSettingsSheetModel::resetRelationship, "Failed to reset relationship."},
        {"reset-tone", &AvatarRuntimeSettingsSheetModel::resetTone, "Failed to reset dynamic tone."},
        {"reset-memory", &AvatarRuntimeSettingsSheetModel::resetMemory, "Failed to reset long-term memory."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        // For the first case this builds "POST
        // /avatar-settings/avatar-1/reset-relationship=500:1", naming the avatar added in SetUp.
        backend.setFault(QStringLiteral("POST /avatar-settings/avatar-1/") + QLatin1String(c.route) + QStringLiteral("=500:1"));
        (sheet.*c.reset)();
        EXPECT_FALSE(sheet.errorMessage()); // cleared as it starts
        ASSERT_TRUE(settle());
        EXPECT_EQ(sheet.errorMessage(), QString::fromUtf8(c.text));
        // Again, and it works: no message, no switch touched, the sheet stays.
        (sheet.*c.reset)();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(sheet.errorMessage());
        EXPECT_TRUE(sheet.useMemory());
        EXPECT_EQ(dismissed.size(), 0);
    }
}

TEST_F(RuntimeSheetTest, SaveWaitsForEveryRunningOperation)
{
    sheet.appear();
    ASSERT_TRUE(settle());
    // The spies are created after the first load, so they count only the changes caused by the
    // resets.
    QSignalSpy loading(&sheet, &AvatarRuntimeSettingsSheetModel::isLoadingChanged);
    QSignalSpy saveEnabled(&sheet, &AvatarRuntimeSettingsSheetModel::isSaveEnabledChanged);
    // Confirmed resets close their confirmation and run side by side.
    sheet.setIsShowingResetToneConfirm(true);
    sheet.resetTone();
    EXPECT_FALSE(sheet.isShowingResetToneConfirm());
    sheet.resetRelationship();
    sheet.resetMemory();
    EXPECT_TRUE(sheet.isLoading());
    ASSERT_TRUE(settle());
    // Whichever ended first, loading fell once, at the end of the last.
    EXPECT_EQ(loading.size(), 2);
    EXPECT_EQ(saveEnabled.size(), 2);
    EXPECT_TRUE(sheet.isSaveEnabled());
}

TEST_F(NameSheetTest, SavesTheTrimmedNameAndHandsItOver)
{
    sheet.appear();
    // Without setInitialName the field starts empty, so save is off.
    EXPECT_EQ(sheet.name(), QString());
    EXPECT_FALSE(sheet.isSaveEnabled());
    // Whitespace alone counts as empty. Save stays disabled, and calling it anyway only sets the
    // required-name message without starting a request.
    sheet.setName(QStringLiteral(" \n\t"));
    EXPECT_FALSE(sheet.isSaveEnabled());
    sheet.save();
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Avatar name is required."));
    EXPECT_FALSE(sheet.isSaving());

    // Surrounding spaces and newlines are trimmed. The trimmed text is what the saved signal
    // carries and what the backend stores.
    sheet.setName(QStringLiteral("  Mia\n"));
    EXPECT_TRUE(sheet.isSaveEnabled());
    sheet.save();
    EXPECT_TRUE(sheet.isSaving());
    EXPECT_FALSE(sheet.isSaveEnabled());
    EXPECT_FALSE(sheet.errorMessage());
    ASSERT_TRUE(settle());
    ASSERT_EQ(saved.size(), 1);
    // This is the first argument of the first saved emission, which is the name handed to the
    // listener.
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("Mia"));
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(backendName(), QStringLiteral("Mia"));
}

TEST_F(NameSheetTest, AFailedSaveKeepsTheTextAndCancelLetsARunningSaveFinish)
{
    // The initial name is copied into the field when the sheet appears.
    sheet.setInitialName(QStringLiteral("Old"));
    sheet.appear();
    EXPECT_EQ(sheet.name(), QStringLiteral("Old"));
    sheet.setName(QStringLiteral("New"));
    // The next PATCH to an avatar answers 500, so the save fails but the typed text is kept.
    backend.setFault(QStringLiteral("PATCH /avatars/*=500:1"));
    sheet.save();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save avatar name."));
    EXPECT_EQ(sheet.name(), QStringLiteral("New"));
    EXPECT_EQ(saved.size(), 0);
    EXPECT_EQ(dismissed.size(), 0);

    sheet.save();
    // The error is cleared as soon as the new save starts.
    EXPECT_FALSE(sheet.errorMessage());
    sheet.cancel(); // closes at once; the request goes on
    EXPECT_EQ(dismissed.size(), 1);
    // The sheet is already dismissed, yet the request still runs to the end and saved fires once.
    ASSERT_TRUE(settle());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("New"));
    EXPECT_EQ(backendName(), QStringLiteral("New"));
}
