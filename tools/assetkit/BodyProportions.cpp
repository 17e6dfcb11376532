/*
 * Gives the two builds. Masculine is the struct's defaults with only its name set. Feminine sets
 * isFeminine and overrides the upper spine joints, head, eyes, arms and flesh radii, but keeps
 * hipsY, upLegY, kneeY, ankleY and armDownDegrees, so both builds share the hip height, the leg
 * joint heights and the arm angle.
 */
#include "tools/assetkit/BodyProportions.h"

namespace assetkit {

BodyProportions BodyProportions::masculine()
{
    BodyProportions body;
    body.name = "masculine";
    return body;
}

BodyProportions BodyProportions::feminine()
{
    BodyProportions body;
    body.name = "feminine";
    // Only this builder sets the flag; masculine keeps the default false.
    body.isFeminine = true;
    body.spine1Y = 1.155f;
    body.spine2Y = 1.26f;
    body.neckY = 1.43f;
    body.headY = 1.495f;
    body.headCenter = {0.0f, 1.598f, 0.012f};
    body.headRadii = {0.093f, 0.103f, 0.097f};
    body.jawWidth = 0.74f;
    body.chinDrop = 0.004f;
    body.eyeCenter = {0.036f, 1.593f, 0.088f};
    body.eyeRadius = 0.0200f;
    body.clavicleX = 0.028f;
    body.shoulderX = 0.163f;
    body.shoulderY = 1.40f;
    body.upperArmLength = 0.255f;
    body.foreArmLength = 0.235f;
    body.palmLength = 0.078f;
    body.fingerScale = 0.92f;
    body.upLegX = 0.092f;
    body.neckRadius = 0.040f;
    body.chestRadii = {0.128f, 0.105f, 0.098f};
    body.waistRadii = {0.105f, 0.095f, 0.080f};
    body.pelvisRadii = {0.150f, 0.105f, 0.105f};
    body.shoulderRadius = 0.048f;
    body.upperArmRadius = 0.037f;
    body.elbowRadius = 0.031f;
    body.wristRadius = 0.024f;
    body.thighRadius = 0.080f;
    body.kneeRadius = 0.047f;
    body.calfRadius = 0.050f;
    body.ankleRadius = 0.031f;
    return body;
}

} // namespace assetkit
