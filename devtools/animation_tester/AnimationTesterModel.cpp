/*
 * Holds the animation tester's state: the chosen avatar and animation, a playback transport
 * mirrored onto the preview's players, and an auto-play run through a category's animations. The
 * view reports a loaded scene (adoptLoadedScene) and the players it made
 * (registerAnimationPlayers). The model then plays them, moves the position with its own
 * PlaybackClock, and drives the players on seeks and scrubs through PreviewPlayback. Setters emit
 * their change signal only when a value changes. Auto-play chains delayed callbacks, each tagged
 * with a run number, so a stopped or restarted run ignores stale ones.
 */
#include "AnimationTesterModel.h"

#include "SilhouetteExport.h"

#include "devtools/DevToolAvatars.h"
#include "devtools/PreviewPlayback.h"
#include "platform/Log.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/DecimalText.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {
// Delays in seconds for MediaTimer. The first is the gap while the animation URL is cleared and
// set again. The second is the settle time after auto-play sets a file, before it times the
// advance. The third is the wait when the animation reports no duration.
constexpr double reapplyDelay = 0.1;
constexpr double autoPlaySettleDelay = 0.3;
constexpr double autoPlayNoDurationWait = 2.0;
} // namespace

AnimationTesterModel::AnimationTesterModel(QObject *parent)
    : QObject(parent)
{
}

AnimationTesterModel::~AnimationTesterModel() = default;

QColor AnimationTesterModel::defaultBackgroundColor()
{
    QColor grey(142, 142, 147);
    grey.setAlphaF(0.1f);
    return grey;
}

// Used as the repeat count for looping; DevToolFormat shows this value as ∞ rather than as digits.
double AnimationTesterModel::loopingRepeatCount()
{
    return std::numeric_limits<double>::max();
}

// Assigns and emits only on a real change, so repeated sets with the same value stay silent; T
// needs operator==.
template<typename T>
void AnimationTesterModel::update(T &member, const T &value, void (AnimationTesterModel::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

// ---- Published state

QVariant AnimationTesterModel::selectedAvatarValue() const
{
    return DevToolAvatars::toVariant(m_selectedAvatar);
}

void AnimationTesterModel::setSelectedAvatarValue(const QVariant &value)
{
    setSelectedAvatar(DevToolAvatars::fromVariant(value));
}

void AnimationTesterModel::setSelectedAvatar(const std::optional<StoredAvatar> &avatar)
{
    update(m_selectedAvatar, avatar, &AnimationTesterModel::selectedAvatarChanged);
}

void AnimationTesterModel::setAnimationFileURL(const std::optional<QUrl> &url)
{
    update(m_animationFileURL, url, &AnimationTesterModel::animationFileURLChanged);
}

void AnimationTesterModel::setAnimationFileURLValue(const QUrl &url)
{
    setAnimationFileURL(url.isEmpty() ? std::nullopt : std::optional(url));
}

void AnimationTesterModel::setAnimationGroupId(const std::optional<QString> &id)
{
    update(m_animationGroupId, id, &AnimationTesterModel::animationGroupIdChanged);
}

void AnimationTesterModel::setAnimationApplied(bool applied)
{
    update(m_isAnimationApplied, applied, &AnimationTesterModel::isAnimationAppliedChanged);
}

void AnimationTesterModel::setLooping(bool looping)
{
    // Applied to the current players on every call, not only on a change; during auto-play this
    // replaces the repeat count of 1 those players were given.
    update(m_isLooping, looping, &AnimationTesterModel::isLoopingChanged);
    applyLoopSetting(m_animationPlayers);
}

void AnimationTesterModel::setPlaying(bool playing)
{
    update(m_isPlaying, playing, &AnimationTesterModel::isPlayingChanged);
}

void AnimationTesterModel::setPlaybackDuration(double duration)
{
    update(m_playbackDuration, duration, &AnimationTesterModel::playbackDurationChanged);
}

void AnimationTesterModel::setPlaybackPosition(double position)
{
    update(m_playbackPosition, position, &AnimationTesterModel::playbackPositionChanged);
}

void AnimationTesterModel::setBackgroundColor(const QColor &color)
{
    update(m_backgroundColor, color, &AnimationTesterModel::backgroundColorChanged);
}

void AnimationTesterModel::setCameraDistanceMultiplier(float multiplier)
{
    update(m_cameraDistanceMultiplier, multiplier, &AnimationTesterModel::cameraDistanceMultiplierChanged);
}

void AnimationTesterModel::setAutoPlayMode(bool on)
{
    update(m_isAutoPlayMode, on, &AnimationTesterModel::isAutoPlayModeChanged);
}

void AnimationTesterModel::setAutoPlayCategory(const std::optional<AnimationCategory> &category)
{
    update(m_autoPlayCategory, category, &AnimationTesterModel::autoPlayCategoryChanged);
}

QString AnimationTesterModel::autoPlayCategoryText() const
{
    return m_autoPlayCategory ? m_autoPlayCategory->rawValue() : QString();
}

void AnimationTesterModel::setAutoPlayCategoryText(const QString &rawValue)
{
    // An unknown raw value clears the category, because fromRawValue then returns none.
    setAutoPlayCategory(AnimationCategory::fromRawValue(rawValue));
}

void AnimationTesterModel::setAutoPlayStartIndex(int index)
{
    update(m_autoPlayStartIndex, index, &AnimationTesterModel::autoPlayStartIndexChanged);
}

void AnimationTesterModel::enterAutoPlayStartIndex(const QString &text)
{
    bool ok = false;
    // Text that is not a whole number is ignored, and negatives become 0: " -3 " sets 0, and "abc"
    // changes nothing.
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        setAutoPlayStartIndex(std::max(value, 0));
}

void AnimationTesterModel::setAutoPlayAnimations(QList<AnimationConfig> animations)
{
    // Only the count is published, so the signal fires when the size differs; a new list of the
    // same length emits nothing.
    const bool countChanged = animations.size() != m_autoPlayAnimations.size();
    m_autoPlayAnimations = std::move(animations);
    if (countChanged)
        Q_EMIT autoPlayAnimationCountChanged();
}

QVariantList AnimationTesterModel::playerDiagnosticsValues() const
{
    QVariantList values;
    for (const AnimationPlayerDiagnostics &diagnostics : m_playerDiagnostics)
        values.append(QVariant::fromValue(diagnostics));
    return values;
}

// ---- The preview's reports

void AnimationTesterModel::setCurrentScene(std::shared_ptr<Scene> scene, std::shared_ptr<SceneNode> armature)
{
    // The armature is what diagnostics read and what stopAllAnimations clears; a null armature
    // leaves both with nothing to act on.
    m_currentScene = std::move(scene);
    m_characterArmature = std::move(armature);
}

void AnimationTesterModel::setPreviewSceneView(SceneView *view)
{
    m_previewSceneView = view;
}

void AnimationTesterModel::adoptLoadedScene(const QVariant &scene)
{
    const PreviewScene report = scene.value<PreviewScene>();
    setCurrentScene(report.scene, report.armature);
    // Diagnostics are read again at once, so the list matches the new armature.
    collectPlayerDiagnostics();
}

// ---- Selection

std::optional<QUrl> AnimationTesterModel::resolveAnimationURL(const QString &fileName, AnimationCategory category,
                                                              AvatarGender gender) const
{
    // Looks the file name up among the animation extensions under the category and gender; nothing
    // when no resource is found.
    const std::optional<AnimationManager::Resource> resource = m_animationManager.resolveAnimationResource(
        fileName, category, gender, AnimationManager::animationExtensions());
    if (!resource)
        return std::nullopt;
    return QUrl::fromLocalFile(resource->path);
}

void AnimationTesterModel::selectAnimation(const QString &category, const QString &name)
{
    // An unknown category string selects nothing and raises no alert.
    if (const std::optional<AnimationCategory> known = AnimationCategory::fromRawValue(category))
        selectAnimation(*known, name);
}

void AnimationTesterModel::selectAnimation(AnimationCategory category, const QString &name)
{
    // Without a selected avatar, the universal animations are searched.
    const AvatarGender gender = m_selectedAvatar ? m_selectedAvatar->gender : AvatarGender(AvatarGender::universal);
    const std::optional<AnimationManager::FoundConfig> found =
        m_animationManager.findAnimationConfig(category, gender, 0, name);
    if (found) {
        // The group id is set before the URL, so a handler of animationFileURLChanged already
        // reads the new group; applied stays false until players are registered.
        if (const std::optional<QUrl> url = resolveAnimationURL(found->config.filename, category, found->gender)) {
            updateSelectedAnimationMetadata(name, *url);
            setAnimationGroupId(found->config.groupId);
            setAnimationFileURL(url);
            setAnimationApplied(false);
            return;
        }
    }
    // A found config whose file cannot be resolved and an unknown name get different alert texts.
    const QString informative = found
        ? QStringLiteral("File ") + found->config.filename + QStringLiteral(" is missing from app resources.")
        : QStringLiteral("Failed to find animation ") + name + QLatin1Char('.');
    Q_EMIT alertRequested(QStringLiteral("Failed to select animation"), informative);
}

void AnimationTesterModel::loadAnimationFile(const QUrl &url)
{
    // A file chosen from disk is named after its base name (/x/Walk.v2.glb becomes "Walk.v2") and
    // carries no group id.
    updateSelectedAnimationMetadata(QFileInfo(url.path()).completeBaseName(), url);
    setAnimationGroupId(std::nullopt);
    setAnimationFileURL(url);
    setAnimationApplied(false);
}

bool AnimationTesterModel::needsFormatWarning(const QUrl &url)
{
    // Case-insensitive: "a.GLB" needs no warning, but "a.fbx" and a name without an extension do.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return extension != QLatin1String("glb") && extension != QLatin1String("gltf");
}

QVariantList AnimationTesterModel::builtInMenu(const QVariant &avatar) const
{
    const std::optional<StoredAvatar> record = DevToolAvatars::fromVariant(avatar);
    const AvatarGender gender = record ? record->gender : AvatarGender(AvatarGender::universal);
    QVariantList sections;
    // Categories with no animations for the gender are left out. Each section carries the
    // category's raw value as both title and key, and the file names in config order.
    for (const AnimationCategory category : AnimationCategory::allCases()) {
        const QList<AnimationConfig> configs = m_animationManager.animationConfigs(category, gender);
        if (configs.isEmpty())
            continue;
        QStringList files;
        for (const AnimationConfig &config : configs)
            files << config.filename;
        sections.append(QVariantMap{{QStringLiteral("title"), category.rawValue()},
                                    {QStringLiteral("category"), category.rawValue()},
                                    {QStringLiteral("files"), files}});
    }
    return sections;
}

void AnimationTesterModel::updateSelectedAnimationMetadata(const std::optional<QString> &displayName,
                                                           const QUrl &fileURL)
{
    const QString fileName = QFileInfo(fileURL.path()).fileName();
    // A missing or blank display name falls back to the base name: a blank name with file
    // /a/Run.glb gives name Run and file name Run.glb, both then sanitised.
    QString name = displayName.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QFileInfo(fileURL.path()).completeBaseName();
    m_selectedAnimationMetadata =
        AnimationMetadata{SilhouetteExport::sanitizedFileName(name), SilhouetteExport::sanitizedFileName(fileName)};
}

// ---- Playback

void AnimationTesterModel::registerAnimationPlayers(const QVariant &players)
{
    registerAnimationPlayers(players.value<PreviewPlayers>().players);
}

void AnimationTesterModel::registerAnimationPlayers(std::vector<std::shared_ptr<AnimationPlayer>> players)
{
    // The previous players are the preview's to fade out.
    m_animationPlayers = std::move(players);
    // Applied means that players exist; an empty list stops the clock and zeroes the duration and
    // position.
    setAnimationApplied(!m_animationPlayers.empty());
    collectPlayerDiagnostics();
    if (m_animationPlayers.empty()) {
        setPlaybackDuration(0);
        setPlaybackPosition(0);
        m_playbackClock.stop();
        setPlaying(false);
        return;
    }
    // The first player's duration stands for all of them, floored at 0 so that a negative value
    // never reaches the clock.
    setPlaybackDuration(std::max(m_animationPlayers.front()->duration(), 0.0));
    setPlaybackPosition(0);
    // Auto-play plays each animation once so that it can move on; otherwise the loop setting
    // decides.
    if (m_isAutoPlayMode) {
        for (const std::shared_ptr<AnimationPlayer> &player : m_animationPlayers)
            player->setRepeatCount(1);
    } else {
        applyLoopSetting(m_animationPlayers);
    }
    // Cleared so that play() below stops and restarts the new players from their beginning.
    m_hasStartedPlayback = false;
    play();
}

void AnimationTesterModel::applyLoopSetting(const std::vector<std::shared_ptr<AnimationPlayer>> &players)
{
    for (const std::shared_ptr<AnimationPlayer> &player : players)
        player->setRepeatCount(m_isLooping ? loopingRepeatCount() : 1.0);
}

void AnimationTesterModel::play()
{
    if (m_animationPlayers.empty())
        return;
    for (const std::shared_ptr<AnimationPlayer> &player : m_animationPlayers) {
        // Only the first play after registering restarts the players; later plays resume from the
        // paused pose.
        if (!m_hasStartedPlayback) {
            player->stop();
            player->play();
        }
        PreviewPlayback::setTransportState(*player, false, true);
    }
    m_hasStartedPlayback = true;
    setPlaying(true);
    // The clock restarts from now, so time spent paused is not counted.
    startPlaybackTimer();
}

void AnimationTesterModel::pause()
{
    if (m_animationPlayers.empty())
        return;
    PreviewPlayback::pause(m_animationPlayers);
    setPlaying(false);
    // Stopping the clock also drops its last update; the next play marks again before ticking.
    m_playbackClock.stop();
}

void AnimationTesterModel::startPlaybackTimer()
{
    m_playbackClock.stop();
    m_playbackClock.mark();
    // No ticks for an animation of zero length; the players still play, but the position stays
    // put.
    if (m_playbackDuration > 0)
        m_playbackClock.start(this, [this](double elapsed) { playbackTick(elapsed); });
}

void AnimationTesterModel::playbackTick(double elapsed)
{
    if (!m_isPlaying || m_playbackDuration <= 0)
        return;
    // Looping wraps the position; otherwise reaching the end pauses the players and holds at the
    // duration (2.95 + 0.1 on 3.0 gives 3.0 and a pause).
    const PlaybackClock::Step step = PlaybackClock::advance(m_playbackPosition, elapsed, m_playbackDuration, m_isLooping);
    if (step.ended)
        pause();
    setPlaybackPosition(step.position);
}

void AnimationTesterModel::seek(double time)
{
    if (m_playbackDuration <= 0)
        return;
    // Seeking to 5 in a 3-second animation lands at 3, and a negative time lands at 0; the mark
    // makes the next tick count from the seek.
    const double clamped = std::clamp(time, 0.0, m_playbackDuration);
    setPlaybackPosition(clamped);
    m_playbackClock.mark();
    applyTimeOffset(clamped);
}

void AnimationTesterModel::applyTimeOffset(double time)
{
    // Clamped here too, since setScrubbing calls this with the current position.
    const double clamped = std::clamp(time, 0.0, std::max(m_playbackDuration, 0.0));
    for (const std::shared_ptr<AnimationPlayer> &player : m_animationPlayers)
        PreviewPlayback::jumpTo(*player, clamped, m_isScrubbing, m_isPlaying);
}

void AnimationTesterModel::setScrubbing(bool scrubbing)
{
    // Without players, scrubbing cannot start and any pending resume is dropped.
    if (m_animationPlayers.empty()) {
        m_shouldResumeAfterSeek = false;
        m_isScrubbing = false;
        return;
    }
    if (scrubbing) {
        if (m_isScrubbing)
            return;
        m_isScrubbing = true;
        // Read before pause(), which clears m_isPlaying; it decides whether playback resumes when
        // the scrub ends.
        m_shouldResumeAfterSeek = m_isPlaying;
        if (m_isPlaying)
            pause();
        // Jumps the players to the current position and freezes them at speed 0, so each later
        // jump shows its pose.
        applyTimeOffset(m_playbackPosition);
        PreviewPlayback::setTransportState(m_animationPlayers, true, m_isPlaying);
        return;
    }
    if (!m_isScrubbing)
        return;
    m_isScrubbing = false;
    PreviewPlayback::setTransportState(m_animationPlayers, false, m_isPlaying);
    // A scrub that began during playback resumes it; one that began paused stays paused.
    if (m_shouldResumeAfterSeek)
        play();
    m_shouldResumeAfterSeek = false;
}

void AnimationTesterModel::reapplyAnimation()
{
    if (!m_animationFileURL)
        return;
    // Clearing the URL and setting it back after the delay fires the change signal twice; setting
    // the same URL directly would emit nothing, because update() skips equal values.
    const QUrl url = *m_animationFileURL;
    setAnimationFileURL(std::nullopt);
    MediaTimer::singleShot(reapplyDelay, this, [this, url] { setAnimationFileURL(url); });
}

void AnimationTesterModel::collectPlayerDiagnostics()
{
    QStringList keys;
    QList<AnimationPlayerDiagnostics> diagnostics;
    if (m_characterArmature) {
        // A key with no player behind it is listed but gets no diagnostics row.
        keys = m_characterArmature->animationKeys();
        for (const QString &key : keys) {
            if (const std::shared_ptr<AnimationPlayer> player = m_characterArmature->animationPlayer(key))
                diagnostics.append(AnimationPlayerDiagnostics::read(key, *player));
        }
    }
    update(m_armatureAnimationKeys, keys, &AnimationTesterModel::armatureAnimationKeysChanged);
    // Always a new read (new ids), even when the values are the same.
    m_playerDiagnostics = diagnostics;
    Q_EMIT playerDiagnosticsChanged();
}

void AnimationTesterModel::stopAllAnimations()
{
    // With an armature, the players are stopped and removed from it and the transport is zeroed;
    // without one, only the model's own list and clock are cleared.
    if (m_characterArmature) {
        for (const std::shared_ptr<AnimationPlayer> &player : m_animationPlayers)
            player->stop();
        m_animationPlayers.clear();
        m_characterArmature->removeAllAnimations();
        m_playbackClock.stop();
        setPlaybackPosition(0);
        setPlaybackDuration(0);
        setPlaying(false);
    } else {
        m_animationPlayers.clear();
        m_playbackClock.stop();
    }
    m_shouldResumeAfterSeek = false;
    m_isScrubbing = false;
    collectPlayerDiagnostics();
    m_hasStartedPlayback = false;
}

void AnimationTesterModel::resetAnimation()
{
    // Beyond stopAllAnimations, also forgets the animation file, its metadata and the applied
    // flag, and zeroes the transport even when there is no armature.
    stopAllAnimations();
    setAnimationFileURL(std::nullopt);
    setAnimationApplied(false);
    m_animationPlayers.clear();
    setPlaybackDuration(0);
    setPlaybackPosition(0);
    setPlaying(false);
    m_shouldResumeAfterSeek = false;
    m_isScrubbing = false;
    collectPlayerDiagnostics();
    m_selectedAnimationMetadata.reset();
    m_hasStartedPlayback = false;
}

void AnimationTesterModel::cleanup()
{
    // A closed window plays nothing on its own: auto-play ends with it.
    if (m_isAutoPlayMode)
        stopAutoPlay();
    resetAnimation();
}

// ---- Auto-play

void AnimationTesterModel::startAutoPlay(const QString &category, const QVariantList &avatars)
{
    // An unknown category starts nothing, and list entries that are not avatars are dropped.
    const std::optional<AnimationCategory> known = AnimationCategory::fromRawValue(category);
    if (!known)
        return;
    QList<StoredAvatar> list;
    for (const QVariant &value : avatars) {
        if (const std::optional<StoredAvatar> avatar = DevToolAvatars::fromVariant(value))
            list.append(*avatar);
    }
    startAutoPlay(*known, list);
}

void AnimationTesterModel::startAutoPlay(AnimationCategory category, const QList<StoredAvatar> &avatars)
{
    // Needs a non-empty list and a selected avatar; the run then uses only the selected avatar,
    // not the list's entries.
    if (avatars.isEmpty() || !m_selectedAvatar)
        return;
    const StoredAvatar avatar = *m_selectedAvatar;
    setAutoPlayCategory(category);
    m_autoPlayAvatars = {avatar};
    setAutoPlayAnimations(m_animationManager.animationConfigs(category, avatar.gender));
    // With no animations for the avatar's gender, auto-play stays off and the run counter is
    // unchanged, though the category is already set.
    if (m_autoPlayAnimations.isEmpty())
        return;
    const int count = int(m_autoPlayAnimations.size());
    // The start index is clamped into the list: start 10 with 4 animations begins at index 3 and
    // plans 4 - 3 = 1 animation.
    const int start = std::clamp(m_autoPlayStartIndex, 0, count - 1);
    // A new run number turns any callback still pending from an earlier run into a no-op.
    ++m_autoPlayRun;
    update(m_autoPlayTotalCombinations, count - start, &AnimationTesterModel::autoPlayTotalCombinationsChanged);
    update(m_autoPlayCurrentCombination, 0, &AnimationTesterModel::autoPlayCurrentCombinationChanged);
    update(m_currentAutoPlayAvatarIndex, 0, &AnimationTesterModel::currentAutoPlayAvatarIndexChanged);
    update(m_currentAutoPlayAnimationIndex, start, &AnimationTesterModel::currentAutoPlayAnimationIndexChanged);
    setAutoPlayMode(true);
    Log::write(QStringLiteral("🎯 Auto-play: Starting from animation %1 with %2 animations for avatar '%3' (gender: %4)")
                   .arg(start + 1)
                   .arg(m_autoPlayTotalCombinations)
                   .arg(avatar.avatarId, avatar.gender.rawValue()));
    playCurrentAutoPlayAnimation();
}

void AnimationTesterModel::playCurrentAutoPlayAnimation()
{
    if (!m_isAutoPlayMode || m_autoPlayAvatars.isEmpty() || m_autoPlayAnimations.isEmpty()) {
        stopAutoPlay();
        return;
    }
    // Counts from 1, so the log shows "2/5" for the second of five animations.
    update(m_autoPlayCurrentCombination, m_autoPlayCurrentCombination + 1,
           &AnimationTesterModel::autoPlayCurrentCombinationChanged);
    Log::write(QStringLiteral("🎯 Auto-play: Animation %1/%2").arg(m_autoPlayCurrentCombination).arg(m_autoPlayTotalCombinations));
    const StoredAvatar avatar = m_autoPlayAvatars.first();
    // The index stays inside the list through startAutoPlay's clamp and advanceAutoPlay's bound
    // check.
    const AnimationConfig config = m_autoPlayAnimations[m_currentAutoPlayAnimationIndex];
    Log::write(QStringLiteral("🎯 Auto-play: Animation=") + config.filename);
    applyAutoPlayAnimation(avatar, config);
}

void AnimationTesterModel::applyAutoPlayAnimation(const StoredAvatar &avatar, const AnimationConfig &config)
{
    if (!m_isAutoPlayMode)
        return;
    Log::write(QStringLiteral("🎬 Auto-play: Applying animation ") + config.filename);
    // Without a category, this returns with no timer armed, so the run does not advance from here.
    if (!m_autoPlayCategory)
        return;
    const std::optional<AnimationManager::FoundConfig> found =
        m_animationManager.findAnimationConfig(*m_autoPlayCategory, avatar.gender, 0, config.filename);
    // An animation that cannot be resolved is skipped at once, moving on to the next.
    if (!found) {
        Log::write(QStringLiteral("⚠️ Auto-play: Failed to resolve animation config"));
        advanceAutoPlay();
        return;
    }
    const std::optional<QUrl> url = resolveAnimationURL(found->config.filename, *m_autoPlayCategory, found->gender);
    if (!url) {
        Log::write(QStringLiteral("⚠️ Auto-play: Failed to find animation resource"));
        advanceAutoPlay();
        return;
    }
    updateSelectedAnimationMetadata(config.filename, *url);
    setAnimationGroupId(found->config.groupId);
    setAnimationFileURL(url);
    // After the settle delay, the playback duration set by registerAnimationPlayers decides when
    // to move on; the run check drops the callback if auto-play stopped or restarted meanwhile.
    const int run = m_autoPlayRun;
    MediaTimer::singleShot(autoPlaySettleDelay, this, [this, run] {
        if (run == m_autoPlayRun)
            scheduleAutoPlayAdvance();
    });
}

void AnimationTesterModel::scheduleAutoPlayAdvance()
{
    // Only one completion timer runs at a time; a new schedule cancels the previous one.
    m_animationCompletionTimer.invalidate();
    const int run = m_autoPlayRun;
    if (m_playbackDuration <= 0) {
        Log::write(QStringLiteral("⚠️ Auto-play: No duration, moving to next in 2s"));
        MediaTimer::singleShot(autoPlayNoDurationWait, this, [this, run] {
            if (run == m_autoPlayRun)
                advanceAutoPlay();
        });
        return;
    }
    // Advances half a second before the end, but never sooner than 0.5 s: a 3.0 s animation waits
    // 2.5 s, and a 0.8 s one waits 0.5 s.
    const double wait = std::max(m_playbackDuration - 0.5, 0.5);
    Log::write(QStringLiteral("⏱ Auto-play: Animation duration=%1s, waiting %2s before next")
                   .arg(decimalText(m_playbackDuration), decimalText(wait)));
    m_animationCompletionTimer.start(wait, false, this, [this, run] {
        Log::write(QStringLiteral("⏰ Auto-play: Timer fired, moving to next"));
        if (run == m_autoPlayRun)
            advanceAutoPlay();
    });
}

void AnimationTesterModel::advanceAutoPlay()
{
    if (!m_isAutoPlayMode) {
        Log::write(QStringLiteral("⚠️ Auto-play: Not in auto-play mode, stopping"));
        return;
    }
    Log::write(QStringLiteral("➡️ Auto-play: Moving to next animation"));
    // On the last animation the index moves past the end, and the bound check below then ends the
    // run.
    update(m_currentAutoPlayAnimationIndex, m_currentAutoPlayAnimationIndex + 1,
           &AnimationTesterModel::currentAutoPlayAnimationIndexChanged);
    if (m_currentAutoPlayAnimationIndex < m_autoPlayAnimations.size()) {
        Log::write(QStringLiteral("📍 Auto-play: Next will be animation[%1]").arg(m_currentAutoPlayAnimationIndex + 1));
        playCurrentAutoPlayAnimation();
    } else {
        Log::write(QStringLiteral("✅ Auto-play: All animations completed! Stopping auto-play."));
        stopAutoPlay();
    }
}

void AnimationTesterModel::stopAutoPlay()
{
    // Bumping the run first makes every pending settle, wait or completion callback a no-op.
    ++m_autoPlayRun;
    setAutoPlayMode(false);
    setAutoPlayCategory(std::nullopt);
    setAutoPlayStartIndex(0);
    m_autoPlayAvatars.clear();
    setAutoPlayAnimations({});
    update(m_currentAutoPlayAvatarIndex, 0, &AnimationTesterModel::currentAutoPlayAvatarIndexChanged);
    update(m_currentAutoPlayAnimationIndex, 0, &AnimationTesterModel::currentAutoPlayAnimationIndexChanged);
    update(m_autoPlayTotalCombinations, 0, &AnimationTesterModel::autoPlayTotalCombinationsChanged);
    update(m_autoPlayCurrentCombination, 0, &AnimationTesterModel::autoPlayCurrentCombinationChanged);
    m_animationCompletionTimer.invalidate();
    // Ends by stopping all players, so the last auto-played animation does not keep running.
    stopAllAnimations();
}
