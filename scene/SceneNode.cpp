/*
 * Keeps the scene tree, where each node owns its children through shared pointers and holds a raw
 * back pointer to its parent that the parent's destructor clears. Model and presentation world
 * transforms are cached per node and rebuilt lazily on read. Setters call invalidate, which marks
 * the node and its subtree dirty. Animated transforms, written through the private hooks that
 * SceneAnimator can reach as a friend, dirty only the presentation cache. Animation players sit in
 * an ordered slot list, and each player records the node holding it and its binding; detachSlot
 * and the destructor clear these.
 */
#include "SceneNode.h"

#include "AnimationPlayer.h"
#include "Geometry.h"
#include "Morpher.h"
#include "Skin.h"
#include "private/AnimationBinding.h"

#include "platform/MediaClock.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>

std::shared_ptr<SceneNode> SceneNode::make(const QString &name)
{
    return std::make_shared<SceneNode>(name);
}

SceneNode::SceneNode(const QString &name)
    : m_name(name)
{
}

SceneNode::~SceneNode()
{
    // Children can outlive this node through other owners, so their back pointers are cleared.
    for (const auto &child : m_children)
        child->m_parent = nullptr;
    for (PlayerSlot &slot : m_players) {
        // Players can outlive the node too, so any player still in a slot forgets this node and
        // drops its binding.
        slot.player->m_holder = nullptr;
        slot.player->m_binding.reset();
    }
}

// ---- tree -----------------------------------------------------------------

std::shared_ptr<SceneNode> SceneNode::parent() const
{
    // shared_from_this needs the parent to be owned by a shared_ptr, as make arranges.
    return m_parent ? m_parent->shared_from_this() : nullptr;
}

void SceneNode::addChild(const std::shared_ptr<SceneNode> &child)
{
    // Null and self are rejected, and so are ancestors in the loop below. Without that, adding the
    // root under its own grandchild would make a cycle that owns itself.
    if (!child || child.get() == this)
        return;
    for (const SceneNode *ancestor = this; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == child.get())
            return; // would make a cycle
    }
    // The caller's reference may be an element of the old parent's m_children. Erasing it there
    // would leave the reference dangling or drop the last owner, so a copy is taken first.
    const std::shared_ptr<SceneNode> keep = child;
    child->removeFromParent();
    m_children.push_back(keep);
    keep->m_parent = this;
    // The child's cached world transforms depended on its old parent. Both must be rebuilt under
    // the new one.
    keep->invalidate(true, true);
}

void SceneNode::removeFromParent()
{
    if (!m_parent)
        return;
    auto &siblings = m_parent->m_children;
    // The slot is found while m_parent is still valid. The node is invalidated before the erase,
    // because the erase can drop the last owner.
    const auto self = std::find_if(siblings.begin(), siblings.end(),
                                   [this](const std::shared_ptr<SceneNode> &n) { return n.get() == this; });
    m_parent = nullptr;
    invalidate(true, true);
    if (self != siblings.end())
        siblings.erase(self); // may destroy this node: nothing after this line
}

std::shared_ptr<SceneNode> SceneNode::childNamed(const QString &name, bool recursive) const
{
    // Pre-order: for children A and B, where A has child C, a recursive search checks A, then C,
    // then B.
    for (const auto &child : m_children) {
        if (child->m_name == name)
            return child;
        if (recursive) {
            if (auto found = child->childNamed(name, true))
                return found;
        }
    }
    return nullptr;
}

namespace {
// Returns false once visit sets stop, and each enclosing call returns false in turn, so the whole
// walk ends instead of moving on to the next sibling.
bool enumerateBelow(const SceneNode &node,
                    const std::function<void(const std::shared_ptr<SceneNode> &, bool &)> &visit)
{
    for (const auto &child : node.children()) {
        bool stop = false;
        visit(child, stop);
        if (stop || !enumerateBelow(*child, visit))
            return false;
    }
    return true;
}
} // namespace

void SceneNode::enumerate(const std::function<void(const std::shared_ptr<SceneNode> &, bool &)> &visit) const
{
    enumerateBelow(*this, visit);
}

// ---- transform ------------------------------------------------------------

void SceneNode::invalidate(bool model, bool presentation)
{
    // A dirty node's descendants are dirty too, so the walk stops there.
    const bool markModel = model && !m_worldDirty;
    // A flag is marked only where it is still clear. Calling setPosition twice thus walks the
    // subtree once, and the second call returns here at once.
    const bool markPresentation = presentation && !m_presentationDirty;
    if (!markModel && !markPresentation)
        return;
    m_worldDirty = m_worldDirty || markModel;
    m_presentationDirty = m_presentationDirty || markPresentation;
    // Only the newly needed flags go down. A child is never asked to mark what this node already
    // had dirty, since that child is dirty already.
    for (const auto &child : m_children)
        child->invalidate(markModel, markPresentation);
}

void SceneNode::setPosition(const glm::vec3 &position)
{
    m_position = position;
    invalidate(true, true);
}

void SceneNode::setOrientation(const glm::quat &orientation)
{
    m_orientation = orientation;
    invalidate(true, true);
}

void SceneNode::setScale(const glm::vec3 &scale)
{
    m_scale = scale;
    invalidate(true, true);
}

glm::vec3 SceneNode::eulerAngles() const
{
    glm::vec3 angles;
    // Reads the angles back for the same X·Y·Z product that setEulerAngles builds.
    glm::extractEulerAngleXYZ(glm::mat4_cast(m_orientation), angles.x, angles.y, angles.z);
    return angles;
}

void SceneNode::setEulerAngles(float x, float y, float z)
{
    setOrientation(glm::angleAxis(x, glm::vec3(1, 0, 0)) * glm::angleAxis(y, glm::vec3(0, 1, 0))
                   * glm::angleAxis(z, glm::vec3(0, 0, 1)));
}

namespace {
// Builds T·R·S by scaling each rotation column by its axis scale and putting the translation in
// the last column. With identity r, s=(2,1,1) and t=(5,0,0), column 0 is (2,0,0,0) and column 3 is
// (5,0,0,1).
glm::mat4 composeTRS(const glm::vec3 &t, const glm::quat &r, const glm::vec3 &s)
{
    glm::mat4 m = glm::mat4_cast(r);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(t, 1.0f);
    return m;
}
} // namespace

glm::mat4 SceneNode::localMatrix(Pose pose) const
{
    // The two poses differ only while an animated transform is set; otherwise both use the model
    // values.
    if (pose == Pose::presentation && m_animated)
        return composeTRS(m_animatedPosition, m_animatedOrientation, m_animatedScale);
    return composeTRS(m_position, m_orientation, m_scale);
}

glm::mat4 SceneNode::transform() const
{
    return localMatrix(Pose::model);
}

void SceneNode::setTransform(const glm::mat4 &matrix)
{
    // Column lengths give the scale. A negative determinant means a mirror, and its sign goes on x
    // so that the rotation left over is proper. For diag(-2,3,1), the lengths are 2,3,1 and the
    // determinant is -6, so the scale is (-2,3,1) and column 0 becomes (-2,0,0)/-2, the identity.
    glm::vec3 scale(glm::length(glm::vec3(matrix[0])), glm::length(glm::vec3(matrix[1])),
                    glm::length(glm::vec3(matrix[2])));
    if (glm::determinant(glm::mat3(matrix)) < 0.0f)
        scale.x = -scale.x;
    glm::mat3 rotation(1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        // A zero-scale axis keeps the identity column, which avoids dividing by zero.
        if (scale[axis] != 0.0f)
            rotation[axis] = glm::vec3(matrix[axis]) / scale[axis];
    }
    m_position = glm::vec3(matrix[3]);
    m_orientation = glm::normalize(glm::quat_cast(rotation));
    m_scale = scale;
    invalidate(true, true);
}

const glm::mat4 &SceneNode::worldTransform() const
{
    if (m_worldDirty) {
        // Asks the parent first, which fills the caches up the chain. Later reads are cheap until
        // invalidate marks the subtree dirty again.
        m_world = m_parent ? m_parent->worldTransform() * localMatrix(Pose::model) : localMatrix(Pose::model);
        m_worldDirty = false;
    }
    return m_world;
}

const glm::mat4 &SceneNode::presentationWorldTransform() const
{
    if (m_presentationDirty) {
        const glm::mat4 local = localMatrix(Pose::presentation);
        // Uses the parent's presentation transform too, so an animated parent carries along a
        // child that no player animates.
        m_presentationWorld = m_parent ? m_parent->presentationWorldTransform() * local : local;
        m_presentationDirty = false;
    }
    return m_presentationWorld;
}

const glm::mat4 &SceneNode::worldTransform(Pose pose) const
{
    return pose == Pose::model ? worldTransform() : presentationWorldTransform();
}

void SceneNode::lookAt(const glm::vec3 &target, const glm::vec3 &up, const glm::vec3 &localFront)
{
    if (const auto orientation = orientationLookingAt(target, up, localFront, Pose::model))
        setOrientation(*orientation);
}

std::optional<glm::quat> SceneNode::orientationLookingAt(const glm::vec3 &target, const glm::vec3 &up,
                                                         const glm::vec3 &localFront, Pose pose) const
{
    const glm::vec3 offset = target - glm::vec3(worldTransform(pose)[3]);
    // No direction exists when the target sits on the node's own world position.
    if (glm::length(offset) < 1e-6f)
        return std::nullopt;
    const glm::vec3 direction = glm::normalize(offset);
    glm::vec3 upHint = glm::length(up) > 0.0f ? glm::normalize(up) : glm::vec3(0, 1, 0);
    // When up is parallel to the view direction, another hint is picked. Looking straight down at
    // (0,-1,0) with up (0,1,0), the cross product is zero and |z|=0 < 0.9, so +Z is used.
    if (glm::length(glm::cross(direction, upHint)) < 1e-5f)
        upHint = std::abs(direction.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    // The world rotation that maps -Z onto direction, after one that maps the
    // node's front onto -Z.
    const glm::quat frontToMinusZ = glm::rotation(glm::normalize(localFront), glm::vec3(0, 0, -1));
    const glm::quat world = glm::quatLookAtRH(direction, upHint) * frontToMinusZ;
    glm::quat parentRotation(1.0f, 0.0f, 0.0f, 0.0f);
    // The world rotation is turned into a local one by removing the parent's world rotation. The
    // parent's scale is divided out of its basis columns first, so that quat_cast sees a pure
    // rotation.
    if (m_parent) {
        glm::mat3 basis(m_parent->worldTransform(pose));
        for (int axis = 0; axis < 3; ++axis) {
            const float length = glm::length(basis[axis]);
            if (length > 0.0f)
                basis[axis] /= length;
        }
        parentRotation = glm::normalize(glm::quat_cast(basis));
    }
    return glm::normalize(glm::inverse(parentRotation) * world);
}

glm::vec3 SceneNode::presentationPosition() const
{
    return m_animated ? m_animatedPosition : m_position;
}

glm::quat SceneNode::presentationOrientation() const
{
    return m_animated ? m_animatedOrientation : m_orientation;
}

glm::vec3 SceneNode::presentationScale() const
{
    return m_animated ? m_animatedScale : m_scale;
}

// Leaves the model transform alone, so only the presentation caches below go dirty.
void SceneNode::setAnimatedTransform(const glm::vec3 &position, const glm::quat &orientation, const glm::vec3 &scale)
{
    m_animated = true;
    m_animatedPosition = position;
    m_animatedOrientation = orientation;
    m_animatedScale = scale;
    invalidate(false, true);
}

void SceneNode::clearAnimatedTransform()
{
    // Returning here keeps a node that no player animates from dirtying its subtree each time this
    // is called.
    if (!m_animated)
        return;
    m_animated = false;
    invalidate(false, true);
}

void SceneNode::setConstraints(std::vector<std::shared_ptr<LookAtConstraint>> constraints)
{
    m_constraints = std::move(constraints);
}

// ---- bounds ---------------------------------------------------------------

BoundingBox SceneNode::boundingBox() const
{
    // An empty geometry box is treated like no geometry and gives the zero box.
    if (m_geometry && !m_geometry->boundingBox().isEmpty())
        return m_geometry->boundingBox();
    return {glm::vec3(0.0f), glm::vec3(0.0f)};
}

std::optional<BoundingBox> SceneNode::worldBoundingBox(Pose pose) const
{
    if (!m_geometry || m_geometry->boundingBox().isEmpty())
        return std::nullopt;
    BoundingBox box;
    std::vector<glm::mat4> joints;
    // Blend shapes at work move the vertices from where the element's own
    // boxes hold them: those are boxed again where the shapes put them.
    const bool morphing = m_morpher
        && std::any_of(m_morpher->weights().begin(), m_morpher->weights().end(), [](float w) { return w != 0.0f; });
    BoundingBox morphedBox;
    std::vector<BoundingBox> morphedJointBoxes;
    BoundingBox morphedUnweightedBox;
    const auto &elements = m_geometry->elements();
    // Each element adds its own box. A morpher may return no vertices for an element, and that
    // element then falls back to its stored boxes.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const GeometryElement &element = *elements[i];
        const auto morphed = morphing ? m_morpher->morphedVertices(*m_geometry, i) : nullptr;
        if (morphed)
            element.boundsOf(morphed->positions, morphedBox, morphedJointBoxes, morphedUnweightedBox);
        if (m_skin && element.isSkinned()) {
            // Joint matrices are computed once, on the first skinned element, and reused for the
            // rest.
            if (joints.empty())
                m_skin->jointMatrices(*this, joints, pose);
            box.add(morphed ? Skin::bounds(morphedJointBoxes, morphedUnweightedBox, joints, worldTransform(pose))
                            : Skin::bounds(element.jointBounds, element.unweightedBounds, joints, worldTransform(pose)));
        } else {
            box.add((morphed ? morphedBox : element.bounds).transformed(worldTransform(pose)));
        }
    }
    // An empty total, such as one where every element box was empty, also gives nothing.
    if (box.isEmpty())
        return std::nullopt;
    return box;
}

std::optional<BoundingBox> SceneNode::descendantsBoundingBox(Pose pose) const
{
    BoundingBox box;
    // found tells "no descendant has geometry" apart from a real box.
    bool found = false;
    enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        if (const std::optional<BoundingBox> own = node->worldBoundingBox(pose)) {
            found = true;
            box.add(*own);
        }
    });
    if (!found)
        return std::nullopt;
    return box;
}

// ---- animation players ----------------------------------------------------

void SceneNode::detachSlot(std::size_t index)
{
    // The shared_ptr is copied before the erase, which destroys the slot's own copy and could drop
    // the last owner.
    const std::shared_ptr<AnimationPlayer> player = m_players[index].player;
    m_players.erase(m_players.begin() + std::ptrdiff_t(index));
    const bool stillHere = std::any_of(m_players.begin(), m_players.end(),
                                       [&](const PlayerSlot &slot) { return slot.player == player; });
    // Holder and binding are cleared only when no other slot here keeps the player and this node
    // is still its holder. A player already moved to another node is left alone.
    if (!stillHere && player->m_holder == this) {
        player->m_holder = nullptr;
        player->m_binding.reset();
    }
}

void SceneNode::addAnimationPlayer(const std::shared_ptr<AnimationPlayer> &player, const QString &key)
{
    if (!player)
        return;
    // A player belongs to one node at a time, so every slot of it on its previous node is detached
    // first.
    if (player->m_holder && player->m_holder != this) {
        SceneNode *previous = player->m_holder;
        // Runs backwards so that an erase never shifts an index still to be visited.
        for (size_t i = previous->m_players.size(); i-- > 0;) {
            if (previous->m_players[i].player == player)
                previous->detachSlot(i);
        }
    }
    for (size_t i = m_players.size(); i-- > 0;) {
        const PlayerSlot &slot = m_players[i];
        // Slots that are blending out have a cleared key, so a new player under any key never
        // drops them, and they keep blending below it.
        if ((!slot.removed && slot.key == key) || slot.player == player)
            detachSlot(i);
    }
    player->m_holder = this;
    player->m_binding = AnimationBinding::bind(*this, *player->animation());
    m_players.push_back({key, player, false});
}

QStringList SceneNode::animationKeys() const
{
    QStringList keys;
    // Slots that are blending out are hidden; the player is kept but has no key.
    for (const PlayerSlot &slot : m_players) {
        if (!slot.removed)
            keys.append(slot.key);
    }
    return keys;
}

std::shared_ptr<AnimationPlayer> SceneNode::animationPlayer(const QString &key) const
{
    for (const PlayerSlot &slot : m_players) {
        if (!slot.removed && slot.key == key)
            return slot.player;
    }
    return nullptr;
}

void SceneNode::removeAnimation(const QString &key, double blendOut)
{
    for (size_t i = 0; i < m_players.size(); ++i) {
        PlayerSlot &slot = m_players[i];
        if (slot.removed || slot.key != key)
            continue;
        // A fade runs only for a positive blend-out on a player not yet ended at the current
        // clock. A finished player, or a zero blend-out, is detached at once.
        if (blendOut > 0.0 && !slot.player->hasEnded(MediaClock::now())) {
            slot.removed = true;
            slot.key.clear();
            slot.player->stop(blendOut);
        } else {
            detachSlot(i);
        }
        // Live keys are unique, since adding drops the old holder of a key, so the first match is
        // the only one.
        return;
    }
}

void SceneNode::removeAllAnimations(double blendOut)
{
    // Loops over a copy of the keys, because removeAnimation may erase slots while it runs.
    for (const QString &key : animationKeys())
        removeAnimation(key, blendOut);
}
