/*
 * Builds the two preset avatar styles by filling a default AvatarStyle with a name and id, the
 * matching assetkit body preset, colours as RGB triples in 0 to 1, and a hair and bottom choice.
 */
#include "tools/avatargen/AvatarStyle.h"

AvatarStyle AvatarStyle::feminine()
{
    AvatarStyle style;
    style.name = "feminine";
    style.id = "6d7600000000000000000001";
    style.body = assetkit::BodyProportions::feminine();
    style.skin = {0.97f, 0.81f, 0.70f};
    style.lips = {0.90f, 0.54f, 0.52f};
    style.blush = {0.98f, 0.58f, 0.56f};
    style.hair = {0.47f, 0.25f, 0.13f};
    style.brows = {0.34f, 0.19f, 0.11f};
    style.iris = {0.50f, 0.32f, 0.14f};
    style.top = {0.97f, 0.58f, 0.48f};
    style.bottom = {0.22f, 0.30f, 0.52f};
    style.shoes = {0.96f, 0.95f, 0.93f};
    style.soles = {0.93f, 0.45f, 0.40f};
    style.hairStyle = Hair::Bob;
    style.bottomStyle = Bottom::Skirt;
    // Freckles are set only here; the masculine preset leaves the default false.
    style.freckles = true;
    return style;
}

AvatarStyle AvatarStyle::masculine()
{
    AvatarStyle style;
    style.name = "masculine";
    style.id = "6d7600000000000000000002";
    style.body = assetkit::BodyProportions::masculine();
    style.skin = {0.91f, 0.71f, 0.57f};
    style.lips = {0.84f, 0.57f, 0.50f};
    style.blush = {0.92f, 0.55f, 0.48f};
    style.hair = {0.21f, 0.15f, 0.11f};
    style.brows = {0.17f, 0.12f, 0.09f};
    style.iris = {0.27f, 0.44f, 0.58f};
    style.top = {0.18f, 0.56f, 0.56f};
    style.bottom = {0.21f, 0.27f, 0.40f};
    style.shoes = {0.94f, 0.93f, 0.90f};
    style.soles = {0.25f, 0.25f, 0.28f};
    // Short crop and trousers pair with the masculine body, as bob and skirt pair with the
    // feminine one.
    style.hairStyle = Hair::ShortCrop;
    style.bottomStyle = Bottom::Trousers;
    return style;
}
