/*
 * Walks a user's path through the avatars window. Avatars are made on the creator web page, named,
 * given custom and shared persona profiles, and their runtime settings and memory are edited; one
 * is made active and another deleted. Each step acts through clicks and key presses, then waits
 * for the result in the library model, the backend records or the companion store. The helpers
 * here add typing, page scripting, creator export, list scrolling and wizard lookup on top of the
 * window fixture. A second test checks that the name sheet takes keyboard focus straight after an
 * export.
 */
#include "AvatarsWindowFixture.h"

#include <algorithm>

using namespace ViewDriver;

namespace {
// The avatars window driven as a user would: the creator page, its export,
// the name and persona sheets that follow, shared profiles, runtime
// settings, choosing the active avatar and deleting one.
class CreatorRoadTest : public AvatarsWindowTest
{
protected:
    void type(const QString &field, const QString &text, QQuickItem *within = nullptr)
    {
        // The click gives the field focus, so the key presses go to it.
        click(field, within);
        for (const QChar character : text)
            QTest::keyClick(window.get(), character.toLatin1());
        // Lets bindings and text handlers catch up before the next check.
        processEventsFor(50ms);
    }

    void runJavaScript(const QString &script)
    {
        // ASSERT here only returns from this helper; the test continues, and its later waits then
        // fail.
        ASSERT_TRUE(library->webViewController());
        QQuickItem *view = library->webViewController()->webView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script)));
    }

    // The creator page, loaded, exports a body; returns the stored avatar.
    StoredAvatar exportFromCreator(const char *body)
    {
        // The count before the export, so the wait below can tell a new avatar from existing ones.
        const qsizetype before = library->avatars().size();
        // The page is usable only once both the web view controller and the user id exist.
        EXPECT_TRUE(waitUntil([&] { return library->webViewController() && library->rpmUserId(); }, 30s));
        EXPECT_TRUE(waitUntil([&] { return !library->webViewController()->isLoadingLabelVisible(); }, 30s));
        // Clicks the body choice and then the export button in the page's DOM, by their element
        // ids.
        runJavaScript(QStringLiteral("document.getElementById('%1').click();"
                                     "document.getElementById('export').click();")
                          .arg(QLatin1String(body)));
        // Committed: the library names it as the avatar just updated.
        const auto committed = [&]() -> std::optional<StoredAvatar> {
            const std::optional<QUuid> updated = library->updatedAvatarId();
            for (const StoredAvatar &avatar : library->avatars()) {
                // A match needs the id of the last updated avatar and finished loading, so an
                // avatar still being written is not taken.
                if (updated && avatar.id == *updated && !avatar.isLoading)
                    return avatar;
            }
            return std::nullopt;
        };
        EXPECT_TRUE(waitUntil([&] { return library->avatars().size() > before && committed(); }, 30s));
        // On a timeout this returns an empty StoredAvatar, which the callers detect through its
        // empty avatarId.
        return committed().value_or(StoredAvatar());
    }

    QJsonObject backendAvatar(const QString &avatarId)
    {
        // Matches the backend record by its rpm_avatar_id field; an empty object yields an empty
        // name in the callers.
        for (const QJsonValue &record : backendAvatars(user)) {
            if (record[QStringLiteral("rpm_avatar_id")].toString() == avatarId)
                return record.toObject();
        }
        return {};
    }

    // Scrolls the list until the row is in sight, then clicks it.
    void clickInList(const QString &row, const QString &list, QQuickItem *within)
    {
        QQuickItem *flickable = item(list, within);
        QQuickItem *target = item(row, within);
        ASSERT_TRUE(flickable && target);
        // Scrolling a list that is still opening or moving would be undone, so this waits until it
        // stands still.
        ASSERT_TRUE(ViewDriver::waitOpened(flickable)); // scrolled only once it stands still
        const auto inSight = [&] {
            // The row is in sight when its centre lies inside the list's bounds.
            const QPointF centre = target->mapToItem(flickable, QPointF(target->width() / 2, target->height() / 2));
            return flickable->contains(centre);
        };
        if (!inSight()) {
            // The row's top in content coordinates, which is the contentY that would bring it to
            // the top.
            const qreal top = target->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF()).y();
            const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
            // Clamped to the scroll range: top 900, content 1200, view 500 gives contentY 700; a
            // list shorter than its view stays at 0.
            flickable->setProperty("contentY", std::clamp(top, 0.0, std::max(end, 0.0)));
        }
        ASSERT_TRUE(waitUntil(inSight)) << row.toStdString();
        ViewDriver::click(window.get(), target);
    }

    // What the persona sheet shows that a failed step would explain.
    std::string sheetState()
    {
        QObject *model = nullptr;
        // The sheet's model is found as the first item inside the persona sheet whose model
        // inherits the sheet model class.
        findItem(findItem(window->contentItem(), QStringLiteral("avatarPersonaSheet")), [&](QQuickItem *candidate) {
            model = candidate->property("model").value<QObject *>();
            return model && model->inherits("AvatarPersonaSettingsSheetModel");
        });
        const bool alert = findItem(window->contentItem(), QStringLiteral("replaceCustomProfileAlert")) != nullptr;
        return std::string("the replace alert ") + (alert ? "still shows" : "has gone") + ", the sheet's error: \""
               + (model ? model->property("errorMessage").toString().toStdString() : std::string("(no sheet)")) + "\"";
    }

    // The persona wizard on screen.
    QQuickItem *wizard()
    {
        QQuickItem *found = nullptr;
        waitUntil([&] {
            // The wizard is known by having both currentStepItem and flow properties, not by a
            // name.
            found = findItem(window->contentItem(), [](QQuickItem *candidate) {
                return candidate->property("currentStepItem").isValid() && candidate->property("flow").isValid();
            });
            return found != nullptr;
        });
        EXPECT_TRUE(found);
        return found;
    }

    // Set by each test from show(), for checks against the view model.
    AvatarSettingsViewModel *overview = nullptr;
};
} // namespace

// Runs the whole road in one window, so each step starts from the state the previous one left
// behind.
TEST_F(CreatorRoadTest, FromTheCreatorToANamedAvatarWithAPersonaAndSettings)
{
    // The captured log is printed if the export fails.
    LogCapture log;
    overview = show(QSize(900, 640));
    ASSERT_TRUE(overview);

    // A new avatar through the creator page: when it is stored the creator
    // gives way to the overview with the avatar, and its name is asked for.
    click(QStringLiteral("createButton"));
    ASSERT_TRUE(library->isWebViewVisible());
    const StoredAvatar created = exportFromCreator("body-feminine");
    ASSERT_FALSE(created.avatarId.isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(library->isWebViewVisible());
    QQuickItem *card = cardOf(created.avatarId);
    ASSERT_TRUE(card);
    QQuickItem *nameSheet = item(QStringLiteral("avatarNameSheet"), nullptr, 10s);
    ASSERT_TRUE(nameSheet);
    render(QStringLiteral("road-1-after-export"));
    // Typed with surrounding spaces; the backend is expected to store the trimmed "Ada".
    type(QStringLiteral("nameField"), QStringLiteral("  Ada "), nameSheet);
    click(QStringLiteral("saveButton"), nameSheet);
    ASSERT_TRUE(waitUntil([&] { return backendAvatar(created.avatarId)[QStringLiteral("name")].toString() == "Ada"; }));

    // Saving the name leads on to the persona sheet; its wizard makes a
    // custom profile.
    QQuickItem *personaSheet = item(QStringLiteral("avatarPersonaSheet"), nullptr, 10s);
    ASSERT_TRUE(personaSheet);
    EXPECT_EQ(item(QStringLiteral("avatarNameField"), personaSheet)->property("text").toString(), QStringLiteral("Ada"));
    // Clicks before the sheet's model finishes loading could be lost, so this waits for it.
    ASSERT_TRUE(waitUntil([&] { return !personaSheet->property("model").value<QObject *>()->property("isLoading").toBool(); }));
    click(QStringLiteral("createOwnProfileButton"), personaSheet);
    ASSERT_TRUE(item(QStringLiteral("stepCounter")));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("nextButton"))->isEnabled(); }));
    // The test expects the typed text to follow the avatar's name, giving "Ada the navigator".
    type(QStringLiteral("characterNameField"), QStringLiteral(" the navigator"));
    // Steps 1 to 5 press Next five times; the supportive_friend preset is chosen on step 2.
    for (int step = 1; step < 6; ++step) {
        if (step == 2)
            click(QStringLiteral("preset-supportive_friend"));
        click(QStringLiteral("nextButton"));
    }
    render(QStringLiteral("road-2-wizard-preview"));
    click(QStringLiteral("saveButton"), wizard());
    // Checks that the overview's persona name changed, which means the profile was saved.
    ASSERT_TRUE(waitUntil([&] { return overview->personaNames().value(created.avatarId) == QStringLiteral("Ada the navigator"); }, 10s));
    ASSERT_TRUE(item(QStringLiteral("customProfileCard"), personaSheet));
    // The wizard's sheet must be gone before cancelling the persona sheet under it.
    waitGone(QStringLiteral("stepCounter")); // the wizard's sheet
    click(QStringLiteral("cancelButton"), personaSheet);
    waitGone(QStringLiteral("avatarPersonaSheet"));
    EXPECT_EQ(item(QStringLiteral("characterLine"), cardOf(created.avatarId))->property("text").toString(),
              QStringLiteral("Character: Ada the navigator"));

    // A shared profile, made in its sheet and then given to the avatar.
    click(QStringLiteral("sharedProfilesButton"));
    QQuickItem *sharedSheet = item(QStringLiteral("sharedProfilesView"));
    ASSERT_TRUE(sharedSheet);
    click(QStringLiteral("createSharedProfileButton"), sharedSheet);
    // The wizard takes input once its data is in.
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("characterNameField"))->isEnabled(); }));
    type(QStringLiteral("characterNameField"), QStringLiteral("Study buddy"));
    for (int step = 1; step < 6; ++step) {
        if (step == 2)
            click(QStringLiteral("preset-witty_companion"));
        click(QStringLiteral("nextButton"));
    }
    click(QStringLiteral("saveButton"), wizard());
    // No step counter left means the shared profile wizard has closed.
    ASSERT_TRUE(waitUntil([&] { return !findItem(window->contentItem(), QStringLiteral("stepCounter")); }));
    QQuickItem *templateRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        templateRow = findItem(sharedSheet, [](QQuickItem *row) { return row->objectName().startsWith("template-"); });
        return templateRow != nullptr;
    }));
    // The row's objectName is "template-" followed by the profile id; the id is what the persona
    // sheet's row is named after.
    const QString templateId = templateRow->objectName().mid(QStringLiteral("template-").size());
    click(QStringLiteral("closeButton"), sharedSheet);
    waitGone(QStringLiteral("sharedProfilesView"));

    click(QStringLiteral("personaButton"), cardOf(created.avatarId));
    personaSheet = item(QStringLiteral("avatarPersonaSheet"));
    ASSERT_TRUE(personaSheet);
    // Waits for the new template to show in the avatar's persona sheet before choosing it.
    ASSERT_TRUE(waitUntil([&] { return findItem(personaSheet, QStringLiteral("template-") + templateId) != nullptr; }));
    clickInList(QStringLiteral("template-") + templateId, QStringLiteral("choiceList"), personaSheet);
    click(QStringLiteral("saveButton"), personaSheet);
    ASSERT_TRUE(item(QStringLiteral("replaceCustomProfileAlert"))); // it had a custom profile
    clickTitled(QStringLiteral("Replace custom profile"));
    ASSERT_TRUE(waitUntil([&] { return overview->personaNames().value(created.avatarId) == QStringLiteral("Study buddy"); }))
        << sheetState();
    waitGone(QStringLiteral("replaceCustomProfileAlert"));
    waitGone(QStringLiteral("avatarPersonaSheet"));

    // Its runtime settings: one switch off, saved; then its memory reset.
    click(QStringLiteral("runtimeSettingsButton"), cardOf(created.avatarId));
    QQuickItem *runtime = item(QStringLiteral("avatarRuntimeSettingsSheet"));
    ASSERT_TRUE(runtime);
    // An enabled Save button shows the settings have loaded.
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("saveButton"), runtime)->isEnabled(); }));
    // One click is expected to turn topic blocking off, so it starts on.
    click(QStringLiteral("useTopicBlocking"), runtime);
    click(QStringLiteral("saveButton"), runtime);
    // Reads the stored settings straight from the backend, not through the window.
    const AvatarRuntimeSettingsService settings(backend.baseUrlText());
    ASSERT_TRUE(waitUntil([&] { return !findItem(window->contentItem(), QStringLiteral("avatarRuntimeSettingsSheet")); }));
    EXPECT_FALSE(awaitTask(settings.fetchSettings(created.avatarId)).use_topic_blocking);
    // Stores a memory directly in the backend so the reset has something to delete.
    companion().remember(backendId(created.avatarId), QStringLiteral("name"), QStringLiteral("Ada"));
    click(QStringLiteral("runtimeSettingsButton"), cardOf(created.avatarId));
    runtime = item(QStringLiteral("avatarRuntimeSettingsSheet"));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("saveButton"), runtime)->isEnabled(); }));
    // Reopening the sheet shows the saved value, not the one that was clicked.
    EXPECT_FALSE(item(QStringLiteral("useTopicBlocking"), runtime)->property("checked").toBool());
    // The reset button lies at the end of the list, out of sight.
    scrollToEnd(item(QStringLiteral("settingsList"), runtime));
    click(QStringLiteral("resetMemoryButton"), runtime);
    clickTitled(QStringLiteral("Delete memories"));
    ASSERT_TRUE(waitUntil([&] { return companion().memories(backendId(created.avatarId)).isEmpty(); }));
    EXPECT_FALSE(findItem(runtime, QStringLiteral("errorLine")));
    waitGone(QStringLiteral("resetMemoryAlert"));
    click(QStringLiteral("cancelButton"), runtime);
    waitGone(QStringLiteral("avatarRuntimeSettingsSheet"));

    // A second avatar, then: the first made active by a click, the second deleted.
    click(QStringLiteral("createButton"));
    const StoredAvatar second = exportFromCreator("body-masculine");
    ASSERT_NE(second.id, created.id);
    QQuickItem *secondName = item(QStringLiteral("avatarNameSheet"), nullptr, 10s);
    ASSERT_TRUE(secondName);
    // The name sheet's popup sits three parents up; waiting until it is open keeps the cancel
    // click from landing during its opening.
    QObject *secondSheet = secondName->parentItem()->parentItem()->parent();
    ASSERT_TRUE(secondSheet && secondSheet->inherits("QQuickPopup"));
    ASSERT_TRUE(waitUntil([&] { return secondSheet->property("opened").toBool(); }));
    click(QStringLiteral("cancelButton"), secondName);
    waitGone(QStringLiteral("avatarNameSheet"));
    // A click on a card, away from its buttons, makes that avatar the
    // desktop's.
    const auto clickCard = [&](const QString &avatarId) {
        QQuickItem *card = cardOf(avatarId);
        ASSERT_TRUE(card);
        // Clicks at 45% of the card's width and 8 pixels above its bottom, away from its buttons.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          card->mapToScene(QPointF(card->width() * 0.45, card->height() - 8)).toPoint());
    };
    // Activating the second and then the first shows that a click switches the active avatar, not
    // only sets it once.
    clickCard(second.avatarId);
    ASSERT_TRUE(waitUntil([&] { return library->activeAvatarId() == second.id; }));
    clickCard(created.avatarId);
    ASSERT_TRUE(waitUntil([&] { return library->activeAvatarId() == created.id; }));
    EXPECT_TRUE(cardOf(created.avatarId)->property("card").value<AvatarCardState>().isActive);
    render(QStringLiteral("road-3-two-avatars"));
    click(QStringLiteral("deleteButton"), cardOf(second.avatarId));
    // The library count, the backend record and the count label each confirm the deletion.
    ASSERT_TRUE(waitUntil([&] { return library->avatars().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !backendAvatarIds(user).contains(second.avatarId); }));
    EXPECT_EQ(item(QStringLiteral("avatarCount"))->property("text").toString(), QStringLiteral("Avatars: 1"));
    // No alert should be left over from any step.
    EXPECT_FALSE(overview->showingAlert()) << overview->alertMessage().toStdString();
}

// The name sheet that follows the creator takes the keyboard from the page
// the user was just working in: a name typed at once, with no click into
// the field, lands in it.
TEST_F(CreatorRoadTest, TheNameSheetAfterTheCreatorTakesANameTypedAtOnce)
{
    overview = show(QSize(900, 640));
    ASSERT_TRUE(overview);
    click(QStringLiteral("createButton"));
    ASSERT_TRUE(waitUntil([&] { return library->webViewController() && library->rpmUserId(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !library->webViewController()->isLoadingLabelVisible(); }, 30s));
    // A click into the page gives it the keyboard, as working in it does.
    QQuickItem *page = library->webViewController()->webView();
    ASSERT_TRUE(page);
    // A click in the page's centre gives it focus, as working in the creator would.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      page->mapToScene(QPointF(page->width() / 2, page->height() / 2)).toPoint());
    // Waits for the page to hold focus, so the test starts from the state it describes.
    ASSERT_TRUE(waitUntil([&] { return page->hasActiveFocus(); }));

    const StoredAvatar created = exportFromCreator("body-feminine");
    ASSERT_FALSE(created.avatarId.isEmpty());
    QQuickItem *nameSheet = item(QStringLiteral("avatarNameSheet"), nullptr, 10s);
    ASSERT_TRUE(nameSheet);
    // Keys go to the window right after the sheet appears, with no click into the field.
    for (const char key : {'A', 'd', 'a'})
        QTest::keyClick(window.get(), key);
    // The name must already be in the field, which shows the sheet took focus from the page.
    EXPECT_EQ(item(QStringLiteral("nameField"), nameSheet)->property("text").toString(), QStringLiteral("Ada"));
    render(QStringLiteral("road-name-typed-at-once"));
    click(QStringLiteral("saveButton"), nameSheet);
    EXPECT_TRUE(waitUntil([&] { return backendAvatar(created.avatarId)[QStringLiteral("name")].toString() == "Ada"; }));
}
