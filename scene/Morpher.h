#pragma once

#include <QHash>
#include <QStringList>

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class Geometry;

// The blend shapes of one mesh node: ordered target names (a glTF target
// without a name has an empty one) and a weight per target. Weights are plain
// state: any number of writers may set them, and the renderer morphs the
// vertices again only when they changed. Weights are not clamped here.
class Morpher
{
public:
    // The positions and normals of one element after morphing.
    struct MorphedVertices
    {
        std::vector<glm::vec3> positions;
        std::vector<glm::vec3> normals;
        std::uint64_t version = 0; // the morpher's version these were made at
    };

    explicit Morpher(QStringList targetNames, std::vector<float> weights = {});
    ~Morpher();
    Morpher(const Morpher &) = delete;
    Morpher &operator=(const Morpher &) = delete;

    const QStringList &targetNames() const { return m_names; }
    int targetCount() const { return int(m_names.size()); }
    // The first target with that name, or -1.
    int indexOfTarget(const QString &name) const;

    float weight(int index) const;
    void setWeight(int index, float weight);
    // By name: the first target with that name. Reading an unknown name gives
    // 0; setting one does nothing and returns false.
    float weight(const QString &name) const;
    bool setWeight(const QString &name, float weight);
    const std::vector<float> &weights() const { return m_weights; }

    // Grows with every change of a weight.
    std::uint64_t version() const { return m_version; }

    // The vertices of geometry element `element` under the current weights
    // (base + sum of weight x delta, for positions and normals), computed
    // again only when the weights or the geometry changed. Nothing when the
    // element has no morph targets.
    std::shared_ptr<const MorphedVertices> morphedVertices(const Geometry &geometry, std::size_t element) const;

private:
    struct Cache;

    QStringList m_names;
    QHash<QString, int> m_firstIndex;
    std::vector<float> m_weights;
    std::uint64_t m_version = 1;
    std::unique_ptr<Cache> m_cache;
};
