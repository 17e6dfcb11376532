#pragma once

#include "tools/assetkit/Image.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

// A small z-buffered rasteriser with soft studio lighting. It draws the
// avatar's portrait thumbnail and the preview pictures of the generator's
// development options, without needing a GPU or a display.
class SoftwareRenderer
{
public:
    SoftwareRenderer(int width, int height, int supersample = 2);

    void setCamera(const glm::mat4 &view, const glm::mat4 &projection);
    void clearGradient(glm::vec4 top, glm::vec4 bottom);

    void drawTriangles(const std::vector<glm::vec3> &positions, const std::vector<glm::vec3> &normals,
                       const std::vector<glm::vec2> &uvs, const std::vector<std::uint32_t> &indices,
                       glm::vec4 baseColor, float roughness, const assetkit::Image *texture);

    // The picture at the requested size (the supersampled pixels averaged).
    assetkit::Image image() const;

private:
    glm::vec3 shade(glm::vec3 normal, glm::vec3 albedo, float roughness) const;

    int m_width;
    int m_height;
    int m_supersample;
    int m_bufferWidth;
    int m_bufferHeight;
    glm::mat4 m_view{1.0f};
    glm::mat4 m_projection{1.0f};
    glm::vec3 m_viewDirection{0.0f, 0.0f, 1.0f}; // towards the camera, world space
    std::vector<glm::vec3> m_colour;             // linear
    std::vector<float> m_depth;
};
