#include "DevtoolsWindowFixture.h"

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
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

TEST_F(DevtoolsWindowTest, EveryToolHasAWindowThatOpensFromItsName)
{
    EXPECT_EQ(DevToolRegistry::names(),
              (QStringList{"animation-tester", "dual-animation-tester", "runtime-tester", "emotion-editor", "symbol-picker",
                           "lipsync-tester"}));
    for (const QString &name : DevToolRegistry::names()) {
        SCOPED_TRACE(name.toStdString());
        open<DevTool>(name);
        EXPECT_FALSE(tool->window()->title().isEmpty());
        // Closing only hides it; it comes back the same.
        tool->window()->close();
        EXPECT_FALSE(tool->window()->isVisible());
        tool->window()->show();
        EXPECT_TRUE(tool->window()->isVisible());
    }
    EXPECT_EQ(DevToolRegistry::make(QStringLiteral("no-such-tool"), {&engine, library.get()}), nullptr);
}

TEST_F(DevtoolsWindowTest, AnimationTesterWithoutAnAvatarShowsTheEmptyState)
{
    open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("emptyState")));
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("builtInButton"))->isEnabled());
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("autoPlayButton"))->isEnabled());
    picture(QStringLiteral("animation-tester-empty"));
}

TEST_F(DevtoolsWindowTest, AnimationTesterPlaysScrubsAndSavesTheSilhouette)
{
    const StoredAvatar first = addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    const StoredAvatar active = addAvatar(QStringLiteral("feminine"), AvatarGender::female);
    library->setActiveAvatar(active.id);
    AnimationTesterWindowController &controller = open<AnimationTesterWindowController>(QStringLiteral("animation-tester"));
    AnimationTesterModel &model = *controller.model();
    EXPECT_EQ(model.selectedAvatar(), active); // the active one, not the first
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() != nullptr; }, 10s));

    // A built-in dance: the preview attaches it and the clock runs.
    const QList<AnimationConfig> dances = AnimationManager().animationConfigs(AnimationCategory::dance, AvatarGender::female);
    ASSERT_FALSE(dances.isEmpty());
    model.selectAnimation(AnimationCategory::dance, dances.first().filename);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_GT(model.playbackDuration(), 0.5);
    EXPECT_EQ(model.armatureAnimationKeys(), QStringList{dances.first().groupId});
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("playbackControls"))->isVisible());
    ASSERT_TRUE(waitUntil([&] { return model.playbackPosition() > 0.2; }, 5s));
    model.pause();
    ASSERT_TRUE(previewsSettled());
    const QImage playing = picture(QStringLiteral("animation-tester-playing"));
    EXPECT_GT(litPixels(playing, windowArea(*model.previewSceneView())), 2000) << "the avatar, drawn and lit";

    model.setScrubbing(true);
    model.seek(model.playbackDuration() / 2);
    model.setScrubbing(false);
    model.pause();
    EXPECT_NEAR(model.playbackPosition(), model.playbackDuration() / 2, 1e-9);

    // The silhouette of the pose, in the three formats; the view is as before.
    SceneView &view = *model.previewSceneView();
    const std::shared_ptr<SceneNode> pointOfView = view.pointOfView();
    const QColor background = view.backgroundColor();
    QTemporaryDir dir;
    for (const QString extension : {"png", "svg", "pdf"}) {
        SCOPED_TRACE(extension.toStdString());
        if (extension == "png")
            model.saveSilhouettePNG();
        else if (extension == "svg")
            model.saveSilhouetteSVG();
        else
            model.saveSilhouettePDF();
        const QVariantMap panel = model.savePanel().toMap();
        ASSERT_FALSE(panel.isEmpty());
        EXPECT_EQ(panel[QStringLiteral("fileName")], dances.first().filename + u'.' + extension);
        EXPECT_EQ(panel[QStringLiteral("title")], QStringLiteral("Save Silhouette ") + extension.toUpper());
        model.finishSavePanel(QUrl::fromLocalFile(dir.filePath(QStringLiteral("pose.") + extension)));
        EXPECT_FALSE(model.savePanel().isValid());
        EXPECT_EQ(view.pointOfView(), pointOfView);
        EXPECT_EQ(view.backgroundColor(), background);
        EXPECT_TRUE(view.allowsCameraControl());
    }
    const QImage png(dir.filePath("pose.png"));
    png.save(QStringLiteral(MURROWVANE_RENDER_DIR "/animation-tester-silhouette.png"));
    EXPECT_EQ(png.size(), QSize(int(view.width()), int(view.height())));
    EXPECT_GT(opaquePixels(png), png.width() * png.height() / 50); // the avatar, not an empty frame
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    QFile svgFile(dir.filePath("pose.svg"));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    EXPECT_TRUE(QSvgRenderer(svg).isValid());
    EXPECT_GT(svg.count(" Z"), 50);
    QFile pdfFile(dir.filePath("pose.pdf"));
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QString pdf = QString::fromLatin1(pdfFile.readAll());
    EXPECT_EQ(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
    // The same camera node serves the next export.
    EXPECT_EQ(model.snapshotCameraNode()->parent(), view.scene()->rootNode());

    // Another avatar outside auto-play: the animation goes, the new model comes.
    model.play();
    const std::shared_ptr<SceneNode> oldArmature = model.characterArmature();
    QMetaObject::invokeMethod(tool->window()->rootObject(), "chooseAvatar", Q_ARG(QVariant, QVariant::fromValue(first)));
    EXPECT_FALSE(model.isAnimationApplied());
    EXPECT_EQ(model.animationFileURL(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.characterArmature() && model.characterArmature() != oldArmature; }, 10s));

    // Closing the window stops everything at once.
    model.selectAnimation(AnimationCategory::dance, dances.first().filename);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    tool->window()->close();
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

    const int count = int(AnimationManager().animationConfigs(AnimationCategory::idle, AvatarGender::female).size());
    ASSERT_GE(count, 2);
    model.setAutoPlayCategory(AnimationCategory::idle);
    model.setAutoPlayStartIndex(count - 2); // the last two
    QMetaObject::invokeMethod(tool->window()->rootObject(), "toggleAutoPlay");
    EXPECT_TRUE(model.isAutoPlayMode());
    EXPECT_FALSE(find<QQuickItem>(QStringLiteral("avatarPicker"))->isEnabled());
    ASSERT_TRUE(find<QQuickItem>(QStringLiteral("autoPlayStatus"))->isVisible());
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(); }, 10s));
    EXPECT_EQ(model.animationPlayers().front()->repeatCount(), 1.0);
    picture(QStringLiteral("animation-tester-auto-play"));
    ASSERT_TRUE(waitUntil([&] { return model.autoPlayCurrentCombination() == 2; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !model.isAutoPlayMode(); }, 30s));
    EXPECT_TRUE(find<QQuickItem>(QStringLiteral("avatarPicker"))->isEnabled());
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

    model.setAvatar(Side::left, feminine);
    model.setAvatar(Side::right, masculine);
    // The category's first dance is the female one's alone: the male side stays empty.
    model.setSelectedCategory(AnimationCategory::dance);
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(Side::left); }, 15s));
    EXPECT_EQ(model.animationName(Side::right), std::nullopt);
    // A universal dance: both sides, from the universal folder.
    model.setSelectedGroupId(QStringLiteral("Dance_Disco"));
    ASSERT_TRUE(waitUntil([&] { return model.isAnimationApplied(Side::left) && model.isAnimationApplied(Side::right); }, 15s));
    EXPECT_EQ(model.animationName(Side::right), QStringLiteral("Dance_Disco"));
    EXPECT_TRUE(model.animationFileURL(Side::right)->path().endsWith(QStringLiteral("/Universal/Dance/Dance_Disco.glb")));
    EXPECT_GT(model.playbackDuration(), 0.5);
    model.play();
    ASSERT_TRUE(waitUntil([&] { return model.playbackPosition() > 0.3; }, 5s));
    model.pause();
    ASSERT_TRUE(previewsSettled());
    const QImage both = picture(QStringLiteral("dual-animation-tester"));
    const QList<SceneView *> views = previews();
    ASSERT_EQ(views.size(), 2);
    for (const SceneView *view : views)
        EXPECT_GT(litPixels(both, windowArea(*view)), 2000) << "both avatars, drawn and lit";

    // Both sides' silhouettes, one panel after the other.
    QMetaObject::invokeMethod(tool->window()->rootObject(), "saveBoth");
    AnimationTesterModel &helper = *model.silhouetteHelper();
    QTemporaryDir dir;
    for (const char *side : {"female", "male"}) {
        const QVariantMap panel = helper.savePanel().toMap();
        ASSERT_FALSE(panel.isEmpty()) << side;
        EXPECT_EQ(panel[QStringLiteral("fileName")],
                  QString::fromLatin1(side) + u'_' + model.selectedGroupId().value() + QStringLiteral(".svg"));
        helper.finishSavePanel(QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(side) + ".svg")));
    }
    EXPECT_FALSE(helper.savePanel().isValid());
    for (const char *side : {"female", "male"})
        EXPECT_TRUE(QSvgRenderer(dir.filePath(QString::fromLatin1(side) + ".svg")).isValid()) << side;

    // Closing clears both sides and keeps the choice.
    tool->window()->close();
    EXPECT_FALSE(model.isAnimationApplied(Side::left) && model.isPlaying());
    EXPECT_EQ(model.playbackDuration(), 0.0);
    EXPECT_EQ(model.avatar(Side::left), feminine);
}
