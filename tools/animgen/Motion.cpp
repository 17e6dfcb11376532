/*
 * Supplies the helpers every clip file uses: name prefixes and folders for gendered clips, sine
 * waves and eased windows that shape values over time, the two base standing poses, and a
 * breathing layer. A clip builds each frame by taking stance or neutralStance first, then adding
 * breathe and its own offsets, because breathe only adds to what the pose already holds.
 */
#include "tools/animgen/Motion.h"

#include <algorithm>
#include <cmath>

namespace Motion {

std::string prefix(bool feminine)
{
    return feminine ? "F_" : "M_";
}

std::string folder(bool feminine)
{
    return feminine ? "Female" : "Male";
}

// phase is measured in whole periods, so 0.25 shifts by a quarter, and time = period gives the
// same value as time = 0.
float wave(float time, float period, float phase)
{
    return std::sin(2.0f * pi * (time / period + phase));
}

float ease(float time, float start, float end)
{
    // Smoothstep of the clamped fraction, flat at both ends. A quarter of the way gives 0.0625 ×
    // 2.5 = 0.15625.
    const float t = std::clamp((time - start) / (end - start), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float window(float time, float start, float end, float fade)
{
    // This is a rising ease times a falling one. For example, window(t, 0.4, 1.95, 0.15) is at
    // full value only between 0.55 and 1.8.
    return ease(time, start, start + fade) * (1.0f - ease(time, end - fade, end));
}

Pose stance(bool feminine)
{
    Pose pose;
    if (feminine) {
        pose.hips = {0.012f, -0.006f, 0.0f};
        pose.pelvis = {0.0f, 3.0f, -2.5f};
        pose.spine = {0.0f, -1.5f, 1.5f};
        pose.chest = {-2.0f, -1.5f, 1.0f};
        pose.head = {1.5f, 2.0f, -2.0f};
        pose.left.down = pose.right.down = 81.0f;
        pose.left.forward = 4.0f;
        pose.right.forward = 8.0f;
        pose.left.elbow = 10.0f;
        pose.right.elbow = 18.0f;
        pose.left.curl = pose.right.curl = 0.32f;
        pose.leftLeg.foot = {-0.004f, 0.0f, 0.012f};
        pose.leftLeg.footYaw = 6.0f;
        pose.rightLeg.foot = {0.012f, 0.0f, 0.04f};
        pose.rightLeg.footYaw = 16.0f;
    } else {
        pose.hips = {0.0f, -0.007f, 0.0f};
        pose.chest = {-2.5f, 0.0f, 0.0f};
        pose.head = {1.0f, 0.0f, 0.0f};
        pose.left.down = pose.right.down = 77.0f;
        pose.left.forward = pose.right.forward = 7.0f;
        pose.left.elbow = pose.right.elbow = 16.0f;
        pose.left.twist = pose.right.twist = 6.0f;
        pose.left.curl = pose.right.curl = 0.38f;
        pose.leftLeg.foot = pose.rightLeg.foot = {0.022f, 0.0f, 0.0f};
        pose.leftLeg.footYaw = pose.rightLeg.footYaw = 9.0f;
    }
    return pose;
}

Pose neutralStance()
{
    // Starts from the masculine stance, so anything not overridden here, such as twist 6 and curl
    // 0.38, comes from it.
    Pose pose = stance(false);
    pose.hips.y = -0.006f;
    pose.left.down = pose.right.down = 79.0f;
    pose.leftLeg.foot = pose.rightLeg.foot = {0.012f, 0.0f, 0.0f};
    pose.leftLeg.footYaw = pose.rightLeg.footYaw = 7.0f;
    return pose;
}

void breathe(Pose &pose, float time, float period, float amount)
{
    // Only adds to the pose. At amount 1, a full breath moves the chest 1.4 and the hips 0.0015.
    const float breath = wave(time, period);
    pose.chest.x -= 1.4f * breath * amount;
    pose.spine.x -= 0.5f * breath * amount;
    pose.neck.x += 0.8f * breath * amount;
    pose.head.x += 0.6f * breath * amount;
    pose.left.shrug += 1.2f * breath * amount;
    pose.right.shrug += 1.2f * breath * amount;
    pose.left.down -= 0.8f * breath * amount;
    pose.right.down -= 0.8f * breath * amount;
    pose.hips.y += 0.0015f * breath * amount;
}

} // namespace Motion
