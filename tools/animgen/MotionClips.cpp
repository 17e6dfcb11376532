// Motion clips: floating while dragged, landing, hops and a spin.

#include "tools/animgen/ClipLibrary.h"
#include "tools/animgen/Motion.h"
#include "tools/animgen/Track.h"

#include <cmath>

using Motion::wave;

namespace {
// Held up and dangling: legs swing loosely in turn, arms float out, a
// slow drift through the whole body (a three-second loop).
Clip floating()
{
    // Every wave uses the 3 s clip length as its period, so the loop joins at t = 3. Arm and leg
    // fields are set outright rather than added, which replaces the stance values.
    constexpr float d = 3.0f;
    return {"Motion_Floating", "Universal", "Motion", d, [](float t) {
                Pose p = Motion::neutralStance();
                p.hips.y += 0.02f + 0.006f * wave(t, d);
                p.pelvis.x += 6.0f + 2.0f * wave(t, d, 0.1f);
                p.pelvis.z += 3.0f * wave(t, d / 1.0f, 0.25f);
                p.spine.x -= 4.0f;
                p.chest.x -= 2.0f + 2.0f * wave(t, d, 0.2f);
                p.chest.z -= 2.5f * wave(t, d, 0.35f);
                p.head.x += 4.0f * wave(t, d, 0.3f) - 2.0f;
                p.head.z += 4.0f * wave(t, d, 0.45f);
                for (const bool right : {false, true}) {
                    ArmPose &arm = right ? p.right : p.left;
                    // Half a period of phase puts the right limbs in opposite swing to the left.
                    const float phase = right ? 0.5f : 0.0f;
                    arm.down = 38.0f + 8.0f * wave(t, d, phase);
                    arm.forward = 14.0f + 6.0f * wave(t, d, phase + 0.2f);
                    arm.elbow = 28.0f + 10.0f * wave(t, d, phase + 0.15f);
                    arm.wristFlex = 12.0f * wave(t, d, phase + 0.3f);
                    arm.curl = 0.2f;
                    arm.spread = 6.0f;
                    arm.shrug = 8.0f;
                    LegPose &leg = right ? p.rightLeg : p.leftLeg;
                    leg.planted = false;
                    // One leg swings forward while the other trails.
                    const float kick = wave(t, d, phase);
                    // hipFlex runs 12 ± 16 and the knee 22 ± 18. The knee reads 0.12 of a period
                    // (0.36 s) behind the hip.
                    leg.hipFlex = 12.0f + 16.0f * kick;
                    leg.knee = 22.0f + 18.0f * wave(t, d, phase - 0.12f);
                    leg.hipAbduct = 4.0f + 2.0f * wave(t, d, phase + 0.25f);
                    leg.footPitch = -18.0f + 10.0f * wave(t, d, phase - 0.25f);
                }
                return p;
            }};
}

// Touching down: the knees give, the arms swing out for balance, then the
// body settles back up with a little overshoot.
Clip landing()
{
    constexpr float d = 1.5f;
    Track squash, arms, head;
    // squash bottoms out at 0.16 s, passes −0.12 at 0.55 s and settles by 1.15 s. At −0.12 the
    // hips sit 0.11 × 0.12 = 0.0132 above the stance, which is the overshoot.
    squash.key(0.0f, 0.0f).key(0.16f, 1.0f).flow(0.55f, -0.12f).key(0.85f, 0.05f).key(1.15f, 0.0f).key(d, 0.0f);
    // arms is keyed at 0.3 at time 0, so the arms begin partly out rather than at the stance.
    arms.key(0.0f, 0.3f).key(0.2f, 1.0f).key(0.6f, 0.4f).key(1.1f, 0.0f).key(d, 0.0f);
    head.key(0.0f, 0.0f).key(0.24f, 1.0f).flow(0.6f, -0.3f).key(1.0f, 0.0f).key(d, 0.0f);
    return {"Motion_Landing", "Universal", "Motion", d, [=](float t) {
                Pose p = Motion::neutralStance();
                const float s = squash.at(t);
                const float a = arms.at(t);
                p.hips.y -= 0.11f * s;
                p.hips.z -= 0.03f * s;
                p.pelvis.x += 14.0f * s;
                p.spine.x += 6.0f * squash.at(t - 0.04f);
                p.chest.x += 8.0f * squash.at(t - 0.07f);
                p.head.x -= 10.0f * head.at(t);
                p.leftLeg.foot.x += 0.01f * s;
                p.rightLeg.foot.x += 0.01f * s;
                for (ArmPose *arm : {&p.left, &p.right}) {
                    // down is pulled toward 35, while forward, elbow and spread add offsets.
                    // wristFlex lags 0.08 s.
                    arm->down += (35.0f - arm->down) * a;
                    arm->forward += 22.0f * a;
                    arm->elbow += 20.0f * a;
                    arm->spread += 10.0f * a;
                    arm->curl -= 0.15f * a;
                    arm->wristFlex -= 20.0f * arms.at(t - 0.08f);
                }
                return p;
            }};
}

// A happy hop: crouch, spring up with the arms, land and settle.
Clip hop(bool feminine)
{
    constexpr float d = 1.6f;
    Track height, crouch, arms;
    // crouch falls to 0 at 0.42 s, just before height rises. It comes back to 0.8 at 0.92 s, after
    // height returns to 0 at 0.8 s, so there is a crouch on both sides of the hop.
    crouch.key(0.0f, 0.0f).key(0.3f, 1.0f).key(0.42f, 0.0f).key(0.78f, 0.0f).key(0.92f, 0.8f).key(1.3f, 0.0f).key(d, 0.0f);
    height.key(0.0f, 0.0f).key(0.4f, 0.0f).flow(0.6f, 1.0f).key(0.8f, 0.0f).key(d, 0.0f);
    arms.key(0.0f, 0.0f).key(0.3f, -0.3f).key(0.55f, 1.0f).key(0.9f, 0.5f).key(1.4f, 0.0f).key(d, 0.0f);
    return {Motion::prefix(feminine) + "Jump_Happy", Motion::folder(feminine), "Motion", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                const float c = crouch.at(t);
                const float h = height.at(t);
                const float a = arms.at(t);
                // At the top (h = 1, c = 0) the hips rise 0.12, and each foot rises the same 0.12
                // below, so both feet leave the floor together.
                p.hips.y += -0.09f * c + 0.12f * h;
                p.pelvis.x += 12.0f * c;
                p.chest.x += 10.0f * crouch.at(t - 0.05f) - 6.0f * h;
                p.head.x -= 12.0f * a;
                for (LegPose *leg : {&p.leftLeg, &p.rightLeg}) {
                    // Feet leave the floor and tuck a little at the top.
                    leg->foot.y += 0.12f * h;
                    leg->foot.z -= 0.03f * h;
                    leg->footPitch += -30.0f * h;
                }
                for (ArmPose *arm : {&p.left, &p.right}) {
                    // Positive a pulls the arms toward −35 and adds bend, curl and thumb. Negative
                    // a (−0.3 at 0.3 s) only swings them: down −4.5 and forward −7.5 before the
                    // jump.
                    arm->down += (-35.0f - arm->down) * std::max(0.0f, a) + 15.0f * std::min(0.0f, a);
                    arm->forward += 25.0f * a;
                    arm->elbow += 25.0f * std::max(0.0f, a);
                    arm->curl += (0.7f - arm->curl) * std::max(0.0f, a);
                    arm->thumb += 0.4f * std::max(0.0f, a);
                }
                return p;
            }};
}

// A full turn on the spot, with the head spotting ahead.
Clip spin()
{
    constexpr float d = 2.4f;
    Track turn, head;
    // A −15 wind-up comes first, then a full 360 by 1.55 s, held to d. The head keys go 15, −40,
    // 40 and back to 0 at 1.55 s, as the turn ends.
    turn.key(0.0f, 0.0f).key(0.35f, -15.0f).key(1.55f, 360.0f).key(d, 360.0f);
    head.key(0.0f, 0.0f).key(0.35f, 15.0f).key(0.8f, -40.0f).key(1.1f, 40.0f).key(1.55f, 0.0f).key(d, 0.0f);
    return {"Motion_Spin", "Universal", "Motion", d, [=](float t) {
                Pose p = Motion::neutralStance();
                // The turn happens about the hips; the feet turn with them.
                const float angle = turn.at(t);
                // The whole turn goes into pelvis.y, and both legs have planted cleared for the
                // entire clip.
                p.pelvis.y += angle;
                p.head.y += head.at(t);
                // The hips drop 0.02 and the knees bend 8 more inside the 0.2–1.7 s window, at
                // full value from 0.5 to 1.4 s. The arms open in the later 0.3–1.8 s window.
                p.hips.y += -0.02f * Motion::window(t, 0.2f, 1.7f, 0.3f);
                for (const bool right : {false, true}) {
                    LegPose &leg = right ? p.rightLeg : p.leftLeg;
                    leg.planted = false;
                    leg.hipFlex = 4.0f;
                    leg.knee = 6.0f + 8.0f * Motion::window(t, 0.2f, 1.7f, 0.3f);
                    leg.footPitch = -4.0f;
                    ArmPose &arm = right ? p.right : p.left;
                    const float open = Motion::window(t, 0.3f, 1.8f, 0.35f);
                    arm.down += (20.0f - arm.down) * open;
                    arm.elbow += 20.0f * open;
                    arm.forward += 10.0f * open;
                    arm.spread += 8.0f * open;
                }
                return p;
            }};
}
} // namespace

namespace ClipLibrary {

void addMotions(std::vector<Clip> &clips)
{
    // Five clips: three universal ones and the hop for each stance, feminine first.
    clips.push_back(floating());
    clips.push_back(landing());
    clips.push_back(hop(true));
    clips.push_back(hop(false));
    clips.push_back(spin());
}

} // namespace ClipLibrary
