#pragma once

#include "BoundingBox.h"

#include <QString>
#include <QStringList>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnimationPlayer;
class Camera;
class Geometry;
class Light;
class LookAtConstraint;
class Morpher;
class Skin;

// A node of the scene tree. A parent owns its children; a child refers to its
// parent weakly. Every node has two transforms:
// - the model transform: position, orientation and scale as the program
//   (or the model file) set them;
// - the presentation transform: the model transform overridden by the
//   animation players of the latest frame. Rendering and skinning use it; a
//   node that no player animates presents its model transform.
// Nodes belong to the main thread; the renderer sees copies made per frame.
class SceneNode : public std::enable_shared_from_this<SceneNode>
{
public:
    enum class Pose { model, presentation };

    static std::shared_ptr<SceneNode> make(const QString &name = {});
    explicit SceneNode(const QString &name = {});
    ~SceneNode();
    SceneNode(const SceneNode &) = delete;
    SceneNode &operator=(const SceneNode &) = delete;

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Tree.
    std::shared_ptr<SceneNode> parent() const;
    const std::vector<std::shared_ptr<SceneNode>> &children() const { return m_children; }
    // Appends child, taking it from its previous parent.
    void addChild(const std::shared_ptr<SceneNode> &child);
    void removeFromParent();
    // The first node called name in depth-first pre-order (a node before its
    // children, children in order), below this node; with recursive false
    // only the direct children are searched.
    std::shared_ptr<SceneNode> childNamed(const QString &name, bool recursive = true) const;
    // Visits every descendant in the same pre-order, not this node. Setting
    // stop ends the walk. The tree must not change during the walk.
    void enumerate(const std::function<void(const std::shared_ptr<SceneNode> &, bool &stop)> &visit) const;

    // Model transform (relative to the parent).
    const glm::vec3 &position() const { return m_position; }
    void setPosition(const glm::vec3 &position);
    const glm::quat &orientation() const { return m_orientation; }
    void setOrientation(const glm::quat &orientation);
    const glm::vec3 &scale() const { return m_scale; }
    void setScale(const glm::vec3 &scale);
    // Euler angles in radians: rotation = Rx(x) * Ry(y) * Rz(z), so the
    // rotation about z applies first.
    glm::vec3 eulerAngles() const;
    void setEulerAngles(float x, float y, float z);
    glm::mat4 transform() const;
    void setTransform(const glm::mat4 &matrix); // decomposed into position, orientation, scale
    glm::mat4 pivot() const { return glm::mat4(1.0f); }
    const glm::mat4 &worldTransform() const;
    glm::vec3 worldPosition() const { return glm::vec3(worldTransform()[3]); }
    // Turns the node so that its local front axis points at target (world
    // space), keeping its local +Y as close to up as it can.
    void lookAt(const glm::vec3 &target, const glm::vec3 &up = {0.0f, 1.0f, 0.0f},
                const glm::vec3 &localFront = {0.0f, 0.0f, -1.0f});

    // Presentation transform (the animated pose of the latest frame).
    glm::vec3 presentationPosition() const;
    glm::quat presentationOrientation() const;
    glm::vec3 presentationScale() const;
    const glm::mat4 &presentationWorldTransform() const;
    const glm::mat4 &worldTransform(Pose pose) const;

    // Attachments.
    const std::shared_ptr<Geometry> &geometry() const { return m_geometry; }
    void setGeometry(std::shared_ptr<Geometry> geometry) { m_geometry = std::move(geometry); }
    const std::shared_ptr<Morpher> &morpher() const { return m_morpher; }
    void setMorpher(std::shared_ptr<Morpher> morpher) { m_morpher = std::move(morpher); }
    const std::shared_ptr<Skin> &skin() const { return m_skin; }
    void setSkin(std::shared_ptr<Skin> skin) { m_skin = std::move(skin); }
    const std::shared_ptr<Light> &light() const { return m_light; }
    void setLight(std::shared_ptr<Light> light) { m_light = std::move(light); }
    const std::shared_ptr<Camera> &camera() const { return m_camera; }
    void setCamera(std::shared_ptr<Camera> camera) { m_camera = std::move(camera); }
    bool castsShadow() const { return m_castsShadow; }
    void setCastsShadow(bool on) { m_castsShadow = on; }
    const std::vector<std::shared_ptr<LookAtConstraint>> &constraints() const { return m_constraints; }
    void setConstraints(std::vector<std::shared_ptr<LookAtConstraint>> constraints);

    // The geometry's bind-pose box in this node's space; a node without
    // geometry has the zero box (0,0,0)-(0,0,0).
    BoundingBox boundingBox() const;
    // The geometry's box in world space in the given pose, with the blend
    // shapes at their weights: skinned elements where their joints put them,
    // the rest through this node's world transform. Nothing without geometry.
    std::optional<BoundingBox> worldBoundingBox(Pose pose = Pose::model) const;
    // The world-space box around every descendant's worldBoundingBox, not
    // counting this node; nothing when no descendant has geometry.
    std::optional<BoundingBox> descendantsBoundingBox(Pose pose = Pose::model) const;

    // Animation players, keyed, in the order they were added (the stack
    // order of blending: later players blend over earlier ones).
    // Adding under a key already in use drops that key's player at once; the
    // new one goes on top. Channels of the player's clip are bound to this
    // node and its descendants by name now (the first node of a name in
    // pre-order); channels without a node are ignored.
    void addAnimationPlayer(const std::shared_ptr<AnimationPlayer> &player, const QString &key);
    QStringList animationKeys() const;
    std::shared_ptr<AnimationPlayer> animationPlayer(const QString &key) const;
    // Removes the key at once. With a blend-out the player keeps its place in
    // the stack while its weight falls to 0, then it is dropped.
    void removeAnimation(const QString &key, double blendOut = 0.0);
    void removeAllAnimations(double blendOut = 0.0);

private:
    friend class SceneAnimator;

    struct PlayerSlot
    {
        QString key;      // empty once removed
        std::shared_ptr<AnimationPlayer> player;
        bool removed = false;
    };

    void invalidate(bool model, bool presentation);
    glm::mat4 localMatrix(Pose pose) const;
    std::optional<glm::quat> orientationLookingAt(const glm::vec3 &target, const glm::vec3 &up,
                                                  const glm::vec3 &localFront, Pose pose) const;
    void detachSlot(std::size_t index);
    void setAnimatedTransform(const glm::vec3 &position, const glm::quat &orientation, const glm::vec3 &scale);
    void clearAnimatedTransform();

    QString m_name;
    SceneNode *m_parent = nullptr;
    std::vector<std::shared_ptr<SceneNode>> m_children;

    glm::vec3 m_position{0.0f};
    glm::quat m_orientation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_scale{1.0f};
    mutable glm::mat4 m_world{1.0f};
    mutable glm::mat4 m_presentationWorld{1.0f};
    mutable bool m_worldDirty = true;
    mutable bool m_presentationDirty = true;

    bool m_animated = false;
    glm::vec3 m_animatedPosition{0.0f};
    glm::quat m_animatedOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_animatedScale{1.0f};
    std::uint64_t m_animationFrame = 0; // the evaluation that last wrote the animated transform

    std::shared_ptr<Geometry> m_geometry;
    std::shared_ptr<Morpher> m_morpher;
    std::shared_ptr<Skin> m_skin;
    std::shared_ptr<Light> m_light;
    std::shared_ptr<Camera> m_camera;
    bool m_castsShadow = true;
    std::vector<std::shared_ptr<LookAtConstraint>> m_constraints;

    std::vector<PlayerSlot> m_players;
};
