#pragma once

#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/MeshData.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

// Builds "Wolf3D_Head": the skin of the head as one grid laid out in rings
// around the mouth (so the lips get their own rings and the mouth opens into
// a pocket behind them), eyelids as shells around the eyeballs, and every
// face shape as a morph target.
class HeadBuilder
{
public:
    explicit HeadBuilder(const FaceRig &rig);

    MeshData build() const;

    // The face grid's parameters: s is the angle from the mouth (0 on the
    // line where the lips meet, pi at the back of the head), phi the angle
    // around it (0 at the avatar's left mouth corner, pi/2 above the mouth).
    glm::vec3 facePoint(float s, float phi) const;
    // Where the grid sits in the texture atlas (the face cell).
    static glm::vec2 faceUv(float s, float phi);
    // The lips' extent: s below this belongs to the lip at that phi.
    float lipExtent(float phi) const;

    // Landmarks, shared with the texture painter: brow curve points (inner,
    // middle, outer) and the cheek centre, on the avatar's left side.
    glm::vec3 browPoint(int which, bool right) const;
    glm::vec3 cheekPoint(bool right) const;

private:
    struct Tag;
    glm::vec3 faceDirection(float s, float phi) const;
    float lipBulge(float s, float phi) const;
    glm::vec3 lidPoint(bool right, bool upper, float u, float t, float marginDegrees) const;
    float cornerPitch(float u) const;
    float openMargin(bool upper, float u) const;
    float jawWeight(const Tag &tag, glm::vec3 p) const;
    glm::vec3 deform(int target, const Tag &tag, glm::vec3 p) const;
    float lidMargin(int target, bool right, bool upper, float u) const;

    const FaceRig &m_rig;
    // Landmarks the face shapes move around (left, right).
    glm::vec3 m_corner[2];
    glm::vec3 m_cheek[2];
    glm::vec3 m_underEye[2];
    glm::vec3 m_noseWing[2];
    glm::vec3 m_brow[2][3];
};
