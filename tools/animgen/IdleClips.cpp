// Idle clips: the default breathing loop and the random idles between.

#include "tools/animgen/ClipLibrary.h"
#include "tools/animgen/Motion.h"
#include "tools/animgen/Track.h"

using Motion::folder;
using Motion::prefix;
using Motion::wave;

namespace {
// The default idle: slow breaths with a faint sway that starts in the hips
// and arrives at the head a beat later.
Pose standingIdle(const Pose &base, float t, float sway)
{
    // Every wave shares the 4 s period, which matches the 4 s idle clips, so each loop ends where
    // it began.
    constexpr float period = 4.0f;
    Pose p = base;
    Motion::breathe(p, t, period);
    // sway scales hips.x and the z chain from pelvis to head; the head.y and arm terms below keep
    // a fixed size whatever sway is. Phases grow 0, 0.06, 0.12, 0.2 up the chain, so at this
    // period the head lags the hips by 0.8 s.
    p.hips.x += 0.004f * sway * wave(t, period, 0.0f);
    p.pelvis.z += 0.8f * sway * wave(t, period, 0.0f);
    p.spine.z -= 0.6f * sway * wave(t, period, 0.06f);
    p.chest.z -= 0.5f * sway * wave(t, period, 0.12f);
    p.head.z += 0.9f * sway * wave(t, period, 0.2f);
    p.head.y += 1.2f * wave(t, period, 0.3f);
    p.left.forward += 1.5f * wave(t, period, 0.15f);
    p.right.forward += 1.5f * wave(t, period, 0.2f);
    p.left.elbow += 2.0f * wave(t, period, 0.25f);
    p.right.elbow += 2.0f * wave(t, period, 0.3f);
    return p;
}

Clip lookAround(bool feminine)
{
    const float d = 4.0f;
    Track turn, nod, chestTurn;
    turn.key(0.0f, 0.0f).key(0.5f, 0.0f).key(1.1f, 32.0f).key(1.7f, 32.0f).key(2.5f, -26.0f).key(3.1f, -26.0f).key(3.8f, 0.0f).key(d, 0.0f);
    nod.key(0.0f, 0.0f).key(1.1f, -4.0f).key(1.7f, 2.0f).key(2.5f, -3.0f).key(3.1f, 0.0f).key(d, 0.0f);
    chestTurn = Track().key(0.0f, 0.0f).key(0.7f, 0.0f).key(1.3f, 9.0f).key(1.8f, 9.0f).key(2.7f, -7.0f).key(3.2f, -7.0f).key(3.9f, 0.0f);
    return {prefix(feminine) + "Standing_Idle_002", folder(feminine), "Idle", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 4.0f);
                // The head leads, the chest follows a little later.
                p.head.y += turn.at(t);
                // The neck adds 30% of the head turn 0.05 s late, and the pelvis 30% of the chest
                // turn 0.1 s late, so the turn steps down through the body.
                p.neck.y += 0.3f * turn.at(t - 0.05f);
                p.head.x += nod.at(t);
                p.chest.y += chestTurn.at(t);
                p.pelvis.y += 0.3f * chestTurn.at(t - 0.1f);
                return p;
            }};
}

// shift moves the weight over in 1.2 s, holds until 2.4 s and returns by 3.6 s. The upper body and
// arms trail it by 0.15 s and the head by 0.25 s.
Clip weightShift(bool feminine)
{
    const float d = 4.0f;
    Track shift;
    shift.key(0.0f, 0.0f).key(1.2f, 1.0f).key(2.4f, 1.0f).key(3.6f, 0.0f).key(d, 0.0f);
    return {prefix(feminine) + "Idle_Weight_Shift", folder(feminine), "Idle", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 4.0f);
                const float s = shift.at(t);
                const float lag = shift.at(t - 0.15f);
                // Weight moves over to the other leg; the free knee softens.
                p.hips.x += -0.030f * s;
                p.hips.y += -0.006f * s;
                p.pelvis.z += 5.0f * s;
                p.spine.z -= 3.0f * lag;
                p.chest.z -= 2.5f * lag;
                p.head.z += 3.0f * shift.at(t - 0.25f);
                p.leftLeg.foot.y += 0.012f * s;
                p.leftLeg.footPitch -= 6.0f * s;
                p.left.forward += 4.0f * lag;
                p.right.elbow += 6.0f * lag;
                return p;
            }};
}

// raise lifts the arms from 0.3 to 1.3 s and lowers them by 3.4 s. lean and rise only act between
// 1.2 and 3.0 s, while the arms are up.
Clip stretch(bool feminine)
{
    const float d = 4.0f;
    Track raise, lean, rise;
    raise.key(0.0f, 0.0f).key(0.3f, 0.0f).key(1.3f, 1.0f).key(2.3f, 1.0f).key(3.4f, 0.0f).key(d, 0.0f);
    // lean swings past zero to −0.4 at 2.3 s before settling, so the body bends one way and
    // briefly the other.
    lean.key(0.0f, 0.0f).key(1.3f, 0.0f).key(1.8f, 1.0f).key(2.3f, -0.4f).key(3.0f, 0.0f);
    rise.key(0.0f, 0.0f).key(1.2f, 0.0f).key(1.6f, 1.0f).key(2.3f, 1.0f).key(2.8f, 0.0f);
    return {prefix(feminine) + "Idle_Stretch", folder(feminine), "Idle", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                const float r = raise.at(t);
                const float late = raise.at(t - 0.12f);
                // Arms sweep up overhead, the body leans over, up on the toes.
                for (ArmPose *arm : {&p.left, &p.right}) {
                    // down, elbow and curl move toward fixed targets instead of adding offsets, so
                    // both stances reach the same overhead pose. Example: a feminine down of 81 at
                    // late 0.5 becomes 81 + (−82 − 81) × 0.5 = −0.5.
                    arm->down += (-82.0f - arm->down) * late;
                    arm->forward += 12.0f * r;
                    arm->elbow += (10.0f - arm->elbow) * r;
                    arm->shrug += 10.0f * r;
                    arm->curl += (0.05f - arm->curl) * r;
                    arm->spread += 8.0f * r;
                    arm->wristFlex -= 15.0f * raise.at(t - 0.2f);
                }
                p.chest.x -= 8.0f * r;
                p.head.x -= 10.0f * raise.at(t - 0.08f);
                p.spine.z += 7.0f * lean.at(t);
                p.chest.z += 6.0f * lean.at(t - 0.1f);
                // The hips and both feet rise by the same 0.028, so the feet lift with the body.
                // Each toe changes by the opposite 28 to its foot pitch.
                p.hips.y += 0.028f * rise.at(t);
                p.leftLeg.foot.y += 0.028f * rise.at(t);
                p.rightLeg.foot.y += 0.028f * rise.at(t);
                p.leftLeg.footPitch -= 28.0f * rise.at(t);
                p.rightLeg.footPitch -= 28.0f * rise.at(t);
                p.leftLeg.toe += 28.0f * rise.at(t);
                p.rightLeg.toe += 28.0f * rise.at(t);
                return p;
            }};
}

// This clip uses the feminine stance only. tuck runs from 1.0 to 2.4 s, mostly while lift holds
// the hand up (1.0–2.0 s), so the wrist sweep happens beside the face.
Clip hairTuck()
{
    const float d = 3.5f;
    Track lift, tuck;
    lift.key(0.0f, 0.0f).key(0.3f, 0.0f).key(1.0f, 1.0f).key(2.0f, 1.0f).key(2.9f, 0.0f).key(d, 0.0f);
    tuck.key(0.0f, 0.0f).key(1.0f, 0.0f).key(1.6f, 1.0f).key(2.0f, 1.0f).key(2.4f, 0.0f);
    return {"F_Idle_Hair_Tuck", "Female", "Idle", d, [=](float t) {
                Pose p = Motion::stance(true);
                Motion::breathe(p, t, 3.5f);
                const float l = lift.at(t);
                // The right hand comes up beside the face and sweeps back.
                p.right.down += (10.0f - p.right.down) * l;
                p.right.forward += (38.0f - p.right.forward) * l;
                p.right.elbow += (135.0f - p.right.elbow) * lift.at(t - 0.08f);
                p.right.twist += 35.0f * l;
                p.right.wristFlex += -10.0f * l + 25.0f * tuck.at(t);
                p.right.curl += (0.15f - p.right.curl) * l;
                p.right.forearmTwist += -30.0f * tuck.at(t);
                p.head.z -= 8.0f * lift.at(t - 0.1f);
                p.head.y -= 6.0f * l;
                p.chest.z -= 2.0f * l;
                return p;
            }};
}

// This clip uses the masculine stance and the left arm. The glance starts at 0.8 s, shortly before
// lift reaches 1 at 1.0 s, and is over by 2.7 s, before the arm is down at 3.1 s.
Clip checkWatch()
{
    const float d = 3.5f;
    Track lift, look;
    lift.key(0.0f, 0.0f).key(0.3f, 0.0f).key(1.0f, 1.0f).key(2.3f, 1.0f).key(3.1f, 0.0f).key(d, 0.0f);
    look.key(0.0f, 0.0f).key(0.8f, 0.0f).key(1.2f, 1.0f).key(2.2f, 1.0f).key(2.7f, 0.0f);
    return {"M_Idle_Check_Watch", "Male", "Idle", d, [=](float t) {
                Pose p = Motion::stance(false);
                Motion::breathe(p, t, 3.5f);
                const float l = lift.at(t);
                // The left wrist comes up in front of the chest; a glance down.
                p.left.down += (62.0f - p.left.down) * l;
                p.left.forward += (40.0f - p.left.forward) * l;
                p.left.elbow += (105.0f - p.left.elbow) * lift.at(t - 0.06f);
                p.left.forearmTwist += -55.0f * l;
                p.left.twist += -20.0f * l;
                p.head.x += 18.0f * look.at(t);
                p.head.y += 12.0f * look.at(t);
                p.neck.x += 6.0f * look.at(t - 0.05f);
                p.chest.y += 5.0f * l;
                return p;
            }};
}
} // namespace

namespace ClipLibrary {

// Three entries share one name, one per folder, and differ only in base stance and sway (1.2, 0.6,
// 0.8). Then come three idles for each stance and two single-stance ones, eleven clips appended in
// all.
void addIdles(std::vector<Clip> &clips)
{
    // The default idle, which every avatar asks for by this one name.
    clips.push_back({"F_Standing_Idle_001", "Female", "Idle", 4.0f,
                     [](float t) { return standingIdle(Motion::stance(true), t, 1.2f); }});
    clips.push_back({"F_Standing_Idle_001", "Male", "Idle", 4.0f,
                     [](float t) { return standingIdle(Motion::stance(false), t, 0.6f); }});
    clips.push_back({"F_Standing_Idle_001", "Universal", "Idle", 4.0f,
                     [](float t) { return standingIdle(Motion::neutralStance(), t, 0.8f); }});
    for (const bool feminine : {true, false}) {
        clips.push_back(lookAround(feminine));
        clips.push_back(weightShift(feminine));
        clips.push_back(stretch(feminine));
    }
    clips.push_back(hairTuck());
    clips.push_back(checkWatch());
}

} // namespace ClipLibrary
