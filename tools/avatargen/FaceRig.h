#pragma once

#include "tools/assetkit/BodyProportions.h"

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

// The face's layout and its moving parts, shared by the head, teeth and eye
// builders: the head's outer shape, the mouth frame, the jaw hinge and the
// eyes. All positions are in world space at rest.
class FaceRig
{
public:
    explicit FaceRig(const assetkit::BodyProportions &body);

    const assetkit::BodyProportions &body() const { return m_body; }
    glm::vec3 centre() const { return m_centre; }

    // The head's solid shape (negative inside), without the eye dents.
    float field(glm::vec3 p) const;
    // Distance from the centre to the skin along a unit direction, with the
    // shallow dents that the eyes sit in.
    float radius(glm::vec3 direction) const;
    // The skin point along a direction.
    glm::vec3 surface(glm::vec3 direction) const { return m_centre + direction * radius(direction); }

    // Mouth: axis from the head centre through the mouth, its sideways and
    // upward tangents, the point where the lips meet, and the mouth's half
    // width in metres and as an angle seen from the centre.
    glm::vec3 mouthAxis() const { return m_mouthAxis; }
    glm::vec3 mouthSide() const { return m_mouthSide; }
    glm::vec3 mouthUp() const { return m_mouthUp; }
    glm::vec3 mouthCentre() const { return m_mouthCentre; }
    float mouthHalfWidth() const { return m_mouthHalfWidth; }
    float mouthAngle() const { return m_mouthAngle; }
    float mouthDistance() const { return m_mouthDistance; }

    // The jaw turns about a horizontal axis through the hinge; opening is a
    // positive angle (the chin moves down and back).
    glm::vec3 jawHinge() const { return m_jawHinge; }
    glm::vec3 rotateJaw(glm::vec3 p, float angle) const;
    static constexpr float jawOpenDegrees = 22.0f;

    // Eyes (right = the avatar's right, -x).
    glm::vec3 eyeCentre(bool right) const;
    float eyeRadius() const { return m_body.eyeRadius; }
    // The eye's frame: columns are its right-to-left axis (+x for both eyes),
    // up and forward (the direction it looks at rest).
    glm::mat3 eyeFrame(bool right) const;

private:
    assetkit::BodyProportions m_body;
    glm::vec3 m_centre;
    glm::vec3 m_mouthAxis, m_mouthSide, m_mouthUp, m_mouthCentre;
    float m_mouthHalfWidth, m_mouthAngle, m_mouthDistance;
    glm::vec3 m_jawHinge;
};
