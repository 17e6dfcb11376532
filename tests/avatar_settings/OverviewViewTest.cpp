/*
 * These UI tests drive the avatar settings window and its sheets through the ViewDriver helpers.
 * Each test seeds the shared library and local backend first, with avatars, persona profiles,
 * presets, templates and relationships, and only then calls show() to build the window and get its
 * view model. Items are found by object name, clicked, and checked through their QML properties or
 * their models. Tests that loop over light and dark appearance call window.reset() at the end of
 * each pass, so the next show() builds a fresh window under the new appearance. Rendered snapshots
 * are named after the state shown, with a "dark-" prefix in dark mode.
 */
#include "AvatarsWindowFixture.h"
#include "HeldReplyRelay.h"

#include "library/AvatarFolder.h"
#include "persona/AvatarPersonaSettingsSheetModel.h"
#include "persona/PersonaBuilderViewModel.h"
#include "persona/PersonaProfileUpdateRequest.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

using namespace ViewDriver;

namespace {
// A thumbnail as the avatar service draws one: a figure on a tinted ground.
QByteArray thumbnail(const QColor &ground, const QColor &figure)
{
    // The image is 256×256. It has a head ellipse centred at (128, 96) with radii 46 and 52, and a
    // shoulder path that rises from both bottom corners to a neck at y = 150, so the figure is
    // symmetric about x = 128.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(figure);
    painter.drawEllipse(QPointF(128, 96), 46, 52);
    QPainterPath body;
    body.moveTo(40, 256);
    body.cubicTo(48, 170, 90, 150, 128, 150);
    body.cubicTo(166, 150, 208, 170, 216, 256);
    painter.drawPath(body);
    painter.end();
    // The image is encoded as PNG into memory through a QBuffer, so the bytes can be written
    // straight into an avatar's thumbnail file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The fixture supplies library, backend, window and show(); the helpers below add steps that
// several tests share.
class OverviewViewTest : public AvatarsWindowTest
{
protected:
    // Gives the avatar a real thumbnail.
    void paintThumbnail(const StoredAvatar &avatar, const QColor &ground, const QColor &figure)
    {
        // The file sits in the library's user storage folder under the avatar's thumbnailFileName
        // and is created or truncated. Because the ASSERT is inside a void helper, a failed open
        // ends only this helper, not the test.
        QFile file(QDir(library->userStorageURL()).filePath(avatar.thumbnailFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(thumbnail(ground, figure));
    }

    // Escape sent to the window dismisses whatever sheet or alert is on top; the tests use it for
    // the relationship detail and the reset alert.
    void closeSheet() { QTest::keyClick(window.get(), Qt::Key_Escape); }

    // The window with Mia's persona sheet on it, its presets loaded; null
    // when it did not come.
    AvatarPersonaSettingsSheetModel *showMiasPersonaSheet()
    {
        // The wait expects exactly one avatar name, so this helper only fits tests whose library
        // holds Mia alone.
        AvatarSettingsViewModel *model = show();
        if (!model || !waitUntil([&] { return model->avatarNames().size() == 1; }))
            return nullptr;
        click(QStringLiteral("personaButton"), cardOf(QStringLiteral("mia")));
        QQuickItem *sheet = item(QStringLiteral("avatarPersonaSheet"));
        // The sheet's "model" property is read as a QObject and cast. The result is null if the
        // sheet is missing or its model has another type.
        auto *sheetModel =
            sheet ? qobject_cast<AvatarPersonaSettingsSheetModel *>(sheet->property("model").value<QObject *>()) : nullptr;
        // A sheet only counts as loaded once it has stopped loading and its presets list is
        // non-empty. Loading having ended on its own is not enough.
        const bool loaded =
            sheetModel && waitUntil([&] { return !sheetModel->isLoading() && !sheetModel->presets().isEmpty(); });
        return loaded ? sheetModel : nullptr;
    }
};
} // namespace

TEST_F(OverviewViewTest, AnEmptyLibraryInvitesToCreate)
{
    // The body runs twice, first in light and then in dark appearance; window.reset() at the end
    // forces a new window for the second pass.
    for (const bool dark : {false, true}) {
        MessageSnapshot::applyAppearance(dark);
        ASSERT_TRUE(show());
        EXPECT_EQ(item(QStringLiteral("subtitle"))->property("text").toString(),
                  QStringLiteral("Create your first avatar to get started"));
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("title").toString(), QStringLiteral("Create your avatar"));
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("iconName").toString(), QStringLiteral("plus"));
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("avatarCount")));
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("avatarList")));
        // The block stands in the middle of the window.
        const QQuickItem *create = item(QStringLiteral("createButton"));
        // The top edge of the create button in scene coordinates must fall between 200 and 400.
        // That range is what "the middle of the window" means here.
        const qreal middle = create->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(middle, 200);
        EXPECT_LT(middle, 400);
        render(dark ? QStringLiteral("dark-overview-empty") : QStringLiteral("overview-empty"));
        window.reset();
    }
}

TEST_F(OverviewViewTest, TheOverviewAndEachSheet)
{
    // Three avatars are added, and the third, "fresh", gets no name so its card shows the unnamed
    // state.
    const StoredAvatar mia = addAvatar(QStringLiteral("mia"), QStringLiteral("Mia"));
    const StoredAvatar noor = addAvatar(QStringLiteral("noor"), QStringLiteral("Noor"));
    const StoredAvatar fresh = addAvatar(QStringLiteral("fresh"));
    paintThumbnail(mia, QColor("#f4d9c6"), QColor("#c0714f"));
    paintThumbnail(noor, QColor("#cfe3f5"), QColor("#3a6ea5"));
    // Before the window opens, the persona service on the local backend gives Mia a custom
    // profile, gives Noor a preset and creates one shared template.
    PersonaProfileService personas(backend.baseUrlText());
    awaitTask(personas.updateProfile(QStringLiteral("mia"),
                                     persona(QStringLiteral("Lighthouse keeper"), true, QStringLiteral("Dry humour."))));
    awaitTask(personas.assignPreset(QStringLiteral("noor"), QStringLiteral("calm_mentor")));
    awaitTask(personas.createTemplate(persona(QStringLiteral("Study buddy"), true, QStringLiteral("Short sessions."))));
    // Both named avatars are befriended, which is why the loop below waits for exactly two
    // relationship summaries.
    befriend(QStringLiteral("mia"), 12);
    befriend(QStringLiteral("noor"), 1);
    // Noor is made active so the click on the loading card can be checked against an unchanged
    // active avatar.
    library->setActiveAvatar(noor.id);
    // An export still downloading.
    StoredAvatar placeholder;
    placeholder.id = QUuid::createUuid();
    placeholder.avatarId = QStringLiteral("69a1f0c2d4e5b6a7c8d9e0f1");
    placeholder.isLoading = true;
    // The placeholder is put first in the list, so the count reads 4: three added avatars plus the
    // one still downloading.
    library->setAvatars(QList<StoredAvatar>{placeholder} + library->avatars());

    for (const bool dark : {false, true}) {
        const QString prefix = dark ? QStringLiteral("dark-") : QString();
        MessageSnapshot::applyAppearance(dark);
        AvatarSettingsViewModel *model = show();
        ASSERT_TRUE(model);
        ASSERT_TRUE(waitUntil([&] { return model->relationshipSummaries().size() == 2; }));
        EXPECT_EQ(item(QStringLiteral("avatarCount"))->property("text").toString(), QStringLiteral("Avatars: 4"));
        // The placeholder: its id and "Loading...", no buttons, and a click changes nothing.
        QQuickItem *loadingCard = cardOf(placeholder.avatarId);
        ASSERT_TRUE(loadingCard);
        EXPECT_FALSE(findItem(loadingCard, QStringLiteral("personaButton")));
        // This click goes to the card item itself. The active avatar must still be Noor
        // afterwards, which shows that loading cards ignore selection.
        ViewDriver::click(window.get(), loadingCard);
        EXPECT_EQ(library->activeAvatarId(), noor.id);
        // Once the library holds avatars, the create button's title switches from the empty
        // state's invitation to "Manage".
        EXPECT_EQ(item(QStringLiteral("createButton"))->property("title").toString(), QStringLiteral("Manage"));
        EXPECT_EQ(item(QStringLiteral("avatarName"), cardOf(QStringLiteral("fresh")))->property("text").toString(),
                  QStringLiteral("Unnamed avatar"));
        EXPECT_TRUE(item(QStringLiteral("thumbnailPlaceholder"), cardOf(QStringLiteral("fresh"))));
        render(prefix + QStringLiteral("overview"));

        // Hovering a name shows its avatar's id and creation time.
        QQuickItem *name = item(QStringLiteral("avatarName"), cardOf(QStringLiteral("mia")));
        // The mouse is moved to the centre of Mia's name so the hover opens her popover, which the
        // view model reports per avatar id.
        QTest::mouseMove(window.get(), name->mapToScene(QPointF(name->width() / 2, name->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return model->showingNamePopoverValue().value(QStringLiteral("mia")).toBool(); }));
        render(prefix + QStringLiteral("overview-name-popover"));
        // Moving the mouse away must close the popover again before the next step, or its overlay
        // would stay in later snapshots.
        QTest::mouseMove(window.get(), QPoint(400, 20));
        ASSERT_TRUE(waitUntil([&] { return !model->showingNamePopoverValue().value(QStringLiteral("mia")).toBool(); }));

        // The relationship in detail, from the pill.
        click(QStringLiteral("relationshipPill"), cardOf(QStringLiteral("mia")));
        EXPECT_EQ(model->relationshipInfoAvatarId(), QStringLiteral("mia"));
        EXPECT_TRUE(item(QStringLiteral("relationshipDetail")));
        render(prefix + QStringLiteral("overview-relationship"));
        closeSheet();
        waitGone(QStringLiteral("relationshipDetail"));
        EXPECT_TRUE(model->relationshipInfoAvatarId().isEmpty());

        // The persona sheet of a named avatar.
        click(QStringLiteral("personaButton"), cardOf(QStringLiteral("mia")));
        ASSERT_TRUE(item(QStringLiteral("customProfileCard")));
        render(prefix + QStringLiteral("sheet-persona"));
        click(QStringLiteral("cancelButton"), item(QStringLiteral("avatarPersonaSheet")));

        // The name sheet first for one without a name.
        waitGone(QStringLiteral("avatarPersonaSheet"));
        // Fresh was added last, so the list is scrolled to its end to bring that card into view
        // before it is clicked.
        QMetaObject::invokeMethod(item(QStringLiteral("avatarList")), "positionViewAtEnd");
        // An avatar without a name gets the name sheet instead of the persona sheet, and its save
        // button starts out disabled.
        click(QStringLiteral("personaButton"), cardOf(QStringLiteral("fresh")));
        ASSERT_TRUE(item(QStringLiteral("avatarNameSheet")));
        EXPECT_FALSE(item(QStringLiteral("saveButton"), item(QStringLiteral("avatarNameSheet")))->isEnabled());
        render(prefix + QStringLiteral("sheet-name"));
        click(QStringLiteral("cancelButton"), item(QStringLiteral("avatarNameSheet")));
        waitGone(QStringLiteral("avatarNameSheet"));

        // The runtime settings, with a reset's confirmation.
        QMetaObject::invokeMethod(item(QStringLiteral("avatarList")), "positionViewAtBeginning");
        click(QStringLiteral("runtimeSettingsButton"), cardOf(QStringLiteral("noor")));
        QQuickItem *runtime = item(QStringLiteral("avatarRuntimeSettingsSheet"));
        ASSERT_TRUE(runtime);
        // The snapshot is only taken once the save button is enabled, which is when the sheet is
        // ready.
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("saveButton"), runtime)->isEnabled(); }));
        render(prefix + QStringLiteral("sheet-runtime-settings"));
        // The settings list is scrolled to its end so the reset memory button is on screen before
        // it is clicked.
        scrollToEnd(item(QStringLiteral("settingsList"), runtime));
        scrollToEnd(item(QStringLiteral("settingsList"), runtime));
    click(QStringLiteral("resetMemoryButton"), runtime);
        ASSERT_TRUE(item(QStringLiteral("resetMemoryAlert")));
        render(prefix + QStringLiteral("sheet-runtime-settings-reset"));
        closeSheet();
        waitGone(QStringLiteral("resetMemoryAlert"));
        click(QStringLiteral("cancelButton"), runtime);
        waitGone(QStringLiteral("avatarRuntimeSettingsSheet"));

        // The shared profiles.
        click(QStringLiteral("sharedProfilesButton"));
        ASSERT_TRUE(item(QStringLiteral("sharedProfilesView")));
        render(prefix + QStringLiteral("sheet-shared-profiles"));
        click(QStringLiteral("closeButton"), item(QStringLiteral("sharedProfilesView")));
        waitGone(QStringLiteral("sharedProfilesView"));

        // A failure of the library.
        library->setErrorMessage(QStringLiteral("Failed to reload avatar: The avatar service could not be reached."));
        ASSERT_TRUE(item(QStringLiteral("errorAlert")));
        render(prefix + QStringLiteral("overview-error"));
        clickTitled(QStringLiteral("OK"));
        library->setErrorMessage(std::nullopt);
        window.reset();
    }
}

TEST_F(OverviewViewTest, ASheetClosedWhileItsSaveRunsStillSavesForItsOwnAvatar)
{
    addAvatar(QStringLiteral("ada"), QStringLiteral("Ada"));
    addAvatar(QStringLiteral("bea"), QStringLiteral("Bea"));
    // The window's clients go through a relay that holds one answer back.
    HeldReplyRelay relay(backend.port());
    // The window's clients read API_BASE_URL from the environment values, so it must point at the
    // relay before show() builds them.
    QJsonObject configuration = Environment::values();
    configuration.insert(QStringLiteral("API_BASE_URL"), relay.baseURL());
    Environment::setValuesForTesting(configuration);
    AvatarSettingsViewModel *model = show();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->avatarNames().size() == 2; }));
    // Both helpers read a sheet's model anew on each call, because each opening of the sheet
    // brings its own item.
    const auto sheetModel = [](QQuickItem *sheet) {
        return qobject_cast<AvatarPersonaSettingsSheetModel *>(sheet->property("model").value<QObject *>());
    };
    const auto loaded = [&](QQuickItem *sheet) {
        return waitUntil([&] { return !sheetModel(sheet)->isLoading() && !sheetModel(sheet)->presets().isEmpty(); });
    };

    // Ada gets a new name and a preset; the backend renames her, but its
    // answer is held, and the sheet is closed meanwhile.
    click(QStringLiteral("personaButton"), cardOf(QStringLiteral("ada")));
    QQuickItem *adaSheet = item(QStringLiteral("avatarPersonaSheet"));
    ASSERT_TRUE(adaSheet && loaded(adaSheet));
    sheetModel(adaSheet)->setAvatarName(QStringLiteral("Ada L"));
    sheetModel(adaSheet)->selectPreset(QStringLiteral("calm_mentor"));
    // Only the PATCH that renames Ada is held, so her save stops partway while other requests
    // still get their answers.
    relay.hold("PATCH /avatars/ada ");
    click(QStringLiteral("saveButton"), adaSheet);
    // Waiting for the held answer makes sure the save is really in flight when the sheet is
    // cancelled.
    ASSERT_TRUE(waitUntil([&] { return relay.hasHeldAnswer(); }));
    click(QStringLiteral("cancelButton"), adaSheet);
    waitGone(QStringLiteral("avatarPersonaSheet"));

    // Bea's sheet comes while Ada's save still waits; then Ada's ends.
    click(QStringLiteral("personaButton"), cardOf(QStringLiteral("bea")));
    QQuickItem *beaSheet = item(QStringLiteral("avatarPersonaSheet"));
    ASSERT_TRUE(beaSheet && loaded(beaSheet));
    EXPECT_EQ(sheetModel(beaSheet)->avatar().avatarId, QStringLiteral("bea"));
    // Releasing the answer lets Ada's save go on. The wait then needs her persona to show the
    // preset she was given, which follows after the rename.
    relay.release();
    ASSERT_TRUE(waitUntil([&] { return model->personaNames().value(QStringLiteral("ada")) == QStringLiteral("Calm Mentor"); }));
    EXPECT_EQ(model->avatarNames().value(QStringLiteral("ada")), QStringLiteral("Ada L"));
    // Profiles are read straight from the backend, bypassing the relay, to see what was actually
    // stored.
    const auto profile = [&](const QString &avatarId) {
        return awaitTask(HttpSession::shared().send(backend.request(user, "GET", QStringLiteral("/persona/") + avatarId)));
    };
    EXPECT_EQ(QJsonDocument::fromJson(profile(QStringLiteral("ada")).body)[QStringLiteral("preset_key")].toString(),
              QStringLiteral("calm_mentor"));
    // Bea is untouched, and her sheet stays open, for her.
    EXPECT_EQ(model->avatarNames().value(QStringLiteral("bea")), QStringLiteral("Bea"));
    EXPECT_FALSE(model->personaNames().contains(QStringLiteral("bea")));
    // A 404 for Bea's persona shows that Ada's late save wrote nothing to her.
    EXPECT_EQ(profile(QStringLiteral("bea")).statusCode, 404);
    EXPECT_TRUE(beaSheet->isVisible());
    EXPECT_EQ(sheetModel(beaSheet)->avatar().avatarId, QStringLiteral("bea"));
    // Ada's sheet goes once its save has told the overview.
    EXPECT_TRUE(waitUntil([&] {
        return item(QStringLiteral("overview"))->findChildren<AvatarPersonaSettingsSheetModel *>().size() == 1;
    }));
    window.reset();
}

TEST_F(OverviewViewTest, TheBackendsTextsShowAsTyped)
{
    // The name is HTML markup. Every text item showing it must render it as plain characters, not
    // as formatting or an embedded image.
    const QString markup = QStringLiteral("<b>Mia</b> <img src=\"file:///etc/hosts\">");
    addAvatar(QStringLiteral("mia"), markup);
    PersonaProfileService personas(backend.baseUrlText());
    awaitTask(personas.updateProfile(QStringLiteral("mia"), persona(markup, true, markup)));
    awaitTask(personas.createTemplate(persona(markup, true, markup)));
    AvatarSettingsViewModel *model = show();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->personaNames().contains(QStringLiteral("mia")); }));

    // Every text on screen that holds the markup draws it as it came.
    const auto literalTexts = [&](const char *where) {
        int count = 0;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickText") && item->property("text").toString().contains(QStringLiteral("<b>"))) {
                ++count;
                EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText))
                    << where << ": " << item->property("text").toString().toStdString();
            }
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(window->contentItem());
        return count;
    };
    // At least two texts must be counted on the card: the name and the character, as noted at the
    // end of the line.
    EXPECT_GE(literalTexts("the card"), 2); // the name and the character

    // The sheets with the shared profile's row, over the card: the persona
    // sheet with the custom profile too; each profile with its background.
    const struct
    {
        // Each row names a sheet, the button that opens it, the card that button sits on (null for
        // the action row), the view to find, its close button and the least number of markup texts
        // expected.
        const char *what;
        const char *button;
        const char *card;
        const char *view;
        const char *close;
        int texts;
    } sheets[] = {
        {"the persona sheet", "personaButton", "mia", "avatarPersonaSheet", "cancelButton", 2 + 2 + 2},
        {"the shared profiles", "sharedProfilesButton", nullptr, "sharedProfilesView", "closeButton", 2 + 2},
    };
    for (const auto &sheet : sheets) {
        // A row without a card clicks its button unscoped.
        click(QString::fromLatin1(sheet.button), sheet.card ? cardOf(QString::fromLatin1(sheet.card)) : nullptr);
        QQuickItem *view = item(QString::fromLatin1(sheet.view));
        ASSERT_TRUE(view) << sheet.what;
        // The check waits until a "template-" row exists, so the shared profile's texts are on
        // screen before counting.
        ASSERT_TRUE(waitUntil([&] {
            return findItem(view, [](QQuickItem *row) { return row->objectName().startsWith("template-"); }) != nullptr;
        })) << sheet.what;
        EXPECT_GE(literalTexts(sheet.what), sheet.texts);
        click(QString::fromLatin1(sheet.close), view);
        waitGone(QString::fromLatin1(sheet.view));
    }

    // The markup is also put into an error message, so the alert must show it as plain text too.
    // That is the one text on top of the card's two.
    library->setErrorMessage(QStringLiteral("Failed to reload avatar: ") + markup);
    ASSERT_TRUE(item(QStringLiteral("errorAlert")));
    EXPECT_GE(literalTexts("the alert"), 2 + 1);
}

TEST_F(OverviewViewTest, TheWizardOverEitherPersonaSheetScrollsWithTheWheel)
{
    addAvatar(QStringLiteral("mia"), QStringLiteral("Mia"));
    // The sheet's button on Mia's card or in the action row; the sheet; its way into the wizard.
    const struct
    {
        // Each row gives the button that opens the sheet, whether that button sits on Mia's card,
        // the sheet's object name and the button that opens the wizard from that sheet.
        const char *button;
        bool onCard;
        const char *sheet;
        const char *create;
    } ways[] = {
        {"personaButton", true, "avatarPersonaSheet", "createOwnProfileButton"},
        {"sharedProfilesButton", false, "sharedProfilesView", "createSharedProfileButton"},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.sheet);
        AvatarSettingsViewModel *model = show();
        ASSERT_TRUE(model && waitUntil([&] { return model->avatarNames().size() == 1; }));
        click(QString::fromLatin1(way.button), way.onCard ? cardOf(QStringLiteral("mia")) : nullptr);
        QQuickItem *sheet = item(QString::fromLatin1(way.sheet));
        // The sheet's busy flag must drop before its create button is clicked.
        ASSERT_TRUE(sheet && waitUntil([&] { return !sheet->property("busy").toBool(); }));
        click(QString::fromLatin1(way.create), sheet);
        QQuickItem *wizard = nullptr;
        // The wizard is found as the first item that has a "flow" property.
        ASSERT_TRUE(waitUntil([&] {
            wizard = findItem(window->contentItem(),
                              [](QQuickItem *candidate) { return candidate->property("flow").isValid(); });
            return wizard != nullptr;
        }));
        auto *builder = wizard->property("viewModel").value<PersonaBuilderViewModel *>();
        ASSERT_TRUE(builder && waitUntil([&] { return builder->didLoadInitialData(); }));
        // Name, description and interests are filled in so that the Next button can lead on to the
        // later steps.
        builder->setArchetypeName(QStringLiteral("Night owl"));
        builder->setShortDescription(QStringLiteral("Keeps you company on long evenings."));
        // Typed now, so that the topics step does not scroll to them by itself.
        builder->setCustomInterests({QStringLiteral("chess"), QStringLiteral("night walks"), QStringLiteral("jazz")});

        // A notch of the wheel over the base styles, then over the topics:
        // the sheet underneath is modal too.
        QQuickItem *area = item(QStringLiteral("stepArea"), wizard);
        ASSERT_TRUE(area);
        // Steps 2 and 4 are tested. Before step 4 a preset is applied if none is chosen yet, so
        // the wizard can go past the step in between.
        for (const int step : {2, 4}) {
            if (step == 4 && !builder->selectedPresetId())
                builder->applyPreset(QStringLiteral("witty_companion"));
            // At most six Next clicks are made to reach the step; the ASSERT after it catches a
            // wizard that does not advance.
            for (int clicks = 0; clicks < 6 && builder->currentStep() < step; ++clicks)
                click(QStringLiteral("nextButton"), wizard);
            ASSERT_EQ(builder->currentStep(), step);
            // The content must be taller than the area, so there is something to scroll, and it
            // must start at the top.
            ASSERT_TRUE(waitUntil([&] { return area->property("contentHeight").toReal() > area->height(); })) << step;
            ASSERT_EQ(area->property("contentY").toReal(), 0) << step;
            const QPointF over = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
            // A single wheel notch (angle delta −120, scrolling down) is sent to the window at the
            // area's centre, in both scene and global coordinates.
            QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window.get(), &wheel);
            EXPECT_TRUE(waitUntil([&] { return area->property("contentY").toReal() > 0; })) << "step " << step;
        }
        window.reset();
    }
}

TEST_F(OverviewViewTest, TheSharedProfileSavedAlertKeepsItsClickToItself)
{
    addAvatar(QStringLiteral("mia"), QStringLiteral("Mia"));
    PersonaProfileService personas(backend.baseUrlText());
    awaitTask(personas.updateProfile(QStringLiteral("mia"),
                                     persona(QStringLiteral("Lighthouse keeper"), true, QStringLiteral("Dry humour."))));
    // Mia's custom profile is what lets her sheet offer to save it as a shared profile.
    AvatarPersonaSettingsSheetModel *sheetModel = showMiasPersonaSheet();
    ASSERT_TRUE(sheetModel);
    QQuickItem *sheet = item(QStringLiteral("avatarPersonaSheet"));
    click(QStringLiteral("saveAsSharedButton"), sheet);
    QQuickItem *alert = item(QStringLiteral("sharedProfileSavedAlert"));
    ASSERT_TRUE(alert);
    // Once it has grown to its place, the OK button stands over a row of the sheet.
    ASSERT_TRUE(waitUntil([&] { return alert->scale() == 1 && alert->opacity() == 1; }));
    QQuickItem *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (ok = findTitled(alert, QStringLiteral("OK"))) != nullptr;
    }));
    const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    // The test requires that a preset or template row lies under the centre of OK, so that a click
    // leaking through the alert would select that row.
    const QQuickItem *under = findItem(sheet, [&](QQuickItem *row) {
        const QString name = row->objectName();
        return (name.startsWith(QStringLiteral("preset-")) || name.startsWith(QStringLiteral("template-")))
               && row->contains(row->mapFromScene(centre));
    });
    ASSERT_TRUE(under);

    // After the click nothing may be selected and save must stay disabled, which shows the click
    // ended at the alert.
    ViewDriver::click(window.get(), ok);
    waitGone(QStringLiteral("sharedProfileSavedAlert"));
    EXPECT_FALSE(sheetModel->isShowingSaveAsSharedAlert());
    EXPECT_TRUE(sheetModel->selectedPresetIDText().isEmpty()) << under->objectName().toStdString();
    EXPECT_TRUE(sheetModel->selectedTemplateIDText().isEmpty());
    EXPECT_FALSE(sheetModel->isSaveEnabled());
}
