#pragma once

#include "Texture.h"

#include <QString>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>

class QColor;

// How a surface is shaded. A property bag like the materials of the glTF
// file it usually comes from; the stage's quality pass changes some fields in
// place, and the renderer reads them each frame.
class Material
{
public:
    enum class LightingModel { physicallyBased, blinn };
    // glTF's alpha modes: opaque ignores alpha, mask cuts at alphaCutoff,
    // blend draws in the sorted transparent pass.
    enum class AlphaMode { opaque, mask, blend };
    // aOne: alpha 1 is opaque (the default); rgbZero: black is opaque and
    // the luminance of the colour gives the transparency.
    enum class TransparencyMode { aOne, rgbZero };
    enum class FillMode { fill, lines };

    // A scalar input that may be absent (the renderer then uses its default),
    // a constant, or the given channel of a texture times value.
    struct Scalar
    {
        enum class Kind { none, number, texture };
        Kind kind = Kind::none;
        float value = 1.0f;
        std::shared_ptr<const Texture> texture;

        static Scalar number(float v) { return {Kind::number, v, nullptr}; }
        static Scalar fromTexture(std::shared_ptr<const Texture> t, float factor)
        {
            return {Kind::texture, factor, std::move(t)};
        }
        bool hasContents() const { return kind != Kind::none; }
        bool operator==(const Scalar &) const = default;
    };

    // Values the renderer uses for absent metalness and roughness.
    static constexpr float defaultMetalness = 0.0f;
    static constexpr float defaultRoughness = 0.5f;

    QString name;
    LightingModel lightingModel = LightingModel::physicallyBased;

    // Base (diffuse) colour: linear RGBA factor, times the sRGB texture.
    glm::vec4 baseColorFactor{1.0f};
    std::shared_ptr<const Texture> baseColorTexture;

    std::shared_ptr<const Texture> normalTexture;
    float normalScale = 1.0f;
    std::shared_ptr<const Texture> occlusionTexture; // red channel
    float occlusionStrength = 1.0f;
    glm::vec3 emissiveFactor{0.0f};
    std::shared_ptr<const Texture> emissiveTexture;

    Scalar metalness; // texture: blue channel (glTF metallic-roughness)
    Scalar roughness; // texture: green channel

    float transparency = 1.0f; // 1 = opaque; multiplies alpha
    TransparencyMode transparencyMode = TransparencyMode::aOne;
    AlphaMode alphaMode = AlphaMode::opaque;
    float alphaCutoff = 0.5f;

    bool writesToDepthBuffer = true;
    bool doubleSided = false;
    FillMode fillMode = FillMode::fill;

    // A constant diffuse colour given in sRGB (as colours on screen are
    // chosen); replaces the base colour texture.
    void setDiffuseColor(const QColor &color);

    bool operator==(const Material &) const = default;
};
