#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

// An image with its sampling settings, as a material uses it. Pixels are RGBA,
// 8 bits per channel, rows from the top of the image (glTF's texture
// coordinate origin), and never change after construction, so the renderer
// may read them on its own thread.
class Texture
{
public:
    enum class Wrap { repeat, clampToEdge, mirroredRepeat };
    enum class Filter { nearest, linear };

    Texture(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> rgba);

    static std::shared_ptr<Texture> fromImage(const QImage &image);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<std::uint8_t> &pixels() const { return *m_pixels; }

    QString name;
    Wrap wrapS = Wrap::repeat;
    Wrap wrapT = Wrap::repeat;
    Filter magnification = Filter::linear;
    Filter minification = Filter::linear;
    bool mipmapped = true;

private:
    int m_width;
    int m_height;
    std::shared_ptr<const std::vector<std::uint8_t>> m_pixels;
};
