/*
 * Drives the avatar during a reply. Text mode stops idles and blinking, sets an emotion picked by
 * the hint's tag and starts a chain of expression gestures; speech mode starts a chain with the
 * speech tag. Each gesture's completion gives back its frame-rate boost and plays the next gesture
 * with the same tag, so the chain runs until a gesture fails to start, nothing fitting is found,
 * or the controller is gone. stopAllAnimations resets the face and body, gives back a pending
 * boost after 0.3 s and brings idles and blinking back after a random pause.
 */
#include "DialogAnimationController.h"

#include "AnimationManager.h"
#include "AnimationStateHelper.h"
#include "DecimalText.h"
#include "FacialAnimationManager.h"
#include "StageRandom.h"

#include "platform/Log.h"
#include "platform/MediaTimer.h"

#include <limits>

namespace {
const QString dialogText = QStringLiteral("dialog_text");
const QString dialogSpeech = QStringLiteral("dialog_speech");
constexpr double restoreDelayAfterStop = 0.3;
} // namespace

DialogAnimationController::DialogAnimationController(FacialAnimationManager *facialAnimationManager,
                                                     AnimationStateHelper *animationStateHelper, QObject *parent)
    : QObject(parent)
    , m_facialAnimationManager(facialAnimationManager)
    , m_animationStateHelper(animationStateHelper)
{
}

void DialogAnimationController::startTextMode(const std::optional<QString> &emotionHint)
{
    Log::write(QStringLiteral("🎬 DialogAnimationController: Начало текстового режима"));
    m_isTextMode = true;
    m_isSpeaking = false;
    // Text mode stops idles and blinking first; speech mode leaves them running.
    if (m_animationStateHelper) {
        m_animationStateHelper->stopRandomIdleAnimations();
        m_animationStateHelper->stopAutomaticBlink();
    }
    if (enableFacialEmotions) {
        if (emotionHint)
            applyEmotionFromHint(*emotionHint);
        else
            applyRandomEmotion(QStringLiteral("emotion_neutral"));
    }
    if (enableExpressionAnimations)
        playExpression(dialogText, continueDialogAnimation(false));
}

void DialogAnimationController::startSpeechMode()
{
    Log::write(QStringLiteral("🎬 DialogAnimationController: Начало голосового режима (речь)"));
    m_isTextMode = false;
    m_isSpeaking = true;
    if (enableExpressionAnimations)
        playExpression(dialogSpeech, continueDialogAnimation(true));
}

void DialogAnimationController::setSpeaking(bool speaking)
{
    m_isSpeaking = speaking;
    // The face is reset only when speech ends in speech mode; in text mode the emotion set by
    // startTextMode stays.
    if (!speaking && !m_isTextMode && m_facialAnimationManager)
        m_facialAnimationManager->resetToNeutral();
}

void DialogAnimationController::applyEmotionFromHint(const QString &hint)
{
    Log::write(QStringLiteral("\uFFFD DialogAnimationController: Применение эмоции из hint '%1'").arg(hint));
    applyRandomEmotion(emotionTag(hint));
}

QString DialogAnimationController::emotionTag(const QString &hint)
{
    // Rows are checked in order, and the first keyword found anywhere in the lowered hint wins:
    // "Happy but sad" gives "emotion_positive", and so does "unhappy", because it contains
    // "happy".
    static const QList<std::pair<QStringList, QString>> rows = {
        {{"happy", "joy", "smile"}, "emotion_positive"},
        {{"think", "consider", "ponder"}, "emotion_thinking"},
        {{"surprise", "wow", "amazing"}, "emotion_surprised"},
        {{"sad", "sorry", "unfortunate"}, "emotion_sad"},
    };
    const QString lowered = hint.toLower();
    for (const auto &[keywords, tag] : rows) {
        for (const QString &keyword : keywords) {
            if (lowered.contains(keyword))
                return tag;
        }
    }
    return QStringLiteral("emotion_neutral");
}

void DialogAnimationController::applyRandomEmotion(const QString &tag)
{
    FacialAnimationManager *face = m_facialAnimationManager;
    if (!face)
        return;
    QStringList candidates;
    const auto &emotions = face->emotionConfigs();
    for (auto it = emotions.cbegin(); it != emotions.cend(); ++it) {
        if (it->hasTag(tag))
            candidates.append(it.key());
    }
    if (candidates.isEmpty()) {
        Log::write(QStringLiteral("⚠️ DialogAnimationController: Нет эмоций с тегом '%1'").arg(tag));
        return;
    }
    candidates.sort(); // the pick is random; the list need not depend on hashing
    const QString id = candidates[StageRandom::index(candidates.size())];
    // Intensity is drawn between 0.6 and 0.8, and duration between 0.4 and 0.7 seconds.
    const float intensity = StageRandom::uniform(0.6f, 0.8f);
    const double duration = StageRandom::uniform(0.4, 0.7);
    Log::write(QStringLiteral("😊 DialogAnimationController: Применение эмоции '%1' (тег: %2, intensity: %3)")
                   .arg(id, tag, QString::asprintf("%.2f", double(intensity))));
    face->applyEmotion(id, intensity, duration);
}

void DialogAnimationController::playExpression(const QString &tag, Completion completion)
{
    AnimationStateHelper *helper = m_animationStateHelper;
    if (!helper) {
        Log::write(QStringLiteral("⚠️ DialogAnimationController: AnimationStateHelper отсутствует, пропускаем expression"));
        return;
    }
    AvatarAnimationHost *coordinator = helper->coordinator();
    // Without a host, the gesture is chosen for the universal gender.
    const AvatarGender gender = coordinator ? coordinator->currentAvatarGender() : AvatarGender(AvatarGender::universal);
    // A fresh AnimationManager picks a random group with the tag; a group with no variant for this
    // gender counts as none.
    const auto group = AnimationManager().randomGroupWithTag(AnimationCategory::expression, tag, gender);
    const auto variant = group ? group->variant(gender) : std::nullopt;
    if (!variant) {
        Log::write(QStringLiteral("⚠️ DialogAnimationController: Нет expression анимаций с тегом '%1'").arg(tag));
        return;
    }
    Log::write(QStringLiteral("🎭 DialogAnimationController: Проигрывание expression '%1' (тег: %2)").arg(group->id, tag));
    // A negative raw repeat count means endless: -1 becomes infinity and is logged as "inf".
    const float repeatCount =
        variant->repeatCountRaw < 0.0f ? std::numeric_limits<float>::infinity() : variant->repeatCountRaw;
    const auto scene = coordinator ? coordinator->overlayScene() : nullptr;
    // Returning here or above skips the completion, which ends the gesture chain.
    if (!scene) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: Scene not available for dialog animation"));
        return;
    }
    Log::write(QStringLiteral("🎭 AnimationStateHelper: Проигрывание dialog анимации '%1' с repeatCount=%2")
                   .arg(variant->filename, decimalText(repeatCount)));
    // Each started gesture raises the frame rate once and bumps m_boostCount, which lets the
    // delayed restore in stopAllAnimations tell whether a newer gesture has started.
    coordinator->boostFPSForAnimation();
    m_gestureBoosted = true;
    ++m_boostCount;
    const AnimationConfig config{group->id, variant->filename, repeatCount, variant->speedRaw, {variant->gender}};
    // The flag brackets the hand-over: a completion run from inside applyAnimationConfig sees it
    // set and stops the chain, instead of going straight into another attempt.
    m_startingGesture = true;
    helper->applyAnimationConfig(scene, AnimationCategory::expression, gender, config, {}, false,
                                 std::move(completion));
    m_startingGesture = false;
}

DialogAnimationController::Completion DialogAnimationController::continueDialogAnimation(bool speech)
{
    // The QPointer makes a completion that arrives after the controller is destroyed do nothing.
    return [self = QPointer<DialogAnimationController>(this), speech] {
        if (!self)
            return;
        // Each gesture raised the frame rate; give it back before the next.
        self->restoreFrameRate();
        if (self->m_startingGesture) {
            Log::write(QStringLiteral("⚠️ DialogAnimationController: Жест не запустился, цепочка жестов остановлена"));
            return;
        }
        self->playExpression(speech ? dialogSpeech : dialogText, self->continueDialogAnimation(speech));
    };
}

void DialogAnimationController::restoreFrameRate()
{
    // The flag makes the restore happen once per boost, whether it comes from the completion or
    // from the delayed stop.
    if (!m_gestureBoosted)
        return;
    m_gestureBoosted = false;
    if (m_animationStateHelper && m_animationStateHelper->coordinator())
        m_animationStateHelper->coordinator()->restoreFPS();
}

void DialogAnimationController::stopAllAnimations()
{
    Log::write(QStringLiteral("🛑 DialogAnimationController: Остановка всех анимаций"));
    if (enableFacialEmotions && m_facialAnimationManager)
        m_facialAnimationManager->resetToNeutral();
    if (AnimationStateHelper *helper = m_animationStateHelper) {
        helper->removeCurrentAnimation();
        helper->returnToDefaultIdle(false);
    }
    // A stopped gesture never completes; its frame-rate boost ends here.
    if (m_gestureBoosted) {
        // Capturing the count ties the restore to this stop: if another gesture starts within 0.3
        // s, that gesture owns the boost and its own completion restores it.
        const quint64 boost = m_boostCount;
        MediaTimer::singleShot(restoreDelayAfterStop, this, [this, boost] {
            if (boost == m_boostCount) // no new gesture meanwhile
                restoreFrameRate();
        });
    }
    // After a random 0.3 to 0.8 s pause, the idle and blink timers are each stopped and scheduled
    // again, so both start over from here.
    MediaTimer::singleShot(StageRandom::uniform(0.3, 0.8), this, [this] {
        AnimationStateHelper *helper = m_animationStateHelper;
        if (!helper)
            return;
        helper->stopRandomIdleAnimations();
        helper->scheduleNextRandomIdle();
        helper->stopAutomaticBlink();
        helper->scheduleAutomaticBlink();
    });
    m_isSpeaking = false;
}
