/*
 * Carries out the preview's work between updates: model loading, camera fitting, animation players
 * and render-quality lighting, all tied to one scene and its "Armature" node. loadModel reads a
 * GLB file or falls back to a placeholder scene, lights it and hands it to the view, then
 * schedules a camera fit after 0.05 s and, on the next turn, reports the scene and applies any
 * animation requested before an armature was known. applyAnimation replaces the armature's players
 * with 0.5 s blends and removes the replaced keys 0.6 s later. Quality changes arrive from the
 * event bus and re-run antialiasing and lighting. cleanup drops the scene and armature so queued
 * work that checks them returns.
 */
#include "AnimationTesterPreviewCoordinator.h"

#include "PlaceholderScene.h"

#include "devtools/PreviewScenes.h"

#include "core/RenderQualityMode.h"
#include "platform/Log.h"
#include "platform/MediaTimer.h"
#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/GltfLoadError.h"
#include "scene/GltfLoader.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/AvatarSceneQuality.h"
#include "stage/DecimalText.h"
#include "stage/RenderQualityPresets.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace {
// tan(17.5°): half of the camera's 35° vertical field of view.
constexpr double halfFieldOfViewTangent = 0.3152987888789835;
// Delay before the camera is fitted to a freshly loaded scene, and before the diagnostic screen
// measurements that follow each fit.
constexpr double cameraFitDelay = 0.05;
// Longer than blendSeconds, so a player stopped with the 0.5 s blend-out has finished before the
// cleanup removes its key.
constexpr double cleanupDelay = 0.6;
constexpr double blendSeconds = 0.5;

QString vectorText(const glm::vec3 &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(decimalText(v.x), decimalText(v.y), decimalText(v.z));
}

QString pointText(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(decimalText(p.x()), decimalText(p.y()));
}

QString povName(const SceneView *view)
{
    // "nil" with no view or no point of view, "unnamed" for a node whose name is empty.
    if (!view || !view->pointOfView())
        return QStringLiteral("nil");
    const QString &name = view->pointOfView()->name();
    return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

QString quotedList(const QStringList &keys)
{
    // Example: keys a and b give ["a", "b"]; an empty list gives [].
    QStringList quoted;
    for (const QString &key : keys)
        quoted << QLatin1Char('"') + key + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Where a world point lands in the view, in points from its top-left corner.
std::optional<QPointF> project(const SceneView &view, const SceneNode &pov, const glm::vec3 &point)
{
    // No camera or an empty view means no projection.
    if (!pov.camera() || view.width() <= 0 || view.height() <= 0)
        return std::nullopt;
    const float aspect = float(view.width() / view.height());
    // World to clip space: the camera's projection at the view's aspect times the inverse of the
    // point of view's world transform.
    const glm::mat4 clip = pov.camera()->projectionMatrix(aspect) * glm::inverse(pov.worldTransform());
    const glm::vec4 projected = clip * glm::vec4(point, 1.0f);
    // A point with w of zero cannot go through the perspective divide, so there is no result.
    if (projected.w == 0.0f)
        return std::nullopt;
    const float x = projected.x / projected.w;
    const float y = projected.y / projected.w;
    // Normalized device coordinates in −1..1 map to view points with y flipped: (0,0) lands at the
    // center, (1,1) at the top-right corner, (−1,−1) at (0, height).
    return QPointF((double(x) + 1.0) / 2.0 * view.width(), (1.0 - double(y)) / 2.0 * view.height());
}
} // namespace

// Starts from the balanced preset; each valid quality event replaces it, and each loaded model is
// lit with it.
AnimationTesterPreview::Coordinator::Coordinator()
    : currentQualitySettings(RenderQualityPresets::qualityPreset(RenderQualityMode::balanced))
{
    Log::write(QStringLiteral("🎨 AnimationTesterPreview: Initialized with default quality: balanced"));
    observeQualityChanges();
}

AnimationTesterPreview::Coordinator::~Coordinator()
{
    // cleanup empties this list, so this loop disconnects anything only when cleanup never ran.
    for (const QMetaObject::Connection &connection : std::as_const(qualityObservers))
        QObject::disconnect(connection);
}

QString AnimationTesterPreview::Coordinator::cameraPrefix() const
{
    const QString label = currentModelURL ? QFileInfo(currentModelURL->path()).fileName() : QStringLiteral("unknown");
    return QStringLiteral("📷 AnimationTesterPreview [") + label + QLatin1Char(']');
}

// ---- Models

void AnimationTesterPreview::Coordinator::loadModel(const QUrl &url, SceneView *view)
{
    // The URL is recorded before loading, so a load that fails and falls back to the placeholder
    // is not retried for the same URL.
    if (currentModelURL == url)
        return;
    currentModelURL = url;
    Log::write(QStringLiteral("🎬 AnimationTesterPreview: Loading model from ") + QFileInfo(url.path()).fileName());

    // A null scene means the read failed; loadGLBScene has already logged the error.
    std::shared_ptr<Scene> scene = loadGLBScene(url);
    if (!scene)
        scene = createPlaceholderScene();
    // Lit before the view has it: a picture of the unlit model would show first.
    setupLighting(*scene, currentQualitySettings);
    if (view)
        view->setScene(scene);
    currentScene = scene;

    // The timer checks the weak view, so the fit is skipped if the view has been destroyed by
    // then.
    QPointer<SceneView> weakView(view);
    MediaTimer::singleShot(cameraFitDelay, this, [this, weakView] {
        if (!weakView || !currentScene)
            return;
        Log::write(cameraPrefix() + QStringLiteral(": configuring camera after delay"));
        configureCamera(weakView, currentScene);
    });

    // Found by name from the root; with none, applyAnimation keeps deferring requests until a
    // later load finds one.
    characterArmature = scene->rootNode()->childNamed(QStringLiteral("Armature"));

    QMetaObject::invokeMethod(
        this,
        [this] {
            // After cleanup there is no current scene, so this queued report does nothing.
            if (!currentScene)
                return;
            if (onSceneLoaded)
                onSceneLoaded(PreviewScene{currentScene, characterArmature});
            if (pendingAnimationURL) {
                const QUrl url = *pendingAnimationURL;
                const std::optional<QString> groupId = pendingAnimationGroupId;
                // The pending request is cleared before applyAnimation, which stores it again if
                // the armature is still missing.
                pendingAnimationURL.reset();
                pendingAnimationGroupId.reset();
                applyAnimation(url, groupId);
            }
        },
        Qt::QueuedConnection);
}

std::shared_ptr<Scene> AnimationTesterPreview::Coordinator::loadGLBScene(const QUrl &url)
{
    std::shared_ptr<Scene> scene = loadPreviewScene(url, [](const QString &error) {
        Log::write(QStringLiteral("⚠️ AnimationTesterPreview: ") + error);
    });
    if (!scene)
        return nullptr;
    const QString rule(80, u'-');
    for (int i = 0; i < 3; ++i)
        Log::write(rule);
    Log::write(QStringLiteral("✅ AnimationTesterPreview: Model loaded successfully"));
    return scene;
}

// ---- Camera

std::pair<glm::vec3, glm::vec3> AnimationTesterPreview::Coordinator::worldBoundingBox(const SceneNode &node)
{
    // Model pose, unlike the snapshot's presentation pose, so the fit ignores the current
    // animation frame; without descendant geometry the node's own box is used untransformed.
    if (const std::optional<BoundingBox> box = node.descendantsBoundingBox(SceneNode::Pose::model))
        return {box->min, box->max};
    const BoundingBox own = node.boundingBox();
    return {own.min, own.max};
}

void AnimationTesterPreview::Coordinator::configureCamera(SceneView *view, const std::shared_ptr<Scene> &scene)
{
    if (!view || !scene)
        return;
    const QString prefix = cameraPrefix();
    const std::shared_ptr<SceneNode> &root = scene->rootNode();
    const std::shared_ptr<SceneNode> cameraNode = previewCameraNode(root);
    Log::write(prefix + QStringLiteral(": camera BEFORE set - nodePos=") + vectorText(cameraNode->position())
               + QStringLiteral(", view.pov=") + povName(view));

    const auto [min, max] = worldBoundingBox(*root);
    Log::write(prefix + QStringLiteral(": BBox min=") + vectorText(min) + QStringLiteral(" max=") + vectorText(max));
    const float height = max.y - min.y;
    Log::write(prefix + QStringLiteral(": modelHeight=") + decimalText(height));
    const glm::vec3 center = (min + max) * 0.5f;
    Log::write(prefix + QStringLiteral(": center=(%1, %2, %3)").arg(decimalText(center.x), decimalText(center.y),
                                                                     decimalText(center.z)));

    // Fits the height only: half the height over tan(17.5°), with a 5% margin. Example: 1.8 high
    // gives 0.9/0.3153×1.05 ≈ 3.00, and a multiplier of 1.5 puts the camera ≈ 4.50 in front of the
    // center on +z.
    const double base = double(height) * 0.5 / halfFieldOfViewTangent * 1.05;
    const double distance = base * double(cameraDistanceMultiplier);
    cameraNode->setPosition({center.x, center.y, float(double(center.z) + distance)});
    cameraNode->lookAt(center);
    if (cameraNode->camera())
        cameraNode->camera()->fieldOfView = 35.0;
    view->setPointOfView(cameraNode);

    Log::write(prefix + QStringLiteral(": camera AFTER set - nodePos=") + vectorText(cameraNode->position())
               + QStringLiteral(", view.pov=") + povName(view));
    Log::write(prefix + QStringLiteral(": Camera distance - base: %1, multiplier: %2, final: %3")
                            .arg(decimalText(base), decimalText(cameraDistanceMultiplier), decimalText(distance)));

    QPointer<SceneView> weakView(view);
    // Diagnostics only: after 0.05 s the pose and screen heights are logged, after 0.5 s the pose
    // again; neither changes the camera.
    MediaTimer::singleShot(cameraFitDelay, this, [this, weakView, scene] {
        if (!weakView || !weakView->pointOfView()) {
            Log::write(cameraPrefix() + QStringLiteral(": AFTER 0.05s - pov=nil"));
            return;
        }
        Log::write(cameraPrefix() + QStringLiteral(": AFTER 0.05s - pov=") + povName(weakView)
                   + QStringLiteral(", pos=") + vectorText(weakView->pointOfView()->position()));
        logScreenHeights(weakView, scene);
    });
    // The view is the context and the capture holds only the prefix and the weak view, so this log
    // does not touch the coordinator.
    MediaTimer::singleShot(0.5, view, [prefix, weakView] {
        if (!weakView || !weakView->pointOfView()) {
            Log::write(prefix + QStringLiteral(": AFTER 0.5s - pov=nil"));
            return;
        }
        Log::write(prefix + QStringLiteral(": AFTER 0.5s - pov=") + povName(weakView) + QStringLiteral(", pos=")
                   + vectorText(weakView->pointOfView()->position()));
    });
}

void AnimationTesterPreview::Coordinator::logScreenHeights(SceneView *view, const std::shared_ptr<Scene> &scene)
{
    // Precondition: the view has a point of view; the only caller checks this before calling.
    const SceneNode &pov = *view->pointOfView();
    const double viewHeight = view->height();
    // A node's screen height: the top and bottom of its box on the box's center column are
    // projected, and their vertical distance in points is taken.
    const auto measure = [&](const SceneNode &node) -> std::optional<std::tuple<double, QPointF, QPointF>> {
        const auto [min, max] = worldBoundingBox(node);
        const glm::vec3 center = (min + max) * 0.5f;
        const std::optional<QPointF> top = project(*view, pov, {center.x, max.y, center.z});
        const std::optional<QPointF> bottom = project(*view, pov, {center.x, min.y, center.z});
        if (!top || !bottom)
            return std::nullopt;
        return std::tuple{std::abs(bottom->y() - top->y()), *top, *bottom};
    };
    // Zero when the view has no height, instead of dividing by it.
    const auto percent = [viewHeight](double pixels) { return viewHeight > 0 ? pixels / viewHeight * 100.0 : 0.0; };
    const QString prefix = QStringLiteral("📏 AnimationTesterPreview [")
                           + (currentModelURL ? QFileInfo(currentModelURL->path()).fileName() : QStringLiteral("unknown"))
                           + QLatin1Char(']');
    if (const auto root = measure(*scene->rootNode())) {
        const auto &[pixels, top, bottom] = *root;
        Log::write(prefix + QStringLiteral(": SCREEN root height=%1 px (%2% of view height), viewHeight=%3, top=%4, bottom=%5")
                                .arg(decimalText(pixels), decimalText(percent(pixels)), decimalText(viewHeight),
                                     pointText(top), pointText(bottom)));
    }
    if (characterArmature) {
        if (const auto armature = measure(*characterArmature)) {
            const auto &[pixels, top, bottom] = *armature;
            Log::write(prefix + QStringLiteral(": SCREEN armature height=%1 px (%2% of view height), top=%3, bottom=%4")
                                    .arg(decimalText(pixels), decimalText(percent(pixels)), pointText(top),
                                         pointText(bottom)));
        }
        Log::write(QStringLiteral("🦴 AnimationTesterPreview [")
                   + (currentModelURL ? QFileInfo(currentModelURL->path()).fileName() : QStringLiteral("unknown"))
                   + QStringLiteral("]: Armature local scale=") + vectorText(characterArmature->scale()));
    }
}

// ---- Animations

void AnimationTesterPreview::Coordinator::applyAnimation(const QUrl &url, const std::optional<QString> &groupId)
{
    // Without an armature the request is stored, replacing any earlier one, and
    // currentAnimationURL stays as it was.
    if (!characterArmature) {
        Log::write(QStringLiteral("⚠️ AnimationTesterPreview: No Armature found yet, saving animation for later"));
        pendingAnimationURL = url;
        pendingAnimationGroupId = groupId;
        return;
    }
    const QString fileName = QFileInfo(url.path()).fileName();
    Log::write(QStringLiteral("🎬 AnimationTesterPreview: Applying animation from %1 with groupId: %2 (same: %3)")
                   .arg(fileName, groupId.value_or(QStringLiteral("nil")),
                        currentAnimationURL == url ? QStringLiteral("true") : QStringLiteral("false")));
    // Recorded before loading: a file that fails to load is not retried for the same URL, and no
    // animationApplied report is sent for it.
    currentAnimationURL = url;
    currentAnimationGroupId = groupId;

    std::vector<std::shared_ptr<const AnimationClip>> clips;
    try {
        // Blocking read bounded by the loader's default timeout; on failure the old players keep
        // running.
        clips = GltfLoader(GltfLoader::defaultTimeoutSeconds).loadAnimations(url.toLocalFile());
    } catch (const GltfLoadError &error) {
        Log::write(QStringLiteral("⚠️ AnimationTesterPreview: Loading the animation file failed: ") + error.description());
        Log::write(QStringLiteral("❌ AnimationTesterPreview: Failed to load GLB animation asset"));
        return;
    }
    const int count = int(clips.size());
    Log::write(QStringLiteral("✅ AnimationTesterPreview: GLB animation asset loaded. Animations: %1").arg(count));
    Log::write(QStringLiteral("🎞 AnimationTesterPreview: Found %1 animation(s) in the file's scene source").arg(count));

    SceneNode &armature = *characterArmature;
    // Each old player is stopped with a 0.5 s blend-out but left attached; key and player are
    // remembered, null players included, so the cleanup removes only what this call replaced.
    const QStringList oldKeys = armature.animationKeys();
    Log::write(QStringLiteral("🔄 AnimationTesterPreview: Old animation keys: ") + quotedList(oldKeys));
    std::vector<std::pair<QString, std::shared_ptr<AnimationPlayer>>> replaced;
    for (const QString &key : oldKeys) {
        const std::shared_ptr<AnimationPlayer> player = armature.animationPlayer(key);
        replaced.emplace_back(key, player);
        if (!player)
            continue;
        Log::write(QStringLiteral("⏹ AnimationTesterPreview: Stopping old animation '%1' with blend-out").arg(key));
        player->stop(blendSeconds);
    }
    // From here on animationPlayers holds only the players made by this call.
    animationPlayers.clear();

    // With no clips the old players are stopped but their keys are not scheduled for removal.
    if (count == 0) {
        Log::write(QStringLiteral("⚠️ AnimationTesterPreview: No animations found in GLB file"));
    } else {
        const QString baseName = QFileInfo(url.path()).completeBaseName();
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<const AnimationClip> &clip = clips[std::size_t(i)];
            auto player = AnimationPlayer::make(clip);
            player->setUsesSceneTimeBase(false);
            // Plays once and is not removed on completion, so the player stays attached after it
            // finishes.
            player->setRepeatCount(1);
            player->setRemovedOnCompletion(false);
            player->setBlendInDuration(blendSeconds);
            player->setBlendOutDuration(blendSeconds);

            QString key;
            // Key order: the group id, then the clip name, then the file's base name for a single
            // clip, else the base name with the index; e.g. two unnamed clips from wave.glb get
            // "wave_0" and "wave_1". With a group id every clip of the file gets that same key.
            if (groupId && !groupId->isEmpty()) {
                key = *groupId;
                Log::write(QStringLiteral("   🔑 Using groupId as key: '%1'").arg(key));
            } else if (!clip->name.isEmpty()) {
                key = clip->name;
                Log::write(QStringLiteral("   🔑 Using animInfo.name as key: '%1'").arg(key));
            } else if (count < 2) {
                key = baseName;
                Log::write(QStringLiteral("   🔑 Using filename as key: '%1'").arg(key));
            } else {
                key = baseName + QLatin1Char('_') + QString::number(i);
                Log::write(QStringLiteral("   🔑 Using filename_index as key: '%1'").arg(key));
            }
            armature.addAnimationPlayer(player, key);
            player->play();
            animationPlayers.push_back(player);
            Log::write(QStringLiteral("✅ AnimationTesterPreview: Applied animation '%1' with key '%2' (blend-in: 0.5s, "
                                      "repeat: %3)")
                           .arg(clip->name, key, decimalText(player->repeatCount())));
        }
        Log::write(QStringLiteral("📋 AnimationTesterPreview: Players attached to Armature:"));
        for (const QString &key : armature.animationKeys())
            Log::write(QStringLiteral("  • ") + key);
        // The cleanup is scheduled only when there were old keys to replace.
        if (!oldKeys.isEmpty())
            scheduleCleanup(std::move(replaced));
    }

    // The report goes out on the next turn, after the caller has returned, carrying the players of
    // this call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onAnimationApplied)
                onAnimationApplied(PreviewPlayers{animationPlayers});
        },
        Qt::QueuedConnection);
}

void AnimationTesterPreview::Coordinator::scheduleCleanup(
    std::vector<std::pair<QString, std::shared_ptr<AnimationPlayer>>> replaced)
{
    // Holds the node, not the coordinator: the replaced players go even when
    // the preview has gone meanwhile. A key attached again since (the same
    // group id with another file) now carries a new player and stays.
    MediaTimer::singleShot(cleanupDelay, QCoreApplication::instance(),
                           [armature = characterArmature, replaced = std::move(replaced)] {
                               Log::write(QStringLiteral("🧹 AnimationTesterPreview: Cleaning up %1 old animation keys")
                                              .arg(replaced.size()));
                               for (const auto &[key, player] : replaced) {
                                   // Identity test: the key is removed only while it still holds
                                   // the replaced player; a null entry matches a key that still
                                   // has no player.
                                   if (armature->animationPlayer(key) == player)
                                       armature->removeAnimation(key);
                               }
                           });
}

void AnimationTesterPreview::Coordinator::resetAnimations()
{
    if (!characterArmature)
        return;
    // Players stop without a blend, then every key is removed, including keys still waiting for a
    // scheduled cleanup.
    for (const std::shared_ptr<AnimationPlayer> &player : animationPlayers)
        player->stop();
    animationPlayers.clear();
    characterArmature->removeAllAnimations();
}

// ---- Quality and lights

void AnimationTesterPreview::Coordinator::observeQualityChanges()
{
    // The connection is kept so cleanup and the destructor can disconnect it.
    qualityObservers << EventBus::shared().observe(BusEvents::RenderQualityChanged, this,
                                                   [this](const BusEvent &event) { applyQualitySettings(event); });
}

void AnimationTesterPreview::Coordinator::applyQualitySettings(const BusEvent &event)
{
    const QVariant value = event.userInfo.value(QStringLiteral("quality"));
    // Events whose "quality" entry is not a RenderQualityMode, or that arrive with no view or
    // scene, are dropped, and currentQualitySettings then keeps its old value.
    if (value.metaType() != QMetaType::fromType<RenderQualityMode>() || !sceneView || !sceneView->scene())
        return;
    const auto mode = value.value<RenderQualityMode>();
    Log::write(QStringLiteral("🎨 AnimationTesterPreview: Applying quality change: ") + mode.rawValue());
    const RenderQualitySettings settings = RenderQualityPresets::qualityPreset(mode);
    currentQualitySettings = settings;
    sceneView->setAntialiasingMode(RenderQualityPresets::antialiasing(settings.antialiasingMode));
    updateLighting(*sceneView->scene(), settings);
    Log::write(QStringLiteral("✅ AnimationTesterPreview: Quality settings applied"));
}

void AnimationTesterPreview::Coordinator::setupLighting(Scene &scene, const std::optional<RenderQualitySettings> &settings)
{
    const int added = AvatarSceneQuality::setupLighting(scene, settings);
    // Logs only when lights were added.
    if (added > 0)
        Log::write(QStringLiteral("💡 AnimationTesterPreview: Lighting setup complete - %1").arg(added));
}

void AnimationTesterPreview::Coordinator::updateLighting(Scene &scene, const RenderQualitySettings &settings)
{
    int removed = 0;
    // Counts the light-bearing direct children of the root before AvatarSceneQuality updates the
    // lighting; the count is only logged.
    for (const std::shared_ptr<SceneNode> &child : scene.rootNode()->children())
        removed += child->light() ? 1 : 0;
    Log::write(QStringLiteral("💡 AnimationTesterPreview: Removed %1 old lights, applying new lighting").arg(removed));
    const int added = AvatarSceneQuality::updateLighting(scene, settings);
    if (added > 0)
        Log::write(QStringLiteral("💡 AnimationTesterPreview: Lighting setup complete - %1").arg(added));
}

void AnimationTesterPreview::Coordinator::cleanup()
{
    for (const QMetaObject::Connection &connection : std::as_const(qualityObservers))
        QObject::disconnect(connection);
    qualityObservers.clear();
    // Animations are reset before the scene and armature are dropped, because resetAnimations
    // needs the armature.
    resetAnimations();
    currentAnimationURL.reset();
    Log::write(QStringLiteral("🔄 AnimationTesterPreview: Animations reset"));
    // With the scene gone, the queued and delayed lambdas of loadModel find no current scene and
    // return without acting.
    currentScene.reset();
    characterArmature.reset();
}
