// The silhouette export of AnimationTesterModel: PNG, PDF and SVG of the
// current pose.
#include "AnimationTesterModel.h"

#include "SilhouetteExport.h"

#include "platform/AppError.h"
#include "platform/Log.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"

#include <QFileInfo>

#include <glm/vec4.hpp>

#include <cmath>
#include <numbers>

namespace {
// Name of the camera node that makeSilhouetteSnapshot adds under the preview scene's root;
// snapshotCameraNode makes it once and then reuses it.
const QString snapshotCameraName = QStringLiteral("snapshot_camera");

// The box of the pose an animation shows: every descendant's geometry box
// through its animated world transform; without any, the node's own box.
std::pair<glm::vec3, glm::vec3> posedWorldBoundingBox(const SceneNode &node)
{
    // Presentation pose: the box follows the animated transforms, so the snapshot frames the
    // figure as it stands at that moment rather than in its model pose.
    if (const std::optional<BoundingBox> box = node.descendantsBoundingBox(SceneNode::Pose::presentation))
        return {box->min, box->max};
    // Fallback when no descendant has geometry: only the min and max corners of the node's own box
    // are carried through its presentation world transform.
    const BoundingBox own = node.boundingBox();
    const glm::mat4 &world = node.presentationWorldTransform();
    return {glm::vec3(world * glm::vec4(own.min, 1.0f)), glm::vec3(world * glm::vec4(own.max, 1.0f))};
}

QString formatTitle(const QString &format)
{
    return QStringLiteral("Save Silhouette ") + format;
}
} // namespace

QVariant AnimationTesterModel::savePanel() const
{
    // Only the head of the queue is shown; an empty queue yields a null QVariant, meaning no
    // panel.
    if (m_pendingSaves.isEmpty())
        return {};
    const PendingSave &next = m_pendingSaves.first();
    return QVariantMap{{QStringLiteral("title"), next.title},
                       {QStringLiteral("fileName"), next.fileName},
                       {QStringLiteral("extension"), next.extension}};
}

void AnimationTesterModel::saveSilhouettePNG()
{
    requestSave(QStringLiteral("png"), QStringLiteral("PNG"));
}

void AnimationTesterModel::saveSilhouettePDF()
{
    requestSave(QStringLiteral("pdf"), QStringLiteral("PDF"));
}

void AnimationTesterModel::saveSilhouetteSVG()
{
    requestSave(QStringLiteral("svg"), QStringLiteral("SVG"));
}

void AnimationTesterModel::requestSave(const QString &extension, const QString &format)
{
    const QString failure = QStringLiteral("Failed to save ") + format;
    // With no scene view yet, nothing is snapshotted or queued; the alert title names the format,
    // e.g. "Failed to save PDF".
    if (!m_previewSceneView) {
        Q_EMIT alertRequested(failure, QStringLiteral("Preview is not ready yet."));
        return;
    }
    // Taken now, before any panel: the pose of the moment of the command.
    const QImage silhouette = makeSilhouetteSnapshot(*m_previewSceneView);
    if (silhouette.isNull()) {
        Q_EMIT alertRequested(failure, QStringLiteral("Failed to create silhouette of current pose."));
        return;
    }
    // Requests queue up: savePanelChanged fires only when the queue goes from empty to one entry,
    // because savePanel already shows the head; later entries wait until finishSavePanel or
    // cancelSavePanel removes the one before them.
    m_pendingSaves.append(PendingSave{extension, formatTitle(format), defaultSilhouetteFileName(extension), silhouette});
    if (m_pendingSaves.size() == 1)
        Q_EMIT savePanelChanged();
}

void AnimationTesterModel::finishSavePanel(const QUrl &file)
{
    if (m_pendingSaves.isEmpty())
        return;
    // The entry leaves the queue and savePanelChanged fires before writing, so the next queued
    // panel shows even if this write fails; an empty URL means the panel closed without a file.
    const PendingSave save = m_pendingSaves.takeFirst();
    Q_EMIT savePanelChanged();
    if (file.isEmpty())
        return;
    const QString path = file.toLocalFile();
    try {
        // Any extension other than "png" or "pdf" is written as SVG.
        if (save.extension == QLatin1String("png"))
            SilhouetteExport::writePNG(save.silhouette, path);
        else if (save.extension == QLatin1String("pdf"))
            SilhouetteExport::writePDF(save.silhouette, path);
        else
            SilhouetteExport::writeSVG(save.silhouette, path);
        Log::write(QStringLiteral("💾 AnimationTester: Saved silhouette to ") + path);
    } catch (const AppError &error) {
        const QString format = save.extension.toUpper();
        // For PNG the alert text is the error's own description; for PDF and SVG it is prefixed,
        // e.g. "Failed to save SVG: " followed by the description.
        const QString informative = save.extension == QLatin1String("png")
            ? error.description()
            : QStringLiteral("Failed to save %1: %2").arg(format, error.description());
        Q_EMIT alertRequested(QStringLiteral("Failed to save ") + format, informative);
    }
}

void AnimationTesterModel::cancelSavePanel()
{
    // Drops the head without writing; with nothing queued the call does nothing.
    if (m_pendingSaves.isEmpty())
        return;
    m_pendingSaves.removeFirst();
    Q_EMIT savePanelChanged();
}

QString AnimationTesterModel::defaultSilhouetteFileName(const QString &extension) const
{
    // Base name precedence: the selected animation's metadata file name, then the last path
    // segment of the animation file URL, then "file"; the base goes through sanitizedFileName and
    // then gets "." and the extension.
    QString base = QStringLiteral("file");
    if (m_selectedAnimationMetadata)
        base = m_selectedAnimationMetadata->fileName;
    else if (m_animationFileURL)
        base = QFileInfo(m_animationFileURL->path()).fileName();
    return SilhouetteExport::sanitizedFileName(base) + QLatin1Char('.') + extension;
}

std::shared_ptr<SceneNode> AnimationTesterModel::snapshotCameraNode(Scene &scene)
{
    const std::shared_ptr<SceneNode> &root = scene.rootNode();
    // The cached node is reused; if the view's scene has been replaced since, the node is
    // reattached under the new root before it is returned.
    if (m_snapshotCameraNode) {
        if (m_snapshotCameraNode->parent() != root)
            root->addChild(m_snapshotCameraNode); // takes it from the scene it was in
        return m_snapshotCameraNode;
    }
    m_snapshotCameraNode = SceneNode::make(snapshotCameraName);
    auto camera = std::make_shared<Camera>();
    // Perspective with a 35° field of view, the same value fitSnapshotCamera falls back to when
    // the node has no camera.
    camera->usesOrthographicProjection = false;
    camera->automaticallyAdjustsZRange = true;
    camera->fieldOfView = 35.0;
    m_snapshotCameraNode->setCamera(camera);
    root->addChild(m_snapshotCameraNode);
    return m_snapshotCameraNode;
}

void AnimationTesterModel::fitSnapshotCamera(SceneNode &cameraNode, const SceneView &view, Scene &scene) const
{
    // Frames the armature if one is known, otherwise the whole scene root.
    const SceneNode &target = m_characterArmature ? *m_characterArmature : *scene.rootNode();
    const auto [min, max] = posedWorldBoundingBox(target);
    // Both extents are floored at 0.01 so an empty or flat box still yields a positive distance.
    const double width = std::max(double(max.x - min.x), 0.01);
    const double height = std::max(double(max.y - min.y), 0.01);
    const glm::vec3 center = (min + max) * 0.5f;

    const double fieldOfView = cameraNode.camera() ? cameraNode.camera()->fieldOfView : 35.0;
    const double aspect = std::max(view.width(), 1.0) / std::max(view.height(), 1.0);
    // t is the tangent of the vertical half-field and t·aspect that of the horizontal one.
    // Example: 35° in an 800×600 view gives t≈0.3153 and ≈0.4204; a box 1.8 high and 0.6 wide
    // needs max(0.9/0.3153≈2.854, 0.3/0.4204≈0.714), so distance = 1.25 × 2.854 ≈ 3.57.
    const double t = std::tan(fieldOfView * std::numbers::pi / 180.0 / 2.0);
    const double halfHorizontal = std::atan(t * aspect);
    const double distance = 1.25 * std::max((height / 2.0) / t, (width / 2.0) / std::tan(halfHorizontal));

    // The camera sits on the +z side of the box center and looks back at it.
    cameraNode.setPosition({center.x, center.y, float(double(center.z) + distance)});
    cameraNode.lookAt(center);
    if (Camera *camera = cameraNode.camera().get()) {
        camera->zNear = 0.01;
        // zFar is six box depths or four distances, whichever is larger; for the example above at
        // least about 14.3.
        camera->zFar = std::max(6.0 * double(max.z - min.z), 4.0 * distance);
    }
}

QImage AnimationTesterModel::makeSilhouetteSnapshot(SceneView &view)
{
    const std::shared_ptr<Scene> scene = view.scene();
    // No scene yields a null image, which requestSave reports as a failure.
    if (!scene)
        return {};
    // The view's background, point of view and camera-control flag are saved here and restored
    // after the snapshot, so the interactive preview keeps its own camera and look.
    const QColor background = view.backgroundColor();
    const std::shared_ptr<SceneNode> pointOfView = view.pointOfView();
    const bool cameraControl = view.allowsCameraControl();

    const std::shared_ptr<SceneNode> camera = snapshotCameraNode(*scene);
    fitSnapshotCamera(*camera, view, *scene);
    view.setPointOfView(camera);
    view.setAllowsCameraControl(false);
    // The snapshot is taken over a transparent background, and the image then goes through
    // silhouetteImage before it is returned.
    view.setBackgroundColor(Qt::transparent);
    const QImage snapshot = view.snapshot();

    view.setBackgroundColor(background);
    view.setPointOfView(pointOfView);
    view.setAllowsCameraControl(cameraControl);
    return SilhouetteExport::silhouetteImage(snapshot);
}
