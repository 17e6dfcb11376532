/*
 * Exercises DialogAnimationController on the stage fixture: first the static emotionTag keyword
 * table, then text mode, speech mode and failure paths. The stage's catalogue has one idle, a
 * female F_Talk gesture tagged dialog_text and a universal Nod tagged dialog_speech. SetUp writes
 * the catalogue and emotion entries before setUpStage, and only then builds the controller on the
 * stage's face and helper. Time moves only through driver.run. Assertions read the captured log
 * lines, the helper's timer flags and the host's boost and restore counters.
 */
#include "StageFixtures.h"

#include "platform/Log.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AnimationStateHelper.h"
#include "stage/DialogAnimationController.h"
#include "stage/FacialAnimationManager.h"
#include "stage/StageRandom.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
using G = std::tuple<QString, QString, double>;
const QString defaultIdle = QStringLiteral("F_Standing_Idle_001");

// The cases pin down the matching rules. Case is ignored ("Thinking"), and keywords match inside
// words ("unhappy" counts as happy). The surprise keyword takes precedence over "sorry", which
// alone maps to sad. Text with no keyword, including the empty string, gives emotion_neutral.
TEST(DialogEmotionTagTest, KeywordsInTableOrder)
{
    const QList<std::pair<QString, QString>> cases = {
        {"I am SO happy!", "emotion_positive"}, {"Let me think...", "emotion_thinking"},
        {"Wow, sorry", "emotion_surprised"},    {"unhappy", "emotion_positive"},
        {"disagree", "emotion_neutral"},        {"Thinking", "emotion_thinking"},
        {"so sad", "emotion_sad"},              {"", "emotion_neutral"},
    };
    for (const auto &[hint, tag] : cases)
        EXPECT_EQ(DialogAnimationController::emotionTag(hint), tag) << hint.toStdString();
}

class DialogAnimationControllerTest : public AvatarStageTest
{
protected:
    void SetUp() override
    {
        // F_Talk repeats once, so each play ends with a completion that chains the next gesture.
        // Nod's -1 repeat is the one logged as inf in speech mode.
        resources.writeAnimations({
            animationGroup(defaultIdle, "Idle", {G{defaultIdle, "female", -1}}),
            animationGroup("F_Talk", "Expression", {G{"F_Talk", "female", 1}}, {"dialog_text"}),
            animationGroup("Nod", "Expression", {G{"Nod", "universal", -1}}, {"dialog_speech"}),
        });
        // These clip lengths set the timing below: F_Talk and Nod last 1.0 s, so over 3.5 s text
        // mode starts F_Talk at 0, 1, 2 and 3 s.
        resources.writeAnimationFile("Female", "Idle", defaultIdle, {{"", 2.0f}});
        resources.writeAnimationFile("Female", "Expression", "F_Talk", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Expression", "Nod", {{"", 1.0f}});
        const auto emotion = [](const QString &shape, const QStringList &tags) {
            return QJsonObject{{"displayName", "E"},
                               {"icon", "star"},
                               {"tags", QJsonArray::fromStringList(tags)},
                               {"blendShapes", QJsonObject{{shape, 1.0}}}};
        };
        // Two entries share emotion_positive, so a positive hint picks happy or glad at random.
        // Attentive is the only emotion_neutral entry, and it is chosen when there is no hint.
        resources.writeEmotions(QJsonObject{
            {"emotions", QJsonObject{{"attentive", emotion("browInnerUp", {"emotion_neutral"})},
                                     {"happy", emotion("mouthSmileLeft", {"emotion_positive"})},
                                     {"glad", emotion("mouthSmileRight", {"emotion_positive"})}}}});
        setUpStage();
        // Built after setUpStage because it needs the stage's face and helper to exist.
        controller = std::make_unique<DialogAnimationController>(face.get(), helper.get());
    }

    std::unique_ptr<DialogAnimationController> controller;
};

TEST_F(DialogAnimationControllerTest, TextModeSetsAnEmotionAndChainsGestures)
{
    // Both timers are armed first so the test can see text mode cancel them.
    helper->scheduleNextRandomIdle();
    helper->scheduleAutomaticBlink();
    LogCapture log;
    controller->startTextMode("Oh, happy day");
    EXPECT_EQ(log.lines().value(0), "🎬 DialogAnimationController: Начало текстового режима");
    EXPECT_TRUE(log.lines().contains("\uFFFD DialogAnimationController: Применение эмоции из hint 'Oh, happy day'"));
    // Intensity is random: the pattern accepts values from 0.60 to 0.80 and either positive
    // emotion.
    static const QRegularExpression chosen(
        QStringLiteral("^😊 DialogAnimationController: Применение эмоции '(happy|glad)' \\(тег: emotion_positive, "
                       "intensity: 0\\.(6\\d|7\\d|80)\\)$"));
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) { return chosen.match(line).hasMatch(); }))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines().contains("🎭 DialogAnimationController: Проигрывание expression 'F_Talk' (тег: dialog_text)"));
    EXPECT_TRUE(log.lines().contains("🎭 AnimationStateHelper: Проигрывание dialog анимации 'F_Talk' с repeatCount=1.0"));
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
    // One boost for the one gesture now playing.
    EXPECT_EQ(host.boosts, 1);

    // Each gesture starts the next when it completes, giving back its boost.
    driver.run(3.5);
    // Starts at 0, 1, 2 and 3 s give four plays. Three completions gave back three boosts, and the
    // fourth gesture still holds its own.
    EXPECT_EQ(log.count("🎭 DialogAnimationController: Проигрывание expression 'F_Talk'"), 4);
    EXPECT_EQ(host.boosts, 4);
    EXPECT_EQ(host.restores, 3);

    // Stopping gives the gesture's boost back only after about 0.3 s: not yet at 0.29 s, done at
    // 0.31 s. The idle and blink timers return later still, after a random pause.
    controller->stopAllAnimations();
    EXPECT_TRUE(log.lines().contains("🛑 DialogAnimationController: Остановка всех анимаций"));
    EXPECT_FALSE(helper->currentRandomAnimationKey());
    driver.run(0.29);
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_EQ(host.restores, 3);
    driver.run(0.02);
    EXPECT_EQ(host.restores, 4);
    driver.run(0.5);
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_TRUE(helper->hasAutomaticBlinkTimer());
    // The stopped gesture never completes, so the chain has ended.
    driver.run(3.0);
    EXPECT_EQ(log.count("🎭 DialogAnimationController: Проигрывание expression 'F_Talk'"), 4);
    EXPECT_FALSE(controller->isSpeaking());
    // Stopping the animations leaves the controller in text mode.
    EXPECT_TRUE(controller->isTextMode());
}

TEST_F(DialogAnimationControllerTest, ANewReplyReplacesTheRunningGesture)
{
    LogCapture log;
    controller->startTextMode(std::nullopt);
    const auto armature = driver.scene->rootNode()->childNamed("Armature");
    const auto first = armature->animationPlayer("F_Talk");
    ASSERT_TRUE(first);
    driver.run(0.5);
    controller->startTextMode(std::nullopt);
    // The first gesture fades out and never completes: one chain goes on,
    // not two.
    EXPECT_FALSE(first->isPlaying());
    EXPECT_NE(armature->animationPlayer("F_Talk"), first);
    driver.run(3.5);
    // Timeline: the replacement starts at 0.5 s and completes at 1.5, 2.5 and 3.5 s, and each
    // completion starts another. That gives 1 + 1 + 3 = 5 plays and three completion events.
    EXPECT_EQ(log.count("🎭 DialogAnimationController: Проигрывание expression 'F_Talk'"), 5);
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 3);
}

TEST_F(DialogAnimationControllerTest, StopRearmsTheTimersWithinTheRandomPause)
{
    // Ten rounds sample the random pause: every time, the timers must be absent at 0.29 s and
    // present by 0.81 s. Stopping them by hand resets the state for the next round.
    for (int i = 0; i < 10; ++i) {
        controller->stopAllAnimations();
        EXPECT_FALSE(helper->hasRandomIdleTimer());
        driver.run(0.29);
        EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
        driver.run(0.52);
        EXPECT_TRUE(helper->hasRandomIdleTimer());
        EXPECT_TRUE(helper->hasAutomaticBlinkTimer());
        helper->stopRandomIdleAnimations();
        helper->stopAutomaticBlink();
    }
    // No gesture was playing: nothing to give back.
    EXPECT_EQ(host.restores, 0);
}

TEST_F(DialogAnimationControllerTest, SpeechModeAndTheFace)
{
    LogCapture log;
    // Speech mode plays the dialog_speech gesture, Nod, and applies no emotion.
    controller->startSpeechMode();
    EXPECT_EQ(log.lines().value(0), "🎬 DialogAnimationController: Начало голосового режима (речь)");
    // A "for ever" gesture is logged as inf and plays once.
    EXPECT_TRUE(log.lines().contains("🎭 AnimationStateHelper: Проигрывание dialog анимации 'Nod' с repeatCount=inf"));
    EXPECT_FALSE(log.contains("😊"));
    driver.run(1.1);
    // Nod ends after its 1.0 s and the chain starts it again, so 1.1 s shows two plays.
    EXPECT_EQ(log.count("🎭 DialogAnimationController: Проигрывание expression 'Nod'"), 2);

    log.clear();
    // After speech mode, leaving speaking resets the face to neutral.
    controller->setSpeaking(false);
    EXPECT_TRUE(log.lines().contains("🎭 Reset to neutral → onFaceStateChanged(false)"));

    // With no hint, the neutral tag picks attentive, and after text mode setSpeaking(false) leaves
    // that face alone.
    controller->startTextMode(std::nullopt);
    EXPECT_TRUE(log.contains("😊 DialogAnimationController: Применение эмоции 'attentive' (тег: emotion_neutral"));
    log.clear();
    controller->setSpeaking(false);
    EXPECT_FALSE(log.contains("Reset to neutral"));
}

TEST_F(DialogAnimationControllerTest, MissingPiecesOnlyLog)
{
    LogCapture log;
    face->applyEmotion("happy", 1.0f, 0.1);
    // "sorry" maps to emotion_sad, which no catalogue entry carries, so only a warning is logged.
    controller->startTextMode("sorry");
    EXPECT_TRUE(log.lines().contains("⚠️ DialogAnimationController: Нет эмоций с тегом 'emotion_sad'"));

    int completions = 0;
    controller->playExpression("greeting", [&] { ++completions; });
    EXPECT_TRUE(log.lines().contains("⚠️ DialogAnimationController: Нет expression анимаций с тегом 'greeting'"));

    // With the scene gone, the controller still finds the dialog_text gesture, but the helper
    // cannot start it.
    host.scene.reset();
    controller->playExpression("dialog_text", [&] { ++completions; });
    EXPECT_TRUE(log.lines().contains("⚠️ AnimationStateHelper: Scene not available for dialog animation"));

    // Without a helper the controller logs a single line and returns. None of the three failed
    // calls runs the completion callback.
    helper.reset();
    log.clear();
    controller->playExpression("dialog_text", [&] { ++completions; });
    EXPECT_EQ(log.lines(), QStringList{"⚠️ DialogAnimationController: AnimationStateHelper отсутствует, пропускаем expression"});
    EXPECT_EQ(completions, 0);
}

TEST_F(DialogAnimationControllerTest, GestureThatCannotStartEndsTheChain)
{
    // The placeholder model has no Armature: every gesture fails at once.
    host.scene = makeAvatarScene(testBlendShapes(), false);
    LogCapture log;
    controller->startTextMode(std::nullopt);
    // The failed start still boosts and restores once, and no second gesture is tried.
    EXPECT_EQ(log.count("🎭 DialogAnimationController: Проигрывание expression"), 1);
    EXPECT_TRUE(log.lines().contains("⚠️ DialogAnimationController: Жест не запустился, цепочка жестов остановлена"));
    EXPECT_EQ(host.boosts, 1);
    EXPECT_EQ(host.restores, 1);
}
} // namespace
