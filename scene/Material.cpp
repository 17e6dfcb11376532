/*
 * Converts an sRGB colour into the linear base colour factor with the sRGB transfer curve, keeping
 * alpha unchanged.
 */
#include "Material.h"

#include <QColor>

#include <cmath>

namespace {
float linearFromSrgb(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

void Material::setDiffuseColor(const QColor &color)
{
    baseColorFactor = glm::vec4(linearFromSrgb(color.redF()), linearFromSrgb(color.greenF()),
                                linearFromSrgb(color.blueF()), float(color.alphaF()));
    baseColorTexture.reset();
}
