#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
struct Image;
} // namespace tinygltf

// Images are kept encoded while tinygltf parses the file and decoded
// afterwards, several at once, into RGBA pixels. An image that does not
// decode becomes a warning instead of failing the whole model.
class GltfImageDecoder
{
public:
    struct Decoded
    {
        int width = 0;
        int height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> rgba; // empty when it did not decode
    };

    // The tinygltf image callback that stores the encoded bytes.
    static bool keepEncoded(tinygltf::Image *image, int index, std::string *error, std::string *warning,
                            int requiredWidth, int requiredHeight, const unsigned char *bytes, int size,
                            void *userData);

    // Decodes the images whose flag is set in `wanted` (by image index).
    static std::vector<Decoded> decode(const tinygltf::Model &model, const std::vector<bool> &wanted,
                                       QStringList &warnings);
};
