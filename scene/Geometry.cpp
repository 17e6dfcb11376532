/*
 * Builds a geometry from shared, read-only elements and a material list, and keeps the union of
 * the element boxes as its bounds. makeSphere generates one element's vertices and triangles and
 * wraps it with one default material. Each element's material is found by wrapping its index over
 * the material list.
 */
#include "Geometry.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

Geometry::Geometry(std::vector<std::shared_ptr<const GeometryElement>> elements,
                   std::vector<std::shared_ptr<Material>> materials)
    : m_elements(std::move(elements))
    , m_materials(std::move(materials))
{
    // The bounds are taken once, here, from the elements given; setMaterials leaves them as they
    // are.
    for (const auto &element : m_elements)
        m_bounds.add(element->bounds);
}

std::shared_ptr<Geometry> Geometry::makeSphere(float radius, int segments, int rings)
{
    auto element = std::make_shared<GeometryElement>();
    // Rings and segments both run to their count inclusive, so the seam and the poles get
    // duplicate vertices with their own texture coordinates. 24 rings and 48 segments give 25 × 49
    // = 1225 vertices.
    for (int ring = 0; ring <= rings; ++ring) {
        const float v = float(ring) / float(rings);
        const float theta = v * glm::pi<float>();
        for (int segment = 0; segment <= segments; ++segment) {
            const float u = float(segment) / float(segments);
            const float phi = u * glm::two_pi<float>();
            // theta runs from the +Y pole (0) to -Y (pi), so every vertex of ring 0 has normal (0,
            // 1, 0).
            const glm::vec3 normal(std::sin(theta) * std::sin(phi), std::cos(theta),
                                   std::sin(theta) * std::cos(phi));
            element->positions.push_back(normal * radius);
            element->normals.push_back(normal);
            element->texCoords.emplace_back(u, v);
        }
    }
    const auto stride = std::uint32_t(segments + 1);
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            // Vertex b is the one below a on the next ring, and each quad becomes two triangles:
            // a, b, a+1 and a+1, b, b+1.
            const std::uint32_t a = std::uint32_t(ring) * stride + std::uint32_t(segment);
            const std::uint32_t b = a + stride;
            element->indices.insert(element->indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    element->computeBounds();
    return std::make_shared<Geometry>(std::vector<std::shared_ptr<const GeometryElement>>{element},
                                      std::vector<std::shared_ptr<Material>>{std::make_shared<Material>()});
}

void Geometry::setMaterials(std::vector<std::shared_ptr<Material>> materials)
{
    m_materials = std::move(materials);
}

std::shared_ptr<Material> Geometry::firstMaterial() const
{
    return m_materials.empty() ? nullptr : m_materials.front();
}

std::shared_ptr<Material> Geometry::materialForElement(std::size_t index) const
{
    // With 2 materials, element 3 gets material 1; an empty list gives null.
    return m_materials.empty() ? nullptr : m_materials[index % m_materials.size()];
}
