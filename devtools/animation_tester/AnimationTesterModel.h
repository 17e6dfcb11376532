#pragma once

#include "AnimationPlayerDiagnostics.h"
#include "PreviewReports.h"

#include "core/StoredAvatar.h"
#include "devtools/PlaybackClock.h"
#include "platform/MediaTimer.h"
#include "scene/SceneView.h"
#include "stage/AnimationCategory.h"
#include "stage/AnimationConfig.h"
#include "stage/AnimationManager.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class AnimationPlayer;
class Scene;
class SceneNode;

// The animation tester's state: the avatar and the animation shown in its
// preview, a playback clock of its own at 60 ticks a second that mirrors the
// preview's players (pause, seek, scrub, loop), the auto-play of a whole
// category, the players on the avatar's "Armature" (diagnostics) and the
// silhouette export of the current pose. The view binds to its properties
// and calls its operations; the preview's reports arrive through the view.
// Timers run on the media clock. Main thread only.
class AnimationTesterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A tester window makes its model")
    // A StoredAvatar, or null.
    Q_PROPERTY(QVariant selectedAvatar READ selectedAvatarValue WRITE setSelectedAvatarValue NOTIFY selectedAvatarChanged)
    // Empty: none.
    Q_PROPERTY(QUrl animationFileURL READ animationFileURLValue WRITE setAnimationFileURLValue NOTIFY animationFileURLChanged)
    // Empty: none.
    Q_PROPERTY(QString animationGroupId READ animationGroupIdText NOTIFY animationGroupIdChanged)
    Q_PROPERTY(bool isAnimationApplied READ isAnimationApplied NOTIFY isAnimationAppliedChanged)
    Q_PROPERTY(QStringList armatureAnimationKeys READ armatureAnimationKeys NOTIFY armatureAnimationKeysChanged)
    // AnimationPlayerDiagnostics values.
    Q_PROPERTY(QVariantList playerDiagnostics READ playerDiagnosticsValues NOTIFY playerDiagnosticsChanged)
    Q_PROPERTY(bool isLooping READ isLooping WRITE setLooping NOTIFY isLoopingChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double playbackDuration READ playbackDuration NOTIFY playbackDurationChanged)
    Q_PROPERTY(double playbackPosition READ playbackPosition NOTIFY playbackPositionChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QColor defaultBackgroundColor READ defaultBackgroundColor CONSTANT)
    Q_PROPERTY(float cameraDistanceMultiplier READ cameraDistanceMultiplier WRITE setCameraDistanceMultiplier NOTIFY
                   cameraDistanceMultiplierChanged)
    Q_PROPERTY(bool isAutoPlayMode READ isAutoPlayMode NOTIFY isAutoPlayModeChanged)
    // A category's raw value ("Idle" ... "Emotions"); empty: none.
    Q_PROPERTY(QString autoPlayCategory READ autoPlayCategoryText WRITE setAutoPlayCategoryText NOTIFY
                   autoPlayCategoryChanged)
    Q_PROPERTY(int autoPlayStartIndex READ autoPlayStartIndex WRITE setAutoPlayStartIndex NOTIFY autoPlayStartIndexChanged)
    Q_PROPERTY(int currentAutoPlayAvatarIndex READ currentAutoPlayAvatarIndex NOTIFY currentAutoPlayAvatarIndexChanged)
    Q_PROPERTY(int currentAutoPlayAnimationIndex READ currentAutoPlayAnimationIndex NOTIFY
                   currentAutoPlayAnimationIndexChanged)
    Q_PROPERTY(int autoPlayTotalCombinations READ autoPlayTotalCombinations NOTIFY autoPlayTotalCombinationsChanged)
    Q_PROPERTY(int autoPlayCurrentCombination READ autoPlayCurrentCombination NOTIFY autoPlayCurrentCombinationChanged)
    // The number of animations of the running auto-play.
    Q_PROPERTY(int autoPlayAnimationCount READ autoPlayAnimationCount NOTIFY autoPlayAnimationCountChanged)
    // The save panel the view should show now: {title, fileName, extension},
    // or null. Answered with finishSavePanel() or cancelSavePanel().
    Q_PROPERTY(QVariant savePanel READ savePanel NOTIFY savePanelChanged)

public:
    struct AnimationMetadata
    {
        QString displayName;
        QString fileName;
    };

    explicit AnimationTesterModel(QObject *parent = nullptr);
    ~AnimationTesterModel() override;

    // The default background: system grey at alpha 0.1.
    static QColor defaultBackgroundColor();
    // The largest finite double: players repeat that often "for ever".
    static double loopingRepeatCount();

    // ---- Published state
    const std::optional<StoredAvatar> &selectedAvatar() const { return m_selectedAvatar; }
    void setSelectedAvatar(const std::optional<StoredAvatar> &avatar);
    const std::optional<QUrl> &animationFileURL() const { return m_animationFileURL; }
    void setAnimationFileURL(const std::optional<QUrl> &url);
    const std::optional<QString> &animationGroupId() const { return m_animationGroupId; }
    void setAnimationGroupId(const std::optional<QString> &id);
    bool isAnimationApplied() const { return m_isAnimationApplied; }
    const QStringList &armatureAnimationKeys() const { return m_armatureAnimationKeys; }
    const QList<AnimationPlayerDiagnostics> &playerDiagnostics() const { return m_playerDiagnostics; }
    bool isLooping() const { return m_isLooping; }
    // Sets the flag and applies it to the attached players at once.
    void setLooping(bool looping);
    bool isPlaying() const { return m_isPlaying; }
    double playbackDuration() const { return m_playbackDuration; }
    double playbackPosition() const { return m_playbackPosition; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    float cameraDistanceMultiplier() const { return m_cameraDistanceMultiplier; }
    void setCameraDistanceMultiplier(float multiplier);
    bool isAutoPlayMode() const { return m_isAutoPlayMode; }
    const std::optional<AnimationCategory> &autoPlayCategory() const { return m_autoPlayCategory; }
    void setAutoPlayCategory(const std::optional<AnimationCategory> &category);
    int autoPlayStartIndex() const { return m_autoPlayStartIndex; }
    void setAutoPlayStartIndex(int index);
    int currentAutoPlayAvatarIndex() const { return m_currentAutoPlayAvatarIndex; }
    int currentAutoPlayAnimationIndex() const { return m_currentAutoPlayAnimationIndex; }
    int autoPlayTotalCombinations() const { return m_autoPlayTotalCombinations; }
    int autoPlayCurrentCombination() const { return m_autoPlayCurrentCombination; }
    int autoPlayAnimationCount() const { return int(m_autoPlayAnimations.size()); }
    QVariant savePanel() const;

    // ---- What the preview reports (through the view)
    const std::shared_ptr<Scene> &currentScene() const { return m_currentScene; }
    const std::shared_ptr<SceneNode> &characterArmature() const { return m_characterArmature; }
    void setCurrentScene(std::shared_ptr<Scene> scene, std::shared_ptr<SceneNode> armature);
    SceneView *previewSceneView() const { return m_previewSceneView; }
    Q_INVOKABLE void setPreviewSceneView(SceneView *view);
    // The scene report: scene and Armature taken, diagnostics refreshed.
    Q_INVOKABLE void adoptLoadedScene(const QVariant &scene);
    const std::vector<std::shared_ptr<AnimationPlayer>> &animationPlayers() const { return m_animationPlayers; }
    const std::optional<AnimationMetadata> &selectedAnimationMetadata() const { return m_selectedAnimationMetadata; }
    const QList<AnimationConfig> &autoPlayAnimations() const { return m_autoPlayAnimations; }

    // ---- Selection
    // A catalogue animation by category and file name, for the selected
    // avatar's gender (universal without one); an alert when it cannot be found.
    void selectAnimation(AnimationCategory category, const QString &name);
    Q_INVOKABLE void selectAnimation(const QString &category, const QString &name);
    Q_INVOKABLE void loadAnimationFile(const QUrl &url);
    // Whether a chosen file deserves the "File Format Warning" (not .glb or .gltf).
    Q_INVOKABLE static bool needsFormatWarning(const QUrl &url);
    // The built-in menu for an avatar (or null: universal): per category
    // with animations, {title, category, files: [file names]}.
    Q_INVOKABLE QVariantList builtInMenu(const QVariant &avatar) const;
    // The file under Resources/Animations/<Gender>/<Category>/, trying glb,
    // fbx, scn and dae.
    std::optional<QUrl> resolveAnimationURL(const QString &fileName, AnimationCategory category,
                                            AvatarGender gender) const;

    // ---- Playback
    void registerAnimationPlayers(std::vector<std::shared_ptr<AnimationPlayer>> players);
    Q_INVOKABLE void registerAnimationPlayers(const QVariant &players);
    Q_INVOKABLE void collectPlayerDiagnostics();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double time);
    Q_INVOKABLE void setScrubbing(bool scrubbing);
    void applyLoopSetting(const std::vector<std::shared_ptr<AnimationPlayer>> &players);
    // Drops the animation file and sets it again 0.1 s later, so the preview
    // attaches fresh players ("Apply Animation").
    Q_INVOKABLE void reapplyAnimation();
    Q_INVOKABLE void resetAnimation();
    // The window's closing: the animation is reset and auto-play ends.
    Q_INVOKABLE void cleanup();

    // ---- Auto-play
    void startAutoPlay(AnimationCategory category, const QList<StoredAvatar> &avatars);
    Q_INVOKABLE void startAutoPlay(const QString &category, const QVariantList &avatars);
    Q_INVOKABLE void stopAutoPlay();
    // The start field's text: an integer is stored as at least 0; anything
    // else changes nothing.
    Q_INVOKABLE void enterAutoPlayStartIndex(const QString &text);

    // ---- Silhouette export (the Save menu). Each snapshots the current pose
    // at once and asks for a file through savePanel, or reports an alert.
    Q_INVOKABLE void saveSilhouettePNG();
    Q_INVOKABLE void saveSilhouettePDF();
    Q_INVOKABLE void saveSilhouetteSVG();
    Q_INVOKABLE void finishSavePanel(const QUrl &file);
    Q_INVOKABLE void cancelSavePanel();
    // The pose as a black silhouette on transparency, photographed through a
    // camera of its own that frames the Armature (else the whole scene).
    QImage makeSilhouetteSnapshot(SceneView &view);
    QString defaultSilhouetteFileName(const QString &extension) const;
    const std::shared_ptr<SceneNode> &snapshotCameraNode() const { return m_snapshotCameraNode; }

    // Fields the dual tester sets on its silhouette helper before an export.
    void setCharacterArmature(std::shared_ptr<SceneNode> armature) { m_characterArmature = std::move(armature); }

Q_SIGNALS:
    void selectedAvatarChanged();
    void animationFileURLChanged();
    void animationGroupIdChanged();
    void isAnimationAppliedChanged();
    void armatureAnimationKeysChanged();
    void playerDiagnosticsChanged();
    void isLoopingChanged();
    void isPlayingChanged();
    void playbackDurationChanged();
    void playbackPositionChanged();
    void backgroundColorChanged();
    void cameraDistanceMultiplierChanged();
    void isAutoPlayModeChanged();
    void autoPlayCategoryChanged();
    void autoPlayStartIndexChanged();
    void currentAutoPlayAvatarIndexChanged();
    void currentAutoPlayAnimationIndexChanged();
    void autoPlayTotalCombinationsChanged();
    void autoPlayCurrentCombinationChanged();
    void autoPlayAnimationCountChanged();
    void savePanelChanged();
    // A modal warning: the message and its informative text.
    void alertRequested(const QString &message, const QString &informativeText);

private:
    struct PendingSave
    {
        QString extension;
        QString title;
        QString fileName;
        QImage silhouette;
    };

    QVariant selectedAvatarValue() const;
    void setSelectedAvatarValue(const QVariant &value);
    QUrl animationFileURLValue() const { return m_animationFileURL.value_or(QUrl()); }
    void setAnimationFileURLValue(const QUrl &url);
    QString animationGroupIdText() const { return m_animationGroupId.value_or(QString()); }
    QVariantList playerDiagnosticsValues() const;
    QString autoPlayCategoryText() const;
    void setAutoPlayCategoryText(const QString &rawValue);

    template<typename T>
    void update(T &member, const T &value, void (AnimationTesterModel::*changed)());
    void setAnimationApplied(bool applied);
    void setPlaying(bool playing);
    void setPlaybackDuration(double duration);
    void setPlaybackPosition(double position);
    void setAutoPlayMode(bool on);
    void updateSelectedAnimationMetadata(const std::optional<QString> &displayName, const QUrl &fileURL);
    void startPlaybackTimer();
    void playbackTick(double elapsed);
    void applyTimeOffset(double time);
    void stopAllAnimations();
    void setAutoPlayAnimations(QList<AnimationConfig> animations);
    void playCurrentAutoPlayAnimation();
    void applyAutoPlayAnimation(const StoredAvatar &avatar, const AnimationConfig &config);
    void scheduleAutoPlayAdvance();
    void advanceAutoPlay();
    void requestSave(const QString &extension, const QString &format);
    std::shared_ptr<SceneNode> snapshotCameraNode(Scene &scene);
    void fitSnapshotCamera(SceneNode &camera, const SceneView &view, Scene &scene) const;

    std::optional<StoredAvatar> m_selectedAvatar;
    std::optional<QUrl> m_animationFileURL;
    std::optional<QString> m_animationGroupId;
    bool m_isAnimationApplied = false;
    QStringList m_armatureAnimationKeys;
    QList<AnimationPlayerDiagnostics> m_playerDiagnostics;
    bool m_isLooping = true;
    bool m_isPlaying = false;
    double m_playbackDuration = 0.0;
    double m_playbackPosition = 0.0;
    QColor m_backgroundColor = defaultBackgroundColor();
    float m_cameraDistanceMultiplier = 1.0f;
    bool m_isAutoPlayMode = false;
    std::optional<AnimationCategory> m_autoPlayCategory;
    int m_autoPlayStartIndex = 0;
    int m_currentAutoPlayAvatarIndex = 0;
    int m_currentAutoPlayAnimationIndex = 0;
    int m_autoPlayTotalCombinations = 0;
    int m_autoPlayCurrentCombination = 0;

    std::shared_ptr<Scene> m_currentScene;
    std::shared_ptr<SceneNode> m_characterArmature;
    std::vector<std::shared_ptr<AnimationPlayer>> m_animationPlayers;
    QPointer<SceneView> m_previewSceneView;
    std::optional<AnimationMetadata> m_selectedAnimationMetadata;
    bool m_hasStartedPlayback = false;
    QList<StoredAvatar> m_autoPlayAvatars;
    QList<AnimationConfig> m_autoPlayAnimations;
    // Delayed auto-play steps belong to the run that scheduled them.
    int m_autoPlayRun = 0;
    MediaTimer m_animationCompletionTimer;
    PlaybackClock m_playbackClock;
    bool m_shouldResumeAfterSeek = false;
    bool m_isScrubbing = false;
    AnimationManager m_animationManager;
    std::shared_ptr<SceneNode> m_snapshotCameraNode;
    QList<PendingSave> m_pendingSaves;
};
