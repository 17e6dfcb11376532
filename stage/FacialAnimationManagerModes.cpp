// The animated emotion modes of FacialAnimationManager: an animated catalogue
// entry shows its first step within 0.3 s, then runs its mode until its own
// end or until the next emotion, temporary emotion or reset stops it.

#include "FacialAnimationManager.h"

#include "StageRandom.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// An animated mode starts 0.3 s after its first step begins fading in, which matches
// firstStepTime. Decay steps are shifted by the same amount.
constexpr double modeStartDelay = 0.3;
constexpr double firstStepTime = 0.3;
constexpr double breathingFrequency = 2.0;
// Blink mode blinks once at its start and then on every tick of this interval.
constexpr double blinkModeInterval = 2.5;
// Tremor writes a freshly jittered first step 30 times a second, each weight moved by up to ±0.05.
constexpr double tremorInterval = 1.0 / 30.0;
constexpr float tremorAmplitude = 0.05f;
// Idle mode starts a 1 s transition to a jittered first step, up to ±0.02 per weight, every 2 s.
constexpr double idleModeInterval = 2.0;
constexpr float idleAmplitude = 0.02f;
constexpr double idleTransitionTime = 1.0;
// Microexpressions wait a random 1.5 to 4 s, nudge up to three shapes by ±0.05, hold for 0.4 s and
// then ease back.
constexpr double microexpressionMinDelay = 1.5;
constexpr double microexpressionMaxDelay = 4.0;
constexpr double microexpressionHold = 0.4;
constexpr float microexpressionAmplitude = 0.05f;
constexpr int microexpressionShapes = 3;
// Decay steps the first step down in 60 equal parts over the duration.
constexpr int decaySteps = 60;
const QString jawOpen = QStringLiteral("jawOpen");
const QString cheekPuff = QStringLiteral("cheekPuff");

// Each weight moved by its own random offset in [-amplitude, amplitude].
BlendShapeWeights jittered(BlendShapeWeights weights, float amplitude)
{
    // Every weight gets its own offset here, unlike applyMicroVariation, which shifts all weights
    // by one common offset.
    for (float &weight : weights)
        weight = clampWeight(weight + StageRandom::uniform(-amplitude, amplitude));
    return weights;
}
} // namespace

// What one run of a mode captured at its start.
struct FacialAnimationManager::ModeRun
{
    QString mode;
    QList<BlendShapeWeights> steps;
    float intensity = 1.0f;
    double duration = 1.0;
    // A negative value plays until another emotion, temporary emotion or reset stops it.
    int repeatCount = -1;
    double frequency = 6.0;
    float noise = 0.05f;
    float asymmetry = 0.03f;
    double startTime = 0.0; // tremor: the common start; breathe: the timer's start
    int counter = 0;        // idle and microexpressions
    // This is m_emotionEpoch as it was at the run's start. isCurrent compares the two.
    quint64 epoch = 0;

    // Duration / number of steps; never zero, so that a timer cannot spin.
    double stepTime() const { return std::max(duration / double(steps.size()), shapeFadeInterval); }
    bool playsForever() const { return repeatCount < 0; }
};

bool FacialAnimationManager::isCurrent(const std::shared_ptr<ModeRun> &run) const
{
    // Any stopAnimatedEmotion raises m_emotionEpoch, so every delayed step of an earlier run finds
    // itself stale and does nothing.
    return run->epoch == m_emotionEpoch;
}

// Here a static entry cross-fades in over 0.3 s with intensity applied once, and the cross-fade
// drops shapes the scene lacks. An animated entry is registered under data.id.
void FacialAnimationManager::applyEmotionData(const FacialEmotionData &data, float intensity)
{
    if (!data.hasAnimationSteps()) {
        crossFadeToWeights(data.blendShapes, intensity, firstStepTime);
        return;
    }
    startAnimatedEmotion(data.id, data, intensity);
}

void FacialAnimationManager::startAnimatedEmotion(const QString &id, const FacialEmotionData &data, float intensity)
{
    stopAnimatedEmotion();
    m_currentAnimatedEmotion = id;
    m_animationStepIndex = 0;
    m_animationRepeatCount = 0;

    auto run = std::make_shared<ModeRun>();
    run->mode = data.animationMode.value_or(QString());
    run->steps = *data.animationSteps;
    run->intensity = intensity;
    run->duration = data.animationDuration;
    // The negated test catches 0, negative values and NaN; a duration of 0, for example, becomes
    // 1.0.
    if (!(run->duration > 0.0)) {
        // The modes divide by it; an entry without a sensible one plays as if it said 1.0.
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: Emotion '%1' has animation duration %2; using 1.0")
                       .arg(id)
                       .arg(run->duration));
        run->duration = 1.0;
    }
    run->repeatCount = data.animationRepeatCount;
    run->frequency = data.animationFrequency.value_or(6.0);
    run->noise = data.animationNoise.value_or(0.05f);
    run->asymmetry = data.animationAsymmetry.value_or(0.03f);
    run->epoch = m_emotionEpoch;

    // Tremor's clock starts here, before the 0.3 s start delay. With repeatCount 2 and duration
    // 1.0 it ends 2 s after this call, which leaves about 1.7 s of ticks. Breathe instead takes
    // its start time when the mode begins.
    if (run->mode == QLatin1String("tremor"))
        run->startTime = MediaClock::now();
    BlendShapeWeights first = run->steps.first();
    // Only rhythmic mode adds random variation to its first step.
    if (run->mode == QLatin1String("rhythmic"))
        first = applyMicroVariation(first, run->noise, run->asymmetry);
    transitionToWeights(first, intensity, firstStepTime);

    // Decay does not go through startMode. All of its steps are scheduled at once.
    if (run->mode == QLatin1String("decay")) {
        scheduleDecay(run);
        return;
    }
    // The mode starts only if no stop has raised the emotion epoch during the 0.3 s wait.
    MediaTimer::singleShot(modeStartDelay, this, [this, run] {
        if (isCurrent(run))
            startMode(run);
    });
}

void FacialAnimationManager::startMode(const std::shared_ptr<ModeRun> &run)
{
    const QString &mode = run->mode;
    // Each mode's repeating tick runs on the single m_animatedEmotionTimer and is bound to this
    // run. Ticks need no epoch check, because stopAnimatedEmotion invalidates that timer.
    const auto repeat = [this, run](double interval, void (FacialAnimationManager::*tick)(const std::shared_ptr<ModeRun> &)) {
        m_animatedEmotionTimer.start(interval, true, this, [this, run, tick] { (this->*tick)(run); });
    };
    if (mode == QLatin1String("rhythmic")) {
        repeat(shapeFadeInterval, &FacialAnimationManager::tickRhythmic);
    } else if (mode == QLatin1String("breathe")) {
        run->startTime = MediaClock::now();
        repeat(shapeFadeInterval, &FacialAnimationManager::tickBreathe);
    } else if (mode == QLatin1String("blink")) {
        performBlink(run->steps.first(), run->intensity);
        ++m_blinkCount;
        repeat(blinkModeInterval, &FacialAnimationManager::tickBlink);
    } else if (mode == QLatin1String("tremor")) {
        repeat(tremorInterval, &FacialAnimationManager::tickTremor);
    } else if (mode == QLatin1String("idle")) {
        repeat(idleModeInterval, &FacialAnimationManager::tickIdle);
    } else if (mode == QLatin1String("microexpressions")) {
        // Microexpressions chain single-shots instead of using the mode timer, so
        // hasAnimatedEmotionTimer stays false for them.
        scheduleMicroexpression(run);
    } else {
        // Any other mode name, an empty one included, plays the steps in sequence, one per
        // stepTime; duration 1.2 with 4 steps gives 0.3 s per step.
        repeat(run->stepTime(), &FacialAnimationManager::tickStepSequence);
    }
}

void FacialAnimationManager::endAnimatedEmotion()
{
    // The face keeps the weights it has now.
    m_animatedEmotionTimer.invalidate();
    // Because the epoch is not raised, a decay or microexpression single-shot that is still
    // pending can still run and write weights.
    m_currentAnimatedEmotion.reset();
    notifyFaceState(false);
}

// Each tick fades to the current step over one step time, so the fades chain into one another.
// Once the last step starts, a pass is counted; with 3 steps and repeatCount 2, the emotion ends
// on the sixth tick, and that step's fade still completes.
void FacialAnimationManager::tickStepSequence(const std::shared_ptr<ModeRun> &run)
{
    const auto count = int(run->steps.size());
    transitionToWeights(run->steps[m_animationStepIndex % count], run->intensity, run->stepTime());
    if (++m_animationStepIndex >= count) {
        m_animationStepIndex = 0;
        ++m_animationRepeatCount;
        if (!run->playsForever() && m_animationRepeatCount >= run->repeatCount)
            endAnimatedEmotion();
    }
}

// This mode advances one step per 60 Hz tick rather than per stepTime, and it writes directly. The
// jaw swings ±0.15 around the step's jawOpen, or 0.4 when the step has none, at `frequency` Hz on
// the absolute clock; for example 0.4 + 0.15 = 0.55 at a crest. With 4 steps and repeatCount 10 it
// ends after 40 ticks, about 0.67 s.
void FacialAnimationManager::tickRhythmic(const std::shared_ptr<ModeRun> &run)
{
    const auto count = int(run->steps.size());
    if (count == 0)
        return;
    BlendShapeWeights step = run->steps[m_animationStepIndex % count];
    const double s = std::sin(2.0 * std::numbers::pi * run->frequency * MediaClock::now());
    const float base = step.value(jawOpen, 0.4f);
    step.insert(jawOpen, std::max(std::min(base + 0.15f * float(s), 1.0f), 0.0f));
    writeScaled(applyMicroVariation(step, run->noise, run->asymmetry), run->intensity);
    if (++m_animationStepIndex >= count) {
        m_animationStepIndex = 0;
        ++m_animationRepeatCount;
        if (!run->playsForever() && m_animationRepeatCount >= run->repeatCount)
            endAnimatedEmotion();
    }
}

void FacialAnimationManager::tickBreathe(const std::shared_ptr<ModeRun> &run)
{
    if (!run->playsForever()) {
        // The run ends on the first tick after whole cycles of `duration` since the mode's start
        // reach repeatCount; with duration 2 and repeatCount 3, that is at or after 6 s.
        const double cycles = std::floor((MediaClock::now() - run->startTime) / run->duration);
        if (!(cycles < double(run->repeatCount))) {
            endAnimatedEmotion();
            return;
        }
    }
    const auto count = int(run->steps.size());
    BlendShapeWeights step = run->steps[m_animationStepIndex % count];
    // The breath offset, from 0 to 0.1 at 2 Hz, is added to jawOpen and cheekPuff, each with 0.2
    // as the base when the step lacks it. Each 60 Hz tick restarts these fades from the current
    // weights.
    const double b = (std::sin(2.0 * std::numbers::pi * breathingFrequency * MediaClock::now()) + 1.0) * 0.5;
    const float amount = float(0.1 * b);
    step.insert(jawOpen, step.value(jawOpen, 0.2f) + amount);
    step.insert(cheekPuff, step.value(cheekPuff, 0.2f) + amount);
    transitionToWeights(step, run->intensity, run->stepTime());
    m_animationStepIndex = (m_animationStepIndex + 1) % count;
}

void FacialAnimationManager::tickBlink(const std::shared_ptr<ModeRun> &run)
{
    // m_blinkCount already includes the blink made when the mode started. With repeatCount 3,
    // blinks fall at 0, 2.5 and 5 s, and the tick at 7.5 s ends the emotion.
    if (!run->playsForever() && m_blinkCount >= run->repeatCount) {
        endAnimatedEmotion();
        return;
    }
    const auto count = int(run->steps.size());
    performBlink(run->steps[m_animationStepIndex % count], run->intensity);
    ++m_blinkCount;
    m_animationStepIndex = (m_animationStepIndex + 1) % count;
}

void FacialAnimationManager::tickTremor(const std::shared_ptr<ModeRun> &run)
{
    // The run ends once the time since the run's start reaches repeatCount × duration. Each tick
    // before that writes a jittered first step straight to the morphers.
    if (!run->playsForever() && MediaClock::now() - run->startTime >= double(run->repeatCount) * run->duration) {
        endAnimatedEmotion();
        return;
    }
    if (run->steps.isEmpty())
        return;
    writeScaled(jittered(run->steps.first(), tremorAmplitude), run->intensity);
}

void FacialAnimationManager::tickIdle(const std::shared_ptr<ModeRun> &run)
{
    // counter counts started transitions. With repeatCount 3, transitions begin at 2, 4 and 6 s
    // after the mode starts, and the tick at 8 s ends the emotion.
    if (!run->playsForever() && run->counter >= run->repeatCount) {
        endAnimatedEmotion();
        return;
    }
    transitionToWeights(jittered(run->steps.first(), idleAmplitude), run->intensity, idleTransitionTime);
    ++run->counter;
}

void FacialAnimationManager::scheduleMicroexpression(const std::shared_ptr<ModeRun> &run)
{
    // counter grows only after a nudge has been held and released. With repeatCount 2, two
    // microexpressions play and the third call ends the emotion.
    if (!run->playsForever() && run->counter >= run->repeatCount) {
        endAnimatedEmotion();
        return;
    }
    const double delay = StageRandom::uniform(microexpressionMinDelay, microexpressionMaxDelay);
    MediaTimer::singleShot(delay, this, [this, run] {
        if (isCurrent(run))
            playMicroexpression(run);
    });
}

void FacialAnimationManager::playMicroexpression(const std::shared_ptr<ModeRun> &run)
{
    const BlendShapeWeights &rest = run->steps.first();
    QStringList names = rest.keys();
    // The shape names are shuffled by swapping from the back, and the first up to three are
    // nudged, or fewer when the rest pose has fewer shapes.
    for (qsizetype i = names.size() - 1; i > 0; --i)
        names.swapItemsAt(i, StageRandom::index(i + 1));
    BlendShapeWeights nudged = rest;
    for (qsizetype i = 0; i < std::min<qsizetype>(microexpressionShapes, names.size()); ++i) {
        float &weight = nudged[names[i]];
        weight = clampWeight(weight + StageRandom::uniform(-microexpressionAmplitude, microexpressionAmplitude));
    }
    // The nudge fades in over 0.3 s, holds until 0.4 s, and then eases back to the rest pose over
    // 0.3 s before the next wait is drawn.
    transitionToWeights(nudged, run->intensity, firstStepTime);
    MediaTimer::singleShot(microexpressionHold, this, [this, run] {
        if (!isCurrent(run))
            return;
        transitionToWeights(run->steps.first(), run->intensity, firstStepTime);
        ++run->counter;
        scheduleMicroexpression(run);
    });
}

void FacialAnimationManager::scheduleDecay(const std::shared_ptr<ModeRun> &run)
{
    // Step i fires at 0.3 + i × duration/60 and fades to the first step scaled by 1 − i/60; with
    // duration 3, steps come every 0.05 s and step 30 at 1.8 s shows half strength. The last step
    // leaves 1/60 of the first step's weights.
    const double stepTime = run->duration / decaySteps;
    for (int i = 0; i < decaySteps; ++i) {
        MediaTimer::singleShot(modeStartDelay + i * stepTime, this, [this, run, i, stepTime] {
            if (!isCurrent(run))
                return;
            BlendShapeWeights scaled = run->steps.first();
            const double factor = 1.0 - double(i) / decaySteps;
            for (float &weight : scaled)
                weight = float(double(weight) * factor);
            transitionToWeights(scaled, run->intensity, stepTime);
        });
    }
    // At 0.3 + duration the emotion is cleared and neutral is reported. Since decay runs no mode
    // timer, there is nothing to invalidate.
    MediaTimer::singleShot(modeStartDelay + run->duration, this, [this, run] {
        if (!isCurrent(run))
            return;
        m_currentAnimatedEmotion.reset();
        notifyFaceState(false);
    });
}
