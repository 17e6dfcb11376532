#pragma once

#include "devtools/animation_tester/AnimationTesterModel.h"

#include "core/StoredAvatar.h"
#include "devtools/PlaybackClock.h"
#include "scene/SceneView.h"
#include "stage/AnimationCategory.h"
#include "stage/AnimationGroup.h"
#include "stage/AnimationManager.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class AnimationPlayer;
class Scene;
class SceneNode;

// The dual animation tester's state: one catalogue group played on two
// avatars side by side, each side getting the group's variant for its own
// avatar's gender, both driven by one shared clock (play, pause, seek,
// scrub) so that the two previews show the same moment. The previews report
// their scenes, views and players through the view; each side's pose can be
// saved as an SVG silhouette through a tester model kept for that. Timers
// run on the media clock. Main thread only.
class DualAnimationTesterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dual tester's window makes its model")
    // StoredAvatar values, or null.
    Q_PROPERTY(QVariant leftAvatar READ leftAvatarValue WRITE setLeftAvatarValue NOTIFY leftAvatarChanged)
    Q_PROPERTY(QVariant rightAvatar READ rightAvatarValue WRITE setRightAvatarValue NOTIFY rightAvatarChanged)
    // The variant file applied to each side; empty: none.
    Q_PROPERTY(QString leftAnimationName READ leftAnimationName NOTIFY leftAnimationNameChanged)
    Q_PROPERTY(QString rightAnimationName READ rightAnimationName NOTIFY rightAnimationNameChanged)
    Q_PROPERTY(bool leftIsAnimationApplied READ leftIsAnimationApplied NOTIFY leftIsAnimationAppliedChanged)
    Q_PROPERTY(bool rightIsAnimationApplied READ rightIsAnimationApplied NOTIFY rightIsAnimationAppliedChanged)
    // A category's raw value.
    Q_PROPERTY(QString selectedCategory READ selectedCategoryText WRITE setSelectedCategoryText NOTIFY
                   selectedCategoryChanged)
    // Empty: none.
    Q_PROPERTY(QString selectedGroupId READ selectedGroupIdText WRITE setSelectedGroupIdText NOTIFY selectedGroupIdChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double playbackDuration READ playbackDuration NOTIFY playbackDurationChanged)
    Q_PROPERTY(double playbackPosition READ playbackPosition NOTIFY playbackPositionChanged)
    // What each preview plays; empty: nothing.
    Q_PROPERTY(QUrl leftPlaybackURL READ leftPlaybackURL NOTIFY leftPlaybackURLChanged)
    Q_PROPERTY(QUrl rightPlaybackURL READ rightPlaybackURL NOTIFY rightPlaybackURLChanged)
    Q_PROPERTY(QString leftPlaybackGroupId READ leftPlaybackGroupId NOTIFY leftPlaybackGroupIdChanged)
    Q_PROPERTY(QString rightPlaybackGroupId READ rightPlaybackGroupId NOTIFY rightPlaybackGroupIdChanged)
    // Whether each side's preview has a scene view to photograph.
    Q_PROPERTY(bool hasLeftSceneView READ hasLeftSceneView NOTIFY leftSceneViewChanged)
    Q_PROPERTY(bool hasRightSceneView READ hasRightSceneView NOTIFY rightSceneViewChanged)
    // The tester model that writes the SVG files (its savePanel drives the save dialog).
    Q_PROPERTY(AnimationTesterModel *silhouetteHelper READ silhouetteHelper CONSTANT)

public:
    enum SideIndex { left = 0, right = 1 };

    explicit DualAnimationTesterModel(QObject *parent = nullptr);
    ~DualAnimationTesterModel() override;

    // ---- Published state (C++)
    const std::optional<StoredAvatar> &avatar(SideIndex side) const { return m_sides[side].avatar; }
    void setAvatar(SideIndex side, const std::optional<StoredAvatar> &avatar);
    const std::optional<QString> &animationName(SideIndex side) const { return m_sides[side].animationName; }
    bool isAnimationApplied(SideIndex side) const { return m_sides[side].isAnimationApplied; }
    const std::optional<QUrl> &animationFileURL(SideIndex side) const { return m_sides[side].animationFileURL; }
    const std::optional<QUrl> &playbackURL(SideIndex side) const { return m_sides[side].playbackURL; }
    const std::optional<QString> &playbackGroupId(SideIndex side) const { return m_sides[side].playbackGroupId; }
    double sideDuration(SideIndex side) const { return m_sides[side].duration; }
    AnimationCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(AnimationCategory category);
    const std::optional<QString> &selectedGroupId() const { return m_selectedGroupId; }
    void setSelectedGroupId(const std::optional<QString> &id);
    bool isPlaying() const { return m_isPlaying; }
    double playbackDuration() const { return m_playbackDuration; }
    double playbackPosition() const { return m_playbackPosition; }
    AnimationTesterModel *silhouetteHelper() const { return m_silhouetteHelper.get(); }

    // ---- What the previews report
    void setScene(SideIndex side, std::shared_ptr<Scene> scene, std::shared_ptr<SceneNode> armature);
    void setSceneView(SideIndex side, SceneView *view);
    SceneView *sceneView(SideIndex side) const { return m_sides[side].sceneView; }
    void updateAnimationPlayers(SideIndex side, std::vector<std::shared_ptr<AnimationPlayer>> players);
    const std::vector<std::shared_ptr<AnimationPlayer>> &animationPlayers(SideIndex side) const
    {
        return m_sides[side].players;
    }

    Q_INVOKABLE void setLeftScene(const QVariant &scene) { adoptScene(left, scene); }
    Q_INVOKABLE void setRightScene(const QVariant &scene) { adoptScene(right, scene); }
    Q_INVOKABLE void setLeftSceneView(SceneView *view) { setSceneView(left, view); }
    Q_INVOKABLE void setRightSceneView(SceneView *view) { setSceneView(right, view); }
    Q_INVOKABLE void updateLeftAnimationPlayers(const QVariant &players);
    Q_INVOKABLE void updateRightAnimationPlayers(const QVariant &players);

    // ---- Operations
    // The groups of a category, by id, in catalogue order.
    Q_INVOKABLE QStringList groupIds(const QString &category) const;
    Q_INVOKABLE void applySelectedAnimation();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double time);
    Q_INVOKABLE void setScrubbing(bool scrubbing);
    Q_INVOKABLE void saveLeftSilhouetteSVG() { saveSilhouetteSVG(left); }
    Q_INVOKABLE void saveRightSilhouetteSVG() { saveSilhouetteSVG(right); }
    Q_INVOKABLE void cleanup();

    // The variant file of a group for an avatar's gender: in its gender's
    // folder, then in the universal one.
    std::optional<QUrl> resolveAnimationURL(const QString &fileName, AnimationCategory category,
                                            AvatarGender gender) const;
    // "<gender>_<group id>", made safe for a file name; "animation" for neither.
    static QString silhouetteBaseName(const std::optional<QString> &groupId, const std::optional<AvatarGender> &gender);

Q_SIGNALS:
    void leftAvatarChanged();
    void rightAvatarChanged();
    void leftAnimationNameChanged();
    void rightAnimationNameChanged();
    void leftIsAnimationAppliedChanged();
    void rightIsAnimationAppliedChanged();
    void selectedCategoryChanged();
    void selectedGroupIdChanged();
    void isPlayingChanged();
    void playbackDurationChanged();
    void playbackPositionChanged();
    void leftPlaybackURLChanged();
    void rightPlaybackURLChanged();
    void leftPlaybackGroupIdChanged();
    void rightPlaybackGroupIdChanged();
    void leftSceneViewChanged();
    void rightSceneViewChanged();
    // A modal warning: the message and its informative text.
    void alertRequested(const QString &message, const QString &informativeText);

private:
    struct Side
    {
        std::optional<StoredAvatar> avatar;
        std::optional<QString> animationName;
        bool isAnimationApplied = false;
        std::optional<QUrl> animationFileURL;
        std::optional<QUrl> playbackURL;
        std::optional<QString> playbackGroupId;
        std::shared_ptr<Scene> scene;
        std::shared_ptr<SceneNode> armature;
        std::vector<std::shared_ptr<AnimationPlayer>> players;
        QPointer<SceneView> sceneView;
        double duration = 0.0;
        // Counts every change of the side's animation: a delayed hand-over
        // of an earlier one does nothing.
        int generation = 0;
    };

    // The signals of each side's published fields.
    struct SideSignals
    {
        void (DualAnimationTesterModel::*avatar)();
        void (DualAnimationTesterModel::*animationName)();
        void (DualAnimationTesterModel::*isAnimationApplied)();
        void (DualAnimationTesterModel::*playbackURL)();
        void (DualAnimationTesterModel::*playbackGroupId)();
        void (DualAnimationTesterModel::*sceneView)();
    };
    static const SideSignals &signalsOf(SideIndex side);

    QVariant leftAvatarValue() const;
    void setLeftAvatarValue(const QVariant &value);
    QVariant rightAvatarValue() const;
    void setRightAvatarValue(const QVariant &value);
    QString leftAnimationName() const { return m_sides[left].animationName.value_or(QString()); }
    QString rightAnimationName() const { return m_sides[right].animationName.value_or(QString()); }
    bool leftIsAnimationApplied() const { return m_sides[left].isAnimationApplied; }
    bool rightIsAnimationApplied() const { return m_sides[right].isAnimationApplied; }
    QString selectedCategoryText() const { return m_selectedCategory.rawValue(); }
    void setSelectedCategoryText(const QString &rawValue);
    QString selectedGroupIdText() const { return m_selectedGroupId.value_or(QString()); }
    void setSelectedGroupIdText(const QString &id);
    QUrl leftPlaybackURL() const { return m_sides[left].playbackURL.value_or(QUrl()); }
    QUrl rightPlaybackURL() const { return m_sides[right].playbackURL.value_or(QUrl()); }
    QString leftPlaybackGroupId() const { return m_sides[left].playbackGroupId.value_or(QString()); }
    QString rightPlaybackGroupId() const { return m_sides[right].playbackGroupId.value_or(QString()); }
    bool hasLeftSceneView() const { return m_sides[left].sceneView; }
    bool hasRightSceneView() const { return m_sides[right].sceneView; }

    template<typename T>
    void updateSide(SideIndex side, T Side::*member, const T &value, void (DualAnimationTesterModel::*changed)());
    void adoptScene(SideIndex side, const QVariant &scene);
    void applyGroup(const AnimationGroup &group, SideIndex side);
    void resetAnimationState(SideIndex side);
    void setPlaying(bool playing);
    void setPlaybackDuration(double duration);
    void setPlaybackPosition(double position);
    void updatePlaybackDuration();
    void syncPlayersToPlaybackState();
    void applyTimeOffset(double time);
    void startPlaybackTimer();
    void playbackTick(double elapsed);
    void clearAnimation(SideIndex side);
    static void stopAndRemovePlayers(const std::shared_ptr<SceneNode> &armature,
                                     std::vector<std::shared_ptr<AnimationPlayer>> &players);
    void saveSilhouetteSVG(SideIndex side);
    QUrl silhouetteExportURL(SideIndex side) const;
    static void log(const QString &message);
    static void logDebug(const std::function<QString()> &message);

    std::array<Side, 2> m_sides;
    AnimationCategory m_selectedCategory = AnimationCategory::idle;
    std::optional<QString> m_selectedGroupId;
    bool m_isPlaying = false;
    double m_playbackDuration = 0.0;
    double m_playbackPosition = 0.0;
    AnimationManager m_animationManager;
    std::unique_ptr<AnimationTesterModel> m_silhouetteHelper;
    PlaybackClock m_playbackClock;
    bool m_isScrubbing = false;
    bool m_shouldResumeAfterSeek = false;
};
