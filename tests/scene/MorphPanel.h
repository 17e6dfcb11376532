#pragma once

#include <QString>

// A model of one mesh "Panel" made of two textured primitives side by side,
// a red and yellow checkerboard left of x = 0 and a blue and green one right
// of it, each primitive with one morph target of its own ("lift", which
// raises the panel's far edge) and the mesh's default weight for it (glTF
// mesh.weights, no weights on the node). The panel stands in the XY plane
// on y = 0 facing +Z (its far edge is the top), or, with no height, lies
// flat on the ground, centred on z = 0 (its far edge is the back).
class MorphPanel
{
public:
    struct Options
    {
        float width = 2.0f;  // both halves together
        float height = 1.0f; // 0: flat on the ground
        float lift = 1.0f;   // how far the target raises the far edge
        float weight = 1.0f; // the mesh's default weight of the target
        float depth = 1.0f;  // flat on the ground: from front to back
    };

    static bool write(const QString &path, const Options &options);
};
