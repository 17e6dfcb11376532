/*
 * Drives the two persona sheet models directly, with no view, against the fixture's backend and
 * persona service. A test sets up a model, calls appear() to load it, waits with settle() until no
 * task is running, and then checks three things: the model's properties, the spies on its signals,
 * and what the backend stored, read back through call() or the service. Faults set on the backend
 * make chosen requests fail, so the tests can check each error message and what each sheet keeps
 * after a failure. AvatarSheetTest covers one avatar's choice, renaming, wizard saves and deletes.
 * SharedSheetTest covers listing, creating, editing and deleting shared profiles.
 */
#include "PersonaFixture.h"

#include "persona/AvatarPersonaSettingsSheetModel.h"
#include "persona/SharedProfilesSheetModel.h"

#include <QSignalSpy>

namespace {
// Polls until the model reports no running task. A false result means the wait ended while a task
// was still running, so callers wrap it in ASSERT_TRUE and a stuck load or save stops the test.
bool settle(PersonaSheetModel &model)
{
    return waitUntil([&] { return !model.hasRunningTasks(); });
}

// The persona sheet of the fixture's avatar, with a spy on each callback.
class AvatarSheetTest : public PersonaTest
{
protected:
    // The initial name "Ada" is the baseline that later setAvatarName calls are compared against.
    // The first test shows that a padded "  Ada\n" still counts as no change against it.
    void SetUp() override
    {
        PersonaTest::SetUp();
        sheet.setAvatar(avatar);
        sheet.setInitialAvatarName(QStringLiteral("Ada"));
        sheet.setPersonaService(service.get());
    }

    // ASSERT_TRUE inside a void helper returns only from this helper. A load that never ends
    // therefore marks the test failed, but the calling test body keeps running.
    void open()
    {
        sheet.appear();
        ASSERT_TRUE(settle(sheet));
    }

    // Reads the avatar's persona straight from the backend, bypassing the sheet, so tests check
    // what was actually written. When no profile exists the body carries a detail message instead,
    // as the rename test checks.
    QJsonObject backendProfile() { return json(call("GET", QStringLiteral("/persona/") + avatar.avatarId)); }

    AvatarPersonaSettingsSheetModel sheet;
    // Each spy records emissions in order. first().first() is the first argument of the first
    // emission, for example the archetype name passed with profileSaved.
    QSignalSpy renamed{&sheet, &AvatarPersonaSettingsSheetModel::avatarNameSaved};
    QSignalSpy saved{&sheet, &AvatarPersonaSettingsSheetModel::profileSaved};
    QSignalSpy deleted{&sheet, &AvatarPersonaSettingsSheetModel::profileDeleted};
    QSignalSpy dismissed{&sheet, &AvatarPersonaSettingsSheetModel::dismissRequested};
};

// The shared profiles sheet wired to the fixture's service. Profiles made with create() go
// straight through the service, so the sheet's rows only show them after its next load.
class SharedSheetTest : public PersonaTest
{
protected:
    void SetUp() override
    {
        PersonaTest::SetUp();
        sheet.setPersonaService(service.get());
    }

    // Returns the new shared profile's id. The given name becomes its archetype, which is what
    // listed() reports.
    QString create(const QString &name) { return awaitTask(service->createTemplate(persona(name))).id; }

    // Archetype names of the rows the sheet holds, in the sheet's order, so comparing whole lists
    // against it also checks the ordering.
    QStringList listed() const
    {
        QStringList names;
        for (const PersonaTemplateSummaryResponse &summary : sheet.templates())
            names.append(summary.archetype);
        return names;
    }

    SharedProfilesSheetModel sheet;
    QSignalSpy changed{&sheet, &SharedProfilesSheetModel::sharedProfilesChanged};
};
} // namespace

TEST_F(AvatarSheetTest, AnAvatarWithoutAProfileLoadsQuietlyAndSavesOnlyChanges)
{
    // First load of an avatar with no profile: presets arrive, but there is no profile, no error
    // and no selection, so Save starts disabled.
    open();
    EXPECT_EQ(sheet.avatarName(), QStringLiteral("Ada"));
    EXPECT_GE(sheet.presets().size(), 6);
    EXPECT_TRUE(sheet.templates().isEmpty());
    EXPECT_FALSE(sheet.currentProfile());
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_FALSE(sheet.selectedPresetID());
    EXPECT_FALSE(sheet.isSaveEnabled());

    sheet.setAvatarName(QStringLiteral("  Ada\n"));
    EXPECT_FALSE(sheet.hasChanges()); // only white space around it
    // A blank name trims to empty. From here save() refuses at once with a message and starts no
    // task, even though a preset is chosen.
    sheet.setAvatarName(QStringLiteral("   "));
    sheet.selectPreset(QStringLiteral("calm_mentor"));
    EXPECT_FALSE(sheet.isSaveEnabled()); // a name is required
    sheet.save();
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Avatar name is required."));
    EXPECT_FALSE(sheet.hasRunningTasks());

    // Back to the loaded choice: nothing to save.
    sheet.setAvatarName(QStringLiteral("Ada"));
    // A template followed by a preset leaves only the preset selected, because the two selections
    // exclude each other.
    sheet.selectTemplate(QStringLiteral("t"));
    sheet.selectPreset(QStringLiteral("calm_mentor"));
    EXPECT_FALSE(sheet.selectedTemplateID());
    // The name is back at its baseline, so the preset alone makes this a change. The save
    // therefore emits profileSaved with the preset's display name, dismisses, and sends no rename.
    EXPECT_TRUE(sheet.isSaveEnabled());
    sheet.save();
    ASSERT_TRUE(settle(sheet));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("Calm Mentor"));
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(renamed.size(), 0);
    EXPECT_EQ(backendProfile().value(QStringLiteral("preset_key")).toString(), QStringLiteral("calm_mentor"));
}

TEST_F(AvatarSheetTest, TheLoadedProfileSelectsItsPresetOrSharedProfile)
{
    // One shared profile exists up front for the cases that assign it or point at it.
    const QString sharedId = awaitTask(service->createTemplate(persona(QStringLiteral("Coach")))).id;
    // Each case stores a profile through the service, and then a new sheet loads it. preset and
    // shared hold the expected selections, with an empty optional meaning none, and customCard
    // says whether the custom card shows.
    struct Case
    {
        const char *what;
        std::function<void()> store;
        std::optional<QString> preset;
        std::optional<QString> shared;
        bool customCard;
    };
    // The last two cases store a profile with no preset key, so the sheet matches a preset by the
    // stored archetype name: "Calm Mentor" selects calm_mentor, and "Nobody" selects nothing.
    const Case cases[] = {
        {"preset by key", [&] { awaitTask(service->assignPreset(avatar.avatarId, "tech_buddy")); }, "tech_buddy", {}, false},
        {"shared profile", [&] { awaitTask(service->assignTemplate(avatar.avatarId, sharedId)); }, {}, sharedId, false},
        {"custom", [&] { awaitTask(service->updateProfile(avatar.avatarId, persona("Mine"))); }, {}, {}, true},
        {"custom and shared", [&] {
             // A custom profile that also names a template: the sheet shows the custom card and
             // selects the shared row at the same time.
             PersonaProfileUpdateRequest both = persona("Mine");
             both.template_id = sharedId;
             awaitTask(service->updateProfile(avatar.avatarId, both));
         }, {}, sharedId, true},
        {"preset by name", [&] { awaitTask(service->updateProfile(avatar.avatarId, persona("Calm Mentor", false))); },
         "calm_mentor", {}, false},
        {"no preset matches", [&] { awaitTask(service->updateProfile(avatar.avatarId, persona("Nobody", false))); },
         {}, {}, false},
    };
    // The cases run in order against the same avatar, and each store replaces the one before.
    // Every case therefore loads into a new model, so nothing is carried over from the previous
    // case.
    for (const Case &c : cases) {
        c.store();
        AvatarPersonaSettingsSheetModel fresh;
        fresh.setAvatar(avatar);
        fresh.setPersonaService(service.get());
        fresh.appear();
        ASSERT_TRUE(settle(fresh)) << c.what;
        EXPECT_EQ(fresh.selectedPresetID(), c.preset) << c.what;
        EXPECT_EQ(fresh.selectedTemplateID(), c.shared) << c.what;
        EXPECT_EQ(fresh.hasCustomProfile(), c.customCard) << c.what;
        // Right after a load the selection equals the baseline, whatever was selected, so nothing
        // counts as a change.
        EXPECT_FALSE(fresh.hasChanges()) << c.what;
    }
}

TEST_F(AvatarSheetTest, RenamingGoesFirstAndAFailedRenameStopsTheSave)
{
    open();
    sheet.setAvatarName(QStringLiteral(" Grace "));
    // The rename's PATCH fails, and save() stops before it assigns the preset. No signal fires,
    // the sheet is not dismissed, and the backend still has no profile.
    backend.setFault(QStringLiteral("PATCH /avatars*=500:1"));
    sheet.selectPreset(QStringLiteral("calm_mentor"));
    sheet.save();
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save avatar name."));
    EXPECT_EQ(renamed.size(), 0);
    EXPECT_EQ(saved.size(), 0);
    EXPECT_EQ(dismissed.size(), 0);
    EXPECT_EQ(backendProfile().value(QStringLiteral("detail")).toString(), QStringLiteral("No persona profile"));

    // The rename succeeds, the assignment fails: the sheet stays, and the
    // next Save renames again since the baseline name is unchanged.
    backend.setFault(QStringLiteral("PUT /persona/avatar-1=500:1"));
    // The name and the preset both still differ from the baseline. This save repeats the rename,
    // which now succeeds, and then fails on the PUT; the preset selection survives for another
    // try.
    sheet.save();
    ASSERT_TRUE(settle(sheet));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.first().first().toString(), QStringLiteral("Grace"));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save persona profile."));
    EXPECT_EQ(sheet.selectedPresetID(), QStringLiteral("calm_mentor"));
    EXPECT_EQ(dismissed.size(), 0);
    // With no fault left in the way, the rename is sent a second time and the assignment succeeds.
    // profileSaved and dismissRequested each fire once.
    sheet.save();
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(renamed.size(), 2);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(dismissed.size(), 1);

    // A name-only save closes once the rename succeeded.
    AvatarPersonaSettingsSheetModel other;
    // A second model loads the avatar on its own, and only its name is changed before it saves.
    other.setAvatar(avatar);
    other.setPersonaService(service.get());
    QSignalSpy otherDismissed(&other, &PersonaSheetModel::dismissRequested);
    other.appear();
    ASSERT_TRUE(settle(other));
    other.setAvatarName(QStringLiteral("Hopper"));
    other.save();
    ASSERT_TRUE(settle(other));
    EXPECT_EQ(otherDismissed.size(), 1);
    // Reads the avatar list from the backend to confirm the rename landed. The test checks the
    // first avatar in that list.
    const QJsonArray avatars = QJsonDocument::fromJson(call("GET", QStringLiteral("/avatars")).body).array();
    EXPECT_EQ(avatars.first()[QStringLiteral("name")].toString(), QStringLiteral("Hopper"));
}

TEST_F(AvatarSheetTest, LeavingACustomProfileAsksFirst)
{
    // Gives the avatar a custom profile before the load, so the sheet opens with the custom card.
    awaitTask(service->updateProfile(avatar.avatarId, persona(QStringLiteral("Mine"))));
    open();
    ASSERT_TRUE(sheet.hasCustomProfile());

    sheet.setAvatarName(QStringLiteral("Grace")); // a name change alone never asks
    sheet.selectPreset(QStringLiteral("creative_muse"));
    // Moving from the custom profile to a preset makes save() stop at a confirmation dialog and
    // send nothing yet.
    sheet.save();
    EXPECT_TRUE(sheet.isShowingCustomOverwriteDialog());
    EXPECT_FALSE(sheet.hasRunningTasks());
    sheet.setIsShowingCustomOverwriteDialog(false); // Cancel
    // Cancelling keeps the chosen preset and leaves the stored profile custom, so the user can
    // confirm on a later Save.
    EXPECT_EQ(sheet.selectedPresetID(), QStringLiteral("creative_muse"));
    EXPECT_TRUE(backendProfile().value(QStringLiteral("is_custom")).toBool());

    sheet.save();
    ASSERT_TRUE(sheet.isShowingCustomOverwriteDialog());
    // Confirming closes the dialog and runs the save, which renames and then assigns the preset in
    // one pass.
    sheet.replaceCustomProfile();
    EXPECT_FALSE(sheet.isShowingCustomOverwriteDialog());
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(renamed.size(), 1);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(backendProfile().value(QStringLiteral("preset_key")).toString(), QStringLiteral("creative_muse"));
}

TEST_F(AvatarSheetTest, TheWizardsProfileIsSavedAndShownAfterAReload)
{
    open();
    sheet.selectPreset(QStringLiteral("calm_mentor"));
    // The caller owns the returned builder. It is seeded with the avatar, the initial name and the
    // preset currently selected on the sheet.
    std::unique_ptr<PersonaBuilderViewModel> builder(sheet.makeBuilderViewModel());
    EXPECT_EQ(builder->avatarId(), avatar.avatarId);
    EXPECT_EQ(builder->initialAvatarName(), QStringLiteral("Ada"));
    EXPECT_EQ(builder->selectedPresetId(), QStringLiteral("calm_mentor"));
    // The wizard offers exactly one entry more than the sheet's preset list.
    EXPECT_EQ(builder->availablePresets().size(), sheet.presets().size() + 1);

    // Finishing the wizard stores the profile as custom but keeps the sheet open. profileSaved
    // fires with the archetype, the preset selection is cleared, and the custom card shows the new
    // profile.
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Lighthouse keeper"))));
    ASSERT_TRUE(settle(sheet));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("Lighthouse keeper"));
    EXPECT_EQ(dismissed.size(), 0);
    ASSERT_TRUE(sheet.hasCustomProfile());
    EXPECT_EQ(sheet.currentProfile()->archetype, QStringLiteral("Lighthouse keeper"));
    EXPECT_FALSE(sheet.selectedPresetID());

    // A failing write from the wizard reports the save error and emits no further profileSaved.
    backend.setFault(QStringLiteral("PUT /persona/avatar-1=500:1"));
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Lost"))));
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save persona profile."));
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(AvatarSheetTest, TheCustomProfileBecomesASharedOneOrIsDeleted)
{
    awaitTask(service->updateProfile(avatar.avatarId, persona(QStringLiteral("Mine"))));
    open();
    QSignalSpy notice(&sheet, &AvatarPersonaSettingsSheetModel::isShowingSaveAsSharedAlertChanged);
    // The first call succeeds and raises the notice. The notice is cleared before each later call
    // so that the test can tell whether that call raised it again.
    sheet.saveCustomProfileAsShared();
    ASSERT_TRUE(settle(sheet));
    EXPECT_TRUE(sheet.isShowingSaveAsSharedAlert());
    sheet.setIsShowingSaveAsSharedAlert(false);
    sheet.saveCustomProfileAsShared();
    ASSERT_TRUE(settle(sheet));
    // Two calls made two shared copies of "Mine". Neither copy becomes the avatar's selection, and
    // neither counts as a profile save.
    ASSERT_EQ(sheet.templates().size(), 2);
    EXPECT_EQ(sheet.templates().first().archetype, QStringLiteral("Mine"));
    EXPECT_FALSE(sheet.selectedTemplateID()); // listed, not chosen
    EXPECT_EQ(saved.size(), 0);

    // A failed create says so; a create whose list reload fails is still
    // reported done (a retry would make a duplicate), the list as it was.
    const struct
    {
        const char *fault;
        const char *message;
        bool notice;
        qsizetype stored;
    } failures[] = {
        {"POST /persona/templates=500:1", "Failed to save shared profile.", false, 2},
        {"GET /persona/templates=500:1", "Failed to load shared profiles.", true, 3},
    };
    // The alert is reset first, so each case shows whether its own call raised it.
    for (const auto &failure : failures) {
        sheet.setIsShowingSaveAsSharedAlert(false);
        backend.setFault(QString::fromLatin1(failure.fault));
        sheet.saveCustomProfileAsShared();
        ASSERT_TRUE(settle(sheet));
        EXPECT_EQ(sheet.errorMessage(), QString::fromLatin1(failure.message)) << failure.fault;
        EXPECT_EQ(sheet.isShowingSaveAsSharedAlert(), failure.notice) << failure.fault;
        EXPECT_FALSE(sheet.isLoading()) << failure.fault;
        EXPECT_EQ(sheet.templates().size(), 2) << failure.fault;
        EXPECT_EQ(awaitTask(service->fetchTemplates()).size(), failure.stored) << failure.fault;
    }

    // A failed delete keeps the custom profile and emits nothing.
    backend.setFault(QStringLiteral("DELETE /persona/avatar-1=500:1"));
    sheet.deleteCurrentProfile();
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to delete persona profile."));
    EXPECT_TRUE(sheet.hasCustomProfile());
    EXPECT_EQ(deleted.size(), 0);

    sheet.deleteCurrentProfile();
    ASSERT_TRUE(settle(sheet));
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_FALSE(sheet.currentProfile());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_EQ(dismissed.size(), 0);
    // The baseline went with it: any row is a change now, and saves at once.
    EXPECT_FALSE(sheet.hasChanges());
    // With no custom profile left, choosing a shared row needs no overwrite prompt, and the save
    // starts straight away.
    sheet.selectTemplate(sheet.templates().first().id);
    EXPECT_TRUE(sheet.hasChanges());
    sheet.save();
    EXPECT_FALSE(sheet.isShowingCustomOverwriteDialog());
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(AvatarSheetTest, AFailedLoadKeepsWhatWasThere)
{
    // The templates fetch is part of the load, so failing it fails the whole load and leaves the
    // presets empty.
    backend.setFault(QStringLiteral("GET /persona/templates=500:1"));
    open();
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load persona presets or profile."));
    EXPECT_TRUE(sheet.presets().isEmpty());
    EXPECT_FALSE(sheet.isLoading());
    // The second appear() reloads successfully and fills in the presets.
    sheet.appear();
    ASSERT_TRUE(settle(sheet));
    EXPECT_FALSE(sheet.presets().isEmpty());
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load persona presets or profile.")); // a load never clears it
}

TEST_F(SharedSheetTest, CreatingAndEditingGoThroughTheWizard)
{
    sheet.appear();
    ASSERT_TRUE(settle(sheet));
    EXPECT_TRUE(sheet.templates().isEmpty());
    EXPECT_EQ(sheet.makeBuilderViewModel(), nullptr); // no wizard asked for

    // createSharedProfile() only opens the wizard. The builder made for it starts blank and does
    // not load any avatar's profile.
    sheet.createSharedProfile();
    EXPECT_TRUE(sheet.isShowingBuilder());
    std::unique_ptr<PersonaBuilderViewModel> blank(sheet.makeBuilderViewModel());
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->archetypeName().isEmpty());
    EXPECT_FALSE(blank->loadProfileForAvatar());
    // Finishing in create mode posts a new shared profile, reloads the list and closes the wizard.
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Coach"))));
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Coach")});
    EXPECT_FALSE(sheet.isShowingBuilder());
    EXPECT_FALSE(sheet.isCreatingTemplate());

    const QString id = sheet.templates().first().id;
    // Editing fetches the profile's detail first, and the builder shows only after that detail
    // arrives, filled in from it.
    sheet.editTemplate(id);
    ASSERT_TRUE(settle(sheet));
    ASSERT_TRUE(sheet.isShowingBuilder());
    std::unique_ptr<PersonaBuilderViewModel> editing(sheet.makeBuilderViewModel());
    EXPECT_EQ(editing->archetypeName(), QStringLiteral("Coach"));
    EXPECT_EQ(editing->shortDescription(), QStringLiteral("Keeps a journal."));
    // Another shared profile appears meanwhile; the update still goes to the one opened.
    create(QStringLiteral("Scout"));
    // The update goes to the id that was opened, and the reload lists both rows. The edit detail
    // is then cleared, and sharedProfilesChanged stays silent for creates and edits.
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Head coach"))));
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Head coach"), QStringLiteral("Scout")}));
    EXPECT_FALSE(sheet.editingTemplateDetail());
    EXPECT_EQ(changed.size(), 0);

    // When the detail fetch fails, the wizard never opens and only the error is shown.
    backend.setFault(QStringLiteral("GET /persona/templates/") + id + QStringLiteral("=500:1"));
    sheet.editTemplate(id);
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load shared profile."));
    EXPECT_FALSE(sheet.isShowingBuilder());
}

TEST_F(SharedSheetTest, SavingFailuresCloseTheWizardWithAMessage)
{
    create(QStringLiteral("Coach"));
    sheet.appear();
    ASSERT_TRUE(settle(sheet));

    // The POST fails, so the wizard closes with a message while create mode stays set.
    backend.setFault(QStringLiteral("POST /persona/templates=500:1"));
    sheet.createSharedProfile();
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Lost"))));
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to save shared profile."));
    EXPECT_FALSE(sheet.isShowingBuilder());
    EXPECT_TRUE(sheet.isCreatingTemplate());

    // Created, but the list fails to reload: the save went through, so the
    // failure is the list's, and the wizard is done.
    backend.setFault(QStringLiteral("GET /persona/templates=500:1"));
    sheet.createSharedProfile();
    sheet.builderFinished(QVariant::fromValue(persona(QStringLiteral("Made"))));
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load shared profiles."));
    // The sheet keeps its old rows, although the backend now holds two shared profiles.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Coach")});
    EXPECT_FALSE(sheet.isShowingBuilder());
    EXPECT_FALSE(sheet.isCreatingTemplate());
    EXPECT_EQ(awaitTask(service->fetchTemplates()).size(), 2);

    // A failed load keeps the rows it had.
    backend.setFault(QStringLiteral("GET /persona/templates=500:1"));
    sheet.appear();
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load shared profiles."));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Coach")});
}

TEST_F(SharedSheetTest, DeletingAsksHowToTreatTheAvatarsAndTellsTheOwner)
{
    const QString coach = create(QStringLiteral("Coach"));
    create(QStringLiteral("Scout"));
    // The avatar uses "Coach", so deleting that profile must decide what happens to the avatar's
    // persona.
    awaitTask(service->assignTemplate(avatar.avatarId, coach));
    sheet.appear();
    ASSERT_TRUE(settle(sheet));
    // Before any row is chosen, the question is generic.
    EXPECT_EQ(sheet.deleteQuestion(), QStringLiteral("Choose how to handle avatars using this shared profile."));

    // requestDelete() only records the row and opens the confirmation, and the question now names
    // the profile.
    sheet.requestDelete(coach);
    EXPECT_TRUE(sheet.isShowingDeleteConfirmation());
    EXPECT_EQ(sheet.deleteQuestion(), QStringLiteral("Choose how to handle avatars using the shared profile 'Coach'."));
    EXPECT_FALSE(sheet.hasRunningTasks()); // nothing sent before a choice

    backend.setFault(QStringLiteral("DELETE /persona/templates*=500:1"));
    // The delete fails: the row stays listed and stays recorded for a retry, and the owner is not
    // told.
    sheet.confirmDelete(true);
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to delete shared profile."));
    EXPECT_EQ(listed().size(), 2);
    EXPECT_TRUE(sheet.hasTemplateToDelete());
    EXPECT_EQ(changed.size(), 0);

    // The retry with the same choice succeeds. It clears the error and the pending row and emits
    // sharedProfilesChanged once.
    sheet.confirmDelete(true);
    ASSERT_TRUE(settle(sheet));
    EXPECT_FALSE(sheet.errorMessage());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Scout")});
    EXPECT_FALSE(sheet.hasTemplateToDelete());
    EXPECT_EQ(changed.size(), 1);

    // Deleted, but the list fails to reload: the row goes all the same, the
    // failure is the list's, and the owner still hears of the change.
    const QString guide = create(QStringLiteral("Guide"));
    sheet.appear();
    ASSERT_TRUE(settle(sheet));
    sheet.requestDelete(guide);
    backend.setFault(QStringLiteral("GET /persona/templates=500:1"));
    sheet.confirmDelete(false);
    ASSERT_TRUE(settle(sheet));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Failed to load shared profiles."));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Scout")});
    EXPECT_FALSE(sheet.hasTemplateToDelete());
    EXPECT_FALSE(sheet.isLoading());
    EXPECT_EQ(changed.size(), 2);
    // Copied for the avatar: it keeps the persona as its own.
    const QJsonObject profile = json(call("GET", QStringLiteral("/persona/") + avatar.avatarId));
    EXPECT_EQ(profile.value(QStringLiteral("archetype")).toString(), QStringLiteral("Coach"));
    // template_id may come back null or be left out entirely; either way the avatar no longer
    // points at a shared profile.
    EXPECT_TRUE(profile.value(QStringLiteral("template_id")).isNull() || !profile.contains(QStringLiteral("template_id")));
}
