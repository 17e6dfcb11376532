/*
 * Drives two animation previews side by side from one shared clock. Each side keeps its own
 * avatar, scene, players, duration and change signals; signalsOf picks a side's signals and
 * updateSide emits only on a real change. Applying a group resolves each side's file, clears its
 * playback URL and sets it again after handOverDelay, and the previews report back through
 * adoptScene and the update*AnimationPlayers slots. The shared duration is the longer side's, and
 * play, pause, seek and scrubbing move both sides through applyTimeOffset. Silhouette saves reuse
 * one AnimationTesterModel fed with a side's state.
 */
#include "DualAnimationTesterModel.h"

#include "devtools/DevToolAvatars.h"
#include "devtools/PreviewPlayback.h"
#include "devtools/animation_tester/PreviewReports.h"
#include "devtools/animation_tester/SilhouetteExport.h"
#include "platform/Log.h"
#include "platform/MediaTimer.h"
#include "scene/AnimationPlayer.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/DecimalText.h"

#include <algorithm>

namespace {
// Time between clearing a side's playbackURL and setting the new one in applyGroup, in
// MediaTimer's units.
constexpr double handOverDelay = 0.05;

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

DualAnimationTesterModel::DualAnimationTesterModel(QObject *parent)
    : QObject(parent)
    , m_silhouetteHelper(std::make_unique<AnimationTesterModel>())
{
}

DualAnimationTesterModel::~DualAnimationTesterModel() = default;

// Built once on first call; any side other than left gets the right set.
const DualAnimationTesterModel::SideSignals &DualAnimationTesterModel::signalsOf(SideIndex side)
{
    static const SideSignals leftSignals{
        &DualAnimationTesterModel::leftAvatarChanged,        &DualAnimationTesterModel::leftAnimationNameChanged,
        &DualAnimationTesterModel::leftIsAnimationAppliedChanged, &DualAnimationTesterModel::leftPlaybackURLChanged,
        &DualAnimationTesterModel::leftPlaybackGroupIdChanged, &DualAnimationTesterModel::leftSceneViewChanged};
    static const SideSignals rightSignals{
        &DualAnimationTesterModel::rightAvatarChanged,       &DualAnimationTesterModel::rightAnimationNameChanged,
        &DualAnimationTesterModel::rightIsAnimationAppliedChanged, &DualAnimationTesterModel::rightPlaybackURLChanged,
        &DualAnimationTesterModel::rightPlaybackGroupIdChanged, &DualAnimationTesterModel::rightSceneViewChanged};
    return side == left ? leftSignals : rightSignals;
}

void DualAnimationTesterModel::log(const QString &message)
{
    Log::write(QStringLiteral("🪵 DualAnimationTesterModel: ") + message);
}

void DualAnimationTesterModel::logDebug(const std::function<QString()> &message)
{
    // The clock's lines come 60 times a second: debug level.
    Log::debug([&] { return QStringLiteral("🪵 DualAnimationTesterModel: ") + message(); });
}

// Compares before assigning, so a value equal to the current one changes nothing and emits
// nothing; the pointer to member lets one helper serve every published per-side field.
template<typename T>
void DualAnimationTesterModel::updateSide(SideIndex side, T Side::*member, const T &value,
                                          void (DualAnimationTesterModel::*changed)())
{
    T &field = m_sides[side].*member;
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

// ---- Published state

QVariant DualAnimationTesterModel::leftAvatarValue() const
{
    return DevToolAvatars::toVariant(m_sides[left].avatar);
}

void DualAnimationTesterModel::setLeftAvatarValue(const QVariant &value)
{
    setAvatar(left, DevToolAvatars::fromVariant(value));
}

QVariant DualAnimationTesterModel::rightAvatarValue() const
{
    return DevToolAvatars::toVariant(m_sides[right].avatar);
}

void DualAnimationTesterModel::setRightAvatarValue(const QVariant &value)
{
    setAvatar(right, DevToolAvatars::fromVariant(value));
}

void DualAnimationTesterModel::setAvatar(SideIndex side, const std::optional<StoredAvatar> &avatar)
{
    // Only publishes the avatar; an animation already applied stays until the next group is
    // applied.
    updateSide(side, &Side::avatar, avatar, signalsOf(side).avatar);
}

void DualAnimationTesterModel::setSelectedCategory(AnimationCategory category)
{
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    Q_EMIT selectedCategoryChanged();
}

void DualAnimationTesterModel::setSelectedCategoryText(const QString &rawValue)
{
    // A raw value AnimationCategory does not know leaves the selection as it was.
    if (const std::optional<AnimationCategory> category = AnimationCategory::fromRawValue(rawValue))
        setSelectedCategory(*category);
}

void DualAnimationTesterModel::setSelectedGroupId(const std::optional<QString> &id)
{
    if (id == m_selectedGroupId)
        return;
    m_selectedGroupId = id;
    Q_EMIT selectedGroupIdChanged();
}

void DualAnimationTesterModel::setSelectedGroupIdText(const QString &id)
{
    // Empty text stands for no selected group.
    setSelectedGroupId(id.isEmpty() ? std::nullopt : std::optional(id));
}

void DualAnimationTesterModel::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void DualAnimationTesterModel::setPlaybackDuration(double duration)
{
    if (duration == m_playbackDuration)
        return;
    m_playbackDuration = duration;
    Q_EMIT playbackDurationChanged();
}

void DualAnimationTesterModel::setPlaybackPosition(double position)
{
    // Logs every call, even one that changes nothing, but emits only on change.
    const double old = m_playbackPosition;
    logDebug([&] {
        return QStringLiteral("playbackPosition %1 -> %2 scrubbing=%3 playing=%4")
            .arg(decimalText(old), decimalText(position), flag(m_isScrubbing), flag(m_isPlaying));
    });
    m_playbackPosition = position;
    if (old != position)
        Q_EMIT playbackPositionChanged();
}

// ---- The previews' reports

void DualAnimationTesterModel::setScene(SideIndex side, std::shared_ptr<Scene> scene, std::shared_ptr<SceneNode> armature)
{
    // Emits no signal; clearAnimation and the silhouette save read these later.
    m_sides[side].scene = std::move(scene);
    m_sides[side].armature = std::move(armature);
}

void DualAnimationTesterModel::adoptScene(SideIndex side, const QVariant &scene)
{
    // A variant that holds no PreviewScene yields a default report, so scene and armature both
    // become null.
    const PreviewScene report = scene.value<PreviewScene>();
    setScene(side, report.scene, report.armature);
}

void DualAnimationTesterModel::setSceneView(SideIndex side, SceneView *view)
{
    // An unchanged view returns before the signal and before a new destroyed connection.
    if (m_sides[side].sceneView == view)
        return;
    m_sides[side].sceneView = view;
    Q_EMIT(this->*signalsOf(side).sceneView)();
    if (view) {
        // A preview that goes takes its view with it: the side's save is off.
        connect(view, &QObject::destroyed, this, [this, side] { Q_EMIT(this->*signalsOf(side).sceneView)(); });
    }
}

void DualAnimationTesterModel::updateLeftAnimationPlayers(const QVariant &players)
{
    updateAnimationPlayers(left, players.value<PreviewPlayers>().players);
}

void DualAnimationTesterModel::updateRightAnimationPlayers(const QVariant &players)
{
    updateAnimationPlayers(right, players.value<PreviewPlayers>().players);
}

void DualAnimationTesterModel::updateAnimationPlayers(SideIndex side, std::vector<std::shared_ptr<AnimationPlayer>> players)
{
    Side &state = m_sides[side];
    state.players = std::move(players);
    updateSide(side, &Side::isAnimationApplied, !state.players.empty(), signalsOf(side).isAnimationApplied);
    // The first player's duration stands for the whole file; no players give 0 and mark the side
    // not applied.
    state.duration = state.players.empty() ? 0.0 : state.players.front()->duration();
    updatePlaybackDuration();
    // New players are jumped to the shared position and then paused or timed with the rest, so a
    // side loaded during playback joins at the current time.
    syncPlayersToPlaybackState();
}

// ---- Applying a group

QStringList DualAnimationTesterModel::groupIds(const QString &category) const
{
    QStringList ids;
    // An unknown category gives an empty list.
    if (const std::optional<AnimationCategory> known = AnimationCategory::fromRawValue(category)) {
        for (const AnimationGroup &group : m_animationManager.animationGroups(*known))
            ids << group.id;
    }
    return ids;
}

std::optional<QUrl> DualAnimationTesterModel::resolveAnimationURL(const QString &fileName, AnimationCategory category,
                                                                  AvatarGender gender) const
{
    // A universal variant lives in the universal folder: look there too.
    QList<AvatarGender> folders{gender};
    if (gender != AvatarGender::universal)
        folders << AvatarGender::universal;
    for (const AvatarGender folder : folders) {
        if (const auto resource = m_animationManager.resolveAnimationResource(fileName, category, folder,
                                                                               AnimationManager::animationExtensions()))
            return QUrl::fromLocalFile(resource->path);
    }
    return std::nullopt;
}

void DualAnimationTesterModel::applySelectedAnimation()
{
    // Does nothing without a selected id or when the id is not among the selected category's
    // groups.
    if (!m_selectedGroupId)
        return;
    const QList<AnimationGroup> groups = m_animationManager.animationGroups(m_selectedCategory);
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [this](const AnimationGroup &candidate) { return candidate.id == *m_selectedGroupId; });
    if (group == groups.end())
        return;
    applyGroup(*group, left);
    applyGroup(*group, right);
    // After both sides are applied the shared playback restarts from 0, paused, and the players
    // are paused there.
    setPlaybackPosition(0);
    setPlaying(false);
    m_playbackClock.stop();
    syncPlayersToPlaybackState();
}

void DualAnimationTesterModel::applyGroup(const AnimationGroup &group, SideIndex side)
{
    const std::optional<StoredAvatar> &avatar = m_sides[side].avatar;
    // A side without an avatar, or without a variant for its gender, is cleared rather than left
    // on its previous animation.
    if (!avatar) {
        resetAnimationState(side);
        return;
    }
    const std::optional<AnimationVariant> variant = group.variant(avatar->gender);
    if (!variant) {
        resetAnimationState(side);
        return;
    }
    const std::optional<QUrl> url = resolveAnimationURL(variant->filename, group.category, avatar->gender);
    // A missing file leaves the side's state unchanged and raises the alert later from the event
    // loop; the QPointer skips it when the model is gone by then.
    if (!url) {
        const QString file = variant->filename;
        QPointer<DualAnimationTesterModel> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, file] {
                if (self)
                    Q_EMIT self->alertRequested(QStringLiteral("Failed to select animation"),
                                                QStringLiteral("File ") + file
                                                    + QStringLiteral(" is missing from app resources."));
            },
            Qt::QueuedConnection);
        return;
    }
    const SideSignals &changed = signalsOf(side);
    Side &state = m_sides[side];
    // Kept as the file in use; playbackURL is the published copy that goes through the hand-over.
    state.animationFileURL = url;
    updateSide(side, &Side::playbackGroupId, std::optional(group.id), changed.playbackGroupId);
    updateSide(side, &Side::animationName, std::optional(variant->filename), changed.animationName);
    // None first, the file a moment later: the preview drops what it shows and
    // loads the file afresh, even when it is the same file.
    updateSide(side, &Side::playbackURL, std::optional<QUrl>(), changed.playbackURL);
    // Every apply and reset bumps generation, so only the latest timer publishes. Example: apply A
    // (generation 1), then B (generation 2) within handOverDelay; A's timer sees 2, not 1, does
    // nothing, and the side ends on B.
    const int generation = ++state.generation;
    MediaTimer::singleShot(handOverDelay, this, [this, side, generation, url] {
        if (m_sides[side].generation == generation)
            updateSide(side, &Side::playbackURL, url, signalsOf(side).playbackURL);
    });
}

void DualAnimationTesterModel::resetAnimationState(SideIndex side)
{
    const SideSignals &changed = signalsOf(side);
    Side &state = m_sides[side];
    // Bumping generation cancels a hand-over still waiting, so a cleared side is not refilled
    // later. Players are not touched here; clearAnimation stops them first.
    ++state.generation;
    state.animationFileURL.reset();
    updateSide(side, &Side::playbackURL, std::optional<QUrl>(), changed.playbackURL);
    updateSide(side, &Side::playbackGroupId, std::optional<QString>(), changed.playbackGroupId);
    updateSide(side, &Side::animationName, std::optional<QString>(), changed.animationName);
    updateSide(side, &Side::isAnimationApplied, false, changed.isAnimationApplied);
    state.duration = 0.0;
    updatePlaybackDuration();
}

// ---- The shared clock

void DualAnimationTesterModel::updatePlaybackDuration()
{
    // The longer side sets the shared length. Example: left 2.0 and right 3.5 give 3.5, and a
    // position of 4 is pulled back to 3.5.
    setPlaybackDuration(std::max(m_sides[left].duration, m_sides[right].duration));
    // With neither side loaded the position rewinds to 0 and the clock stops.
    if (m_playbackDuration == 0.0) {
        setPlaybackPosition(0);
        setPlaying(false);
        m_playbackClock.stop();
    } else {
        setPlaybackPosition(std::min(m_playbackPosition, m_playbackDuration));
    }
}

void DualAnimationTesterModel::syncPlayersToPlaybackState()
{
    // Positions first, so the players are at the shared time before the timer starts or before
    // they are paused.
    applyTimeOffset(m_playbackPosition);
    if (m_isPlaying) {
        startPlaybackTimer();
    } else {
        for (const Side &side : m_sides) {
            for (const std::shared_ptr<AnimationPlayer> &player : side.players)
                player->setPaused(true);
        }
    }
}

void DualAnimationTesterModel::applyTimeOffset(double time)
{
    // Each side is clamped to its own length. Example: time 3.0 gives 2.0 on a 2.0 side and 3.0 on
    // a 3.5 side; a side with duration 0 gets 0.
    const auto sideTime = [time](const Side &side) {
        return side.duration > 0 ? std::clamp(time, 0.0, side.duration) : 0.0;
    };
    logDebug([&] {
        return QStringLiteral("applyTimeOffset time=%1 left=%2 right=%3 scrubbing=%4 playing=%5")
            .arg(decimalText(time), decimalText(sideTime(m_sides[left])), decimalText(sideTime(m_sides[right])),
                 flag(m_isScrubbing), flag(m_isPlaying));
    });
    // Both sides in the same pass, so they change in the same frame.
    for (const Side &side : m_sides) {
        const double offset = sideTime(side);
        for (const std::shared_ptr<AnimationPlayer> &player : side.players) {
            player->setFillsForward(true); // a shorter side holds its last pose
            // Keeps finished players attached, so later jumps still reach them.
            player->setRemovedOnCompletion(false);
            PreviewPlayback::jumpTo(*player, offset, m_isScrubbing, m_isPlaying);
        }
    }
}

void DualAnimationTesterModel::play()
{
    // Does nothing while no side is loaded.
    if (m_playbackDuration <= 0)
        return;
    setPlaying(true);
    m_playbackClock.mark();
    applyTimeOffset(m_playbackPosition);
    startPlaybackTimer();
    // Each side's players are set running only after they were jumped to the shared position.
    for (const Side &side : m_sides)
        PreviewPlayback::setTransportState(side.players, false, true);
}

void DualAnimationTesterModel::pause()
{
    // Unconditional, so playbackTick can call it when the end is reached.
    setPlaying(false);
    m_playbackClock.stop();
    for (const Side &side : m_sides)
        PreviewPlayback::pause(side.players);
}

void DualAnimationTesterModel::startPlaybackTimer()
{
    // A fresh timer; the time still counts from the last update.
    if (m_playbackDuration > 0)
        m_playbackClock.start(this, [this](double elapsed) { playbackTick(elapsed); }, false);
    else
        m_playbackClock.stop();
}

void DualAnimationTesterModel::playbackTick(double elapsed)
{
    // Ticks that arrive after a pause or with nothing loaded are ignored.
    if (!m_isPlaying || m_playbackDuration <= 0)
        return;
    // The shared clock never loops: it stops at the end.
    const PlaybackClock::Step step = PlaybackClock::advance(m_playbackPosition, elapsed, m_playbackDuration, false);
    // Pausing before the end position is set means isPlaying is already false and the clock
    // stopped when that position is published.
    if (step.ended)
        pause();
    setPlaybackPosition(step.position);
}

void DualAnimationTesterModel::seek(double time)
{
    if (m_playbackDuration <= 0)
        return;
    // Example: with duration 3.5, seek(-1) goes to 0 and seek(10) to 3.5.
    const double target = std::clamp(time, 0.0, m_playbackDuration);
    setPlaybackPosition(target);
    m_playbackClock.mark();
    logDebug([&] { return QStringLiteral("seek(to:) -> ") + decimalText(target); });
    applyTimeOffset(target);
}

void DualAnimationTesterModel::setScrubbing(bool scrubbing)
{
    // With nothing loaded both flags are cleared, so a later scrub end cannot resume playback.
    if (m_playbackDuration <= 0) {
        m_shouldResumeAfterSeek = false;
        m_isScrubbing = false;
        return;
    }
    if (scrubbing) {
        if (m_isScrubbing)
            return;
        m_isScrubbing = true;
        // Remembered so that ending the scrub resumes only when playback was running.
        m_shouldResumeAfterSeek = m_isPlaying;
        log(QStringLiteral("scrub start @%1 isPlaying=%2 leftDur=%3 rightDur=%4")
                .arg(decimalText(m_playbackPosition), flag(m_isPlaying), decimalText(m_sides[left].duration),
                     decimalText(m_sides[right].duration)));
        if (m_isPlaying) {
            // The clock's elapsed time is folded into the position, capped at the duration, before
            // pause stops the clock.
            if (m_playbackClock.lastUpdate())
                setPlaybackPosition(std::min(m_playbackPosition + m_playbackClock.elapsed(), m_playbackDuration));
            pause();
        }
        applyTimeOffset(m_playbackPosition);
        return;
    }
    // A scrub end without a scrub start is ignored.
    if (!m_isScrubbing)
        return;
    m_isScrubbing = false;
    applyTimeOffset(m_playbackPosition);
    if (m_shouldResumeAfterSeek)
        play();
    // Cleared after use so the next scrub decides afresh.
    m_shouldResumeAfterSeek = false;
    log(QStringLiteral("scrub end @%1 isPlaying=%2").arg(decimalText(m_playbackPosition), flag(m_isPlaying)));
}

// ---- Clean-up

void DualAnimationTesterModel::cleanup()
{
    // Stops and removes both sides' players and resets their state, then rewinds and stops;
    // avatars and scenes stay.
    clearAnimation(left);
    clearAnimation(right);
    setPlaybackPosition(0);
    setPlaying(false);
}

void DualAnimationTesterModel::clearAnimation(SideIndex side)
{
    stopAndRemovePlayers(m_sides[side].armature, m_sides[side].players);
    resetAnimationState(side);
}

void DualAnimationTesterModel::stopAndRemovePlayers(const std::shared_ptr<SceneNode> &armature,
                                                    std::vector<std::shared_ptr<AnimationPlayer>> &players)
{
    // Players are only stopped when the side has an armature; the list is emptied either way, and
    // removeAllAnimations clears every animation on that node, not only these players'.
    if (armature) {
        for (const std::shared_ptr<AnimationPlayer> &player : players)
            player->stop();
        armature->removeAllAnimations();
    }
    players.clear();
}

// ---- Silhouettes

QString DualAnimationTesterModel::silhouetteBaseName(const std::optional<QString> &groupId,
                                                     const std::optional<AvatarGender> &gender)
{
    // Example: a gender and the group " wave " give the gender's raw value and "wave" joined by
    // "_"; a blank group trims to empty and is dropped by removeAll; with neither the name is
    // "animation".
    QStringList parts;
    if (gender)
        parts << gender->rawValue();
    if (groupId)
        parts << groupId->trimmed();
    parts.removeAll(QString());
    const QString base = parts.join(u'_');
    // Only maps characters, unlike sanitizedFileName, so leading or trailing "_" and "-" remain.
    return SilhouetteExport::fileNameCharacters(base.isEmpty() ? QStringLiteral("animation") : base);
}

QUrl DualAnimationTesterModel::silhouetteExportURL(SideIndex side) const
{
    const Side &state = m_sides[side];
    const std::optional<AvatarGender> gender =
        state.avatar ? std::optional(state.avatar->gender) : std::optional<AvatarGender>();
    // Never read or written: its name is what the save panel proposes.
    return QUrl::fromLocalFile(QStringLiteral("/tmp/") + silhouetteBaseName(state.playbackGroupId, gender)
                               + QStringLiteral(".glb"));
}

void DualAnimationTesterModel::saveSilhouetteSVG(SideIndex side)
{
    const Side &state = m_sides[side];
    // One helper serves both sides: each field the export reads is set from this side right before
    // the call, replacing the other side's values.
    AnimationTesterModel &helper = *m_silhouetteHelper;
    helper.setPreviewSceneView(state.sceneView);
    helper.setCurrentScene(state.scene, state.armature);
    helper.setAnimationGroupId(state.playbackGroupId);
    helper.setAnimationFileURL(silhouetteExportURL(side));
    helper.saveSilhouetteSVG();
}
