#pragma once

#include "BoundingBox.h"
#include "GeometryElement.h"
#include "Material.h"

#include <QString>

#include <memory>
#include <vector>

// What a node draws: one or more elements (glTF primitives), each with its
// material. Element i uses material i modulo the number of materials, so a
// single material covers every element.
class Geometry
{
public:
    Geometry(std::vector<std::shared_ptr<const GeometryElement>> elements,
             std::vector<std::shared_ptr<Material>> materials);

    // A UV sphere centred on the origin with one default material.
    static std::shared_ptr<Geometry> makeSphere(float radius, int segments = 48, int rings = 24);

    const std::vector<std::shared_ptr<const GeometryElement>> &elements() const { return m_elements; }
    const std::vector<std::shared_ptr<Material>> &materials() const { return m_materials; }
    void setMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> firstMaterial() const;
    std::shared_ptr<Material> materialForElement(std::size_t index) const;

    // The bind-pose bounds of all elements, in the node's own space.
    const BoundingBox &boundingBox() const { return m_bounds; }

    QString name;
    int subdivisionLevel = 0; // kept for callers; the renderer does not subdivide

private:
    std::vector<std::shared_ptr<const GeometryElement>> m_elements;
    std::vector<std::shared_ptr<Material>> m_materials;
    BoundingBox m_bounds;
};
