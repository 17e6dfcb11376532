#pragma once

#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/MeshData.h"

// Builds "Wolf3D_Teeth": upper and lower teeth with gums behind the lips,
// and the tongue. The lower row and the tongue follow the jaw shapes; the
// tongue also stretches out for "tongueOut".
class TeethBuilder
{
public:
    explicit TeethBuilder(const FaceRig &rig);

    MeshData build() const;

private:
    const FaceRig &m_rig;
};
