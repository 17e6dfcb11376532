/*
 * Makes immutable RGBA textures, accepting a pixel buffer only if it holds exactly width x height
 * x 4 bytes; fromImage converts any QImage to that layout.
 */
#include "Texture.h"

#include <QImage>

#include <cstring>
#include <stdexcept>

Texture::Texture(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> rgba)
    : m_width(width)
    , m_height(height)
    , m_pixels(std::move(rgba))
{
    // A null QImage passed to fromImage fails here as well, because its width is 0.
    if (width <= 0 || height <= 0 || !m_pixels || m_pixels->size() != size_t(width) * size_t(height) * 4)
        throw std::invalid_argument("Texture: pixel data does not match the size");
}

std::shared_ptr<Texture> Texture::fromImage(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(size_t(rgba.width()) * size_t(rgba.height()) * 4);
    // Copies row by row because a scan line's stride may be larger than the width x 4 bytes of
    // pixel data.
    const size_t rowBytes = size_t(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels->data() + size_t(y) * rowBytes, rgba.constScanLine(y), rowBytes);
    return std::make_shared<Texture>(rgba.width(), rgba.height(), std::move(pixels));
}
