/*
 * Drives AnimationsViewModel and the shared play routine against a small catalogue. The catalogue
 * holds a female, a male and a universal Idle group and one female Dance group. Tests pick what is
 * listed with viewAppeared and selectCategory, change the GenderProvider to watch the lists and
 * contentChanged follow, and write preview images to see how files are found. They also toggle
 * stars in the FavoriteAnimationsService and read the Emotions list from the stage's face. The
 * last two tests call AnimationsWindowController::playAnimation on the fixture's helper and
 * inspect its timers, the host's boost and restore counts and the scene's animation players.
 */
#include "FavoritesTestSupport.h"

#include "conversation/animations_window/AnimationPreviewImage.h"
#include "conversation/animations_window/AnimationsViewModel.h"
#include "conversation/animations_window/AnimationsWindowController.h"
#include "conversation/controls/GenderProvider.h"
#include "platform/Log.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/FavoriteAnimationsService.h"

#include <QSignalSpy>

#include <limits>

namespace {
// Reads each row map's isFavorite flag in row order; a row without the key reads as false.
QList<bool> favouriteFlags(const QVariantList &rows)
{
    QList<bool> flags;
    for (const QVariant &row : rows)
        flags.append(row.toMap().value(QStringLiteral("isFavorite")).toBool());
    return flags;
}

class AnimationsViewModelTest : public AvatarStageTest
{
protected:
    void SetUp() override
    {
        resources.writeAnimations({
            animationGroup("F_Standing_Idle_001", "Idle", {G{"F_Standing_Idle_001", "female", -1}}),
            animationGroup("M_Standing_Idle_001", "Idle", {G{"M_Standing_Idle_001", "male", -1}}),
            animationGroup("Idle_Sway", "Idle", {G{"Idle_Sway", "universal", -1}}),
            animationGroup("F_Dance", "Dance", {G{"F_Dance", "female", 1}}),
        });
        resources.writeAnimationFile("Female", "Idle", "F_Standing_Idle_001", {{"", 2.0f}});
        resources.writeAnimationFile("Male", "Idle", "M_Standing_Idle_001", {{"", 2.0f}});
        resources.writeAnimationFile("Universal", "Idle", "Idle_Sway", {{"", 1.0f}});
        resources.writeAnimationFile("Female", "Dance", "F_Dance", {{"", 1.0f}});
        writeTestEmotions(resources);
        setUpStage();
        // Clears stored favourites so stars from other tests don't show in these lists.
        clearFavorites(favorites);
        // The model takes the gender source, the stage host that supplies the face, and the
        // favourites service.
        model = std::make_unique<AnimationsViewModel>(&gender, &host, favorites);
    }

    // Starts female, so the first lists hold the F_ groups and the universal one.
    GenderProvider gender{AvatarGender::female};
    FavoriteAnimationsService favorites;
    std::unique_ptr<AnimationsViewModel> model;
};

TEST_F(AnimationsViewModelTest, ShowsIdleFirstAndKeepsTheChosenCategory)
{
    // The category order is fixed, with Emotions last. Nothing is selected or listed until
    // viewAppeared picks Idle.
    EXPECT_EQ(model->categories(),
              (QStringList{"Idle", "Dance", "Motion", "Expression", "Other", "Emotions"}));
    EXPECT_EQ(model->selectedCategoryRawValue(), QString());
    EXPECT_TRUE(model->animations().isEmpty());
    model->viewAppeared();
    EXPECT_EQ(model->selectedCategory(), AnimationCategory::idle);
    // A chosen category survives a later viewAppeared, and an unknown raw value leaves the choice
    // unchanged.
    model->selectCategory("Dance");
    model->viewAppeared();
    EXPECT_EQ(model->selectedCategoryRawValue(), "Dance");
    model->selectCategory("Dancing"); // not a category
    EXPECT_EQ(model->selectedCategoryRawValue(), "Dance");
    // A category without animations for the gender lists nothing.
    model->selectCategory("Motion");
    EXPECT_TRUE(model->animations().isEmpty());
    EXPECT_FALSE(model->showsEmotions());
}

TEST_F(AnimationsViewModelTest, ListsFollowTheGenderAndPreviewImages)
{
    model->viewAppeared();
    // The female Idle list holds the female group and the universal one, never the male group.
    // Preview paths stay empty until an image file exists.
    EXPECT_EQ(column(model->animations(), "groupId"), (QStringList{"F_Standing_Idle_001", "Idle_Sway"}));
    EXPECT_EQ(column(model->animations(), "previewImage"), (QStringList{"", ""}));

    QSignalSpy redraws(model.get(), &AnimationsViewModel::contentChanged);
    gender.setGender(AvatarGender::male);
    // One gender change fires exactly one contentChanged.
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(column(model->animations(), "groupId"), (QStringList{"M_Standing_Idle_001", "Idle_Sway"}));

    // Gendered previews first, universal ones as the fallback.
    resources.writeFile("Resources/Images/male_M_Standing_Idle_001.png", "png");
    resources.writeFile("Resources/Images/universal_Idle_Sway.svg", "<svg/>");
    const QStringList images = column(model->animations(), "previewImage");
    EXPECT_TRUE(images[0].endsWith("/Resources/Images/male_M_Standing_Idle_001.png")) << images[0].toStdString();
    EXPECT_TRUE(images[1].endsWith("/Resources/Images/universal_Idle_Sway.svg")) << images[1].toStdString();
    // A universal group gets the universal_ prefix even when asked for female. A group id
    // containing ../ gets no name at all.
    EXPECT_EQ(AnimationPreviewImage::previewImageName(AvatarGender::female, "Idle_Sway"), "universal_Idle_Sway");
    EXPECT_EQ(AnimationPreviewImage::previewImageName(AvatarGender::female, "../Idle_Sway"), std::nullopt);
}

TEST_F(AnimationsViewModelTest, StarsAreSharedAcrossGenderPrefixesButNotEmotions)
{
    model->viewAppeared();
    QSignalSpy redraws(model.get(), &AnimationsViewModel::contentChanged);
    // Starring F_Standing_Idle_001 stores Standing_Idle_001 under idle, so the male
    // M_Standing_Idle_001 shows the same star.
    model->toggleAnimationFavorite("F_Standing_Idle_001");
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(favouriteFlags(model->animations()), (QList<bool>{true, false}));
    gender.setGender(AvatarGender::male);
    EXPECT_EQ(favouriteFlags(model->animations()), (QList<bool>{true, false}));
    EXPECT_TRUE(favorites.isFavorite("Standing_Idle_001", AnimationCategory::idle));

    model->selectCategory("Emotions");
    // Emotion stars keep their full id, F_ included, under the face category.
    model->toggleEmotionFavorite("F_wink");
    EXPECT_TRUE(favorites.favorites().contains({"F_wink", AnimationCategory::face}));
    EXPECT_EQ(favouriteFlags(model->emotions()), (QList<bool>{false, true, false}));
}

TEST_F(AnimationsViewModelTest, EmotionsComeFromTheFace)
{
    model->selectCategory("Emotions");
    EXPECT_TRUE(model->showsEmotions());
    EXPECT_TRUE(model->animations().isEmpty());
    // Emotion ids come from the stage's face, in its order.
    EXPECT_EQ(column(model->emotions(), "id"), (QStringList{"neutral", "F_wink", "happy"}));
    // A custom icon without its image falls back to the smiling face.
    EXPECT_EQ(column(model->emotions(), "symbol"), (QStringList{"face.smiling", "face.smiling", "sun.max"}));
    // Once the image file exists, the symbol becomes empty and the image path is given instead.
    resources.writeFile("Resources/Images/wink.svg", "<svg/>");
    EXPECT_EQ(column(model->emotions(), "symbol")[1], "");
    EXPECT_TRUE(column(model->emotions(), "image")[1].endsWith("/Resources/Images/wink.svg"));

    QStringList chosen;
    // Activating an emotion hands its id to the callback set here.
    model->setOnEmotionSelected([&](const QString &id) { chosen.append(id); });
    model->activateEmotion("happy");
    EXPECT_EQ(chosen, QStringList{"happy"});

    // Without a face there is nothing to list.
    AnimationsViewModel faceless(&gender, nullptr, favorites);
    faceless.selectCategory("Emotions");
    EXPECT_TRUE(faceless.emotions().isEmpty());
}

TEST_F(AnimationsViewModelTest, CardsHandTheirConfigToTheCallback)
{
    model->viewAppeared();
    QList<std::pair<AnimationConfig, AnimationCategory>> chosen;
    model->setOnAnimationSelected(
        [&](const AnimationConfig &config, AnimationCategory category) { chosen.append({config, category}); });
    // activateAnimation looks only in the current category's list. F_Dance belongs to Dance, so it
    // is ignored and the callback fires once.
    model->activateAnimation("Idle_Sway");
    model->activateAnimation("F_Dance"); // not in this category
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].first.filename, "Idle_Sway");
    // The catalogue config of Idle_Sway loops without end.
    EXPECT_EQ(chosen[0].first.repeatCount, std::numeric_limits<float>::infinity());
    EXPECT_EQ(chosen[0].second, AnimationCategory::idle);
}

// The play routine that the window and the controls panel share.
TEST_F(AnimationsViewModelTest, ChosenAnimationPlaysOnceWithTheBoost)
{
    QList<bool> states;
    helper->setOnAnimationStateChanged([&](bool playing) { states.append(playing); });
    // Both timers run before playback so the test can see playAnimation stop them.
    helper->scheduleNextRandomIdle();
    helper->scheduleAutomaticBlink();
    LogCapture log;
    const auto config = AnimationManager().configForGroup("Idle_Sway", AnimationCategory::idle, AvatarGender::female);
    ASSERT_TRUE(config);
    // Playing stops the random idle and blink timers, boosts the host once and reports true
    // through the state callback.
    AnimationsWindowController::playAnimation(*helper, *config, AnimationCategory::idle, AvatarGender::female);
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
    EXPECT_EQ(host.boosts, 1);
    EXPECT_EQ(states, QList<bool>{true});
    EXPECT_TRUE(log.contains("🎬 AnimationStateHelper: Calling onAnimationStateChanged(true) - callback is SET"));
    const auto armature = driver.scene->rootNode()->childNamed("Armature");
    // A looping catalogue entry plays a single time, then the idle returns.
    ASSERT_TRUE(armature->animationPlayer("Idle_Sway"));
    EXPECT_EQ(armature->animationPlayer("Idle_Sway")->repeatCount(), 1.0);
    // Advances the scene past the end of one play. The state then goes back to false, the host
    // restores and the random idle timer is scheduled again.
    driver.run(1.2);
    // (Both end events of a looping entry report the return.)
    EXPECT_EQ(states.last(), false);
    EXPECT_GE(host.restores, 1);
    EXPECT_TRUE(helper->hasRandomIdleTimer());
}

TEST_F(AnimationsViewModelTest, WithoutASceneNothingPlaysAndTheTimersStayStopped)
{
    helper->scheduleNextRandomIdle();
    helper->scheduleAutomaticBlink();
    // With the scene gone, the only log line is the scene warning. No boost happens and neither
    // timer is running afterwards.
    host.scene.reset();
    LogCapture log;
    const AnimationConfig config{"F_Dance", "F_Dance", 1.0f, 1.0, {AvatarGender::female}};
    AnimationsWindowController::playAnimation(*helper, config, AnimationCategory::dance, AvatarGender::female);
    EXPECT_EQ(log.lines(), QStringList{"⚠️ AnimationStateHelper: Scene not available"});
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
    EXPECT_EQ(host.boosts, 0);
}
} // namespace
