/*
 * Holds blend-shape weights with a version counter and applies them to a geometry's elements on
 * demand, caching one result per element. Each real weight change bumps the version.
 * morphedVertices recomputes an element only when the version or the element object differs from
 * its cache entry.
 */
#include "Morpher.h"

#include "Geometry.h"

#include <algorithm>

// One result per element; a result still held by the render thread is left
// alone and a new buffer is made, otherwise the old buffer is reused.
struct Morpher::Cache
{
    struct Entry
    {
        std::weak_ptr<const GeometryElement> element;
        std::uint64_t version = 0;
        std::shared_ptr<MorphedVertices> vertices;
    };
    std::vector<Entry> entries;
};

Morpher::Morpher(QStringList targetNames, std::vector<float> weights)
    : m_names(std::move(targetNames))
    , m_weights(std::move(weights))
    , m_cache(std::make_unique<Cache>())
{
    // Missing weights are padded with 0 and extra ones are dropped, so there is exactly one weight
    // per name.
    m_weights.resize(size_t(m_names.size()), 0.0f);
    for (int i = 0; i < m_names.size(); ++i) {
        // A duplicate name maps to its first index, so later targets with that name can only be
        // reached by index.
        if (!m_firstIndex.contains(m_names[i]))
            m_firstIndex.insert(m_names[i], i);
    }
}

Morpher::~Morpher() = default;

int Morpher::indexOfTarget(const QString &name) const
{
    return m_firstIndex.value(name, -1);
}

float Morpher::weight(int index) const
{
    return index >= 0 && size_t(index) < m_weights.size() ? m_weights[size_t(index)] : 0.0f;
}

void Morpher::setWeight(int index, float weight)
{
    // Setting an equal or out-of-range weight leaves the version alone, so it causes no new morph.
    if (index < 0 || size_t(index) >= m_weights.size() || m_weights[size_t(index)] == weight)
        return;
    m_weights[size_t(index)] = weight;
    ++m_version;
}

float Morpher::weight(const QString &name) const
{
    return weight(indexOfTarget(name));
}

bool Morpher::setWeight(const QString &name, float weight)
{
    const int index = indexOfTarget(name);
    if (index < 0)
        return false;
    setWeight(index, weight);
    return true;
}

std::shared_ptr<const Morpher::MorphedVertices> Morpher::morphedVertices(const Geometry &geometry,
                                                                         std::size_t element) const
{
    const auto &elements = geometry.elements();
    if (element >= elements.size() || elements[element]->morphTargets.empty())
        return nullptr;
    // A change in the geometry's element count drops every cache entry.
    if (m_cache->entries.size() != elements.size())
        m_cache->entries.assign(elements.size(), {});
    const GeometryElement &source = *elements[element];
    Cache::Entry &entry = m_cache->entries[element];
    // The weak pointer compares the cached element object, so an element replaced at this index is
    // morphed again even at the same version.
    if (entry.version == m_version && entry.vertices && entry.element.lock() == elements[element])
        return entry.vertices;

    // A use count above 1 means someone still holds the last result, and writing into it would
    // change vertices they may be reading. In that case a fresh buffer is made.
    if (!entry.vertices || entry.vertices.use_count() > 1)
        entry.vertices = std::make_shared<MorphedVertices>();
    MorphedVertices &out = *entry.vertices;
    out.positions = source.positions;
    out.normals = source.normals;
    // Targets without a weight are skipped, and so are weights without a target.
    const size_t targets = std::min(source.morphTargets.size(), m_weights.size());
    for (size_t t = 0; t < targets; ++t) {
        const float w = m_weights[t];
        if (w == 0.0f)
            continue;
        const GeometryElement::MorphTarget &target = source.morphTargets[t];
        const size_t count = target.indices.size();
        for (size_t i = 0; i < count; ++i)
            out.positions[target.indices[i]] += w * target.positionDeltas[i];
        // Normal deltas are applied only when there is one per moved vertex.
        if (!out.normals.empty() && target.normalDeltas.size() == count) {
            for (size_t i = 0; i < count; ++i)
                out.normals[target.indices[i]] += w * target.normalDeltas[i];
        }
    }
    out.version = m_version;
    entry.element = elements[element];
    entry.version = m_version;
    return entry.vertices;
}
