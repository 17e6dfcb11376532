#pragma once

#include "tools/assetkit/Skeleton.h"
#include "tools/avatargen/MeshData.h"

#include <glm/vec3.hpp>

#include <functional>
#include <vector>

// Skin weights from positions: each vertex follows the bones it lies
// closest to (measured from each bone's flesh, favouring the parent above a
// joint), blended softly, at most four bones. Weights depend on position
// only, so the skin and the clothes over it move alike.
class SkinWeights
{
public:
    enum class Region { Body, Hands, Head, LeftEye, RightEye };

    explicit SkinWeights(const assetkit::Skeleton &skeleton);

    // `anchor`, when given, moves each vertex to the point whose weights it
    // should take (clothes take the weights of the skin underneath, so the
    // two never part).
    void apply(MeshData &mesh, Region region, const std::function<glm::vec3(glm::vec3)> &anchor = {}) const;

private:
    struct Candidate
    {
        int bone;
        glm::vec3 a, b;
        float flesh;
        int side; // -1 right, 0 middle, 1 left
    };
    std::vector<Candidate> candidates(Region region) const;

    const assetkit::Skeleton &m_skeleton;
};
