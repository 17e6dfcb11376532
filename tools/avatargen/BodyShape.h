#pragma once

#include "tools/assetkit/BodyProportions.h"
#include "tools/assetkit/Skeleton.h"

#include <glm/vec3.hpp>

#include <vector>

// The avatar's body below the head as signed distance fields, built around
// the rest skeleton. The body is symmetric, so every field is evaluated on
// the left half (|x|).
class BodyShape
{
public:
    BodyShape(const assetkit::BodyProportions &body, const assetkit::Skeleton &skeleton);

    const assetkit::BodyProportions &body() const { return m_body; }

    // Bare skin: torso, neck, arms, hands and legs.
    float skin(glm::vec3 p) const;
    float torso(glm::vec3 p) const;
    float arm(glm::vec3 p) const;  // shoulder to wrist, left side
    float hand(glm::vec3 p) const; // palm, fingers and thumb, left side
    float leg(glm::vec3 p) const;  // hip to ankle and the bare foot, left side

    // The plane that separates the forearm from the hand (the hand side is
    // positive): the arm and hand are meshed at different resolutions and
    // meet there.
    float wristPlane(glm::vec3 p) const;

    // Joint positions on the left side.
    glm::vec3 shoulder() const { return m_shoulder; }
    glm::vec3 elbow() const { return m_elbow; }
    glm::vec3 wrist() const { return m_wrist; }
    glm::vec3 armDirection() const { return m_along; }
    glm::vec3 palmNormal() const { return m_palm; }
    glm::vec3 hip() const { return m_hip; }
    glm::vec3 knee() const { return m_knee; }
    glm::vec3 ankle() const { return m_ankle; }
    glm::vec3 toe() const { return m_toe; }

private:
    assetkit::BodyProportions m_body;
    const assetkit::Skeleton &m_skeleton;
    glm::vec3 m_shoulder, m_elbow, m_wrist, m_along, m_palm;
    glm::vec3 m_hip, m_knee, m_ankle, m_toe;

    struct Segment
    {
        glm::vec3 a, b;
        float ra, rb, blend;
    };
    std::vector<Segment> m_fingers; // left hand
    glm::vec3 m_handCentre;
    float m_handReach = 0.0f;
};
