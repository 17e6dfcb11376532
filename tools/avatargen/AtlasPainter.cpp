/*
 * Fills the avatar's 1024 x 1024 atlas in three passes over one image that starts white: the face
 * region, the eye region, then the plain and cloth cells. These regions do not overlap, so the
 * order of the passes does not matter. The painter keeps references to the style, rig and head, so
 * they must outlive it; paint() only reads them. The face pass finds the 3D head point behind each
 * pixel by interpolating a coarse grid of facePoint samples. It then layers blush, freckles, lips
 * and brows by 3D distances and by the lip extent. The eye pass works purely from angles, and the
 * cell pass writes flat colours and grey multipliers.
 */
#include "tools/avatargen/AtlasPainter.h"

#include "tools/assetkit/Random.h"
#include "tools/avatargen/AtlasLayout.h"
#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
constexpr float pi = 3.14159265358979f;

glm::vec3 mix(glm::vec3 a, glm::vec3 b, float t)
{
    // Clamping t means summed weights above 1, such as two overlapping cheek blushes, saturate at
    // the target colour instead of overshooting it.
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

float gauss(glm::vec3 p, glm::vec3 centre, float radius)
{
    const glm::vec3 d = p - centre;
    return std::exp(-glm::dot(d, d) / (radius * radius));
}
} // namespace

AtlasPainter::AtlasPainter(const AvatarStyle &style, const FaceRig &rig, const HeadBuilder &head)
    : m_style(style), m_rig(rig), m_head(head)
{
}

assetkit::Image AtlasPainter::paint() const
{
    assetkit::Image atlas(AtlasLayout::size, AtlasLayout::size, glm::vec4(1.0f));
    paintFace(atlas);
    paintEye(atlas);
    paintCells(atlas);
    return atlas;
}

void AtlasPainter::paintFace(assetkit::Image &atlas) const
{
    // The face cell maps (phi, s) of the head's rings; look the skin points
    // up on a coarse grid of the same coordinates and interpolate.
    constexpr int gu = 256, gv = 160;
    // Holds 257 x 161 points; the extra column and row let the lookup below read i + 1 and j + 1
    // at the far edges.
    std::vector<glm::vec3> grid(std::size_t(gu + 1) * std::size_t(gv + 1));
    for (int j = 0; j <= gv; ++j) {
        const float v = 0.5f * float(j) / float(gv);
        // Inverts the layout's v = 0.5 sqrt(s / pi); for example, v = 0.25 gives s = pi * 0.25 ≈
        // 0.785.
        const float s = pi * (2.0f * v) * (2.0f * v);
        for (int i = 0; i <= gu; ++i)
            grid[std::size_t(j) * (gu + 1) + std::size_t(i)] = m_head.facePoint(s, 2.0f * pi * float(i) / float(gu));
    }

    // Brows: a curve through three points over each eye.
    std::array<std::vector<glm::vec3>, 2> brows;
    for (int k = 0; k < 2; ++k) {
        const glm::vec3 a = m_head.browPoint(0, k == 1), m = m_head.browPoint(1, k == 1), b = m_head.browPoint(2, k == 1);
        // Choosing the control point this way makes the quadratic Bézier pass through m at t =
        // 0.5, because 0.25a + 0.5 control + 0.25b equals m.
        const glm::vec3 control = 2.0f * m - 0.5f * (a + b);
        for (int i = 0; i <= 32; ++i) {
            const float t = float(i) / 32.0f;
            brows[std::size_t(k)].push_back((1 - t) * (1 - t) * a + 2 * (1 - t) * t * control + t * t * b);
        }
    }
    const bool feminine = m_style.body.isFeminine;
    const float browInner = feminine ? 0.0042f : 0.0058f;
    const float browOuter = feminine ? 0.0016f : 0.0026f;

    std::vector<glm::vec3> freckles;
    if (m_style.freckles) {
        assetkit::Random random(7);
        const glm::vec3 eye = m_rig.eyeCentre(false);
        for (int i = 0; i < 22; ++i) {
            const float x = float(random.range(-0.055, 0.055));
            // Freckles sit a little below the eye and rise with distance from the midline (slope
            // 0.12). Candidates within 0.006 of the midline are skipped, so fewer than 22 may
            // survive.
            const float y = eye.y - 0.024f + float(random.range(-0.010, 0.008)) + std::abs(x) * 0.12f;
            if (std::abs(x) < 0.006f)
                continue;
            // Each candidate is turned into a direction from the rig's centre, and surface()
            // projects it onto the skin.
            const glm::vec3 direction = glm::normalize(glm::vec3(x, y, m_rig.centre().z + 0.1f) - m_rig.centre());
            freckles.push_back(m_rig.surface(direction));
        }
    }
    const glm::vec3 cheeks[2] = {m_head.cheekPoint(false), m_head.cheekPoint(true)};
    const glm::vec3 browCentres[2] = {m_head.browPoint(1, false), m_head.browPoint(1, true)};
    // Pixels farther than 0.09 from this midpoint between the cheeks skip the freckle loop
    // entirely.
    const glm::vec3 freckleCentre = 0.5f * (cheeks[0] + cheeks[1]);
    const glm::vec3 noseTip = m_rig.surface(glm::normalize(glm::vec3(0.0f, m_rig.body().eyeCenter.y - 0.032f, 0.2f) - m_rig.centre()));

    const int width = AtlasLayout::size;
    const int height = AtlasLayout::size / 2;
    for (int y = 0; y < height; ++y) {
        const float v = (float(y) + 0.5f) / float(AtlasLayout::size);
        const float s = pi * (2.0f * v) * (2.0f * v);
        // The clamp keeps j at most gv - 1, so row j + 1 exists in the grid.
        const float gy = std::min(v / 0.5f * float(gv), float(gv) - 0.001f);
        const int j = int(gy);
        const float fy = gy - float(j);
        for (int x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width);
            const float phi = 2.0f * pi * u;
            const float gx = u * float(gu);
            const int i = std::min(int(gx), gu - 1);
            const float fx = gx - float(i);
            const auto at = [&](int a, int b) { return grid[std::size_t(b) * (gu + 1) + std::size_t(a)]; };
            // Bilinear blend of the four surrounding grid points, giving the approximate 3D skin
            // point under this pixel.
            const glm::vec3 p = (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy)
                + (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;

            glm::vec3 colour = m_style.skin;
            // Cheeks and nose tip flush a little.
            const float blush = 0.42f * (gauss(p, cheeks[0], 0.021f) + gauss(p, cheeks[1], 0.021f))
                + 0.18f * gauss(p, noseTip, 0.009f);
            colour = mix(colour, m_style.blush, blush);
            // Iterates either the freckle list or an empty vector, depending on distance. Each
            // freckle adds up to 0.16: full strength within 0.0006 and none beyond 0.0013.
            for (const glm::vec3 &freckle : glm::length(p - freckleCentre) < 0.09f ? freckles : std::vector<glm::vec3>{})
                colour = mix(colour, m_style.brows, 0.16f * sdf::smoothstep(0.0013f, 0.0006f, glm::length(p - freckle)));
            // Lips, with a darker line where they meet.
            const float extent = m_head.lipExtent(phi);
            // This term is near 1 only where phi is close to 0 or pi. There it cuts lip colour by
            // up to 55%, softening the mouth corners.
            const float corner = std::pow(std::abs(std::cos(phi)), 12.0f);
            // Colour is full where s / extent < 0.62 and fades to 0 at 0.92. For example, at 0.77
            // the smoothstep is 0.5, so away from the corners lips = 0.425.
            const float lips = (1.0f - sdf::smoothstep(0.62f, 0.92f, s / extent)) * (1.0f - 0.55f * corner) * 0.85f;
            colour = mix(colour, m_style.lips, lips);
            // The darkening is strongest at s = 0 and gone once s / extent reaches 0.16, which
            // draws the line where the lips meet.
            colour = mix(colour, m_style.lips * 0.72f, lips * (1.0f - sdf::smoothstep(0.0f, 0.16f, s / extent)));
            // Brows.
            for (int k = 0; k < 2; ++k) {
                const auto &curve = brows[std::size_t(k)];
                // A cheap distance test against the brow's middle point avoids the 32-segment
                // search for most pixels.
                if (glm::length(p - browCentres[k]) > 0.045f)
                    continue;
                float best = 1.0f;
                float at = 0.0f;
                // Finds the nearest point on the sampled curve and its position along it, from 0
                // to 1. Distances of 1.0 or more leave at = 0.
                for (std::size_t c = 0; c + 1 < curve.size(); ++c) {
                    const glm::vec3 a = curve[c], b = curve[c + 1];
                    const float t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
                    const float d = glm::length(p - (a + (b - a) * t));
                    if (d < best) {
                        best = d;
                        at = (float(c) + t) / float(curve.size() - 1);
                    }
                }
                // The half-width tapers with at^1.3. For example, at = 0.5 gives 0.5^1.3 ≈ 0.41,
                // so a feminine brow's half-width is 0.0042 - 0.0026 * 0.41 ≈ 0.0031.
                const float half = browInner + (browOuter - browInner) * std::pow(at, 1.3f);
                // Strength is 0.65 at the very tips and rises to 1.0 once at is between 0.06 and
                // 0.9.
                const float ends = sdf::smoothstep(0.0f, 0.06f, at) * sdf::smoothstep(1.0f, 0.9f, at) * 0.35f + 0.65f;
                colour = mix(colour, m_style.brows, sdf::smoothstep(half, half * 0.55f, best) * ends);
            }
            atlas.set(x, y, glm::vec4(colour, 1.0f));
        }
    }
}

void AtlasPainter::paintEye(assetkit::Image &atlas) const
{
    // These bounds give the eye cell x in [0, 512) and y in [512, 768): 256 rows covering 180
    // degrees of theta, and 512 columns covering 2 pi of phi.
    const int x0 = int(AtlasLayout::eyeLow.x * AtlasLayout::size), x1 = int(AtlasLayout::eyeHigh.x * AtlasLayout::size);
    const int y0 = int(AtlasLayout::eyeLow.y * AtlasLayout::size), y1 = int(AtlasLayout::eyeHigh.y * AtlasLayout::size);
    const glm::vec3 sclera(0.97f, 0.96f, 0.94f);
    for (int y = y0; y < y1; ++y) {
        const float theta = 180.0f * (float(y - y0) + 0.5f) / float(y1 - y0); // degrees from the pupil
        for (int x = x0; x < x1; ++x) {
            const float phi = 2.0f * pi * (float(x - x0) + 0.5f) / float(x1 - x0);
            // The sclera darkens by up to 8% between 60 and 110 degrees from the pupil.
            glm::vec3 colour = sclera * (1.0f - 0.08f * sdf::smoothstep(60.0f, 110.0f, theta));
            const float iris = EyeBuilder::irisDegrees;
            if (theta < iris + 2.0f) {
                // Iris: darker rim, lighter ring round the pupil, fine fibres.
                const float r = theta / iris;
                const float fibres = 0.5f + 0.5f * std::sin(phi * 23.0f) * std::sin(phi * 7.0f + 1.3f);
                glm::vec3 irisColour = m_style.iris * (0.75f + 0.45f * sdf::smoothstep(0.95f, 0.45f, r));
                irisColour *= 0.92f + 0.14f * fibres;
                irisColour = mix(irisColour, m_style.iris * 0.35f, sdf::smoothstep(0.80f, 1.0f, r));
                colour = mix(irisColour, colour, sdf::smoothstep(iris - 1.0f, iris + 2.0f, theta));
            }
            colour = mix(glm::vec3(0.05f, 0.04f, 0.05f), colour, sdf::smoothstep(EyeBuilder::pupilDegrees - 1.0f, EyeBuilder::pupilDegrees + 1.0f, theta));
            // Two catch-lights (upper left and lower right as seen).
            const auto spot = [&](float atPhi, float atTheta, float size) {
                // Compares the two directions projected onto the plane across the eye's axis, (sin
                // theta cos phi, sin theta sin phi). The spot's size is therefore a chord
                // distance, not an angle.
                const float a = std::sin(glm::radians(theta)) * std::cos(phi) - std::sin(glm::radians(atTheta)) * std::cos(atPhi);
                const float b = std::sin(glm::radians(theta)) * std::sin(phi) - std::sin(glm::radians(atTheta)) * std::sin(atPhi);
                return sdf::smoothstep(size, size * 0.6f, std::sqrt(a * a + b * b));
            };
            // The two catch-lights sit half a turn apart in phi (0.75 pi and 1.75 pi). The first
            // is larger and brighter than the second.
            colour = mix(colour, glm::vec3(1.0f), spot(pi * 0.75f, 21.0f, 0.085f) * 0.95f);
            colour = mix(colour, glm::vec3(1.0f), spot(pi * 1.75f, 24.0f, 0.04f) * 0.8f);
            atlas.set(x, y, glm::vec4(colour, 1.0f));
        }
    }
}

void AtlasPainter::paintCells(assetkit::Image &atlas) const
{
    const auto fill = [&](glm::vec2 centre, glm::vec3 colour) {
        // Each cell is a 128-pixel square, which is 0.125 of the atlas, centred on its layout
        // point; 0.0625 is half of that width.
        const int x0 = int((centre.x - 0.0625f) * AtlasLayout::size), y0 = int((centre.y - 0.0625f) * AtlasLayout::size);
        for (int y = y0; y < y0 + 128; ++y)
            for (int x = x0; x < x0 + 128; ++x)
                atlas.set(x, y, glm::vec4(colour, 1.0f));
    };
    fill(AtlasLayout::skin, m_style.skin);
    fill(AtlasLayout::white, glm::vec3(1.0f));
    // Cloth patterns are light multipliers of the garment's colour.
    const auto pattern = [&](glm::vec2 low, glm::vec2 high, auto shade) {
        for (int y = int(low.y * AtlasLayout::size); y < int(high.y * AtlasLayout::size); ++y)
            for (int x = int(low.x * AtlasLayout::size); x < int(high.x * AtlasLayout::size); ++x)
                atlas.set(x, y, glm::vec4(glm::vec3(shade(x, y)), 1.0f));
    };
    // The knit value stays in [0.93, 1.0]. Ribs repeat every 3 pixels across, and rows repeat
    // every 6 pixels down, with a phase that shifts by x % 3.
    pattern(AtlasLayout::knitLow, AtlasLayout::knitHigh, [](int x, int y) {
        const float rib = 0.5f + 0.5f * std::sin(float(x) * 2.0f * pi / 3.0f);
        const float row = 0.5f + 0.5f * std::sin(float(y) * 2.0f * pi / 6.0f + float(x % 3));
        return 0.93f + 0.05f * rib + 0.02f * row;
    });
    pattern(AtlasLayout::twillLow, AtlasLayout::twillHigh, [](int x, int y) {
        // Diagonal stripes repeat every 4 pixels along x + y, giving values in [0.90, 1.0].
        const float diagonal = 0.5f + 0.5f * std::sin(float(x + y) * 2.0f * pi / 4.0f);
        return 0.90f + 0.10f * diagonal;
    });
}
