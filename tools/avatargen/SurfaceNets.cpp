/*
 * Builds a triangle mesh of the zero level of a distance function over an axis-aligned box in
 * three passes. It samples coarse block centres, then every grid point, taking the real field
 * value only near the surface. It then places one vertex in each cell whose corners change sign
 * and joins the four vertices around each sign-changing grid edge into two triangles. The lookup
 * from cell index to vertex index is the only state shared between the vertex pass and the
 * triangle pass, so the vertex pass must finish first.
 */
#include "tools/avatargen/SurfaceNets.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <functional>
#include <unordered_map>

// Central differences with six field calls per call; `step` is half the spacing between the two
// samples on each axis, and a flat or constant field returns a zero vector.
glm::vec3 SurfaceNets::gradient(const Field &field, glm::vec3 p, float step)
{
    const glm::vec3 dx(step, 0.0f, 0.0f);
    const glm::vec3 dy(0.0f, step, 0.0f);
    const glm::vec3 dz(0.0f, 0.0f, step);
    return glm::vec3(field(p + dx) - field(p - dx), field(p + dy) - field(p - dy), field(p + dz) - field(p - dz))
        / (2.0f * step);
}

SurfaceNets::Result SurfaceNets::mesh(const Field &field, glm::vec3 low, glm::vec3 high, float cellSize,
                                      const Field &normalField)
{
    // Counts grid points, not cells. For example, a span of 2 with cellSize 0.25 gives ceil(8) + 1
    // = 9 points and 8 cells; a span that is not a whole number of cells is rounded up past
    // `high`.
    const int nx = int(std::ceil((high.x - low.x) / cellSize)) + 1;
    const int ny = int(std::ceil((high.y - low.y) / cellSize)) + 1;
    const int nz = int(std::ceil((high.z - low.z) / cellSize)) + 1;
    // Flat index with x varying fastest, then y, then z; size_t keeps large grids from overflowing
    // int.
    const auto at = [&](int x, int y, int z) { return (std::size_t(z) * std::size_t(ny) + std::size_t(y)) * std::size_t(nx) + std::size_t(x); };
    const auto point = [&](int x, int y, int z) {
        return low + glm::vec3(float(x), float(y), float(z)) * cellSize;
    };

    // Sample the field on the grid. Blocks of cells whose centre lies far
    // from the surface take the centre's value (only the sign matters
    // there); the rest is sampled exactly. Slices are independent, so a few
    // threads share them without changing the result.
    constexpr int block = 4;
    // Blocks cover cells, not points, rounded up. With 8 cells per axis this gives (8 + 3) / 4 = 2
    // blocks.
    const int bx = (nx - 1 + block - 1) / block, by = (ny - 1 + block - 1) / block, bz = (nz - 1 + block - 1) / block;
    std::vector<float> blockValue(std::size_t(bx) * std::size_t(by) * std::size_t(bz));
    std::vector<char> blockActive(blockValue.size(), 0);
    const auto blockAt = [&](int x, int y, int z) { return (std::size_t(z) * std::size_t(by) + std::size_t(y)) * std::size_t(bx) + std::size_t(x); };
    // Half the block's diagonal, widened by 1.6 and one cell, so a block is sampled exactly
    // whenever the surface could pass within it. For block 4 and cellSize 0.01: 0.866 × 0.04 × 1.6
    // + 0.01 ≈ 0.065.
    const float reach = 0.5f * std::sqrt(3.0f) * float(block) * cellSize * 1.6f + cellSize;
    // At most three workers; zero, from an unknown core count, becomes one.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 3u));
    const auto parallel = [&](int count, const std::function<void(int)> &work) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                // Worker t takes slices t, t + threads, and so on. Each slice writes only its own
                // entries, so the workers need no locking.
                for (int i = t; i < count; i += threads)
                    work(i);
            });
        }
        for (std::thread &worker : workers)
            worker.join();
    };
    parallel(bz, [&](int z) {
        for (int y = 0; y < by; ++y) {
            for (int x = 0; x < bx; ++x) {
                const glm::vec3 centre = low + (glm::vec3(float(x), float(y), float(z)) + 0.5f) * (float(block) * cellSize);
                const float value = field(centre);
                blockValue[blockAt(x, y, z)] = value;
                blockActive[blockAt(x, y, z)] = std::abs(value) < reach ? 1 : 0;
            }
        }
    });
    // Returns the one or two blocks a grid coordinate touches. A point on an inner block boundary,
    // such as 4 with block 4, touches blocks 1 and 0. The last point, 8 with 2 blocks, is clamped
    // to block 1 alone.
    const auto blocksOf = [&](int coordinate, int count, int out[2]) {
        int n = 0;
        const int b = std::min(coordinate / block, count - 1);
        out[n++] = b;
        if (coordinate % block == 0 && coordinate > 0 && b - 1 >= 0 && b == coordinate / block)
            out[n++] = b - 1;
        return n;
    };
    std::vector<float> values(std::size_t(nx) * std::size_t(ny) * std::size_t(nz));
    parallel(nz, [&](int z) {
        int zs[2], ys[2], xs[2];
        const int zn = blocksOf(z, bz, zs);
        for (int y = 0; y < ny; ++y) {
            const int yn = blocksOf(y, by, ys);
            for (int x = 0; x < nx; ++x) {
                const int xn = blocksOf(x, bx, xs);
                bool active = false;
                for (int i = 0; i < zn && !active; ++i)
                    for (int j = 0; j < yn && !active; ++j)
                        for (int k = 0; k < xn && !active; ++k)
                            active = blockActive[blockAt(xs[k], ys[j], zs[i])] != 0;
                // Points far from the surface take their first block's centre value, which has the
                // right sign but not the true distance. That is enough, since crossings are only
                // found between active points.
                values[at(x, y, z)] = active ? field(point(x, y, z)) : blockValue[blockAt(xs[0], ys[0], zs[0])];
            }
        }
    });

    Result result;
    // Filled only for crossed cells and keyed by the cell's low-corner point index. A missing key
    // tells the triangle pass that the cell has no vertex.
    std::unordered_map<std::size_t, std::uint32_t> cellVertex;
    const auto cellIndex = [&](int x, int y, int z) { return at(x, y, z); };

    static const std::array<std::array<int, 3>, 8> corners{{
        {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
    static const std::array<std::array<int, 2>, 12> edges{{
        {0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

    // One vertex per crossed cell, in a fixed (z, y, x) order.
    for (int z = 0; z + 1 < nz; ++z) {
        for (int y = 0; y + 1 < ny; ++y) {
            for (int x = 0; x + 1 < nx; ++x) {
                std::array<float, 8> v{};
                int inside = 0;
                for (std::size_t c = 0; c < 8; ++c) {
                    v[c] = values[at(x + corners[c][0], y + corners[c][1], z + corners[c][2])];
                    inside += v[c] < 0.0f ? 1 : 0;
                }
                // All corners on one side means no crossing; a value of exactly 0 counts as
                // outside.
                if (inside == 0 || inside == 8)
                    continue;
                glm::vec3 sum(0.0f);
                int count = 0;
                for (const auto &edge : edges) {
                    const float a = v[std::size_t(edge[0])];
                    const float b = v[std::size_t(edge[1])];
                    if ((a < 0.0f) == (b < 0.0f))
                        continue;
                    const auto &ca = corners[std::size_t(edge[0])];
                    const auto &cb = corners[std::size_t(edge[1])];
                    // Only reached when a and b differ in sign, so a − b is never zero. For
                    // example, a = −0.3 and b = 0.1 give t = 0.75, three quarters of the way from
                    // corner a.
                    const float t = a / (a - b);
                    const glm::vec3 pa{float(ca[0]), float(ca[1]), float(ca[2])};
                    const glm::vec3 pb{float(cb[0]), float(cb[1]), float(cb[2])};
                    sum += pa + (pb - pa) * t;
                    ++count;
                }
                // The mean of the edge crossings in cell-local units from 0 to 1, scaled into
                // world space.
                glm::vec3 p = point(x, y, z) + (sum / float(count)) * cellSize;
                // Settle the vertex onto the surface, staying inside its cell.
                const glm::vec3 cellLow = point(x, y, z);
                const glm::vec3 cellHigh = cellLow + glm::vec3(cellSize);
                for (int step = 0; step < 3; ++step) {
                    const glm::vec3 g = gradient(field, p, cellSize * 0.25f);
                    const float lengthSquared = glm::dot(g, g);
                    if (lengthSquared < 1e-8f)
                        break;
                    // A Newton step along the gradient. The clamp keeps each vertex inside its own
                    // cell, so neighbouring quads cannot fold over. A near-zero gradient stops
                    // early rather than divide.
                    p -= g * (field(p) / lengthSquared);
                    p = glm::clamp(p, cellLow, cellHigh);
                }
                cellVertex[cellIndex(x, y, z)] = std::uint32_t(result.positions.size());
                result.positions.push_back(p);
                // An empty std::function converts to false, so the distance field itself gives the
                // normals by default.
                const Field &shading = normalField ? normalField : field;
                glm::vec3 n = gradient(shading, p, cellSize * 0.3f);
                const float length = glm::length(n);
                // Falls back to +y where the shading gradient vanishes, so no normal is ever NaN.
                result.normals.push_back(length > 1e-8f ? n / length : glm::vec3(0.0f, 1.0f, 0.0f));
            }
        }
    }

    // Two triangles per crossed grid edge, joining the four cells around it.
    const auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        // Split along the shorter diagonal for evenly shaped triangles.
        const float ac = glm::length(result.positions[a] - result.positions[c]);
        const float bd = glm::length(result.positions[b] - result.positions[d]);
        // Both splits keep the a-b-c-d winding. For example, diagonals ac = 1.2 and bd = 1.0 pick
        // the b-d split.
        if (ac <= bd)
            result.indices.insert(result.indices.end(), {a, b, c, a, c, d});
        else
            result.indices.insert(result.indices.end(), {a, b, d, b, c, d});
    };
    const auto vertexOf = [&](int x, int y, int z, std::uint32_t &out) {
        // A cell exists only where its +1 neighbour point does, so the last point on each axis has
        // no cell.
        if (x < 0 || y < 0 || z < 0 || x + 1 >= nx || y + 1 >= ny || z + 1 >= nz)
            return false;
        const auto found = cellVertex.find(cellIndex(x, y, z));
        if (found == cellVertex.end())
            return false;
        out = found->second;
        return true;
    };
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const bool here = values[at(x, y, z)] < 0.0f;
                // Edges towards +x, +y and +z.
                for (int axis = 0; axis < 3; ++axis) {
                    const int x1 = x + (axis == 0), y1 = y + (axis == 1), z1 = z + (axis == 2);
                    // Edges leaving the grid are skipped. Edges on the grid's faces also fail
                    // later, because one of their four cells falls outside, so the mesh stays open
                    // where the surface meets the box.
                    if (x1 >= nx || y1 >= ny || z1 >= nz)
                        continue;
                    const bool there = values[at(x1, y1, z1)] < 0.0f;
                    if (here == there)
                        continue;
                    // The four cells sharing this edge, in a consistent winding.
                    std::array<std::array<int, 3>, 4> cells{};
                    // Each set of four cells circles the edge's axis in one rotational sense, so
                    // the quad comes out as a loop rather than a bow-tie.
                    if (axis == 0)
                        cells = {{{x, y - 1, z - 1}, {x, y, z - 1}, {x, y, z}, {x, y - 1, z}}};
                    else if (axis == 1)
                        cells = {{{x - 1, y, z - 1}, {x - 1, y, z}, {x, y, z}, {x, y, z - 1}}};
                    else
                        cells = {{{x - 1, y - 1, z}, {x, y - 1, z}, {x, y, z}, {x - 1, y, z}}};
                    std::array<std::uint32_t, 4> v{};
                    bool complete = true;
                    for (std::size_t i = 0; i < 4; ++i)
                        complete = complete && vertexOf(cells[i][0], cells[i][1], cells[i][2], v[i]);
                    if (!complete)
                        continue;
                    // Reversing the order when the inside lies at the far end makes the winding
                    // follow the sign change's direction, so all faces turn the same way to the
                    // surface.
                    if (here)
                        quad(v[0], v[1], v[2], v[3]);
                    else
                        quad(v[3], v[2], v[1], v[0]);
                }
            }
        }
    }
    return result;
}
