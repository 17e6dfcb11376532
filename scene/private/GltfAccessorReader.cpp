/*
 * Reads glTF accessors from a tinygltf model into flat vectors of float or uint32, with each
 * element's components stored one after another. Every accessor index, buffer view index and byte
 * range is checked before use, and a failed check throws GltfFormatError. read does the work: it
 * converts the dense data from the buffer view, or leaves zeros when there is none, and then
 * writes the sparse substitutions over it. floats and uints are its two entry points, and uints
 * rejects float and signed component types. convert turns one component into the output type,
 * normalizing when asked.
 */
#include "GltfAccessorReader.h"

#include "GltfFormatError.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {
// At the cap of 2^26 = 67,108,864 elements, even a float MAT4 accessor is 2^26 x 16 x 4 = 4 GiB,
// so the byte products computed below stay far inside size_t.
constexpr std::size_t maxElements = std::size_t(1) << 26; // far beyond any avatar; guards size arithmetic

int componentSize(int componentType)
{
    // Byte width of each glTF component type; any other type throws before anything is read.
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        throw GltfFormatError("unsupported accessor component type " + std::to_string(componentType));
    }
}

int componentsOf(int type)
{
    // tinygltf reports 0 or less for an unknown type; a known type gives its component count, for
    // example 1 for SCALAR, 3 for VEC3 and 16 for MAT4.
    const int n = tinygltf::GetNumComponentsInType(std::uint32_t(type));
    if (n <= 0)
        throw GltfFormatError("unknown accessor type " + std::to_string(type));
    return n;
}

// One component at p, converted.
template<typename Out>
Out convert(const unsigned char *p, int componentType, bool normalize)
{
    // Normalization applies only to float outputs: the value is divided by its type's maximum and
    // clamped at -1, so an int8 of -128 gives -1.0 rather than -1.0079, and a uint8 of 255 gives
    // 1.0.
    const auto scaled = [&](auto raw, double maxValue) -> Out {
        if constexpr (std::is_floating_point_v<Out>) {
            if (normalize)
                return Out(std::max(double(raw) / maxValue, -1.0));
        }
        return Out(raw);
    };
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        std::int8_t v;
        // memcpy is used because p need not be aligned for the type.
        std::memcpy(&v, p, 1);
        return scaled(v, 127.0);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return scaled(*p, 255.0);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return scaled(v, 32767.0);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return scaled(v, 65535.0);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return scaled(v, 4294967295.0);
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        // A float read into an integer output is truncated only if it lies strictly between 0 and
        // the output's maximum; anything else, NaN included, becomes 0. For example, 3.7 gives 3
        // and -2.0 gives 0.
        if constexpr (std::is_floating_point_v<Out>)
            return Out(v);
        else
            return v > 0.0f && v < float(std::numeric_limits<Out>::max()) ? Out(v) : Out(0);
    }
    }
}

// The bytes of a buffer view, checked against its buffer.
const unsigned char *viewBytes(const tinygltf::Model &model, int view, std::size_t offset, std::size_t length,
                               std::size_t *viewStride = nullptr)
{
    if (view < 0 || std::size_t(view) >= model.bufferViews.size())
        throw GltfFormatError("buffer view index out of range");
    const tinygltf::BufferView &bv = model.bufferViews[std::size_t(view)];
    if (bv.buffer < 0 || std::size_t(bv.buffer) >= model.buffers.size())
        throw GltfFormatError("buffer index out of range");
    const tinygltf::Buffer &buffer = model.buffers[std::size_t(bv.buffer)];
    // The checks subtract instead of adding, so a huge offset or length cannot wrap around and
    // pass.
    if (bv.byteOffset > buffer.data.size() || bv.byteLength > buffer.data.size() - bv.byteOffset)
        throw GltfFormatError("buffer view past the end of its buffer");
    // The accessor's range is checked against the view the same way, after the view has been
    // checked against its buffer.
    if (offset > bv.byteLength || length > bv.byteLength - offset)
        throw GltfFormatError("accessor past the end of its buffer view");
    if (viewStride)
        *viewStride = bv.byteStride;
    return buffer.data.data() + bv.byteOffset + offset;
}
} // namespace

GltfAccessorReader::GltfAccessorReader(const tinygltf::Model &model)
    : m_model(model)
{
}

const tinygltf::Accessor &GltfAccessorReader::accessor(int index) const
{
    if (index < 0 || std::size_t(index) >= m_model.accessors.size())
        throw GltfFormatError("accessor index out of range");
    return m_model.accessors[std::size_t(index)];
}

std::size_t GltfAccessorReader::count(int index) const
{
    return accessor(index).count;
}

int GltfAccessorReader::components(int index) const
{
    return componentsOf(accessor(index).type);
}

template<typename Out>
std::vector<Out> GltfAccessorReader::read(int index, bool normalize) const
{
    const tinygltf::Accessor &a = accessor(index);
    const int n = componentsOf(a.type);
    const int size = componentSize(a.componentType);
    if (a.count > maxElements)
        throw GltfFormatError("accessor too large");
    // The accessor's own normalized flag also turns normalization on, even if the caller did not
    // ask for it.
    normalize = normalize || a.normalized;
    // The output starts as zeros, so an accessor without a buffer view holds zeros under any
    // sparse values, as glTF defines.
    std::vector<Out> out(a.count * std::size_t(n), Out(0));
    const std::size_t elementSize = std::size_t(n) * std::size_t(size);

    if (a.bufferView >= 0 && a.count > 0) {
        std::size_t stride = 0;
        // This zero-length call checks the view and fetches its stride before the accessor's span
        // is known.
        viewBytes(m_model, a.bufferView, 0, 0, &stride); // validates the view itself
        // A stride of 0 means the elements are tightly packed.
        stride = stride ? stride : elementSize;
        if (stride < elementSize)
            throw GltfFormatError("buffer view stride smaller than its elements");
        // The last element needs only its own size, not a full stride: 10 float VEC3s with stride
        // 16 span 9 x 16 + 12 = 156 bytes.
        const std::size_t span = (a.count - 1) * stride + elementSize;
        const unsigned char *base = viewBytes(m_model, a.bufferView, a.byteOffset, span);
        bool copied = false;
        // Only float components with no gaps between elements can be copied in bulk; every other
        // case goes through convert one component at a time.
        if constexpr (std::is_same_v<Out, float>) {
            // Tightly packed floats, the usual case, in one copy.
            if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && stride == elementSize) {
                std::memcpy(out.data(), base, a.count * elementSize);
                copied = true;
            }
        }
        if (!copied) {
            for (std::size_t i = 0; i < a.count; ++i) {
                const unsigned char *element = base + i * stride;
                for (int c = 0; c < n; ++c)
                    out[i * std::size_t(n) + std::size_t(c)] =
                        convert<Out>(element + c * size, a.componentType, normalize);
            }
        }
    }

    if (a.sparse.isSparse) {
        // A negative sparse count is treated as 0.
        const auto sparseCount = std::size_t(std::max(a.sparse.count, 0));
        if (sparseCount > a.count)
            throw GltfFormatError("sparse accessor with more substitutions than elements");
        // componentSize runs first so that an unknown index type throws; float has a size, so the
        // next check rejects it separately.
        const int indexSize = componentSize(a.sparse.indices.componentType);
        if (a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
            throw GltfFormatError("sparse indices must be integers");
        const unsigned char *indices = viewBytes(m_model, a.sparse.indices.bufferView,
                                                 std::size_t(a.sparse.indices.byteOffset),
                                                 sparseCount * std::size_t(indexSize));
        const unsigned char *values = viewBytes(m_model, a.sparse.values.bufferView,
                                                std::size_t(a.sparse.values.byteOffset), sparseCount * elementSize);
        for (std::size_t s = 0; s < sparseCount; ++s) {
            // Each sparse index is widened to uint32 and checked against count, so every
            // substitution lands inside out.
            const auto target = convert<std::uint32_t>(indices + s * std::size_t(indexSize),
                                                        a.sparse.indices.componentType, false);
            if (target >= a.count)
                throw GltfFormatError("sparse index out of range");
            // Substituted values go through the accessor's own component type and normalization,
            // just like the dense data.
            for (int c = 0; c < n; ++c)
                out[target * std::size_t(n) + std::size_t(c)] =
                    convert<Out>(values + s * elementSize + std::size_t(c * size), a.componentType, normalize);
        }
    }
    return out;
}

std::vector<float> GltfAccessorReader::floats(int index, bool normalize) const
{
    return read<float>(index, normalize);
}

std::vector<std::uint32_t> GltfAccessorReader::uints(int index) const
{
    const tinygltf::Accessor &a = accessor(index);
    // Unsigned byte, short and int components are accepted and widened to uint32; float and signed
    // types throw.
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT || a.componentType == TINYGLTF_COMPONENT_TYPE_BYTE
        || a.componentType == TINYGLTF_COMPONENT_TYPE_SHORT)
        throw GltfFormatError("integer accessor expected");
    return read<std::uint32_t>(index, false);
}
