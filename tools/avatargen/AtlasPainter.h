#pragma once

#include "tools/assetkit/Image.h"
#include "tools/avatargen/AvatarStyle.h"
#include "tools/avatargen/EyeBuilder.h"
#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/HeadBuilder.h"

// Paints the avatar's texture atlas (see AtlasLayout): skin with lips,
// blush, brows and freckles on the face, the eyes' irises, plain cells and
// cloth patterns.
class AtlasPainter
{
public:
    AtlasPainter(const AvatarStyle &style, const FaceRig &rig, const HeadBuilder &head);

    assetkit::Image paint() const;

private:
    void paintFace(assetkit::Image &atlas) const;
    void paintEye(assetkit::Image &atlas) const;
    void paintCells(assetkit::Image &atlas) const;

    const AvatarStyle &m_style;
    const FaceRig &m_rig;
    const HeadBuilder &m_head;
};
