#pragma once

#include "tools/animgen/Pose.h"

#include <functional>
#include <string>

// One animation file: where it goes, how long it lasts and the pose at each
// moment. Looping clips end in the pose they start with.
struct Clip
{
    std::string filename; // base name, also the animation's name
    std::string gender;   // folder: "Male", "Female" or "Universal"
    std::string category; // folder: "Idle", "Dance", "Motion", "Expression", "Other"
    float duration = 1.0f;
    std::function<Pose(float)> pose;
};
