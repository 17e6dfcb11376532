#pragma once

#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/MeshData.h"

// Builds "EyeLeft" and "EyeRight": textured eyeballs whose gaze shapes
// (eyeLook...) turn them; every other face shape leaves them still.
class EyeBuilder
{
public:
    explicit EyeBuilder(const FaceRig &rig);

    MeshData build(bool right) const;

    // The painted iris's angular radius (degrees from the pupil's centre).
    static constexpr float irisDegrees = 38.0f;
    static constexpr float pupilDegrees = 15.0f;

private:
    const FaceRig &m_rig;
};
