/*
 * Opens each tool's window through the registry on the test display and drives it as a user does:
 * clicks, pickers, menus, and the file dialogs through DialogDriver. Most tests are on the
 * animation tester and the dual tester, covering avatar loading, built-in and chosen animations,
 * auto-play, silhouette export in three formats, and the stop on closing. The fixture's picture()
 * waits for every preview on show to draw and saves the window to the render folder. Loads and
 * draws are waited for with waitUntil and long timeouts rather than assumed done after a call.
 */
#include "DevtoolsWindowFixture.h"
#include "DialogDriver.h"

#include "devtools/DevToolRegistry.h"
#include "devtools/animation_tester/AnimationTesterModel.h"
#include "devtools/animation_tester/AnimationTesterPreview.h"
#include "devtools/animation_tester/AnimationTesterWindowController.h"
#include "devtools/dual_animation_tester/DualAnimationTesterWindowController.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/AnimationManager.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

TEST_F(DevtoolsWindowTest, EveryToolHasAWindowThatOpensFromItsName)
{
    // The registry's names in this order; adding or renaming a tool changes this list.
    EXPECT_EQ(DevToolRegistry::names(),
              (QStringList{"animation-tester", "dual-animation-tester", "runtime-tester", "emotion-editor", "symbol-picker",
                           "lipsync-tester"}));
    for (const QString &name : DevToolRegistry::names()) {
        SCOPED_TRACE(name.toStdString());
        // open() puts the new tool in place of the last one, so one tool's window is up at a time.
        open<DevTool>(name);
        // Every window has a non-empty title.
        EXPECT_FALSE(tool->window()->title().isEmpty());
        // Closing only hides it; it comes back the same.
        tool->window()->close();
        EXPECT_FALSE(tool->window()->isVisible());
        tool->window()->show();
        EXPECT_TRUE(tool->window()->isVisible());
    }
    // An unknown name gives no tool at all.
    EXPECT_EQ(DevToolRegistry::make(QStringLiteral("no-such-tool"), {&engine, library.get()}), nullptr);
}

TEST_F(DevtoolsWindowTest, AnimationTesterWithoutAnAvatarShowsTheEmptyState)
{
    // With no avatar in the library there is nothing to preview, so the buttons that need an
    // avatar are off.
    open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("emptyState")));
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("builtInButton"))->isEnabled());
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("autoPlayButton"))->isEnabled());
    picture(QStringLiteral("animation-tester-empty"));
}

TEST_F(DevtoolsWindowTest, AnimationTesterSectionsFoldUnderTheirHeaders)
{
    open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    // The category picker's label is on show and reads "Category".
    QQuickItem *categoryLabel = find<QQuickItem>(QStringLiteral("categoryLabel"));
    ASSERT_TRUE(categoryLabel);
    EXPECT_TRUE(categoryLabel->isVisible());
    EXPECT_EQ(categoryLabel->property("text"), QStringLiteral("Category"));

    // The same fold and unfold checks for both collapsible sections.
    for (const char *name : {"autoPlaySection", "previewSettingsSection"}) {
        SCOPED_TRACE(name);
        QQuickItem *section = find<QQuickItem>(QString::fromLatin1(name));
        ASSERT_TRUE(section);
        QQuickItem *header = section->findChild<QQuickItem *>(QStringLiteral("header"));
        QQuickItem *body = section->findChild<QQuickItem *>(QStringLiteral("body"));
        QQuickItem *chevron = header->findChild<QQuickItem *>(QStringLiteral("chevron"));
        // Taken while open, to check that the body comes back to this same height.
        const qreal openHeight = body->height();
        EXPECT_GT(openHeight, 20);
        // An open section's header shows the up chevron.
        EXPECT_EQ(chevron->property("name"), QStringLiteral("chevron.up"));

        // A click anywhere on the header closes it; the body leaves the form.
        ViewDriver::click(tool->window(), header);
        EXPECT_EQ(chevron->property("name"), QStringLiteral("chevron.down"));
        ASSERT_TRUE(waitUntil([&] { return !body->isVisible(); }));
        // Folded, the section is only as tall as its header, so nothing below leaves a gap.
        ASSERT_TRUE(waitUntil([&] { return section->height() == header->height(); }));
        // And opens it again to its whole height.
        ViewDriver::click(tool->window(), header);
        EXPECT_EQ(chevron->property("name"), QStringLiteral("chevron.up"));
        // The body grows back to the height measured before folding.
        ASSERT_TRUE(waitUntil([&] { return body->height() == openHeight; }));
        EXPECT_TRUE(body->isVisible());
    }
}

TEST_F(DevtoolsWindowTest, AnimationTesterPlaysScrubsAndSavesTheSilhouette)
{
    // Two avatars, with the second made active, so that a start on the first would show.
    const StoredAvatar first = addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    const StoredAvatar active = addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    library->setActiveAvatar(active.id);
    AnimationTesterWindowController &controller = open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    AnimationTesterModel &model = *controller.model();
    EXPECT_EQ(model.selectedAvatar(), active); // the active one, not the first
    // The model loads in the background; the armature is there once it has come.
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() != nullptr; }, 10s));

    // A built-in dance: the preview attaches it and the clock runs.
    const QList<AnimationConfig> dances = AnimationManager().animationConfigs(AnimationCategory::dance, AvatarGender::female);
    ASSERT_FALSE(dances.isEmpty());
    // The first female dance, chosen by its file name, as the picker would.
    model.selectAnimation(AnimationCategory::dance, dances.first().filename);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_GT(model.playbackDuration(), 0.5);
    // The armature carries one animation key, the dance's group id.
    EXPECT_EQ(model.armatureAnimationKeys(), QStringList{dances.first().groupId});
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("playbackControls"))->isVisible());
    // The clock must move past 0.2 s before the pause, so the picture shows a pose after the first
    // frame.
    ASSERT_TRUE(waitUntil([&] { return model.playbackPosition() > 0.2; }));
    model.pause();
    // Paused, the previews settle, so the picture stands still.
    ASSERT_TRUE(previewsSettled());
    const QImage playing = picture(QStringLiteral("animation-tester-playing"));
    // Over 2000 lit pixels, sampled on every second row and column, tell a drawn and lit avatar
    // from the bare background.
    EXPECT_GT(litPixels(playing, windowArea(*model.previewSceneView())), 2000) << "the avatar, drawn and lit";

    model.setScrubbing(true);
    // Seeking while scrubbing, then pausing, leaves the clock at half the length, for example 1.0
    // for a 2.0 s dance.
    model.seek(model.playbackDuration() / 2);
    model.setScrubbing(false);
    model.pause();
    EXPECT_NEAR(model.playbackPosition(), model.playbackDuration() / 2, 1e-9);

    // The silhouette of the pose, in the three formats, from the Save menu
    // through the save dialog; the view is as before.
    SceneView &view = *model.previewSceneView();
    // Kept to check that each export leaves the camera, background and camera control as they
    // were.
    const std::shared_ptr<SceneNode> pointOfView = view.pointOfView();
    const QColor background = view.backgroundColor();
    // The exported files go to a temporary folder, removed when the test ends.
    QTemporaryDir dir;
    const struct
    {
        const char *extension;
        const char *menuItem;
    } formats[] = {{"png", "Save PNG"}, {"svg", "Save SVG (Vector)"}, {"pdf", "Save PDF (Vector)"}};
    for (const auto &format : formats) {
        const QString extension = QString::fromLatin1(format.extension);
        SCOPED_TRACE(format.extension);
        // For each format: the Save button, then its menu entry, then the save dialog. The
        // dialog's title ends with the extension in upper case, and it proposes the dance's file
        // name plus that extension.
        ViewDriver::click(tool->window(), find<QQuickItem>(QStringLiteral("saveButton")));
        ASSERT_TRUE(waitUntil([&] { return menuItem(QString::fromLatin1(format.menuItem)); }));
        ViewDriver::click(tool->window(), menuItem(QString::fromLatin1(format.menuItem)));
        const DialogDriver::Dialog dialog = DialogDriver::waitForDialog(*tool->window());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.title(), QStringLiteral("Save Silhouette ") + extension.toUpper());
        EXPECT_EQ(DialogDriver::proposedName(dialog), dances.first().filename + u'.' + extension);
        ASSERT_TRUE(DialogDriver::chooseFile(*tool->window(), dialog, dir.path(), QStringLiteral("pose.") + extension,
                                             QStringLiteral("Save")));
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pose.") + extension)));
        // Once the file is written, no save panel is left pending.
        EXPECT_FALSE(model.savePanel().isValid());
        EXPECT_EQ(view.pointOfView(), pointOfView);
        EXPECT_EQ(view.backgroundColor(), background);
        EXPECT_TRUE(view.allowsCameraControl());
    }
    const QImage png(dir.filePath("pose.png"));
    png.save(QStringLiteral(MURROWVANE_RENDER_DIR "/animation-tester-silhouette.png"));
    // The PNG has the preview's size in pixels.
    EXPECT_EQ(png.size(), QSize(int(view.width()), int(view.height())));
    // More than one pixel in fifty is opaque, and the top-left corner is transparent: a silhouette
    // on a clear background, not an empty frame.
    EXPECT_GT(opaquePixels(png), png.width() * png.height() / 50); // the avatar, not an empty frame
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    QFile svgFile(dir.filePath("pose.svg"));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    EXPECT_TRUE(QSvgRenderer(svg).isValid());
    // More than 50 closed subpaths show that the SVG holds outlines, not a blank page.
    EXPECT_GT(svg.count(" Z"), 50);
    QFile pdfFile(dir.filePath("pose.pdf"));
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QString pdf = QString::fromLatin1(pdfFile.readAll());
    // The PDF has exactly one page; the pattern excludes /Pages by refusing an "s" after /Page.
    EXPECT_EQ(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
    // The same camera node serves the next export.
    EXPECT_EQ(model.snapshotCameraNode()->parent(), view.scene()->rootNode());

    // Another avatar outside auto-play: the animation goes, the new model comes.
    model.play();
    const std::shared_ptr<SceneNode> oldArmature = model.characterArmature();
    // chooseAvatar is called on the QML root object, as the avatar picker would call it.
    QMetaObject::invokeMethod(tool->window()->rootObject(), "chooseAvatar", Q_ARG(QVariant, QVariant::fromValue(first)));
    // The applied animation and its file are dropped at once, before the new model arrives.
    EXPECT_FALSE(model.isAnimationApplied());
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() && model.characterArmature() != oldArmature; }, 10s));

    // Closing the window stops everything at once.
    model.selectAnimation(AnimationCategory::dance, dances.first().filename);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    tool->window()->close();
    // Closing takes the animation keys off the armature and sets the clock back to zero.
    EXPECT_TRUE(model.characterArmature()->animationKeys().isEmpty());
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackPosition(), 0.0);
}

TEST_F(DevtoolsWindowTest, AnimationTesterAutoPlaysACategory)
{
    addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    AnimationTesterWindowController &controller = open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    AnimationTesterModel &model = *controller.model();
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() != nullptr; }, 10s));

    // At least two idle animations are needed to play the last two.
    const int count = int(AnimationManager().animationConfigs(AnimationCategory::idle, AvatarGender::female).size());
    ASSERT_GE(count, 2);
    model.setAutoPlayCategory(AnimationCategory::idle);
    // Starting at count - 2, for example index 4 of 6, auto-play runs two combinations and then
    // ends by itself.
    model.setAutoPlayStartIndex(count - 2); // the last two
    // Toggled through the QML root, as the auto-play button does.
    QMetaObject::invokeMethod(tool->window()->rootObject(), "toggleAutoPlay");
    EXPECT_TRUE(model.isAutoPlayMode());
    // While auto-play runs, the avatar picker is off, so the avatar can't change under it.
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("avatarPicker"))->isEnabled());
    ASSERT_TRUE(find<QQuickItem>(QStringLiteral("autoPlayStatus"))->isVisible());
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    // Each animation plays once, so the next combination can follow.
    EXPECT_EQ(model.animationPlayers().front()->repeatCount(), 1.0);
    picture(QStringLiteral("animation-tester-auto-play"));
    // Up to 30 s each, first for the second combination to play and then for the mode to end by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return model.autoPlayCurrentCombination() == 2; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !model.isAutoPlayMode(); }, 30s));
    // With auto-play over, the picker is on again.
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("avatarPicker"))->isEnabled());
}

// "Choose Animation File": the open dialog, with its message; a GLB file
// loads at once, any other after the format warning's "Continue".
TEST_F(DevtoolsWindowTest, AnimationTesterLoadsTheFileChosenInTheOpenDialog)
{
    addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    AnimationTesterWindowController &controller = open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    AnimationTesterModel &model = *controller.model();
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() != nullptr; }, 10s));
    const QList<AnimationConfig> dances = AnimationManager().animationConfigs(AnimationCategory::dance, AvatarGender::female);
    ASSERT_FALSE(dances.isEmpty());
    // The dance's own file, copied under each test name below, so only the extension differs
    // between the cases.
    const std::optional<QUrl> dance =
        model.resolveAnimationURL(dances.first().filename, AnimationCategory::dance, AvatarGender::female);
    ASSERT_TRUE(dance);
    QTemporaryDir dir;

    const struct
    {
        const char *file;
        bool warns;
    } cases[] = {{"moves.glb", false}, {"moves.anim", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromLatin1(c.file);
        ASSERT_TRUE(QFile::copy(dance->toLocalFile(), dir.filePath(name)));
        ViewDriver::click(tool->window(), find<QQuickItem>(QStringLiteral("chooseFileButton")));
        const DialogDriver::Dialog dialog = DialogDriver::waitForDialog(*tool->window());
        ASSERT_TRUE(dialog);
        // The dialog's title holds both its heading and its message.
        EXPECT_TRUE(dialog.title().startsWith(QStringLiteral("Choose GLB Animation File")));
        EXPECT_TRUE(dialog.title().contains(QStringLiteral("Select a GLB animation file to apply to the avatar")));
        // The open dialog is on show while the picture is taken.
        picture(QStringLiteral("animation-tester-open-dialog"));
        ASSERT_TRUE(DialogDriver::chooseFile(*tool->window(), dialog, dir.path(), name, QStringLiteral("Open")));
        // A name that isn't .glb brings up the format alert, which is dismissed with "Continue".
        if (c.warns) {
            ASSERT_TRUE(waitUntil([&] { return ViewDriver::findItem(tool->window()->contentItem(), QStringLiteral("alert")); }));
            EXPECT_EQ(find<QObject>(QStringLiteral("alert"))->property("title"), QStringLiteral("File Format Warning"));
            ViewDriver::click(tool->window(), ViewDriver::findTitled(tool->window()->contentItem(), QStringLiteral("Continue")));
        }
        // The chosen path becomes the animation's file, and then the animation applies.
        ASSERT_TRUE(waitUntil([&] { return model.animationFileURL() == QUrl::fromLocalFile(dir.filePath(name)); }));
        ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
        // The clock's length is that of the player the file loaded into.
        EXPECT_EQ(model.playbackDuration(), model.animationPlayers().front()->duration());
    }
}

// A fresh home has no Pictures: the tools' dialogs start at home, and one
// made then is where the save dialog starts. An absolute path typed as the
// name is where the file goes.
TEST_F(DevtoolsWindowTest, FileDialogsStartInAFolderThatExistsAndTakeATypedAbsolutePath)
{
    QTemporaryDir home;
    // HOME points at an empty temporary folder for this test. The guard puts the old value back
    // even when an assertion returns early.
    const QByteArray previousHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
    qputenv("HOME", home.path().toLocal8Bit());
    addAvatar();
    QTemporaryDir elsewhere;

    const struct
    {
        bool picturesExist;
        const char *startFolder;
        const char *typedFile;
    } cases[] = {{false, "", "fresh/silhouette.png"}, {true, "Pictures", "pictures/silhouette.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.startFolder);
        // The second round makes Pictures, so the save dialog should then start there.
        if (c.picturesExist) {
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
        }
        // cleanPath turns home plus an empty name into home itself, without a trailing slash.
        const QString start = QDir::cleanPath(home.filePath(QString::fromLatin1(c.startFolder)));
        // The typed file lies in another temporary folder, whose subfolder is made first so that
        // only the file is new.
        const QString typed = elsewhere.filePath(QString::fromLatin1(c.typedFile));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(typed).absolutePath()));

        // The runtime tester's script dialog starts at home in both rounds, whether or not
        // Pictures exists.
        open<DevTool>(QStringLiteral("runtime-tester"));
        EXPECT_EQ(find<QObject>(QStringLiteral("scriptDialog"))->property("currentFolder").toUrl().toLocalFile(),
                  home.path());

        // Opening the animation tester puts it in place of the runtime tester.
        AnimationTesterWindowController &controller =
            open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
        AnimationTesterModel &model = *controller.model();
        ASSERT_TRUE(waitUntil([&] { return model.characterArmature() != nullptr; }, 10s));

        ViewDriver::click(tool->window(), find<QQuickItem>(QStringLiteral("chooseFileButton")));
        const DialogDriver::Dialog openDialog = DialogDriver::waitForDialog(*tool->window());
        ASSERT_TRUE(openDialog);
        // The open dialog starts at home even once Pictures exists.
        EXPECT_EQ(openDialog.popup->property("currentFolder").toUrl().toLocalFile(), home.path());
        // Cancelled, to reach the save dialog next.
        ViewDriver::click(tool->window(), DialogDriver::button(openDialog, QStringLiteral("Cancel")));
        ASSERT_TRUE(waitUntil([&] { return !openDialog.popup->property("visible").toBool(); }));

        ViewDriver::click(tool->window(), find<QQuickItem>(QStringLiteral("saveButton")));
        ASSERT_TRUE(waitUntil([&] { return menuItem(QStringLiteral("Save PNG")); }));
        ViewDriver::click(tool->window(), menuItem(QStringLiteral("Save PNG")));
        const DialogDriver::Dialog saveDialog = DialogDriver::waitForDialog(*tool->window());
        ASSERT_TRUE(saveDialog);
        // The save dialog starts at home in the first round, and at Pictures in the second.
        EXPECT_EQ(saveDialog.popup->property("currentFolder").toUrl().toLocalFile(), start);

        // An alert during the save would mean the typed path was refused; its message is shown if
        // the count check fails.
        QSignalSpy alerts(&model, &AnimationTesterModel::alertRequested);
        // The dialog sits at start while the absolute path is typed as the name.
        ASSERT_TRUE(DialogDriver::chooseFile(*tool->window(), saveDialog, start, typed, QStringLiteral("Save")));
        EXPECT_FALSE(model.savePanel().isValid());
        EXPECT_EQ(alerts.count(), 0) << (alerts.isEmpty() ? "" : alerts.first().at(1).toString().toStdString());
        // The picture is written at the typed path, not inside start.
        EXPECT_FALSE(QImage(typed).isNull());
    }
}

TEST_F(DevtoolsWindowTest, DualTesterPlaysOneGroupOnTwoAvatars)
{
    const StoredAvatar feminine = addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    const StoredAvatar masculine = addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    DualAnimationTesterWindowController &controller =
        open<DualAnimationTesterWindowController>(QStringLiteral("dual-animation-tester"));
    DualAnimationTesterModel &model = *controller.model();
    using Side = DualAnimationTesterModel::SideIndex;
    // The view chose the category's first group on appearing.
    EXPECT_EQ(model.selectedGroupId(), AnimationManager().animationGroups(AnimationCategory::idle).first().id);

    // Female on the left and male on the right, to show a group that only one gender has.
    model.setAvatar(Side::left, feminine);
    model.setAvatar(Side::right, masculine);
    // The category's first dance is the female one's alone: the male side stays empty.
    model.setSelectedCategory(AnimationCategory::dance);
    // Only the left side applies, with up to 15 s for both models and the animation to load.
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(Side::left); }, 15s));
    EXPECT_EQ(model.animationName(Side::right), std::nullopt);
    // A universal dance: both sides, from the universal folder.
    model.setSelectedGroupId(QStringLiteral("Dance_Disco"));
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(Side::left) && model.isAnimationApplied(Side::right); }, 15s));
    // Once both sides apply, the right one names the universal group.
    EXPECT_EQ(model.animationName(Side::right), QStringLiteral("Dance_Disco"));
    // The right side's file comes from the universal dance folder.
    EXPECT_TRUE(model.animationFileURL(Side::right)->path().endsWith(QStringLiteral("/Universal/Dance/Dance_Disco.glb")));
    // One clock serves both sides; its length is over 0.5 s.
    EXPECT_GT(model.playbackDuration(), 0.5);
    model.play();
    // The clock passes 0.3 s before the pause, so both sides show a pose.
    ASSERT_TRUE(waitUntil([&] { return model.playbackPosition() > 0.3; }));
    model.pause();
    ASSERT_TRUE(previewsSettled());
    const QImage both = picture(QStringLiteral("dual-animation-tester"));
    const QList<SceneView *> views = previews();
    // Exactly two previews, one for each side.
    ASSERT_EQ(views.size(), 2);
    for (const SceneView *view : views)
        EXPECT_GT(litPixels(both, windowArea(*view)), 2000) << "both avatars, drawn and lit";

    // Both sides' silhouettes, one save dialog after the other, left first.
    ViewDriver::click(tool->window(), find<QQuickItem>(QStringLiteral("saveBothButton")));
    QTemporaryDir dir;
    // The dialogs come one after the other, female then male, as the sides were set.
    for (const char *side : {"female", "male"}) {
        SCOPED_TRACE(side);
        // The proposed name is the side's gender, an underscore, the group id and .svg, for
        // example female_Dance_Disco.svg.
        const QString name = QString::fromLatin1(side) + u'_' + model.selectedGroupId().value() + QStringLiteral(".svg");
        const DialogDriver::Dialog dialog = DialogDriver::waitForDialog(*tool->window());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.title(), QStringLiteral("Save Silhouette SVG"));
        EXPECT_EQ(DialogDriver::proposedName(dialog), name);
        ASSERT_TRUE(DialogDriver::chooseFile(*tool->window(), dialog, dir.path(), name, QStringLiteral("Save")));
        EXPECT_TRUE(QSvgRenderer(dir.filePath(name)).isValid());
    }
    // After both saves, no save panel is left pending.
    EXPECT_FALSE(model.silhouetteHelper()->savePanel().isValid());
    // One side's own button: one dialog.
    ViewDriver::click(tool->window(),
                      find<QQuickItem>(QStringLiteral("rightPanel"))->findChild<QQuickItem *>(QStringLiteral("saveButton")));
    // The right panel's own save button opens a single dialog.
    const DialogDriver::Dialog rightOnly = DialogDriver::waitForDialog(*tool->window());
    ASSERT_TRUE(rightOnly);
    ASSERT_TRUE(DialogDriver::chooseFile(*tool->window(), rightOnly, dir.path(), QStringLiteral("right.svg"),
                                         QStringLiteral("Save")));
    EXPECT_TRUE(QSvgRenderer(dir.filePath(QStringLiteral("right.svg"))).isValid());
    EXPECT_FALSE(model.silhouetteHelper()->savePanel().isValid());

    // Closing stops and clears both sides and keeps the choice.
    model.play();
    ASSERT_TRUE(model.isPlaying());
    // Kept before closing, to check afterwards that each player was stopped and not only dropped
    // from the model.
    const std::vector<std::shared_ptr<AnimationPlayer>> players[] = {model.animationPlayers(Side::left),
                                                                      model.animationPlayers(Side::right)};
    tool->window()->close();
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackDuration(), 0.0);
    EXPECT_EQ(model.playbackPosition(), 0.0);
    for (const Side side : {Side::left, Side::right}) {
        SCOPED_TRACE(side == Side::left ? "left" : "right");
        EXPECT_FALSE(model.isAnimationApplied(side));
        EXPECT_TRUE(model.animationPlayers(side).empty());
        // Both sides had players before closing, so the check below has something to test.
        ASSERT_FALSE(players[side].empty());
        for (const std::shared_ptr<AnimationPlayer> &player : players[side])
            EXPECT_FALSE(player->isPlaying());
    }
    // Closing keeps the chosen avatars and group for the next opening.
    EXPECT_EQ(model.avatar(Side::left), feminine);
    EXPECT_EQ(model.avatar(Side::right), masculine);
    EXPECT_EQ(model.selectedGroupId(), QStringLiteral("Dance_Disco"));
}

// A side without an avatar shows its placeholder and offers nothing to save;
// with neither, nothing applies: at opening, and once "None" replaces an
// avatar that was drawn.
TEST_F(DevtoolsWindowTest, DualTesterWithoutAvatarsShowsPlaceholdersAndOffersNothing)
{
    const StoredAvatar feminine = addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    DualAnimationTesterWindowController &controller =
        open<DualAnimationTesterWindowController>(QStringLiteral("dual-animation-tester"));
    DualAnimationTesterModel &model = *controller.model();
    using Side = DualAnimationTesterModel::SideIndex;
    ASSERT_NE(model.selectedGroupId(), std::nullopt); // "Apply" lacks only an avatar
    QQuickItem *leftPanel = find<QQuickItem>(QStringLiteral("leftPanel"));
    QQuickItem *rightPanel = find<QQuickItem>(QStringLiteral("rightPanel"));
    // Checks for no previews, both placeholders on show, and the apply button and every save
    // button off. It runs at opening and again after "None".
    const auto expectNothingDrawn = [&](const char *when) {
        SCOPED_TRACE(when);
        // A side without an avatar has no SceneView at all, not a hidden one.
        ASSERT_TRUE(waitUntil([&] { return previews().isEmpty(); }));
        for (const char *side : {"leftPreview", "rightPreview"}) {
            QQuickItem *placeholder = find<QQuickItem>(QString::fromLatin1(side))->findChild<QQuickItem *>(QStringLiteral("placeholder"));
            ASSERT_TRUE(placeholder) << side;
            EXPECT_TRUE(placeholder->isVisible()) << side;
            EXPECT_EQ(placeholder->property("text"), QStringLiteral("Select an avatar")) << side;
        }
        EXPECT_FALSE(find<QQuickItem>(QStringLiteral("applyButton"))->isEnabled());
        EXPECT_FALSE(find<QQuickItem>(QStringLiteral("saveBothButton"))->isEnabled());
        for (QQuickItem *panel : {leftPanel, rightPanel})
            EXPECT_FALSE(panel->findChild<QQuickItem *>(QStringLiteral("saveButton"))->isEnabled()) << panel->objectName().toStdString();
    };
    expectNothingDrawn("at opening");
    picture(QStringLiteral("dual-animation-tester-empty"));

    // An avatar on the left: drawn, and the left side and "Apply" are on.
    pick(leftPanel->findChild<QQuickItem *>(QStringLiteral("avatarPicker")), feminine.avatarId);
    // The picker's row for an avatar reads its avatarId, and picking it sets the left side.
    EXPECT_EQ(model.avatar(Side::left), feminine);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(Side::left); }, 15s));
    // One preview, for the left side alone.
    ASSERT_EQ(previews().size(), 1);
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("applyButton"))->isEnabled());
    EXPECT_TRUE(leftPanel->findChild<QQuickItem *>(QStringLiteral("saveButton"))->isEnabled());
    // The right side still has no avatar, so its save button stays off.
    EXPECT_FALSE(rightPanel->findChild<QQuickItem *>(QStringLiteral("saveButton"))->isEnabled());

    // "None" takes the avatar away again.
    pick(leftPanel->findChild<QQuickItem *>(QStringLiteral("avatarPicker")), QStringLiteral("None"));
    // "None" clears the side's avatar, and the side goes back to its placeholder.
    EXPECT_EQ(model.avatar(Side::left), std::nullopt);
    expectNothingDrawn("after None");
    EXPECT_FALSE(model.isAnimationApplied(Side::left));
}

// Each of the dual tester's pickers has its title on show just before it,
// on its line and whole.
TEST_F(DevtoolsWindowTest, DualTesterPickersShowTheirTitlesBesideThem)
{
    // Opened without avatars; the titles don't depend on any.
    open<DualAnimationTesterWindowController>(QStringLiteral("dual-animation-tester"));
    QQuickItem *content = tool->window()->contentItem();
    const struct
    {
        QQuickItem *picker;
        QString title;
    } pickers[] = {
        {find<QQuickItem>(QStringLiteral("leftPanel"))->findChild<QQuickItem *>(QStringLiteral("avatarPicker")),
         QStringLiteral("Avatar")},
        {find<QQuickItem>(QStringLiteral("rightPanel"))->findChild<QQuickItem *>(QStringLiteral("avatarPicker")),
         QStringLiteral("Avatar")},
        {find<QQuickItem>(QStringLiteral("categoryPicker")), QStringLiteral("Category")},
        {find<QQuickItem>(QStringLiteral("groupPicker")), QStringLiteral("Group")},
    };
    picture(QStringLiteral("dual-animation-tester-pickers"));
    for (const auto &[picker, title] : pickers) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(picker);
        // In scene coordinates, so the label and the picker are compared in the same space.
        const QRectF pickerArea = picker->mapRectToScene(picker->boundingRect());
        QQuickItem *label = ViewDriver::findItem(content, [&](QQuickItem *item) {
            if (!item->inherits("QQuickText") || item->property("text").toString() != title)
                return false;
            const QRectF area = item->mapRectToScene(item->boundingRect());
            // The label's right edge lies at most 16 px before the picker's left edge, and its
            // vertical centre lies within the picker's height: just before it, on its line.
            return area.right() <= pickerArea.left() && area.right() >= pickerArea.left() - 16
                   && area.center().y() > pickerArea.top() && area.center().y() < pickerArea.bottom();
        });
        ASSERT_TRUE(label);
        EXPECT_GT(label->width(), 0);
        EXPECT_GT(label->opacity(), 0);
        // A title that had to be cut short would show as truncated.
        EXPECT_FALSE(label->property("truncated").toBool());
    }
}
