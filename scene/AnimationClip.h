#pragma once

#include <QString>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <vector>

// One glTF animation: channels that drive node properties, addressed by the
// target node's name so that a clip from an animation file drives a model's
// skeleton of the same bone names. Immutable once built; players share it.
class AnimationClip
{
public:
    enum class Path { translation, rotation, scale, weights };
    enum class Interpolation { linear, step, cubicSpline };

    struct Sampler
    {
        std::vector<float> times;  // ascending
        std::vector<float> values; // per key: `components` floats (x3 for cubic spline: in-tangent, value, out-tangent)
        int components = 3;        // 3 (translation, scale) or 4 (rotation, x y z w)
        Interpolation interpolation = Interpolation::linear;

        glm::vec3 sampleVec3(float time) const;
        glm::quat sampleQuat(float time) const;
    };

    struct Channel
    {
        QString targetName;
        Path path = Path::translation;
        int sampler = -1;
    };

    QString name; // may be empty
    std::vector<Channel> channels;
    std::vector<Sampler> samplers;

    // The last key time over all samplers, in seconds.
    double duration() const { return m_duration; }
    int channelCount() const { return int(channels.size()); }
    int samplerCount() const { return int(samplers.size()); }

    // Sets the duration from the samplers; call after filling them.
    void computeDuration();

private:
    double m_duration = 0.0;
};
