/*
 * Drives an avatar's facial blend-shape weights through the morphers found under a scene root,
 * which is held weakly. setup() registers each morpher and its named targets. After that, a weight
 * write reaches every morpher that has the target, while single reads take the first such morpher
 * in name order. Each timed change is a per-shape repeating MediaTimer kept in m_activeAnimations
 * that interpolates with smoothstep. Delayed single-shots remember m_fadeEpoch or m_emotionEpoch
 * and do nothing once a later stop has raised it. On top of this, static emotions cross-fade,
 * animated ones start their mode, and blinks, visemes and the neutral reset reuse the same
 * primitives.
 */
#include "FacialAnimationManager.h"

#include "DecimalText.h"
#include "FacialEmotionCatalog.h"
#include "StageRandom.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "scene/Morpher.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double emotionTransitionTime = 0.3;
// The old expression fades out over this share of the duration, and the new one starts fading in
// once it ends. For example, with duration 0.5 the fade-out takes 0.2 s and the fade-in runs from
// 0.2 s to 0.7 s.
constexpr double crossFadeOutShare = 0.4;
// A shape whose absolute weight is at or below this counts as not shown, so a cross-fade neither
// fades it out nor delays the fade-in for it; 0.005, for example, is skipped.
constexpr float crossFadeThreshold = 0.01f;
constexpr double temporaryEmotionDelay = 0.05;
constexpr double blinkCloseTime = 0.15;
constexpr double blinkReopenDelay = 0.2;
// Rising weights in animateBlendShape take attackTime and falling or unchanged ones take
// releaseTime.
constexpr double attackTime = 0.025;
constexpr double releaseTime = 0.06;
const QString eyeBlinkLeft = QStringLiteral("eyeBlinkLeft");
const QString eyeBlinkRight = QStringLiteral("eyeBlinkRight");
} // namespace

// The root is kept as a weak reference, so the face does not keep the scene alive. No morphers
// exist until setup() runs, and until then every weight write does nothing.
FacialAnimationManager::FacialAnimationManager(const std::shared_ptr<SceneNode> &sceneRoot, QObject *parent)
    : QObject(parent)
    , m_sceneRoot(sceneRoot)
{
    loadEmotionConfigs();
}

FacialAnimationManager::~FacialAnimationManager()
{
    // Both stops clear the per-shape fade timers and the animated-emotion timer, and both raise
    // their epochs.
    stopBlendShapeAnimations();
    stopAnimatedEmotion();
}

void FacialAnimationManager::loadEmotionConfigs()
{
    // The order list and the configs are replaced as a whole, not merged.
    FacialEmotionCatalog catalog = FacialEmotionCatalog::load();
    m_emotionOrder = std::move(catalog.order);
    m_emotionConfigs = std::move(catalog.emotions);
}

void FacialAnimationManager::setup()
{
    const auto root = m_sceneRoot.lock();
    // Without a root nothing is registered, so m_morphers stays empty and later writes reach no
    // morpher.
    if (!root) {
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: Scene root not available"));
        return;
    }
    Log::write(QStringLiteral("🔍 FacialAnimationManager: Scanning for morphers and blend shapes..."));
    const auto visit = [this](const std::shared_ptr<SceneNode> &node) {
        const auto &morpher = node->morpher();
        // Nodes are skipped when they have no morpher, have an empty name, or have a name that is
        // already registered, so the first node of a name wins and a later namesake's morpher
        // never receives weights.
        if (!morpher || node->name().isEmpty() || m_morphers.count(node->name()))
            return;
        m_morphers.emplace(node->name(), morpher);
        const QStringList &targets = morpher->targetNames();
        // Unnamed targets are logged by index and left out. A name that several morphers share is
        // stored once in the set.
        for (qsizetype i = 0; i < targets.size(); ++i) {
            if (targets[i].isEmpty())
                Log::write(QStringLiteral("   ⚠️ [%1] Blend shape has no name").arg(i));
            else
                m_availableBlendShapes.insert(targets[i]);
        }
    };
    // The root is visited explicitly. If enumerate also yields it, the duplicate-name check turns
    // the second visit into a no-op.
    visit(root);
    root->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) { visit(node); });

    // QSet has no order, so the names are sorted to give a stable log line.
    QStringList names(m_availableBlendShapes.begin(), m_availableBlendShapes.end());
    names.sort();
    Log::write(QStringLiteral("✅ FacialAnimationManager: Setup complete."));
    Log::write(QStringLiteral("   📊 Summary: %1 morphers, %2 unique blend shapes")
                   .arg(m_morphers.size())
                   .arg(m_availableBlendShapes.size()));
    Log::write(QStringLiteral("   📋 Available blend shapes: ") + names.join(QStringLiteral(", ")));
}

void FacialAnimationManager::notifyFaceState(bool showsEmotion)
{
    if (m_onFaceStateChanged)
        m_onFaceStateChanged(showsEmotion);
}

// Weights.

void FacialAnimationManager::setBlendShapeWeight(const QString &name, float weight)
{
    // The weight is clamped once, and every morpher holding the target gets the same value.
    // Morphers without it are left untouched.
    const float clamped = clampWeight(weight);
    for (const auto &[node, morpher] : m_morphers) {
        if (morpher->indexOfTarget(name) >= 0)
            morpher->setWeight(name, clamped);
    }
}

// Iteration follows std::map order, which is node names sorted, so the lowest-named morpher with
// the target decides. Weights in the other morphers are ignored, and 0 is returned when no morpher
// has the shape.
float FacialAnimationManager::blendShapeWeight(const QString &name) const
{
    for (const auto &[node, morpher] : m_morphers) {
        const int index = morpher->indexOfTarget(name);
        if (index >= 0)
            return morpher->weight(index);
    }
    return 0.0f;
}

BlendShapeWeights FacialAnimationManager::currentWeights(const QStringList &names) const
{
    BlendShapeWeights weights;
    for (const QString &name : names) {
        if (!m_availableBlendShapes.contains(name))
            continue;
        float largest = 0.0f;
        bool found = false;
        for (const auto &[node, morpher] : m_morphers) {
            const int index = morpher->indexOfTarget(name);
            if (index >= 0) {
                // The found flag makes the first morpher's weight the starting value, so the max
                // does not begin from the 0.0 default.
                largest = found ? std::max(largest, morpher->weight(index)) : morpher->weight(index);
                found = true;
            }
        }
        weights.insert(name, largest);
    }
    return weights;
}

BlendShapeWeights FacialAnimationManager::currentWeights() const
{
    return currentWeights(QStringList(m_availableBlendShapes.begin(), m_availableBlendShapes.end()));
}

bool FacialAnimationManager::isFading(const QString &name) const
{
    const auto found = m_activeAnimations.find(name);
    // Callers create entries through operator[] and invalidate them, so an entry can exist with a
    // dead timer. That is why validity is tested, not presence.
    return found != m_activeAnimations.end() && found->second.isValid();
}

int FacialAnimationManager::activeFadeCount() const
{
    return int(std::count_if(m_activeAnimations.begin(), m_activeAnimations.end(),
                             [](const auto &entry) { return entry.second.isValid(); }));
}

// The timer repeats every shapeFadeInterval. Each tick sets from + (to − from)·p²(3 − 2p), with p
// measured by the clock so late ticks do not stretch the fade. For time 0.1, a tick at 0.025 s has
// p = 0.25 and factor 0.15625, and a tick at 0.05 s gives 0.5. A time ≤ 0 jumps to `to` on the
// first tick. Callers invalidate any running fade for the name first.
void FacialAnimationManager::startShapeFade(const QString &name, float from, float to, double time)
{
    const double start = MediaClock::now();
    m_activeAnimations[name].start(shapeFadeInterval, true, this, [this, name, from, to, time, start] {
        const float p = time > 0.0 ? std::min(float(MediaClock::now() - start) / float(time), 1.0f) : 1.0f;
        setBlendShapeWeight(name, from + (to - from) * p * p * (3.0f - 2.0f * p));
        // The last tick writes the exact target and removes the entry, so isFading and
        // activeFadeCount stop counting the shape.
        if (p >= 1.0f) {
            setBlendShapeWeight(name, to);
            m_activeAnimations.erase(name);
        }
    });
}

void FacialAnimationManager::animateBlendShape(const QString &name, float target)
{
    // The first morpher's weight is read and then written to all morphers, so every morpher starts
    // the fade from the same value.
    const float current = blendShapeWeight(name);
    if (const auto running = m_activeAnimations.find(name); running != m_activeAnimations.end())
        running->second.invalidate();
    // For example, current 0.2 and target 0.6 fade up in 0.025 s, while target 0.1 fades down in
    // 0.06 s.
    const double time = current < target ? attackTime : releaseTime;
    setBlendShapeWeight(name, current);
    startShapeFade(name, current, target, time);
}

// Targets are scaled by intensity, and shapes the scene lacks are dropped. Each fade starts from
// the largest current weight across morphers. Shapes absent from `weights` keep whatever fade they
// already have.
void FacialAnimationManager::transitionToWeights(const BlendShapeWeights &weights, float intensity, double time)
{
    BlendShapeWeights targets;
    for (auto it = weights.begin(); it != weights.end(); ++it) {
        if (m_availableBlendShapes.contains(it.key()))
            targets.insert(it.key(), it.value() * intensity);
    }
    const BlendShapeWeights current = currentWeights(targets.keys());
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        // A time ≤ 0 writes the target at once and starts no fade.
        if (time <= 0.0) {
            setBlendShapeWeight(it.key(), it.value());
            continue;
        }
        m_activeAnimations[it.key()].invalidate();
        const float from = current.value(it.key(), 0.0f);
        setBlendShapeWeight(it.key(), from);
        startShapeFade(it.key(), from, it.value(), time);
    }
}

// The scaled weights are written at once, without a fade, and running fades on the same shapes are
// left as they are.
void FacialAnimationManager::writeScaled(const BlendShapeWeights &weights, float intensity)
{
    for (auto it = weights.begin(); it != weights.end(); ++it) {
        if (m_availableBlendShapes.contains(it.key()))
            setBlendShapeWeight(it.key(), it.value() * intensity);
    }
}

// The catalogue entry is filtered to shapes the scene has. An unknown id is logged and yields an
// empty set.
BlendShapeWeights FacialAnimationManager::emotionWeights(const QString &id) const
{
    const auto found = m_emotionConfigs.constFind(id);
    if (found == m_emotionConfigs.cend()) {
        Log::write(QStringLiteral("⚠️ FacialAnimationManager: Emotion '%1' not found in JSON config").arg(id));
        return {};
    }
    BlendShapeWeights weights;
    for (auto it = found->blendShapes.begin(); it != found->blendShapes.end(); ++it) {
        if (m_availableBlendShapes.contains(it.key()))
            weights.insert(it.key(), it.value());
    }
    return weights;
}

// The cross-fade has two phases. All fades are cleared, and raising the fade epoch drops the
// pending fade-in of any earlier cross-fade and any blink reopening. Every visibly set shape then
// fades to 0 over 0.4 × time. After that delay, each target fades from 0 to weight × intensity
// over the full time.
void FacialAnimationManager::crossFadeToWeights(const BlendShapeWeights &targets, float intensity, double time)
{
    stopBlendShapeAnimations();
    const BlendShapeWeights current = currentWeights();
    const double fadeOut = crossFadeOutShare * time;
    bool anyShown = false;
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (std::abs(it.value()) <= crossFadeThreshold)
            continue;
        anyShown = true;
        // A non-positive fade-out zeroes the shape at once instead of fading it.
        if (fadeOut <= 0.0) {
            setBlendShapeWeight(it.key(), 0.0f);
            continue;
        }
        m_activeAnimations[it.key()].invalidate();
        setBlendShapeWeight(it.key(), it.value());
        startShapeFade(it.key(), it.value(), 0.0f, fadeOut);
    }
    // If anything calls stopBlendShapeAnimations before the delay runs out, the epoch no longer
    // matches and the fade-in half is dropped.
    const quint64 epoch = m_fadeEpoch;
    // When nothing was shown, the fade-in starts with no delay. std::max keeps a negative time
    // from producing a negative delay.
    MediaTimer::singleShot(anyShown ? std::max(fadeOut, 0.0) : 0.0, this, [this, targets, intensity, time, epoch] {
        if (epoch != m_fadeEpoch)
            return;
        for (auto it = targets.begin(); it != targets.end(); ++it) {
            if (!m_availableBlendShapes.contains(it.key()))
                continue;
            const float goal = it.value() * intensity;
            if (time <= 0.0) {
                setBlendShapeWeight(it.key(), goal);
                continue;
            }
            m_activeAnimations[it.key()].invalidate();
            // Each target restarts from 0, even a shape that was already near its goal.
            setBlendShapeWeight(it.key(), 0.0f);
            startShapeFade(it.key(), 0.0f, goal, time);
        }
    });
}

void FacialAnimationManager::stopAnimatedEmotion()
{
    // Raising the emotion epoch makes every pending mode step and temporary-emotion start stale.
    // This neither stops shape fades nor notifies the face state.
    ++m_emotionEpoch;
    m_animatedEmotionTimer.invalidate();
    m_currentAnimatedEmotion.reset();
    m_animationStepIndex = 0;
    m_animationRepeatCount = 0;
    m_blinkCount = 0;
}

void FacialAnimationManager::stopBlendShapeAnimations()
{
    ++m_fadeEpoch;
    // Clearing the map destroys every per-shape timer. The epoch rise cancels pending cross-fade
    // halves and blink reopenings.
    m_activeAnimations.clear();
}

// Emotions.

void FacialAnimationManager::applyEmotion(const QString &id, float intensity, double duration)
{
    // The face state is reported as showing an emotion before the mode is known. Static and
    // animated entries then part here.
    stopAnimatedEmotion();
    const auto found = m_emotionConfigs.constFind(id);
    if (found == m_emotionConfigs.cend()) {
        Log::write(QStringLiteral("⚠️ Emotion '%1' not found").arg(id));
        return;
    }
    const FacialEmotionData data = *found;
    Log::write(QStringLiteral("🎭 Applying emotion '%1' → onFaceStateChanged(true)").arg(id));
    notifyFaceState(true);
    if (!data.hasAnimationSteps()) {
        // Intensity is applied twice on this path, once here and again in crossFadeToWeights;
        // weight 0.8 at intensity 0.5 ends at 0.2.
        BlendShapeWeights weights = emotionWeights(id);
        for (float &weight : weights)
            weight *= intensity;
        crossFadeToWeights(weights, intensity, duration);
        return;
    }
    startAnimatedEmotion(id, data, intensity);
}

void FacialAnimationManager::applyTemporaryEmotion(const FacialEmotionData &data, float intensity)
{
    // The face is cleared at once, with no fade, and the emotion follows 0.05 s later. Only the
    // emotion epoch guards that delay, so a later emotion or reset drops it.
    stopAnimatedEmotion();
    stopBlendShapeAnimations();
    for (const QString &name : std::as_const(m_availableBlendShapes))
        setBlendShapeWeight(name, 0.0f);
    Log::write(QStringLiteral("🎭 Applied temporary emotion '%1' → onFaceStateChanged(true)").arg(data.id));
    notifyFaceState(true);
    const quint64 epoch = m_emotionEpoch;
    MediaTimer::singleShot(temporaryEmotionDelay, this, [this, data, intensity, epoch] {
        if (epoch == m_emotionEpoch)
            applyEmotionData(data, intensity);
    });
}

void FacialAnimationManager::blink()
{
    // The blink returns to the eye weights held now. Eye shapes the scene lacks are absent from
    // that set.
    performBlink(currentWeights({eyeBlinkLeft, eyeBlinkRight}), 1.0f);
}

void FacialAnimationManager::performBlink(const BlendShapeWeights &returnWeights, float intensity)
{
    BlendShapeWeights closed = returnWeights;
    closed.insert(eyeBlinkLeft, 1.0f);
    closed.insert(eyeBlinkRight, 1.0f);
    transitionToWeights(closed, intensity, blinkCloseTime);
    const quint64 epoch = m_fadeEpoch;
    MediaTimer::singleShot(blinkReopenDelay, this, [this, returnWeights, intensity, epoch] {
        if (epoch == m_fadeEpoch)
            transitionToWeights(returnWeights, intensity, blinkCloseTime);
    });
}

void FacialAnimationManager::resetToNeutral()
{
    stopAnimatedEmotion();
    stopBlendShapeAnimations();
    for (const QString &name : std::as_const(m_availableBlendShapes))
        setBlendShapeWeight(name, 0.0f);
    Log::write(QStringLiteral("🎭 Reset to neutral → onFaceStateChanged(false)"));
    notifyFaceState(false);
    const auto neutral = m_emotionConfigs.constFind(QStringLiteral("neutral"));
    // The neutral weights are written unscaled and at once, for the shapes the scene has. Without
    // a "neutral" entry the face stays at all zeros.
    if (neutral != m_emotionConfigs.cend())
        writeScaled(neutral->blendShapes, 1.0f);
}

QStringList FacialAnimationManager::availableEmotions() const
{
    QStringList ordered;
    // Ids named in the order but missing from the configs are skipped. When none remain, or the
    // order is empty, all config keys are returned sorted.
    for (const QString &id : m_emotionOrder) {
        if (m_emotionConfigs.contains(id))
            ordered.append(id);
    }
    if (!ordered.isEmpty())
        return ordered;
    QStringList all = m_emotionConfigs.keys();
    all.sort();
    return all;
}

QString FacialAnimationManager::emotionIcon(const QString &id) const
{
    const auto found = m_emotionConfigs.constFind(id);
    return found == m_emotionConfigs.cend() ? QStringLiteral("face.smiling") : found->icon;
}

// One common offset n shifts every weight. A second value a then goes to the left shape and away
// from the right one, with 0.7·a used for the squints. Smiles at 0.5/0.5 with n = 0.02 and a =
// 0.03 become 0.55 and 0.49. A pair is adjusted only when both sides are present, and clamping
// after each step can absorb part of an offset.
BlendShapeWeights FacialAnimationManager::applyMicroVariation(BlendShapeWeights weights, float noise, float asymmetry)
{
    // Taking the absolute values keeps the bounds given to uniform in order.
    noise = std::abs(noise);
    asymmetry = std::abs(asymmetry);
    const float n = StageRandom::uniform(-noise, noise);
    const float a = StageRandom::uniform(-asymmetry, asymmetry);
    for (float &weight : weights)
        weight = clampWeight(weight + n);
    const auto pair = [&](const QString &left, const QString &right, float offset) {
        if (weights.contains(left) && weights.contains(right)) {
            weights[left] = clampWeight(weights[left] + offset);
            weights[right] = clampWeight(weights[right] - offset);
        }
    };
    pair(QStringLiteral("mouthSmileLeft"), QStringLiteral("mouthSmileRight"), a);
    pair(QStringLiteral("eyeSquintLeft"), QStringLiteral("eyeSquintRight"), 0.7f * a);
    return weights;
}

// Visemes.

void FacialAnimationManager::applyViseme(Viseme viseme, float intensity, float jaw)
{
    const float i = clampWeight(intensity);
    // Below 0.04, every viseme shape is sent toward 0. The code then goes on, and the shapes in
    // this viseme's table get fresh fades that replace those.
    if (i < 0.04f) {
        for (const QString &name : visemeShapeNames())
            animateBlendShape(name, 0.0f);
    }
    const float emphasis = (viseme == Viseme::PP || viseme == Viseme::FF) ? 0.9f : 0.6f;
    // The 0.18 floor keeps a viseme visible at intensity 0. For PP at intensity 0.5 and base 1.0,
    // weighted is 0.63 and the value is 0.9 × 0.63 = 0.567; any other viseme with base 0.5 gets
    // 0.6 × 0.63 × 0.5 = 0.189.
    const float weighted = 0.9f * i + 0.18f;
    for (const auto &[name, base] : visemeBlendShapeTable(viseme)) {
        const float value = emphasis * weighted * base;
        Log::debug([&] {
            return QStringLiteral("%1 %2 %3 options: vWeight: %4, emphasis: %5, weighted: %6")
                .arg(name, decimalText(base), decimalText(value), decimalText(i), decimalText(emphasis),
                     decimalText(weighted));
        });
        animateBlendShape(name, value);
    }
    // The jaw is written directly, without a fade, after the mouth fades have started.
    setBlendShapeWeight(QStringLiteral("jawOpen"), clampWeight(jaw));
}
