/*
 * Picks the frame of a clip whose coarse silhouette differs most from its first frame. outline
 * projects a sample of the posed vertices through the preview view, centres them on their mean and
 * marks the grid cells they fall in. find poses the avatar at each frame, counts the cells that
 * differ from frame 0 and keeps the time of the largest count. It leaves the avatar posed at the
 * clip's last frame.
 */
#include "tools/animpreview/KeyMoment.h"

#include "tools/animpreview/PosedAvatar.h"
#include "tools/animpreview/PreviewView.h"

#include <cmath>
#include <vector>

namespace {
// A grid of 4 cm cells, 2.56 m across, centred on the figure's middle: room
// for arms raised above a jump.
constexpr int cells = 64;
// 64 cells × 0.04 m = 2.56 m.
constexpr float cellSize = 0.04f;
// Every few vertices sketch the figure well enough at that grid.
constexpr std::size_t vertexStride = 5;

std::vector<bool> outline(const PosedAvatar &avatar)
{
    const std::vector<glm::vec3> vertices = avatar.sampledVertices(vertexStride);
    std::vector<bool> grid(std::size_t(cells) * std::size_t(cells), false);
    if (vertices.empty())
        return grid;
    std::vector<glm::vec2> flat;
    flat.reserve(vertices.size());
    glm::vec2 middle(0.0f);
    for (const glm::vec3 &vertex : vertices) {
        flat.push_back(PreviewView::project(vertex));
        middle += flat.back();
    }
    // Centring on the mean means a figure that walks across the floor does not count as changed.
    middle /= float(flat.size());
    for (const glm::vec2 &point : flat) {
        // A point 0.1 m right of the middle lands at 0.1/0.04 + 32 = 34.5, in column 34.
        const glm::vec2 cell = (point - middle) / cellSize + float(cells) * 0.5f;
        // Points beyond the grid are dropped.
        if (cell.x < 0.0f || cell.y < 0.0f || cell.x >= float(cells) || cell.y >= float(cells))
            continue;
        grid[std::size_t(cell.y) * std::size_t(cells) + std::size_t(cell.x)] = true;
    }
    return grid;
}
} // namespace

double KeyMoment::find(PosedAvatar &avatar, const std::shared_ptr<const AnimationClip> &clip)
{
    avatar.pose(clip, 0.0);
    const std::vector<bool> start = outline(avatar);
    // A 1.5 s clip gives 45 frames, and the last one falls exactly at 1.5 s.
    const auto frames = int(std::floor(clip->duration() * framesPerSecond));
    double best = 0.0;
    int bestChange = 0;
    // Frame 0 is only the reference. It is returned only when no later frame changes a cell.
    for (int frame = 1; frame <= frames; ++frame) {
        const double time = double(frame) / framesPerSecond;
        avatar.pose(clip, time);
        const std::vector<bool> now = outline(avatar);
        int change = 0;
        for (std::size_t i = 0; i < now.size(); ++i)
            change += now[i] != start[i] ? 1 : 0;
        // The strict comparison keeps the earliest of equal frames.
        if (change > bestChange) {
            bestChange = change;
            best = time;
        }
    }
    return best;
}
