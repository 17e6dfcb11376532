#pragma once

#include "tools/animgen/Pose.h"

#include <string>

// Building blocks the clips share: periodic waves for loops, eased
// windows for gestures, and the standing poses the clips start from.
namespace Motion {

inline constexpr float pi = 3.14159265358979f;

// File names of gendered clips start "F_" or "M_"; they go in the
// "Female" or "Male" folder.
std::string prefix(bool feminine);
std::string folder(bool feminine);

// sin over a period, with a phase in periods.
float wave(float time, float period, float phase = 0.0f);
// 0 before start, 1 after end, eased in between.
float ease(float time, float start, float end);
// Rises from 0 to 1 over [start, start + fade], holds, falls back to 0 over
// [end - fade, end].
float window(float time, float start, float end, float fade);

// Standing at ease. The feminine stance rests its weight on one leg.
Pose stance(bool feminine);
// Between the two, for clips that suit any avatar.
Pose neutralStance();
// Breathing over a period (whole breaths per loop keep loops seamless).
void breathe(Pose &pose, float time, float period, float amount = 1.0f);

} // namespace Motion
