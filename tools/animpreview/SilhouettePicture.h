#pragma once

#include "tools/animpreview/PosedAvatar.h"
#include "tools/assetkit/Image.h"

// A pose's silhouette as the animation cards show it: a square picture, the
// figure opaque black, everything else transparent, the figure as large as
// the margin allows and centred. The views paint the shape in their text
// colour, so only the alpha matters.
class SilhouettePicture
{
public:
    static constexpr int size = 200;     // pixels; the cards draw it at 100 and 48 points
    static constexpr int margin = 8;     // pixels left clear on every side
    static constexpr int supersample = 4; // per axis, for smooth edges

    // An empty picture for a surface without triangles.
    static assetkit::Image render(const PosedAvatar::Surface &surface);
};
