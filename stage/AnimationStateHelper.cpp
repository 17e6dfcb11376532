/*
 * Drives the avatar's body animations on the coordinator's overlay scene. One timer plays random
 * idles from the idle catalogue, another makes the face blink, and tagged state animations from
 * the motion, expression and other categories interrupt both. Most plays go through
 * applyAnimationConfig, which keeps one "current" slot (m_currentRandomAnimationKey and its
 * player): it removes the animation held there, loads the new one through AnimationManager, finds
 * its player and, unless it loops, attaches key-time events that queue returnToDefaultIdle and
 * finishCompletedAnimation. m_isPlayingRandomAnimation keeps the idle timer from re-arming while a
 * random idle plays, and m_currentPhysicsAnimationKey remembers a floating loop until a landing
 * removes it. The coordinator supplies the scene, the gender, the facial manager and the FPS boost
 * and restore.
 */
#include "AnimationStateHelper.h"

#include "DecimalText.h"
#include "FacialAnimationManager.h"
#include "StageRandom.h"

#include "platform/Log.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QSet>
#include <QThread>

#include <cmath>
#include <limits>

namespace {
// Tag whose animation is played with looping allowed and whose key is kept as the physics key
// until a landing removes it.
const QString stateFloating = QStringLiteral("state_floating");
// Tag whose start schedules the removal of the floating loop.
const QString stateLanding = QStringLiteral("state_landing");
// Key times are fractions of a pass: eventReport gives their local time as effectiveDuration *
// keyTime. Fade-out comes just before completion, so the default idle is already blending in when
// the finished animation is removed.
constexpr double fadeOutKeyTime = 0.98;
constexpr double completionKeyTime = 0.99;
// Seconds between a blink and the re-arm that picks the next random blink interval.
constexpr double blinkRearmDelay = 0.2;
// Seconds after a stop before the coordinator restores its frame rate.
constexpr double restoreDelayAfterStop = 0.3;
// Seconds after a landing starts before the floating loop is removed.
constexpr double floatingRemovalDelay = 0.5;
constexpr float floatingEmotionIntensity = 0.7f;
constexpr double floatingEmotionDuration = 0.3;

// Runs on the main thread, where the helper lives: at once when called
// there, else queued.
void runOnMainThread(QObject *context, const std::function<void()> &work)
{
    // An empty function is ignored, so a caller may pass a completion that was never set.
    if (!work)
        return;
    // Compares against the context's thread affinity; a queued call runs later on that thread and
    // only while the context exists.
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, work, Qt::QueuedConnection);
}

// A negative count and an infinite one both mean "for ever": e.g. -1 from the raw catalogue value,
// or +inf after makeConfig converted it.
bool countsAsForever(float repeatCount)
{
    return repeatCount < 0.0f || std::isinf(repeatCount);
}

// The default idle's player: under its own key, else under the first key
// (walking forwards or backwards) that contains the name.
std::shared_ptr<AnimationPlayer> defaultIdlePlayer(const SceneNode &armature, bool backwards)
{
    const QString &name = AnimationManager::defaultIdleName;
    // The exact key is the one the loader uses for a one-animation file.
    if (auto player = armature.animationPlayer(name))
        return player;
    // The substring fallback catches keys the loader derived from the name, e.g. a file name with
    // "_<i>" appended when the file holds several animations.
    QStringList keys = armature.animationKeys();
    // After a fresh load the walk is reversed, so the last matching key in the armature's order is
    // tried first.
    if (backwards)
        std::reverse(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        if (key.contains(name)) {
            if (auto player = armature.animationPlayer(key))
                return player;
        }
    }
    return nullptr;
}

// Builds one multi-line log entry; e.g. effectiveDuration 2.0 with keyTime 0.98 gives the expected
// local time "1.960 sec".
QString eventReport(const QString &title, double effectiveDuration, double keyTime, float repeatsRemaining)
{
    return QStringList{title,
                       QStringLiteral("   • effectiveDuration: ") + decimalText(effectiveDuration),
                       QStringLiteral("   • expected local time: ")
                           + QString::asprintf("%.3f", effectiveDuration * keyTime) + QStringLiteral(" sec"),
                       QStringLiteral("   • keyTime:             ") + decimalText(keyTime),
                       QStringLiteral("   • repeatsRemaining: ") + decimalText(repeatsRemaining)}
        .join(QLatin1Char('\n'));
}
} // namespace

// The coordinator is not owned; methods that use it check it for null where they can run without
// it.
AnimationStateHelper::AnimationStateHelper(AvatarAnimationHost *coordinator, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
}

AnimationStateHelper::~AnimationStateHelper() = default;

std::shared_ptr<Scene> AnimationStateHelper::overlayScene() const
{
    // Without a coordinator there is no scene, and callers treat that as "scene not available".
    return m_coordinator ? m_coordinator->overlayScene() : nullptr;
}

std::shared_ptr<SceneNode> AnimationStateHelper::armatureOf(const std::shared_ptr<Scene> &scene)
{
    // A null scene gives null; "Armature" is the node that loadAnimation attaches animations to.
    return scene ? scene->rootNode()->childNamed(QStringLiteral("Armature")) : nullptr;
}

void AnimationStateHelper::reportAnimationState(bool playing)
{
    Log::write(QStringLiteral("🎬 AnimationStateHelper: Calling onAnimationStateChanged(%1) - callback is %2")
                   .arg(playing ? QStringLiteral("true") : QStringLiteral("false"),
                        m_onAnimationStateChanged ? QStringLiteral("SET") : QStringLiteral("NIL")));
    // The callback is optional; the log line above records whether it was set.
    if (m_onAnimationStateChanged)
        m_onAnimationStateChanged(playing);
}

void AnimationStateHelper::setBlinkIntervals(double minimum, double maximum)
{
    // Bad pairs are ignored and the old intervals kept: (3, 1) is rejected, while (2, 2) gives a
    // fixed two-second interval.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum < 0.0 || minimum > maximum)
        return;
    m_minBlinkInterval = minimum;
    m_maxBlinkInterval = maximum;
}

// Random idles.

void AnimationStateHelper::scheduleNextRandomIdle()
{
    // While a random idle plays no new one is scheduled; finishRandomIdle clears the flag and then
    // schedules again.
    if (m_isPlayingRandomAnimation)
        return;
    // The delay is drawn uniformly between the two idle interval bounds.
    const double delay = StageRandom::uniform(minIdleInterval, maxIdleInterval);
    m_randomIdleTimer.start(delay, false, this, [this] { playRandomIdle(); });
    Log::write(QStringLiteral("⏰ Scheduled next random idle animation in %1s").arg(QString::asprintf("%.1f", delay)));
}

void AnimationStateHelper::stopRandomIdleAnimations()
{
    // Clearing the flag lets the next scheduleNextRandomIdle arm the timer again.
    m_randomIdleTimer.invalidate();
    m_isPlayingRandomAnimation = false;
    // The current animation stays in its slot, so that the next start
    // replaces it: a forgotten one would play on under its successor (and a
    // random idle would re-arm its timer while the avatar floats).
}

void AnimationStateHelper::playRandomIdle()
{
    const auto scene = overlayScene();
    // Each early exit reschedules, so a missing scene or catalogue only delays the idle cycle
    // instead of ending it.
    if (!scene) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: Scene or gender not available"));
        scheduleNextRandomIdle();
        return;
    }
    const AvatarGender gender = m_coordinator->currentAvatarGender();
    // One config per idle group: the group's variant for this gender, else its universal one.
    const QList<AnimationConfig> configs = m_animationManager.animationConfigs(AnimationCategory::idle, gender);
    if (configs.isEmpty()) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: No idle animations found"));
        scheduleNextRandomIdle();
        return;
    }
    // The default idle never counts as a random idle.
    const auto filtered = [&](const std::function<bool(const AnimationConfig &)> &keep) {
        QList<AnimationConfig> kept;
        for (const AnimationConfig &config : configs) {
            if (config.filename != AnimationManager::defaultIdleName && keep(config))
                kept.append(config);
        }
        return kept;
    };
    // Preference order: configs available only for this gender, then those that include universal,
    // then any that include this gender. For a male avatar, a {male} config beats a {universal}
    // one.
    QList<AnimationConfig> candidates = filtered([&](const AnimationConfig &config) {
        return config.availableForGenders == QList<AvatarGender>{gender};
    });
    if (candidates.isEmpty())
        candidates = filtered([](const AnimationConfig &config) {
            return config.availableForGenders.contains(AvatarGender::universal);
        });
    if (candidates.isEmpty())
        candidates = filtered(
            [&](const AnimationConfig &config) { return config.availableForGenders.contains(gender); });
    if (candidates.isEmpty()) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: No random idle animations available"));
        scheduleNextRandomIdle();
        return;
    }
    AnimationConfig chosen = candidates[StageRandom::index(candidates.size())];
    Log::write(QStringLiteral("🎲 Playing random idle animation: ") + chosen.filename);
    // The flag is set and the timer stopped before playing, so any scheduleNextRandomIdle made
    // during the play returns early.
    m_isPlayingRandomAnimation = true;
    m_randomIdleTimer.invalidate();
    // A single pass makes the event counter start at 2, so the completion of that pass acts and
    // the idle cycle continues.
    chosen.repeatCount = 1.0f;
    QPointer<AnimationStateHelper> self(this);
    // The completion is also run when the apply fails, so a failed idle still reschedules.
    // QPointer skips it if the helper is gone by then.
    applyAnimationConfig(scene, AnimationCategory::idle, gender, chosen, {}, false, [self] {
        if (self)
            self->finishRandomIdle();
    });
}

void AnimationStateHelper::finishRandomIdle()
{
    m_isPlayingRandomAnimation = false;
    scheduleNextRandomIdle();
}

// Blinking.

void AnimationStateHelper::scheduleAutomaticBlink()
{
    // Draws the wait uniformly from the bounds checked by setBlinkIntervals.
    const double delay = StageRandom::uniform(m_minBlinkInterval, m_maxBlinkInterval);
    m_automaticBlinkTimer.start(delay, false, this, [this] { performAutomaticBlink(); });
}

void AnimationStateHelper::stopAutomaticBlink()
{
    m_automaticBlinkTimer.invalidate();
}

void AnimationStateHelper::performAutomaticBlink()
{
    // Without a scene the blink chain stops here and does not re-arm until scheduleAutomaticBlink
    // is called again.
    if (!overlayScene()) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: Scene or gender not available"));
        return;
    }
    FacialAnimationManager *face = m_coordinator->facialAnimationManager();
    if (!face)
        return;
    face->blink();
    // The re-arm waits in the blink timer itself, so that whoever stops the
    // blinking also stops a re-arm that is still pending.
    m_automaticBlinkTimer.start(blinkRearmDelay, false, this, [this] { scheduleAutomaticBlink(); });
}

// The default idle.

void AnimationStateHelper::returnToDefaultIdle(bool restartTimers)
{
    // Reported first, so listeners hear "not playing" even when the return fails below.
    reportAnimationState(false);
    const auto scene = overlayScene();
    // On failure the random idle flag is cleared and the idle timer re-armed, even when
    // restartTimers is false.
    const auto giveUp = [this](const QString &line) {
        Log::write(line);
        m_isPlayingRandomAnimation = false;
        scheduleNextRandomIdle();
    };
    if (!scene) {
        giveUp(QStringLiteral("⚠️ AnimationStateHelper: Scene or gender not available for default idle"));
        return;
    }
    const AvatarGender gender = m_coordinator->currentAvatarGender();
    const auto armature = armatureOf(scene);
    if (!armature) {
        giveUp(QStringLiteral("⚠️ AnimationStateHelper: Armature not found for default idle"));
        return;
    }
    // Read before the slot can change, to decide below whether to let go of the current animation.
    const bool hadCurrentAnimation = m_currentRandomAnimationKey.has_value();

    // An existing default idle player is reused so that the idle does not restart from its
    // beginning.
    auto player = defaultIdlePlayer(*armature, false);
    if (player) {
        Log::write(QStringLiteral("✅ AnimationStateHelper: Default idle animation already playing, reusing existing player"));
    } else {
        // Loaded by name at index 0 and played for ever, since no repeat count is passed.
        if (!m_animationManager.loadAnimation(scene, AnimationCategory::idle, gender, 0,
                                              AnimationManager::defaultIdleName)) {
            giveUp(QStringLiteral("⚠️ AnimationStateHelper: Failed to apply default idle animation"));
            return;
        }
        player = defaultIdlePlayer(*armature, true);
        if (!player)
            Log::write(QStringLiteral("⚠️ AnimationStateHelper: Could not find default idle player to set blend durations"));
    }
    // Matching blend times let the default idle fade in over the outgoing animation.
    if (player) {
        player->setBlendInDuration(blendDuration);
        player->setBlendOutDuration(blendDuration);
        m_currentDefaultAnimationPlayer = player;
        Log::write(QStringLiteral("✅ AnimationStateHelper: Set blend durations for default idle animation"));
    }
    if (hadCurrentAnimation) {
        // It plays on to its own end and blends out there.
        m_currentRandomAnimationPlayer.reset();
        m_currentRandomAnimationKey.reset();
    }
    Log::write(QStringLiteral("🔄 AnimationStateHelper: Returned to default idle animation with smooth transition"));
    m_isPlayingRandomAnimation = false;
    // The fade-out event passes false, so the timers restart only on completion or an explicit
    // stop.
    if (restartTimers) {
        scheduleNextRandomIdle();
        scheduleAutomaticBlink();
    }
}

// The returned completion holds a QPointer, so it does nothing once the helper is destroyed.
AnimationStateHelper::Completion AnimationStateHelper::standardCompletion()
{
    return [self = QPointer<AnimationStateHelper>(this)] {
        if (self)
            self->completeAnimation();
    };
}

void AnimationStateHelper::completeAnimation()
{
    QPointer<AnimationStateHelper> self(this);
    // This runs the state callback; the helper is checked again afterwards before the frame rate
    // is restored.
    returnToDefaultIdle(true);
    if (self && m_coordinator)
        m_coordinator->restoreFPS();
}

// Playing a config.

void AnimationStateHelper::applyAnimationConfig(const std::shared_ptr<Scene> &scene, AnimationCategory category,
                                                AvatarGender gender, const AnimationConfig &config,
                                                const Completion &onStart, bool allowLoop, Completion completion)
{
    const QString &filename = config.filename;
    // Every failure runs the completion at once, so a caller's follow-up, such as rescheduling
    // idles, still happens.
    const auto fail = [&](const QString &line) {
        Log::write(line);
        if (completion)
            completion();
    };
    const auto armature = armatureOf(scene);
    if (!armature) {
        fail(QStringLiteral("⚠️ AnimationStateHelper: Armature not found"));
        return;
    }
    // Only one slot exists: its animation is removed with a blend before the new one loads.
    if (m_currentRandomAnimationKey) {
        armature->removeAnimation(*m_currentRandomAnimationKey, blendDuration);
        m_currentRandomAnimationPlayer.reset();
        m_currentRandomAnimationKey.reset();
    }
    // Taken before the load, so the keys that the load adds can be found by difference.
    const QStringList before = armature->animationKeys();

    const float repeatCount = config.repeatCount;
    const bool playsForever = countsAsForever(repeatCount);
    // A "for ever" config loops when looping is allowed and otherwise plays once; e.g. -1 with
    // allowLoop false is passed to the loader as 1.
    float loaderRepeatCount = repeatCount;
    if (playsForever)
        loaderRepeatCount = allowLoop ? std::numeric_limits<float>::infinity() : 1.0f;
    if (!m_animationManager.loadAnimation(scene, category, gender, 0, filename, loaderRepeatCount)) {
        fail(QStringLiteral("⚠️ AnimationStateHelper: Failed to apply animation ") + filename);
        return;
    }

    // New keys are the ones absent from the earlier snapshot; keys that already existed are left
    // alone.
    QStringList added;
    for (const QString &key : armature->animationKeys()) {
        if (!before.contains(key))
            added.append(key);
    }
    // Under the loader's key rule a one-animation file sits under its file name; otherwise the
    // newest key with a positive duration, other than the default idle, is taken.
    QString key = filename;
    auto player = armature->animationPlayer(key);
    if (!player) {
        const QStringList keys = armature->animationKeys();
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
            auto candidate = armature->animationPlayer(*it);
            if (candidate && candidate->duration() > 0.0 && *it != AnimationManager::defaultIdleName) {
                key = *it;
                player = std::move(candidate);
                break;
            }
        }
    }
    // The load is undone by removing every added key before failing.
    if (!player) {
        for (const QString &newKey : std::as_const(added))
            armature->removeAnimation(newKey, blendDuration);
        fail(QStringLiteral("⚠️ AnimationStateHelper: Could not find animation player after applying ") + filename);
        return;
    }
    m_currentRandomAnimationPlayer = player;
    m_currentRandomAnimationKey = key;
    // The other animations of a file with several.
    for (const QString &newKey : std::as_const(added)) {
        if (newKey != key)
            armature->removeAnimation(newKey, blendDuration);
    }
    logPlayerInfo(key, filename, *player);
    player->setBlendInDuration(blendDuration);
    player->setBlendOutDuration(blendDuration);

    // The clamps avoid a zero duration and a division by zero: 3.0 s at speed 1.5 gives an
    // effective 2.0 s.
    const double duration = std::max(player->duration(), 0.001);
    const double effectiveDuration = duration / std::max(player->speed(), 0.0001);
    // Runs once the player is found, before any event can fire.
    if (onStart)
        onStart();

    // Looping plays get no events, so they run until something replaces or removes them.
    if (!allowLoop) {
        // Both events count down one shared counter; the one that takes it
        // to zero or below acts. A whole repeat count R starts it at 2R, so
        // only the completion of the last pass acts; "for ever" (played
        // once) starts it at 1, so both act in that pass.
        const auto counter = std::make_shared<float>(playsForever ? 1.0f : 2.0f * repeatCount);
        QPointer<AnimationStateHelper> self(this);
        std::weak_ptr<AnimationPlayer> weakPlayer = player;
        // E.g. repeat count 2 starts the counter at 4: fade, completion, fade give 3, 2 and 1,
        // which return early, and the last completion reaches 0 and acts. Events only queue work
        // onto the helper's thread.
        AnimationPlayer::Event fadeOut{fadeOutKeyTime, [self, counter, effectiveDuration] {
                                           *counter -= 1.0f;
                                           if (*counter > 0.0f)
                                               return;
                                           Log::write(QStringLiteral("^^^^^^^^^^ FADE OUT EVENT"));
                                           Log::write(eventReport(QStringLiteral("🔵 FADE OUT EVENT FIRED:"),
                                                                  effectiveDuration, fadeOutKeyTime, *counter));
                                           if (self)
                                               QMetaObject::invokeMethod(
                                                   self, [self] { self->returnToDefaultIdle(false); },
                                                   Qt::QueuedConnection);
                                       }};
        // The key and a weak player are passed on, so the removal can check that the same
        // animation is still there.
        AnimationPlayer::Event complete{
            completionKeyTime, [self, counter, effectiveDuration, key, weakPlayer, completion] {
                *counter -= 1.0f;
                if (*counter > 0.0f)
                    return;
                Log::write(QStringLiteral("^^^^^^^^^^ COMPLETE EVENT"));
                Log::write(eventReport(QStringLiteral("🟢 COMPLETION EVENT FIRED:"), effectiveDuration,
                                       completionKeyTime, *counter));
                if (self)
                    QMetaObject::invokeMethod(
                        self, [self, key, weakPlayer, completion] {
                            self->finishCompletedAnimation(key, weakPlayer, completion);
                        },
                        Qt::QueuedConnection);
            }};
        // Both events are set in one call, after the blend times.
        player->setEvents({std::move(fadeOut), std::move(complete)});
    }
    Log::write(QStringLiteral("✅ AnimationStateHelper: Playing %1 for %2s").arg(filename, QString::asprintf("%.2f", duration)));
}

void AnimationStateHelper::finishCompletedAnimation(const QString &key, const std::weak_ptr<AnimationPlayer> &player,
                                                    const Completion &completion)
{
    // The removal happens only if the key still maps to the finished player; a newer animation
    // loaded under the same key stays.
    const auto armature = armatureOf(overlayScene());
    const auto finished = player.lock();
    if (armature && finished && armature->animationPlayer(key) == finished)
        armature->removeAnimation(key, blendDuration);
    // Queued there already, so the completion normally runs at once.
    runOnMainThread(this, completion);
}

void AnimationStateHelper::logPlayerInfo(const QString &key, const QString &source, const AnimationPlayer &player)
{
    // Unset times are logged as "n/a".
    const auto seconds = [](std::optional<double> value) {
        return value ? QString::asprintf("%.3f", *value) : QStringLiteral("n/a");
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    Log::write(QStringLiteral("ℹ️ AnimationStateHelper: Player info for key '%1' (source: %2)").arg(key, source));
    Log::write(QStringLiteral("   • speed: ") + decimalText(player.speed()));
    Log::write(QStringLiteral("   • duration: ") + decimalText(player.duration()));
    Log::write(QStringLiteral("   • repeatCount: ") + decimalText(player.repeatCount()));
    Log::write(QStringLiteral("   • beginTime: ") + seconds(player.beginTime()));
    Log::write(QStringLiteral("   • timeOffset: ") + seconds(player.timeOffset()));
    Log::write(QStringLiteral("   • blendInDuration: ") + decimalText(player.blendInDuration()));
    Log::write(QStringLiteral("   • blendOutDuration: ") + decimalText(player.blendOutDuration()));
    Log::write(QStringLiteral("   • usesSceneTimeBase: %1 (%2 time base)")
                   .arg(flag(player.usesSceneTimeBase()),
                        player.usesSceneTimeBase() ? QStringLiteral("scene") : QStringLiteral("master")));
    Log::write(QStringLiteral("   • isRemovedOnCompletion: ") + flag(player.isRemovedOnCompletion()));
}

// Tagged state animations.

void AnimationStateHelper::playAnimation(const QString &tag)
{
    if (!m_coordinator)
        return;
    QPointer<AnimationStateHelper> self(this);
    const AvatarGender gender = m_coordinator->currentAvatarGender();
    // Only the floating tag is played with looping allowed.
    const bool floating = tag == stateFloating;
    // Each category with a tagged group is played in turn, and each apply removes the slot's
    // previous animation, so the last category that plays stays in the slot.
    for (AnimationCategory category :
         {AnimationCategory::motion, AnimationCategory::expression, AnimationCategory::other}) {
        const QList<AnimationGroup> groups = m_animationManager.groupsWithTag(category, tag, gender);
        if (groups.isEmpty())
            continue;
        // One group is chosen at random; groupsWithTag only returns groups with a variant for this
        // gender.
        const AnimationGroup &group = groups[StageRandom::index(groups.size())];
        const auto variant = group.variant(gender);
        if (!variant)
            continue;
        // Built directly from the variant: a negative raw count becomes +inf, as in makeConfig,
        // and only the variant's own gender is listed.
        const AnimationConfig config{group.id, variant->filename,
                                     variant->repeatCountRaw >= 0.0f ? variant->repeatCountRaw
                                                                     : std::numeric_limits<float>::infinity(),
                                     variant->speedRaw, {variant->gender}};
        const auto scene = overlayScene();
        if (!scene) {
            Log::write(QStringLiteral("⚠️ AnimationStateHelper: Scene not available"));
        } else {
            // Idle and blink timers stop and the frame rate is raised before the play starts;
            // completion restores both.
            stopRandomIdleAnimations();
            stopAutomaticBlink();
            m_coordinator->boostFPSForAnimation();
            reportAnimationState(true);
            applyAnimationConfig(
                scene, category, gender, config,
                [self, tag] {
                    if (self)
                        self->handleAnimationStarted(tag);
                },
                floating, standardCompletion());
            // A failed apply runs the completion at once, which reaches the state callback, so the
            // helper and coordinator are checked before going on.
            if (!self || !m_coordinator)
                return;
        }
        // This may copy an empty key when the apply failed, which makes a later landing's removal
        // do nothing.
        if (floating)
            m_currentPhysicsAnimationKey = m_currentRandomAnimationKey;
    }

    FacialAnimationManager *face = m_coordinator->facialAnimationManager();
    if (!face)
        return;
    // Floating applies a random emotion whose tags include the tag; any other tag resets the face
    // to neutral.
    if (floating) {
        QStringList candidates;
        const auto &emotions = face->emotionConfigs();
        for (auto it = emotions.cbegin(); it != emotions.cend(); ++it) {
            if (it->tags && it->tags->contains(tag))
                candidates.append(it.key());
        }
        if (!candidates.isEmpty())
            face->applyEmotion(candidates[StageRandom::index(candidates.size())], floatingEmotionIntensity,
                               floatingEmotionDuration);
    } else {
        face->resetToNeutral();
    }
}

void AnimationStateHelper::handleAnimationStarted(const QString &tag)
{
    // Only a landing triggers the delayed removal, after it has started playing.
    if (tag != stateLanding)
        return;
    MediaTimer::singleShot(floatingRemovalDelay, this, [this] { removeFloatingAnimation(); });
}

void AnimationStateHelper::removeFloatingAnimation()
{
    const auto armature = armatureOf(overlayScene());
    // Nothing happens unless a floating key was recorded.
    if (!armature || !m_currentPhysicsAnimationKey)
        return;
    Log::write(QStringLiteral("🛑 Removing floating physics animation after %1s: %2")
                   .arg(decimalText(floatingRemovalDelay), *m_currentPhysicsAnimationKey));
    armature->removeAnimation(*m_currentPhysicsAnimationKey, blendDuration);
    // The landing holds the slot by now; only a floating loop still in it
    // leaves with it.
    if (m_currentRandomAnimationKey == m_currentPhysicsAnimationKey) {
        m_currentRandomAnimationPlayer.reset();
        m_currentRandomAnimationKey.reset();
    }
    // Cleared so that a second landing does not remove the key again.
    m_currentPhysicsAnimationKey.reset();
}

// Stopping.

void AnimationStateHelper::removeCurrentAnimation()
{
    const auto armature = armatureOf(overlayScene());
    // Logs and returns when the slot is empty or the armature is gone.
    if (!armature || !m_currentRandomAnimationKey) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: No animation to stop or scene not available"));
        return;
    }
    Log::write(QStringLiteral("🛑 AnimationStateHelper: Stopping current animation: ") + *m_currentRandomAnimationKey);
    armature->removeAnimation(*m_currentRandomAnimationKey, blendDuration);
    m_currentRandomAnimationPlayer.reset();
    m_currentRandomAnimationKey.reset();
}

void AnimationStateHelper::stopCurrentAnimation(bool resetFace)
{
    Log::write(QStringLiteral("🛑 AnimationStateHelper.stopCurrentAnimation() called"));
    // The face is reset only when asked and a facial manager exists.
    if (resetFace && m_coordinator) {
        if (FacialAnimationManager *face = m_coordinator->facialAnimationManager()) {
            Log::write(QStringLiteral("🛑 AnimationStateHelper: Resetting face to neutral"));
            face->resetToNeutral();
        }
    }
    removeCurrentAnimation();
    // Restarts both timers after the slot has been emptied.
    returnToDefaultIdle(true);
    // The frame rate is restored after a delay and only when a coordinator is set.
    if (AvatarAnimationHost *coordinator = m_coordinator) {
        MediaTimer::singleShot(restoreDelayAfterStop, coordinator, [coordinator] { coordinator->restoreFPS(); });
    }
}
