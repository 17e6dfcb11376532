#pragma once

#include "tools/avatargen/AvatarStyle.h"
#include "tools/avatargen/BodyShape.h"
#include "tools/avatargen/FaceRig.h"

#include <glm/vec3.hpp>

// The avatar's clothes and hair as signed distance fields around the body:
// a T-shirt, trousers or a skirt over tights, trainers, and the hairdo.
class OutfitShape
{
public:
    OutfitShape(const AvatarStyle &style, const BodyShape &body, const FaceRig &face);

    float top(glm::vec3 p) const;
    float trousers(glm::vec3 p) const; // trousers, or the tights under a skirt
    float skirt(glm::vec3 p) const;    // +1e3 when the avatar wears trousers
    float shoes(glm::vec3 p) const;
    float hair(glm::vec3 p) const;

    // Everything that hides the skin (for dropping skin no one can see).
    float covering(glm::vec3 p) const;

    // Heights used for texture mapping and weighting.
    float waistY() const { return m_waistY; }
    float hemY() const { return m_hemY; }
    float soleTop() const { return 0.022f; }

private:
    float hairCap(glm::vec3 q, float thickness, float front) const;

    const AvatarStyle &m_style;
    const BodyShape &m_body;
    const FaceRig &m_face;
    float m_waistY;
    float m_hemY;
};
