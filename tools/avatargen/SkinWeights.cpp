/*
 * Chooses, for one mesh region, the skeleton bones allowed to influence it, each with a flesh
 * radius taken from its name and a body side. Every vertex is then scored against every candidate
 * bone segment. The score is the distance to the segment minus the flesh radius, plus penalties
 * for lying beyond the bone's head or across the midline from a sided limb. Scores become at most
 * four normalised weights, which overwrite any joints and weights the mesh already had.
 */
#include "tools/avatargen/SkinWeights.h"

#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {
bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool isFinger(const std::string &name)
{
    return name.find("Hand") != std::string::npos && name != "LeftHand" && name != "RightHand";
}

float fleshAround(const std::string &name)
{
    // Stripping the Left or Right prefix lets both sides share one radius. Any name matching none
    // of the cases falls through to the smallest radius.
    const std::string bare = startsWith(name, "Left") ? name.substr(4) : startsWith(name, "Right") ? name.substr(5) : name;
    if (bare == "Hips" || bare.rfind("Spine", 0) == 0)
        return 0.10f;
    if (bare == "Neck")
        return 0.04f;
    if (bare == "Head")
        return 0.08f;
    if (bare == "Shoulder")
        return 0.045f;
    if (bare == "Arm")
        return 0.045f;
    if (bare == "ForeArm")
        return 0.035f;
    if (bare == "Hand")
        return 0.018f;
    if (bare == "UpLeg")
        return 0.072f;
    if (bare == "Leg")
        return 0.048f;
    if (bare == "Foot")
        return 0.035f;
    if (bare == "ToeBase")
        return 0.025f;
    return 0.009f; // fingers
}
} // namespace

SkinWeights::SkinWeights(const assetkit::Skeleton &skeleton) : m_skeleton(skeleton)
{
}

std::vector<SkinWeights::Candidate> SkinWeights::candidates(Region region) const
{
    std::vector<Candidate> result;
    for (int i = 0; i < m_skeleton.size(); ++i) {
        const auto &bone = m_skeleton.bone(i);
        const std::string &name = bone.name;
        bool wanted = false;
        switch (region) {
        case Region::Body:
            wanted = !isFinger(name) && name != "LeftEye" && name != "RightEye";
            break;
        case Region::Hands:
            // Forearms are included so the wrists can blend into them.
            wanted = isFinger(name) || name == "LeftHand" || name == "RightHand" || name == "LeftForeArm" || name == "RightForeArm";
            break;
        case Region::Head:
            wanted = name == "Head";
            break;
        case Region::LeftEye:
            wanted = name == "LeftEye";
            break;
        case Region::RightEye:
            wanted = name == "RightEye";
            break;
        }
        if (!wanted)
            continue;
        // The side comes from the name prefix and is compared with the sign of the vertex's x in
        // apply.
        const int side = startsWith(name, "Left") ? 1 : startsWith(name, "Right") ? -1 : 0;
        result.push_back(Candidate{i, bone.head, bone.tail, fleshAround(name), side});
    }
    return result;
}

void SkinWeights::apply(MeshData &mesh, Region region, const std::function<glm::vec3(glm::vec3)> &anchor) const
{
    const std::vector<Candidate> bones = candidates(region);
    const float softness = region == Region::Hands ? 0.0045f : 0.011f;
    mesh.joints.assign(mesh.positions.size(), {0, 0, 0, 0});
    mesh.weights.assign(mesh.positions.size(), glm::vec4(0.0f));
    std::vector<std::pair<float, int>> scored(bones.size());
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const glm::vec3 p = anchor ? anchor(mesh.positions[v]) : mesh.positions[v];
        float best = 1e9f;
        for (std::size_t c = 0; c < bones.size(); ++c) {
            const Candidate &bone = bones[c];
            const glm::vec3 ab = bone.b - bone.a;
            const float length = glm::length(ab);
            const float t = length > 1e-6f ? glm::dot(p - bone.a, ab) / (length * length) : 0.0f;
            const float distance = glm::length(p - (bone.a + ab * std::clamp(t, 0.0f, 1.0f)));
            // Above a joint the parent bone should lead.
            const float above = std::max(0.0f, -t * length) * 1.5f;
            // A negative t means the vertex lies past the head end. For example, t = -0.2 on a 0.3
            // m bone adds 0.2 * 0.3 * 1.5 = 0.09, so the parent usually wins there.
            float score = distance - bone.flesh + above;
            // Limbs keep to their own side of the body.
            if (bone.side != 0) {
                // The vertex's share of the bone's own side ramps over 3 cm around x = 0. A vertex
                // fully on the wrong side gains 0.5, which practically rules the bone out.
                const float own = sdf::smoothstep(-0.015f, 0.015f, p.x * float(bone.side));
                score += (1.0f - own) * 0.5f;
            }
            scored[c] = {score, bone.bone};
            best = std::min(best, score);
        }
        // Soft minimum over the scores, keeping the four strongest.
        std::vector<std::pair<float, int>> weights;
        for (const auto &[score, bone] : scored) {
            // Weights fall off exponentially from the best score. In the Body region, a bone 0.011
            // behind the best gets e^-1, about 0.37, and anything under 0.001 is dropped. The best
            // bone scores exactly 1, so total is at least 1 whenever there are candidates.
            const float w = std::exp(-(score - best) / softness);
            if (w > 1e-3f)
                weights.push_back({w, bone});
        }
        // Ties are broken by bone index, so the kept four do not depend on candidate order.
        std::sort(weights.begin(), weights.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        weights.resize(std::min<std::size_t>(weights.size(), 4));
        float total = 0.0f;
        for (const auto &w : weights)
            total += w.first;
        for (std::size_t k = 0; k < weights.size(); ++k) {
            mesh.joints[v][k] = std::uint16_t(weights[k].second);
            mesh.weights[v][int(k)] = weights[k].first / total;
        }
    }
}
