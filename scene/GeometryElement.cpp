#include "GeometryElement.h"

void GeometryElement::computeBounds()
{
    bounds = {};
    for (const glm::vec3 &p : positions)
        bounds.add(p);
}
