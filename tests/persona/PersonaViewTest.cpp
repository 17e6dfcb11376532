/*
 * Shows the persona views in a real QML window, each presented in a ModalSheet over a grid of
 * placeholder cards, and drives them with clicks, key presses and direct view model calls. show()
 * builds the window from inline QML, with the fixture's service and avatar set as context
 * properties. Callbacks in that QML append strings to the window's events list, which the tests
 * read back. render() waits for transitions, saves a screenshot to the render folder, and checks
 * by counting colours that the image is not blank. The tests cover the six wizard steps, a failed
 * wizard load, both sheets, list scrolling and the dark appearance.
 */
#include "PersonaFixture.h"

#include "persona/PersonaBuilderFlowModel.h"
#include "persona/PersonaBuilderViewModel.h"

#include "support/ViewDriver.h"
#include "ui/MessageSnapshot.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

using namespace ViewDriver;

namespace {
// Creates the render folder if needed, so the returned file path has a folder to be saved into.
QString renderPath(const QString &name)
{
    const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// The persona views in a window of the size the avatars window has, each
// presented as the application would: in a ModalSheet over the window.
class PersonaViewTest : public PersonaTest
{
protected:
    // Every call sets its context properties on the same engine, so windows shown later see the
    // same names. Entries in context become extra context properties, such as the wizard's view
    // model under "builder".
    QQuickWindow *show(const QByteArray &presented, const QVariantMap &context = {})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("service"), service.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testAvatar"), QVariant::fromValue(avatar));
        for (auto it = context.begin(); it != context.end(); ++it)
            engine.rootContext()->setContextProperty(it.key(), it.value());
        // The presented QML is spliced into the ModalSheet's content Component, so it must be a
        // single object declaration. note() records each callback as a string in events.
        const QByteArray qml = R"(
            import QtQuick
            import Murrowvane.Ui
            import Murrowvane.Persona
            Window {
                id: window
                width: 800; height: 640; visible: true
                color: SystemColors.dark ? "#1e1e20" : "#ececee"
                property var events: []
                function note(text) { events = events.concat([text]) }
                // Something to sit on: the avatars window's cards.
                Grid {
                    x: 24; y: 24; columns: 4; spacing: 16
                    Repeater {
                        model: 8
                        Rectangle {
                            width: 172; height: 200; radius: 12
                            color: SystemColors.dark ? "#2c2c30" : "white"
                            border.color: SystemColors.dark ? "#3a3a3e" : "#dddde0"
                        }
                    }
                }
                ModalSheet {
                    id: sheet
                    objectName: "sheet"
                    content: Component { )" + presented + R"( }
                }
                Component.onCompleted: sheet.present()
            })";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/PersonaWindow.qml")));
        // If creation fails, object is null and errorString explains why. The cast then yields
        // null as well, and the exposure wait treats a null window as not ready.
        QObject *object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(object);
        // The window is kept in windows so that it stays alive until the fixture is destroyed.
        windows.emplace_back(window);
        EXPECT_TRUE(waitUntil([&] { return window && window->isExposed(); }));
        window->requestActivate(); // keys reach the focused popup of an active window only
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Waits for the named item, because sheets and alerts appear asynchronously. A name that never
    // shows up fails the expectation and returns null.
    QQuickItem *item(QQuickWindow *window, const QString &name)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = findItem(window->contentItem(), name)) != nullptr; });
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    void click(QQuickWindow *window, const QString &name) { ViewDriver::click(window, item(window, name)); }

    // The 450 ms pause lets transitions finish before the grab. More than 30 distinct colours
    // rules out an empty or single-tone image.
    QImage render(QQuickWindow *window, const QString &name)
    {
        processEventsFor(450ms); // sheet transitions and scrolls
        const QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(renderPath(name + QStringLiteral(".png"))));
        EXPECT_GT(colourCount(image), 30) << name.toStdString();
        return image;
    }

    // Reads back the strings collected by the window's note() function.
    QStringList events(QQuickWindow *window) { return window->property("events").toStringList(); }

    // The avatar's persona sheet, presented and loaded; every callback notes
    // an event.
    QQuickItem *showAvatarSheet(QQuickWindow *&window)
    {
        // onDismissed also closes the ModalSheet, so a dismissal removes the view, just as the
        // application would.
        window = show(R"(
            AvatarPersonaSettingsSheet {
                objectName: "personaSheet"
                avatar: testAvatar
                initialAvatarName: "Ada"
                personaService: service
                onAvatarNameChanged: name => window.note("renamed " + name)
                onProfileSaved: archetype => window.note("saved " + archetype)
                onProfileDeleted: window.note("deleted")
                onDismissed: { window.note("dismissed"); sheet.close() }
            })");
        return loadedSheet(window, QStringLiteral("personaSheet"));
    }

    // The avatar's sheet with the last preset chosen, its list scrolled down
    // to that row.
    QQuickItem *showAvatarSheetScrolledDown(QQuickWindow *&window, QQuickItem *&list)
    {
        // tech_buddy is the last row, so the list has to scroll to reach it. A contentY above 100
        // is taken as proof that it scrolled, and null is returned otherwise so the caller's
        // ASSERT_TRUE stops the test.
        awaitTask(service->assignPreset(avatar.avatarId, QStringLiteral("tech_buddy"))); // last in the list
        QQuickItem *sheetView = showAvatarSheet(window);
        list = sheetView ? item(window, QStringLiteral("choiceList")) : nullptr;
        const bool scrolled = list && waitUntil([&] { return list->property("contentY").toReal() > 100; });
        EXPECT_TRUE(scrolled);
        return scrolled ? sheetView : nullptr;
    }

    // The presented sheet view by its objectName, once its load has ended.
    QQuickItem *loadedSheet(QQuickWindow *window, const QString &name)
    {
        // A null window gives a null view. busy turning false marks the end of the sheet's load.
        QQuickItem *view = window ? item(window, name) : nullptr;
        EXPECT_TRUE(view && waitUntil([&] { return !view->property("busy").toBool(); }));
        return view;
    }

    // Declared before windows, so the windows are destroyed first while the engine still exists.
    QQmlEngine engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};
} // namespace

TEST_F(PersonaViewTest, TheWizardsSixSteps)
{
    // Built from the avatar id, an initial name, the service and the fetched presets, with both
    // optional arguments left empty.
    auto *viewModel = new PersonaBuilderViewModel(avatar.avatarId, QStringLiteral("Ada"), service.get(),
                                                  awaitTask(service->fetchPresets()), std::nullopt, std::nullopt);
    QQuickWindow *window = show(R"(
        PersonaBuilderFlowView {
            objectName: "wizard"
            viewModel: builder
            onFinished: request => window.note("finished")
            onDismissed: { window.note("dismissed"); sheet.close() }
        })",
                                {{QStringLiteral("builder"), QVariant::fromValue<QObject *>(viewModel)}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return viewModel->didLoadInitialData(); }));
    // The flow model is reached through the wizard view's flow property.
    auto *flow = item(window, QStringLiteral("wizard"))->property("flow").value<PersonaBuilderFlowModel *>();
    ASSERT_TRUE(flow);

    // The wizard opens at step 1 of 6. Each following block sets that step's values, renders it
    // and clicks Next.
    EXPECT_EQ(item(window, QStringLiteral("stepCounter"))->property("text").toString(), QStringLiteral("Step 1 of 6"));
    render(window, QStringLiteral("wizard-1-identity"));
    viewModel->setShortDescription(QStringLiteral("Keeps you company on long evenings, with book tips and gentle questions."));
    click(window, QStringLiteral("nextButton"));
    EXPECT_EQ(viewModel->currentStep(), 2);

    click(window, QStringLiteral("preset-calm_mentor"));
    EXPECT_EQ(viewModel->selectedPresetId(), QStringLiteral("calm_mentor"));
    render(window, QStringLiteral("wizard-2-base-style"));
    click(window, QStringLiteral("nextButton"));

    viewModel->setWarmthLevelId(QStringLiteral("high"));
    click(window, QStringLiteral("picker-Humor"));
    render(window, QStringLiteral("wizard-3-tone"));
    click(window, QStringLiteral("nextButton"));

    viewModel->toggleInterest(QStringLiteral("Music"));
    viewModel->setCustomInterests({QStringLiteral("chess"), QStringLiteral("night walks")});
    render(window, QStringLiteral("wizard-4-topics"));
    auto *area = item(window, QStringLiteral("stepArea"));
    // After the custom interests are set, the step area has scrolled down to them, so a wheel-up
    // notch must bring it back to 0.
    EXPECT_GT(area->property("contentY").toReal(), 0); // scrolled to the typed topics
    // A notch of the mouse wheel over the topics scrolls back up.
    const QPointF over = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    // An angle delta of 120 is one wheel notch, and a positive y value scrolls up.
    QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
    EXPECT_TRUE(waitUntil([&] { return area->property("contentY").toReal() == 0; }))
        << area->property("contentY").toReal();
    click(window, QStringLiteral("nextButton"));

    viewModel->toggleBlockedTopic(QStringLiteral("Politics"));
    viewModel->setCustomBlockedTopics({QStringLiteral("spiders")});
    render(window, QStringLiteral("wizard-5-style-and-boundaries"));
    click(window, QStringLiteral("nextButton"));

    EXPECT_EQ(viewModel->currentStep(), 6);
    // On step 6, Next is gone and Save takes its place.
    EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("nextButton")));
    render(window, QStringLiteral("wizard-6-preview"));
    EXPECT_EQ(item(window, QStringLiteral("previewTitle"))->property("text").toString(), QStringLiteral("Ada"));

    click(window, QStringLiteral("saveButton"));
    // Save raises finished and then dismissed, in that order.
    EXPECT_EQ(events(window), (QStringList{QStringLiteral("finished"), QStringLiteral("dismissed")}));
}

TEST_F(PersonaViewTest, TheWizardBeforeItsDataArrives)
{
    // The dictionaries request fails, so the view model built from only a service ends its load
    // with an error, and Next stays disabled.
    backend.setFault(QStringLiteral("/persona/dictionaries=500:1"));
    auto *viewModel = new PersonaBuilderViewModel(service.get());
    QQuickWindow *window = show(R"(
        PersonaBuilderFlowView { viewModel: builder; onDismissed: { window.note("dismissed"); sheet.close() } })",
                                {{QStringLiteral("builder"), QVariant::fromValue<QObject *>(viewModel)}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isLoading(); }));
    EXPECT_EQ(item(window, QStringLiteral("errorLine"))->property("text").toString(),
              QStringLiteral("Failed to load persona configuration."));
    EXPECT_FALSE(item(window, QStringLiteral("nextButton"))->isEnabled());
    render(window, QStringLiteral("wizard-load-failed"));
    click(window, QStringLiteral("closeButton")); // always works
    EXPECT_EQ(events(window), QStringList{QStringLiteral("dismissed")});
}

TEST_F(PersonaViewTest, TheAvatarPersonaSheet)
{
    // One custom profile is stored for the avatar. The same fields, with a new name and
    // background, then become a shared profile.
    PersonaProfileUpdateRequest custom;
    custom.archetype = QStringLiteral("Lighthouse keeper");
    custom.is_custom = true;
    custom.background = QStringLiteral("Patient, a little dry, and always has a story about the sea.");
    custom.msg_length = QStringLiteral("medium");
    custom.initiative = QStringLiteral("low");
    custom.self_disclosure = QStringLiteral("often");
    custom.addressing_style = QStringLiteral("you");
    awaitTask(service->updateProfile(avatar.avatarId, custom));
    custom.archetype = QStringLiteral("Study buddy");
    custom.background = QStringLiteral("Keeps you on track with short sessions and quizzes.");
    awaitTask(service->createTemplate(custom));

    QQuickWindow *window = nullptr;
    QQuickItem *sheetView = showAvatarSheet(window);
    ASSERT_TRUE(sheetView);
    EXPECT_TRUE(item(window, QStringLiteral("customProfileCard")));
    // Right after the load nothing differs from the baseline, so Save is disabled.
    EXPECT_FALSE(item(window, QStringLiteral("saveButton"))->isEnabled());
    render(window, QStringLiteral("avatar-persona-sheet"));

    // Leaving the custom profile asks first.
    click(window, QStringLiteral("preset-supportive_friend"));
    EXPECT_TRUE(item(window, QStringLiteral("saveButton"))->isEnabled());
    click(window, QStringLiteral("saveButton"));
    EXPECT_TRUE(item(window, QStringLiteral("replaceCustomProfileAlert")));
    render(window, QStringLiteral("avatar-persona-sheet-replace"));
    QTest::keyClick(window, Qt::Key_Escape); // Cancel
    ASSERT_TRUE(waitGone(window, QStringLiteral("replaceCustomProfileAlert")));

    // The wizard over the sheet, from the card's pencil.
    click(window, QStringLiteral("editCustomProfileButton"));
    QQuickItem *stepCounter = item(window, QStringLiteral("stepCounter"));
    ASSERT_TRUE(stepCounter);
    render(window, QStringLiteral("avatar-persona-sheet-wizard"));
    click(window, QStringLiteral("closeButton"));
    ASSERT_TRUE(waitGone(window, QStringLiteral("stepCounter"))); // the wizard's sheet

    // Save the preset for real this time.
    click(window, QStringLiteral("saveButton"));
    // The helper click waits for the alert to appear. Its "Replace custom profile" button is then
    // found by title and clicked.
    click(window, QStringLiteral("replaceCustomProfileAlert"));
    QQuickItem *alert = item(window, QStringLiteral("replaceCustomProfileAlert"));
    ASSERT_TRUE(alert);
    ViewDriver::click(window, findTitled(alert, QStringLiteral("Replace custom profile")));
    // Two events are expected, in order: the save with the preset's display name, and the
    // dismissal.
    ASSERT_TRUE(waitUntil([&] { return events(window).size() == 2; }));
    EXPECT_EQ(events(window), (QStringList{QStringLiteral("saved Supportive Friend"), QStringLiteral("dismissed")}));
}

TEST_F(PersonaViewTest, TheSharedProfilesSheet)
{
    PersonaProfileUpdateRequest shared;
    shared.is_custom = true;
    shared.msg_length = QStringLiteral("short");
    shared.initiative = QStringLiteral("high");
    shared.self_disclosure = QStringLiteral("sometimes");
    shared.addressing_style = QStringLiteral("you");
    // Creates three shared profiles: one with a short background, one with a long one, and one
    // whose background is only spaces.
    for (const auto &[name, background] :
         {std::pair{"Study buddy", "Keeps you on track with short sessions and quizzes."},
          std::pair{"Night owl", "Up late, calm and curious; good for talking a long day through, one small thing at a "
                                 "time, until it feels lighter and you are ready to sleep."},
          std::pair{"Coach", "   "}}) {
        shared.archetype = QString::fromUtf8(name);
        shared.background = QString::fromUtf8(background);
        awaitTask(service->createTemplate(shared));
    }

    QQuickWindow *window = show(R"(
        SharedProfilesSheet {
            objectName: "sharedSheet"
            personaService: service
            onTemplatesChanged: window.note("changed")
            onDismissed: sheet.close()
        })");
    QQuickItem *sheetView = loadedSheet(window, QStringLiteral("sharedSheet"));
    ASSERT_TRUE(sheetView);
    render(window, QStringLiteral("shared-profiles-sheet"));

    // item() resolves the name to a single item, so exactly one row's delete button is pressed.
    // Escape then closes its alert.
    click(window, QStringLiteral("deleteButton"));
    QQuickItem *alert = item(window, QStringLiteral("deleteSharedProfileAlert"));
    ASSERT_TRUE(alert);
    render(window, QStringLiteral("shared-profiles-sheet-delete"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitGone(window, QStringLiteral("deleteSharedProfileAlert")));

    // Create opens the wizard over the sheet, and the step counter shows once it is up.
    click(window, QStringLiteral("createSharedProfileButton"));
    ASSERT_TRUE(item(window, QStringLiteral("stepCounter")));
    render(window, QStringLiteral("shared-profiles-sheet-wizard"));
}

TEST_F(PersonaViewTest, TheSharedProfilesSheetWhenEmpty)
{
    QQuickWindow *window = show(R"(
        SharedProfilesSheet { objectName: "sharedSheet"; personaService: service; onDismissed: sheet.close() })");
    QQuickItem *sheetView = loadedSheet(window, QStringLiteral("sharedSheet"));
    ASSERT_TRUE(sheetView);
    // With no shared profiles, the sheet shows its empty text instead of rows.
    EXPECT_TRUE(item(window, QStringLiteral("emptyText")));
    render(window, QStringLiteral("shared-profiles-sheet-empty"));
}

TEST_F(PersonaViewTest, TheAvatarSheetShowsItsChoiceAndAWriteOutlivesTheClosedSheet)
{
    QQuickWindow *window = nullptr;
    QQuickItem *list = nullptr;
    QQuickItem *sheetView = showAvatarSheetScrolledDown(window, list);
    ASSERT_TRUE(sheetView);
    render(window, QStringLiteral("avatar-persona-sheet-preset"));

    // Close the sheet while its write runs: the owner still hears of it.
    auto *model = sheetView->property("model").value<QObject *>();
    QMetaObject::invokeMethod(model, "selectPreset", Q_ARG(QString, QStringLiteral("calm_mentor")));
    QMetaObject::invokeMethod(model, "save");
    // busy right after save() shows that the write is still in flight when the sheet is closed.
    EXPECT_TRUE(sheetView->property("busy").toBool());
    QObject *sheet = window->findChild<QObject *>(QStringLiteral("sheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "close");
    // The saved event arrives after the close, so the write and its signal outlive the dismissed
    // sheet.
    ASSERT_TRUE(waitUntil([&] { return !events(window).isEmpty(); }));
    EXPECT_EQ(events(window).first(), QStringLiteral("saved Calm Mentor"));
}

// The wizard's profile takes the place of the chosen row: the list, which had
// scrolled to that row, goes back to its top so no row's title is cut off.
TEST_F(PersonaViewTest, TheWizardsProfileBringsTheListBackToItsTop)
{
    QQuickWindow *window = nullptr;
    QQuickItem *list = nullptr;
    QQuickItem *sheetView = showAvatarSheetScrolledDown(window, list);
    ASSERT_TRUE(sheetView);

    auto *model = sheetView->property("model").value<QObject *>();
    // Calls builderFinished as the wizard would, with a profile that then becomes the avatar's
    // custom profile.
    QMetaObject::invokeMethod(model, "builderFinished",
                              Q_ARG(QVariant, QVariant::fromValue(persona(QStringLiteral("Trail buddy")))));
    ASSERT_TRUE(waitUntil([&] { return model->property("hasCustomProfile").toBool(); }));
    // Once the custom card replaces the selected row, the list must return to contentY 0.
    EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toReal() == 0; }))
        << list->property("contentY").toReal();
}

TEST_F(PersonaViewTest, TheDarkAppearance)
{
    // Dark appearance is applied before the window is built and set back to light at the end of
    // the test.
    MessageSnapshot::applyAppearance(true);
    awaitTask(service->assignPreset(avatar.avatarId, QStringLiteral("calm_mentor")));
    QQuickWindow *window = nullptr;
    QQuickItem *sheetView = showAvatarSheet(window);
    ASSERT_TRUE(sheetView);
    // The sheet's middle near the top is sampled: a gray value under 90 means a dark surface.
    const QImage sheet = render(window, QStringLiteral("dark-avatar-persona-sheet"));
    // Dark: the sheet's middle is far from white.
    EXPECT_LT(qGray(sheet.pixel(sheet.width() / 2, 30)), 90);

    // Starting a new profile opens the wizard at step 1, and three Nexts reach step 4, the topics
    // step.
    click(window, QStringLiteral("createOwnProfileButton"));
    ASSERT_TRUE(item(window, QStringLiteral("stepCounter")));
    click(window, QStringLiteral("nextButton"));
    click(window, QStringLiteral("nextButton"));
    click(window, QStringLiteral("nextButton"));
    render(window, QStringLiteral("dark-wizard-4-topics"));
    MessageSnapshot::applyAppearance(false);
}
