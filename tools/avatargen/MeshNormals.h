#pragma once

#include "tools/avatargen/MeshData.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

// Smooth vertex normals from a mesh's triangles (area weighted). Vertices
// that `welds` maps to another vertex (copies along a texture seam) share
// that vertex's normal.
std::vector<glm::vec3> meshNormals(const std::vector<glm::vec3> &positions, const std::vector<MeshData::Part> &parts,
                                   const std::vector<std::uint32_t> &welds);
