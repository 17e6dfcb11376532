// Gestures: what the avatar does with its body while it talks (Expression)
// and a few small performances (Other). Each starts and ends near the
// standing pose, so one can follow another without a jump.

#include "tools/animgen/ClipLibrary.h"
#include "tools/animgen/Motion.h"
#include "tools/animgen/Track.h"

#include <cmath>

using Motion::folder;
using Motion::prefix;
using Motion::wave;

namespace {
// Moves an arm part of the way towards another arm pose.
void blendArm(ArmPose &arm, const ArmPose &to, float amount)
{
    // Each field moves by amount times its gap to the target, so 0 keeps the arm as it is, 1 lands
    // exactly on to, and values between give a straight-line mix.
    const auto mix = [amount](float &a, float b) { a += (b - a) * amount; };
    mix(arm.shrug, to.shrug);
    mix(arm.reach, to.reach);
    mix(arm.down, to.down);
    mix(arm.forward, to.forward);
    mix(arm.twist, to.twist);
    mix(arm.elbow, to.elbow);
    mix(arm.forearmTwist, to.forearmTwist);
    mix(arm.wristFlex, to.wristFlex);
    mix(arm.wristSide, to.wristSide);
    mix(arm.curl, to.curl);
    mix(arm.thumb, to.thumb);
    mix(arm.spread, to.spread);
    // A negative target indexCurl leaves the arm's own value alone. Otherwise it starts from the
    // curl just blended above, not from the old indexCurl. Example: curl 0.32 blended halfway
    // toward curl 0.75 with indexCurl 0.35 gives curl 0.535, then indexCurl 0.535 + (0.35 − 0.535)
    // × 0.5 = 0.4425.
    if (to.indexCurl >= 0.0f)
        arm.indexCurl = arm.curl + (to.indexCurl - arm.curl) * amount;
}

// The hand held in front, palm up and open, as when explaining.
ArmPose presenting()
{
    ArmPose arm;
    arm.down = 68.0f;
    arm.forward = 42.0f;
    arm.elbow = 78.0f;
    arm.twist = 10.0f;
    arm.forearmTwist = 75.0f;
    arm.wristFlex = -10.0f;
    arm.curl = 0.12f;
    arm.thumb = 0.05f;
    arm.spread = 10.0f;
    return arm;
}

// One hand explains: it comes up, makes three small beats and settles.
Clip explain(bool feminine)
{
    // Every track here is back at 0 by d, and breathe uses a period equal to d (3 s). So t = 0 and
    // t = d both give the plain stance, and the clip can follow or precede another without a jump.
    constexpr float d = 3.0f;
    Track up, beats, lean;
    up.key(0.0f, 0.0f).key(0.45f, 1.0f).key(2.3f, 1.0f).key(d, 0.0f);
    beats.key(0.0f, 0.0f).key(0.5f, 0.0f).flow(0.8f, 1.0f).flow(1.1f, 0.2f).flow(1.4f, 1.0f).flow(1.7f, 0.1f).key(2.0f, 0.8f).key(2.4f, 0.0f);
    lean.key(0.0f, 0.0f).key(0.6f, 1.0f).key(2.2f, 1.0f).key(d, 0.0f);
    // [=] copies the local Tracks into the returned function, so it keeps working after explain
    // returns; the other clips rely on the same capture.
    return {prefix(feminine) + "Talk_Explain", folder(feminine), "Expression", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 3.0f, 0.7f);
                // Feminine clips gesture with the right arm and masculine ones with the left. The
                // chest and head signs below flip to match.
                ArmPose &arm = feminine ? p.right : p.left;
                const float u = up.at(t);
                // The blend weight is read 0.04 s earlier than u, so the arm lags slightly behind
                // the curve that scales the beats.
                blendArm(arm, presenting(), up.at(t - 0.04f));
                // Multiplying by u keeps the beats at zero while the arm is down. With u at 1, a
                // beat value of 1 bends the elbow 14 further, and 0.2 bends it only 2.8.
                arm.elbow += 14.0f * beats.at(t) * u;
                // The wrist reads the same beats 0.06 s late and the head 0.1 s late, so each beat
                // ripples out from the elbow.
                arm.wristFlex += 12.0f * beats.at(t - 0.06f) * u;
                p.chest.x += 3.0f * lean.at(t);
                p.chest.y += (feminine ? -6.0f : 6.0f) * lean.at(t - 0.05f);
                p.head.x += 4.0f * beats.at(t - 0.1f) * u - 2.0f * lean.at(t);
                p.head.z += (feminine ? 5.0f : -4.0f) * lean.at(t - 0.1f);
                return p;
            }};
}

// Both hands open out, palms up, and come back: "you see?"
Clip openPalms(bool feminine)
{
    constexpr float d = 3.0f;
    Track out, push;
    out.key(0.0f, 0.0f).key(0.5f, 0.7f).key(1.1f, 1.0f).key(2.1f, 0.9f).key(d, 0.0f);
    push.key(0.0f, 0.0f).key(0.6f, 0.0f).flow(1.0f, 1.0f).flow(1.5f, 0.3f).key(1.9f, 0.8f).key(2.5f, 0.0f);
    return {prefix(feminine) + "Talk_Open_Palms", folder(feminine), "Expression", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 3.0f, 0.7f);
                const float o = out.at(t);
                // Both arms get the same open target, but the right reads out 0.06 s late so the
                // hands do not move in lockstep.
                for (const bool right : {false, true}) {
                    ArmPose &arm = right ? p.right : p.left;
                    ArmPose open = presenting();
                    open.forward = 30.0f;
                    open.down = 62.0f;
                    blendArm(arm, open, out.at(t - (right ? 0.06f : 0.0f)));
                    // Push is scaled by o so it only acts once the hands are out. At push 1 and o
                    // 1, each arm's forward drops 12 and its elbow 16, and both shoulders rise 6
                    // below.
                    arm.forward -= 12.0f * push.at(t) * o;
                    arm.elbow -= 16.0f * push.at(t) * o;
                }
                p.chest.x -= 4.0f * push.at(t - 0.05f);
                p.head.x -= 5.0f * push.at(t - 0.1f);
                p.head.z += (feminine ? 6.0f : 3.0f) * o;
                p.left.shrug += 6.0f * push.at(t);
                p.right.shrug += 6.0f * push.at(t);
                return p;
            }};
}

// Two nods with the eyebrows' worth of body: the chest dips after the head.
Clip nod()
{
    constexpr float d = 2.0f;
    Track head;
    // These are absolute head pitch values, not weights. A small −3 comes before the first 12
    // peak, then a second peak of 10, and the head is back at 0 by 1.35 s, leaving the rest of the
    // clip still.
    head.key(0.0f, 0.0f).key(0.25f, -3.0f).flow(0.5f, 12.0f).flow(0.78f, -2.0f).flow(1.05f, 10.0f).key(1.35f, -1.0f).key(d, 0.0f);
    return {"Expression_Nod", "Universal", "Expression", d, [=](float t) {
                Pose p = Motion::neutralStance();
                Motion::breathe(p, t, 2.0f, 0.6f);
                p.head.x += head.at(t);
                // Neck and chest take 40% and 25% of the head value, with growing delays, so the
                // nod travels down the body.
                p.neck.x += 0.4f * head.at(t - 0.05f);
                p.chest.x += 0.25f * head.at(t - 0.1f);
                // Head pitch turns into a hip drop: at the 12 peak the hips go down 0.0015 × 12 /
                // 12 × 3 = 0.0045.
                p.hips.y -= 0.0015f * head.at(t - 0.12f) / 12.0f * 3.0f;
                return p;
            }};
}

// Both shoulders rise by up to 16 while the hands blend toward a wider, lower presenting pose. The
// up curve only reaches 0.2 by 0.35 s, then climbs to 1 by 0.6 s, and both curves are at 0 before
// d.
Clip shrug()
{
    constexpr float d = 2.2f;
    Track up, palms;
    up.key(0.0f, 0.0f).key(0.35f, 0.2f).key(0.6f, 1.0f).key(1.2f, 1.0f).key(1.8f, 0.0f).key(d, 0.0f);
    palms.key(0.0f, 0.0f).key(0.55f, 1.0f).key(1.3f, 1.0f).key(1.9f, 0.0f);
    return {"Expression_Shrug", "Universal", "Expression", d, [=](float t) {
                Pose p = Motion::neutralStance();
                const float u = up.at(t);
                const float o = palms.at(t);
                // The right hand reads palms 0.04 s late. At full weight the blend gives forward
                // 18, and the extra pull below leaves 18 − 8 = 10.
                for (const bool right : {false, true}) {
                    ArmPose &arm = right ? p.right : p.left;
                    arm.shrug += 16.0f * u;
                    ArmPose open = presenting();
                    open.down = 70.0f;
                    open.forward = 18.0f;
                    open.elbow = 85.0f;
                    blendArm(arm, open, palms.at(t - (right ? 0.04f : 0.0f)));
                    arm.forward -= 8.0f * o;
                }
                // The head tilt lags the shoulders by 0.06 s and reaches 9 at the hold.
                p.head.z += 9.0f * up.at(t - 0.06f);
                p.head.x -= 3.0f * u;
                p.chest.x -= 3.0f * u;
                p.hips.y += 0.004f * u;
                return p;
            }};
}

// A hand to the chin, a look up and aside, then back.
Clip thinking(bool feminine)
{
    // lift holds 1 from 0.7 to 2.6 s. look dips to 0.8 at 1.6 s between two full looks, so the
    // gaze wanders while the hand stays at the chin.
    constexpr float d = 3.5f;
    Track lift, look;
    lift.key(0.0f, 0.0f).key(0.7f, 1.0f).key(2.6f, 1.0f).key(d, 0.0f);
    look.key(0.0f, 0.0f).key(0.9f, 1.0f).key(1.6f, 0.8f).key(2.4f, 1.0f).key(3.2f, 0.0f);
    return {prefix(feminine) + "Thinking", folder(feminine), "Expression", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 3.5f, 0.7f);
                ArmPose chin;
                chin.down = 62.0f;
                chin.forward = 52.0f;
                chin.elbow = 138.0f;
                chin.twist = 5.0f;
                chin.forearmTwist = 35.0f;
                chin.wristFlex = 25.0f;
                chin.curl = 0.75f;
                // The index finger gets a lower curl than the rest (0.35 against 0.75); blendArm
                // applies it only because it is not negative.
                chin.indexCurl = 0.35f;
                chin.thumb = 0.2f;
                // The chin hand is the right one for both variants, which differ only in base
                // stance and name.
                ArmPose &arm = p.right;
                blendArm(arm, chin, lift.at(t));
                // The other arm folds under it.
                ArmPose fold;
                fold.down = 72.0f;
                fold.forward = 40.0f;
                fold.elbow = 105.0f;
                fold.forearmTwist = 20.0f;
                fold.curl = 0.45f;
                // The folding arm trails the chin arm by 0.08 s.
                blendArm(p.left, fold, lift.at(t - 0.08f));
                p.head.y -= 14.0f * look.at(t);
                p.head.x -= 10.0f * look.at(t - 0.05f);
                p.head.z += 6.0f * look.at(t - 0.1f);
                p.chest.y += 4.0f * lift.at(t);
                p.pelvis.z += 2.0f * lift.at(t);
                return p;
            }};
}

// A friendly wave: the hand comes up and swings from the elbow.
Clip waveHello(bool feminine)
{
    constexpr float d = 2.5f;
    Track up;
    up.key(0.0f, 0.0f).key(0.45f, 1.0f).key(1.9f, 1.0f).key(d, 0.0f);
    return {prefix(feminine) + "Wave", folder(feminine), "Expression", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                Motion::breathe(p, t, 2.5f, 0.6f);
                const float u = up.at(t);
                ArmPose hi;
                hi.down = -10.0f;
                hi.forward = 20.0f;
                hi.elbow = 55.0f;
                hi.twist = 70.0f;
                hi.forearmTwist = 10.0f;
                hi.curl = 0.06f;
                hi.thumb = 0.0f;
                hi.spread = 10.0f;
                ArmPose &arm = p.right;
                blendArm(arm, hi, up.at(t - 0.03f));
                // A 0.5 s sine gives two swings a second. The window fades it in over 0.35–0.6 s,
                // as the arm arrives, and out over 1.75–2.0 s, just before up starts dropping at
                // 1.9 s.
                const float swing = wave(t, 0.5f, -0.1f) * Motion::window(t, 0.35f, 2.0f, 0.25f);
                arm.elbow += 16.0f * swing;
                // The wrist uses phase −0.2 against the elbow's −0.1, so it follows the elbow by a
                // tenth of a period, 0.05 s.
                arm.wristSide += 14.0f * wave(t, 0.5f, -0.2f) * Motion::window(t, 0.35f, 2.0f, 0.25f);
                p.chest.z += 3.0f * u;
                p.chest.y -= 6.0f * u;
                p.head.z -= (feminine ? 7.0f : 4.0f) * up.at(t - 0.08f);
                p.head.x -= 3.0f * u;
                return p;
            }};
}

// A curious tilt of the head, as when listening.
Clip headTilt()
{
    // Tilt rises over 0.6 s, holds to 1.7 s and returns by d. Each later part reads it 0.05 to
    // 0.15 s late, so the tilt starts at the head and ends at the left shoulder.
    constexpr float d = 2.5f;
    Track tilt;
    tilt.key(0.0f, 0.0f).key(0.6f, 1.0f).key(1.7f, 1.0f).key(d, 0.0f);
    return {"Expression_Head_Tilt", "Universal", "Expression", d, [=](float t) {
                Pose p = Motion::neutralStance();
                Motion::breathe(p, t, 2.5f, 0.7f);
                p.head.z += 13.0f * tilt.at(t);
                p.head.y += 6.0f * tilt.at(t - 0.05f);
                p.neck.z += 4.0f * tilt.at(t - 0.05f);
                p.chest.z -= 2.0f * tilt.at(t - 0.1f);
                p.left.shrug += 3.0f * tilt.at(t - 0.15f);
                return p;
            }};
}

// The bend starts at 0.3 s, is full from 0.9 to 1.5 s and is over by 2.3 s. At full depth the
// pelvis, spine, chest and head add 12, 12, 14 and 10 of pitch (48 in all), each later than the
// part below it.
Clip bow()
{
    constexpr float d = 2.6f;
    Track down;
    down.key(0.0f, 0.0f).key(0.3f, 0.0f).key(0.9f, 1.0f).key(1.5f, 1.0f).key(2.3f, 0.0f).key(d, 0.0f);
    return {"Other_Bow", "Universal", "Other", d, [=](float t) {
                Pose p = Motion::neutralStance();
                const float b = down.at(t);
                p.pelvis.x += 12.0f * b;
                p.spine.x += 12.0f * down.at(t - 0.04f);
                p.chest.x += 14.0f * down.at(t - 0.08f);
                p.head.x += 10.0f * down.at(t - 0.14f);
                p.hips.z -= 0.035f * b;
                // The arms swing forward 25 with a 0.1 s lag, so they follow the trunk rather than
                // lead it.
                for (ArmPose *arm : {&p.left, &p.right}) {
                    arm->forward += 25.0f * down.at(t - 0.1f);
                    arm->down += 6.0f * b;
                    arm->elbow += 10.0f * b;
                }
                return p;
            }};
}

// Clapping in front of the chest, four claps.
Clip clap(bool feminine)
{
    constexpr float d = 2.4f;
    Track up;
    up.key(0.0f, 0.0f).key(0.4f, 1.0f).key(1.9f, 1.0f).key(d, 0.0f);
    return {prefix(feminine) + "Clap", folder(feminine), "Other", d, [=](float t) {
                Pose p = Motion::stance(feminine);
                const float u = up.at(t);
                // Hands meet on each beat: sharp in, soft out.
                const float phase = std::fmod(std::max(0.0f, t - 0.45f), 0.36f) / 0.36f;
                // cos^8 is 1 at both ends of a cycle and near 0 in the middle, so apart is 0 when
                // the hands meet and up to 1 between. Phase 0.5 gives window × 1 and phase 0.1
                // about window × 0.33. The hands meet at 0.81, 1.17, 1.53 and 1.89 s, the four
                // claps, before the window closes at 1.95 s.
                const float apart = Motion::window(t, 0.4f, 1.95f, 0.15f) * (1.0f - std::pow(std::cos(phase * Motion::pi), 8.0f));
                for (const bool right : {false, true}) {
                    ArmPose &arm = right ? p.right : p.left;
                    ArmPose together;
                    together.down = 70.0f;
                    together.forward = 62.0f;
                    together.elbow = 95.0f;
                    together.twist = -40.0f;
                    together.forearmTwist = 20.0f;
                    together.curl = 0.1f;
                    together.thumb = 0.0f;
                    blendArm(arm, together, up.at(t - (right ? 0.05f : 0.0f)));
                    arm.forward -= 16.0f * apart;
                }
                // The head bobs on a sine with the same 0.36 s period as the claps, inside the
                // same window.
                p.head.x += 3.0f * Motion::window(t, 0.4f, 1.95f, 0.15f) * wave(t, 0.36f);
                p.hips.y -= 0.004f * u;
                p.chest.x += 3.0f * u;
                return p;
            }};
}

// Only the right arm moves. It is up by 0.45 s (read 0.04 s late), holds until 1.6 s and is down
// again by d. The forward push is full only between 0.65 and 0.8 s.
Clip thumbsUp()
{
    constexpr float d = 2.2f;
    Track up;
    up.key(0.0f, 0.0f).key(0.45f, 1.0f).key(1.6f, 1.0f).key(d, 0.0f);
    return {"Other_Thumbs_Up", "Universal", "Other", d, [=](float t) {
                Pose p = Motion::neutralStance();
                const float u = up.at(t);
                ArmPose thumb;
                thumb.down = 74.0f;
                thumb.forward = 40.0f;
                thumb.elbow = 82.0f;
                thumb.twist = 8.0f;
                thumb.forearmTwist = 0.0f;
                thumb.curl = 1.0f;
                thumb.thumb = -0.6f;
                thumb.wristSide = 20.0f;
                blendArm(p.right, thumb, up.at(t - 0.04f));
                // A little push forward at the peak.
                p.right.forward += 6.0f * Motion::window(t, 0.45f, 1.0f, 0.2f);
                p.head.z -= 6.0f * up.at(t - 0.1f);
                p.head.x -= 4.0f * u;
                p.chest.y -= 5.0f * u;
                return p;
            }};
}
} // namespace

namespace ClipLibrary {

void addGestures(std::vector<Clip> &clips)
{
    // Appends without clearing: five gendered clips for each stance, feminine first, then five
    // universal ones, fifteen in all.
    for (const bool feminine : {true, false}) {
        clips.push_back(explain(feminine));
        clips.push_back(openPalms(feminine));
        clips.push_back(thinking(feminine));
        clips.push_back(waveHello(feminine));
        clips.push_back(clap(feminine));
    }
    clips.push_back(nod());
    clips.push_back(shrug());
    clips.push_back(headTilt());
    clips.push_back(bow());
    clips.push_back(thumbsUp());
}

} // namespace ClipLibrary
