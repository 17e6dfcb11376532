/*
 * Defines the head as a signed distance field of ellipsoids mirrored in x. From it come the mouth
 * frame, the jaw hinge and the eye frames that the head, teeth and eye builders share. radius
 * finds the skin along a ray from the head centre by marching and bisecting, then pulls it forward
 * over the eyes. The constructor already calls it through surface(), so m_body and m_centre must
 * be set in the initialiser list before the body runs.
 */
#include "tools/avatargen/FaceRig.h"

#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

FaceRig::FaceRig(const assetkit::BodyProportions &body) : m_body(body), m_centre(body.headCenter)
{
    const glm::vec3 r = body.headRadii;
    // The mouth sits below the centre. With r.y = 0.1 on the feminine body the drop is 0.0475,
    // giving the axis normalize(0, -0.0475, r.z).
    const float drop = r.y * (body.isFeminine ? 0.50f : 0.52f) * 0.95f;
    m_mouthAxis = glm::normalize(glm::vec3(0.0f, -drop, r.z));
    m_mouthSide = glm::vec3(1.0f, 0.0f, 0.0f);
    // The up tangent is axis × side, flipped if needed so that its y is never negative.
    m_mouthUp = glm::normalize(glm::cross(m_mouthAxis, m_mouthSide));
    if (m_mouthUp.y < 0.0f)
        m_mouthUp = -m_mouthUp;
    m_mouthCentre = surface(m_mouthAxis);
    m_mouthDistance = glm::length(m_mouthCentre - m_centre);
    m_mouthHalfWidth = body.isFeminine ? 0.0190f : 0.0205f;
    // The half-width as an angle (arc over radius): 0.019 / 0.1 gives 0.19 radians.
    m_mouthAngle = m_mouthHalfWidth / m_mouthDistance;
    // The hinge is 2.4 cm below and 2 cm behind the head centre.
    m_jawHinge = m_centre + glm::vec3(0.0f, -0.024f, -0.020f);
}

float FaceRig::field(glm::vec3 p) const
{
    const glm::vec3 r = m_body.headRadii;
    glm::vec3 q = p - m_centre;
    q.x = std::abs(q.x);
    float d = sdf::ellipsoid(q, {0.0f, 0.016f, -0.004f}, {r.x, r.y, r.z * 0.95f});
    // The lower face narrows towards the chin.
    glm::vec3 lower = q;
    const float taper = sdf::smoothstep(0.0f, -r.y * 0.95f, q.y);
    // Dividing x by a factor below 1 narrows the lower ellipsoids. At full taper with jawWidth
    // 0.8, they are 80% as wide.
    lower.x /= 1.0f - (1.0f - m_body.jawWidth) * taper;
    d = sdf::smoothUnion(d, sdf::ellipsoid(lower, {0.0f, -0.030f, 0.004f}, {r.x * 0.80f, r.y * 0.60f, r.z * 0.82f}), 0.04f);
    d = sdf::smoothUnion(d, sdf::ellipsoid(lower, {0.0f, -r.y * 0.68f - m_body.chinDrop, r.z * 0.45f},
                                           {r.x * 0.38f, 0.026f, 0.038f}),
                         0.03f);
    // Ears: rounded discs standing out from the sides.
    d = sdf::smoothUnion(d, sdf::ellipsoid(q, {r.x * 0.99f, m_body.eyeCenter.y - m_centre.y - 0.016f, -0.016f}, {0.011f, 0.026f, 0.018f}), 0.006f);
    // Round cheeks.
    d = sdf::smoothUnion(d, sdf::ellipsoid(q, {r.x * 0.46f, -0.026f, r.z * 0.46f}, {0.034f, 0.028f, 0.036f}), 0.025f);
    // A small rounded nose.
    const float noseY = m_body.eyeCenter.y - m_centre.y - 0.030f;
    const float noseZ = r.z * 0.93f;
    d = sdf::smoothUnion(d, sdf::ellipsoid(q, {0.0f, noseY, noseZ - 0.002f}, {0.0115f, 0.0100f, 0.0110f}), 0.013f);
    d = sdf::smoothUnion(d, sdf::ellipsoid(q, {0.0f, noseY + 0.013f, noseZ - 0.008f}, {0.0055f, 0.014f, 0.007f}), 0.010f);
    return d;
}

float FaceRig::radius(glm::vec3 direction) const
{
    // March out from the centre to the first crossing, then bisect.
    float inside = 0.0f;
    float outside = 0.0f;
    // Marches in 4 mm steps from 2 cm to 30 cm and stops at the first point outside.
    for (float t = 0.02f; t < 0.3f; t += 0.004f) {
        if (field(m_centre + direction * t) > 0.0f) {
            outside = t;
            break;
        }
        inside = t;
    }
    // 24 halvings shrink the 4 mm bracket far below float precision.
    for (int i = 0; i < 24; ++i) {
        const float middle = 0.5f * (inside + outside);
        if (field(m_centre + direction * middle) > 0.0f)
            outside = middle;
        else
            inside = middle;
    }
    float result = 0.5f * (inside + outside);
    // The eyes sit in shallow dents: where the line of sight meets the eye,
    // the skin lies a little in front of the eye's centre.
    for (const bool right : {false, true}) {
        const glm::vec3 eye = eyeCentre(right);
        const glm::vec3 toEye = glm::normalize(eye - m_centre);
        const glm::mat3 frame = eyeFrame(right);
        const float across = glm::dot(direction, frame[0]) - glm::dot(toEye, frame[0]);
        // The 0.02 shift centres each dent slightly below the eye's direction.
        const float up = glm::dot(direction, frame[1]) - glm::dot(toEye, frame[1]) + 0.02f;
        // Wider above the eye (the upper lid) than below it.
        const float height = up > 0.0f ? 0.20f : 0.12f;
        // Inside a dent the skin sits 42% of an eye radius in front of the eye centre.
        const float reach = glm::length(eye - m_centre) + m_body.eyeRadius * 0.42f;
        const float falloff = std::exp(-std::pow((across * across) / (0.23f * 0.23f) + (up * up) / (height * height), 1.4f));
        // falloff is 1 on the dent's centre and fades to 0 away from it. min keeps only inward
        // pulls: 0.1 with reach 0.095 and falloff 0.5 becomes 0.0975.
        result = std::min(result, result + (reach - result) * falloff);
    }
    return result;
}

glm::vec3 FaceRig::rotateJaw(glm::vec3 p, float angle) const
{
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1.0f, 0.0f, 0.0f));
    // w = 1 treats p as a point, rotating it about the +x axis through the hinge.
    return m_jawHinge + glm::vec3(turn * glm::vec4(p - m_jawHinge, 1.0f));
}

glm::vec3 FaceRig::eyeCentre(bool right) const
{
    glm::vec3 e = m_body.eyeCenter;
    if (right)
        e.x = -e.x;
    return e;
}

glm::mat3 FaceRig::eyeFrame(bool right) const
{
    // The eyes look straight ahead, turned out a touch.
    const float out = glm::radians(4.0f) * (right ? -1.0f : 1.0f);
    const glm::vec3 forward(std::sin(out), 0.0f, std::cos(out));
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // up × forward gives +x for both eyes when looking straight ahead, matching the frame's first
    // column.
    const glm::vec3 side = glm::normalize(glm::cross(up, forward));
    return glm::mat3(side, up, forward);
}
