#pragma once

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace assetkit {

// An 8-bit RGBA picture in memory, row 0 at the top, with PNG output.
class Image
{
public:
    Image(int width, int height, glm::vec4 fill = glm::vec4(0.0f));

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Channels are 0..1 floats, stored as bytes as they are (colours are
    // meant in sRGB, as glTF base-colour textures and PNG files hold them).
    void set(int x, int y, glm::vec4 colour);
    glm::vec4 get(int x, int y) const;

    // Bilinear lookup with u, v in 0..1 (v = 0 at the top row), held at the
    // edge texels: an edge never mixes with the opposite one.
    glm::vec4 sample(float u, float v) const;

    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }

    std::vector<std::uint8_t> encodePng() const;
    bool writePng(const std::string &path) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace assetkit
