#pragma once

#include <cstdint>
#include <vector>

namespace tinygltf {
class Model;
struct Accessor;
} // namespace tinygltf

// Reads glTF accessors into plain arrays, checking every offset against its
// buffer and applying sparse substitutions (tinygltf parses sparse accessors
// but leaves them to the reader). Throws GltfFormatError on bad content.
class GltfAccessorReader
{
public:
    explicit GltfAccessorReader(const tinygltf::Model &model);

    const tinygltf::Accessor &accessor(int index) const;
    std::size_t count(int index) const;
    int components(int index) const;

    // count x components values. Integer components become floats, scaled to
    // 0..1 or -1..1 when the accessor is normalized or `normalize` asks so.
    std::vector<float> floats(int index, bool normalize = false) const;
    // count x components unsigned integers (indices, joints).
    std::vector<std::uint32_t> uints(int index) const;

private:
    template<typename Out>
    std::vector<Out> read(int index, bool normalize) const;

    const tinygltf::Model &m_model;
};
