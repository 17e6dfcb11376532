// Dance clips: four-second loops at 120 beats a minute (a beat is 0.5 s),
// so that a dance played twice runs on without a seam.

#include "tools/animgen/ClipLibrary.h"
#include "tools/animgen/Motion.h"
#include "tools/animgen/Track.h"

#include <cmath>

using Motion::wave;

namespace {
// One beat is 0.5 s; a bar is four beats (2 s), and a clip is two bars (4 s, eight beats).
constexpr float beat = 0.5f;
constexpr float bar = 4.0f * beat;
constexpr float length = 2.0f * bar;

// A bounce that dips on every beat: soft at the bottom, quick at the top.
float bounce(float t, float phase = 0.0f)
{
    // This is 1 on each beat and 0 halfway between. With no phase, t = 0 gives 1, t = 0.125 gives
    // 0.25 and t = 0.25 gives 0. Its one-beat period fits eight times into the clip.
    const float s = 0.5f + 0.5f * std::cos(2.0f * Motion::pi * (t / beat + phase));
    return s * s;
}

// Bouncy steps with swinging arms: the hips lead, the shoulders answer.
Clip bounceStep(bool feminine)
{
    // Each wave period here is one or two beats, and both divide the eight-beat length, so the
    // pose at 4 s matches the pose at 0 s.
    return {Motion::prefix(feminine) + "Dance_001", Motion::folder(feminine), "Dance", length, [=](float t) {
                Pose p = Motion::stance(feminine);
                const float dip = bounce(t);
                const float side = wave(t, 2.0f * beat);         // once per two beats
                const float late = wave(t, 2.0f * beat, -0.08f); // the upper body a touch behind
                // The hips are lowest where bounce peaks, on each beat.
                p.hips.y += -0.030f * dip;
                p.hips.x += 0.022f * side;
                p.pelvis.z += 6.0f * side;
                p.pelvis.y += 5.0f * late;
                p.spine.z -= 3.5f * late;
                p.chest.z -= 3.0f * wave(t, 2.0f * beat, -0.12f);
                p.chest.y -= 7.0f * late;
                p.chest.x += 3.0f * dip;
                p.head.z += 4.0f * wave(t, 2.0f * beat, -0.2f);
                p.head.x += 5.0f * bounce(t, -0.1f) - 2.0f;
                // Each foot lifts in turn onto its toes.
                const float leftLift = std::max(0.0f, side);
                const float rightLift = std::max(0.0f, -side);
                // Squaring the lift keeps the foot's height near zero for small lifts, while its
                // pitch and toe bend follow the lift linearly.
                p.leftLeg.foot.y += 0.035f * leftLift * leftLift;
                p.leftLeg.footPitch -= 25.0f * leftLift;
                p.leftLeg.toe += 25.0f * leftLift;
                p.rightLeg.foot.y += 0.035f * rightLift * rightLift;
                p.rightLeg.footPitch -= 25.0f * rightLift;
                p.rightLeg.toe += 25.0f * rightLift;
                // Arms swing opposite to the hips, elbows bent.
                p.left.down = 72.0f;
                p.right.down = 72.0f;
                // The same wave is added on the left and subtracted on the right, so one arm comes
                // forward while the other goes back, 18 ± 32.
                p.left.forward = 18.0f + 32.0f * wave(t, 2.0f * beat, 0.45f);
                p.right.forward = 18.0f - 32.0f * wave(t, 2.0f * beat, 0.45f);
                p.left.elbow = 75.0f + 20.0f * bounce(t, -0.15f);
                p.right.elbow = 75.0f + 20.0f * bounce(t, -0.15f);
                p.left.curl = p.right.curl = 0.55f;
                p.left.thumb = p.right.thumb = 0.5f;
                p.left.wristFlex = 10.0f * wave(t, beat, -0.2f);
                p.right.wristFlex = 10.0f * wave(t, beat, -0.2f);
                if (feminine) {
                    // This adds to the pelvis tilt above, so the feminine variant tilts 9 per unit
                    // of side instead of 6.
                    p.pelvis.z += 3.0f * side;
                    p.left.spread = p.right.spread = 6.0f;
                }
                return p;
            }};
}

// Hands up: a sway from hip to hip with the arms waving overhead in the
// second bar.
Clip handsUp(bool feminine)
{
    Track up;
    // The arms stay low (0.25) until 1.5 s, rise to 1.0 by 2.1 s, hold until 3.6 s and return to
    // 0.25 at the 4 s end, so they are up for most of the second bar.
    up.key(0.0f, 0.25f).key(1.5f, 0.25f).key(2.1f, 1.0f).key(3.6f, 1.0f).key(length, 0.25f).looping(length);
    return {Motion::prefix(feminine) + "Dance_002", Motion::folder(feminine), "Dance", length, [=](float t) {
                Pose p = Motion::stance(feminine);
                const float sway = wave(t, 2.0f * beat);
                const float lag = wave(t, 2.0f * beat, -0.1f);
                const float raise = up.at(t);
                p.hips.x += 0.035f * sway;
                p.hips.y += -0.018f * bounce(t) - 0.01f;
                p.pelvis.z += (feminine ? 10.0f : 6.0f) * sway;
                p.pelvis.y += 4.0f * wave(t, 4.0f * beat);
                p.spine.z -= 5.0f * lag;
                p.chest.z -= 4.0f * wave(t, 2.0f * beat, -0.16f);
                p.head.z += 6.0f * wave(t, 2.0f * beat, -0.24f);
                p.head.y += 8.0f * wave(t, 4.0f * beat, -0.1f);
                for (const bool right : {false, true}) {
                    ArmPose &arm = right ? p.right : p.left;
                    const float own = right ? -1.0f : 1.0f;
                    const float swing = wave(t, 2.0f * beat, right ? 0.5f : 0.0f);
                    // At raise 0 the arm hangs at 70; at raise 1 it is at -60. At the resting
                    // raise of 0.25 this gives 70 - 32.5 + 3 × swing = 37.5 + 3 × swing.
                    arm.down = 70.0f + (-60.0f - 70.0f) * raise + 12.0f * swing * raise;
                    // Raising the arm overhead also shrinks its forward angle from 30 to 10 and
                    // unbends the elbow from 85 to 25, before the beat wobble is added.
                    arm.forward = 20.0f * (1.0f - raise) + 10.0f;
                    arm.elbow = 60.0f * (1.0f - raise) + 25.0f + 15.0f * wave(t, beat, -0.15f);
                    arm.wristSide = 20.0f * raise * wave(t, beat, right ? 0.5f : 0.0f) * own * own;
                    arm.curl = 0.25f;
                    arm.spread = 12.0f * raise;
                    arm.twist = 40.0f * raise;
                }
                // The foot on the side the hips sway toward lifts onto its toes, as in the bounce
                // step.
                p.leftLeg.foot.y += 0.02f * std::max(0.0f, sway);
                p.rightLeg.foot.y += 0.02f * std::max(0.0f, -sway);
                p.leftLeg.footPitch -= 14.0f * std::max(0.0f, sway);
                p.rightLeg.footPitch -= 14.0f * std::max(0.0f, -sway);
                p.leftLeg.toe += 14.0f * std::max(0.0f, sway);
                p.rightLeg.toe += 14.0f * std::max(0.0f, -sway);
                return p;
            }};
}

// Disco: the right hand points up across the body and down to the hip,
// the hips ticking to each beat.
Clip disco()
{
    // A single clip serves both genders, built on the neutral stance.
    return {"Dance_Disco", "Universal", "Dance", length, [](float t) {
                Pose p = Motion::neutralStance();
                const float point = wave(t, 2.0f * beat); // +1 up, -1 down
                // This maps the point wave from -1..1 onto 0..1.
                const float up = 0.5f + 0.5f * point;
                const float tick = wave(t, 2.0f * beat, -0.1f);
                p.hips.x += 0.025f * tick;
                p.hips.y += -0.02f * bounce(t);
                p.pelvis.z += 7.0f * tick;
                p.pelvis.y -= 6.0f * up;
                p.chest.y += 10.0f * wave(t, 2.0f * beat, -0.12f);
                p.chest.z -= 4.0f * tick;
                p.head.y += 14.0f * (up - 0.5f);
                p.head.x += -10.0f * (up - 0.5f);
                // Pointing arm.
                p.right.down = 55.0f + (-55.0f - 55.0f) * up;
                p.right.forward = 20.0f + 10.0f * up;
                p.right.elbow = 10.0f;
                p.right.curl = 0.9f;
                p.right.indexCurl = 0.0f;
                p.right.thumb = 0.7f;
                p.right.twist = 30.0f * up;
                // The other hand on the hip.
                p.left.down = 62.0f;
                p.left.forward = -12.0f;
                p.left.elbow = 95.0f;
                p.left.twist = -35.0f;
                p.left.wristFlex = -25.0f;
                p.left.curl = 0.5f;
                // The left foot's position is replaced outright here rather than offset from the
                // stance, and only then is the lift added.
                p.leftLeg.foot = {0.05f, 0.0f, 0.02f};
                // The left foot lifts only on the negative half of tick, when the hips tick the
                // other way.
                p.leftLeg.foot.y += 0.02f * std::max(0.0f, -tick);
                p.leftLeg.footPitch -= 16.0f * std::max(0.0f, -tick);
                p.leftLeg.toe += 16.0f * std::max(0.0f, -tick);
                return p;
            }};
}
} // namespace

namespace ClipLibrary {

void addDances(std::vector<Clip> &clips)
{
    // Each gender adds its bounce step and then its hands-up clip, the feminine pair first.
    for (const bool feminine : {true, false}) {
        clips.push_back(bounceStep(feminine));
        clips.push_back(handsUp(feminine));
    }
    // The disco clip, shared by both genders, is added once, last.
    clips.push_back(disco());
}

} // namespace ClipLibrary
