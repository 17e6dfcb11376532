/*
 * Holds an RGBA image as a row-major array of four bytes per pixel. It converts to and from 0..1
 * floats in set and get, samples bilinearly, and encodes PNG with stb before handing the bytes to
 * writeOutputFile.
 */
#include "tools/assetkit/Image.h"

#include "tools/assetkit/OutputFile.h"

#include <algorithm>
#include <cmath>

// stb's writer is compiled into this file only and kept private to it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace assetkit {

namespace {
std::uint8_t toByte(float value)
{
    // Clamps to 0..1, scales to 0..255 and rounds to nearest: 0.5 gives 127.5 and stores 128, and
    // -0.2 stores 0.
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
} // namespace

Image::Image(int width, int height, glm::vec4 fill)
    : m_width(width), m_height(height), m_bytes(std::size_t(width) * std::size_t(height) * 4)
{
    // Filling through set means the fill colour is clamped and rounded like any other colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set(x, y, fill);
}

void Image::set(int x, int y, glm::vec4 colour)
{
    // There is no bounds check here: x and y must lie inside the image.
    std::uint8_t *pixel = &m_bytes[(std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4];
    for (int c = 0; c < 4; ++c)
        pixel[c] = toByte(colour[c]);
}

glm::vec4 Image::get(int x, int y) const
{
    const std::uint8_t *pixel = &m_bytes[(std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4];
    return glm::vec4(pixel[0], pixel[1], pixel[2], pixel[3]) / 255.0f;
}

glm::vec4 Image::sample(float u, float v) const
{
    // Texel centres sit at half-pixel offsets. With width 4, u = 0.5 gives fx = 1.5, which mixes
    // texels 1 and 2 equally. u = 0 gives fx = -0.5, where both neighbours clamp to texel 0.
    const float fx = u * float(m_width) - 0.5f;
    const float fy = v * float(m_height) - 0.5f;
    const float x0f = std::floor(fx);
    const float y0f = std::floor(fy);
    const float tx = fx - x0f;
    const float ty = fy - y0f;
    const auto clamp = [](int value, int size) { return std::clamp(value, 0, size - 1); };
    const int x0 = clamp(int(x0f), m_width);
    const int y0 = clamp(int(y0f), m_height);
    const int x1 = clamp(int(x0f) + 1, m_width);
    const int y1 = clamp(int(y0f) + 1, m_height);
    const glm::vec4 top = get(x0, y0) * (1.0f - tx) + get(x1, y0) * tx;
    const glm::vec4 bottom = get(x0, y1) * (1.0f - tx) + get(x1, y1) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

std::vector<std::uint8_t> Image::encodePng() const
{
    std::vector<std::uint8_t> out;
    // stb passes the encoded PNG in chunks to the callback, which appends them to out; the row
    // stride is width times 4 bytes.
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            auto *target = static_cast<std::vector<std::uint8_t> *>(context);
            const auto *begin = static_cast<const std::uint8_t *>(data);
            target->insert(target->end(), begin, begin + size);
        },
        &out, m_width, m_height, 4, m_bytes.data(), m_width * 4);
    return out;
}

bool Image::writePng(const std::string &path) const
{
    return writeOutputFile(path, encodePng());
}

} // namespace assetkit
