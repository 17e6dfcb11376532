/*
 * Builds a binary glTF file for one clip. The skeleton goes in first through GltfWriter. Each
 * frame's pose is then solved into bone rotations and a hips translation. These become the
 * channels of one animation before toGlb serialises the model. Every changing channel shares one
 * accessor of sample times, and every still channel shares one of just the two end times.
 */
#include "tools/animgen/AnimationWriter.h"

#include "tools/animgen/PoseSolver.h"
#include "tools/assetkit/GltfWriter.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

std::vector<std::uint8_t> AnimationWriter::glb(const Clip &clip, const assetkit::Skeleton &skeleton)
{
    assetkit::GltfWriter writer;
    tinygltf::Model &model = writer.model();
    writer.addSkeleton(skeleton);

    // Sample the clip.
    const PoseSolver solver(skeleton);
    // There is one sample per frame at both ends: a 4-second clip gives lround(120) + 1 = 121
    // frames.
    const int frames = int(std::lround(clip.duration * float(framesPerSecond))) + 1;
    std::vector<float> times;
    std::vector<std::vector<glm::vec4>> rotations(std::size_t(skeleton.size()));
    std::vector<glm::vec3> hips;
    for (int f = 0; f < frames; ++f) {
        // The last sample sits exactly at the end. With a 1.01-second clip, lround(30.3) + 1 gives
        // 31 frames, and the last falls at 1.01 s rather than 1.0 s.
        const float time = f + 1 == frames ? clip.duration : float(f) / float(framesPerSecond);
        times.push_back(time);
        const PoseSolver::Result pose = solver.solve(clip.pose(time));
        for (int b = 0; b < skeleton.size(); ++b) {
            glm::quat q = glm::normalize(pose.rotations[std::size_t(b)]);
            // Stored in x, y, z, w order, the component order glTF uses for rotations.
            glm::vec4 value(q.x, q.y, q.z, q.w);
            // Keep neighbouring keys in the same hemisphere for interpolation.
            if (!rotations[std::size_t(b)].empty() && glm::dot(rotations[std::size_t(b)].back(), value) < 0.0f)
                value = -value;
            rotations[std::size_t(b)].push_back(value);
        }
        hips.push_back(pose.hipsTranslation);
    }

    // Channels that never change get just a first and a last key.
    const std::vector<float> ends{0.0f, clip.duration};
    const int allTimes = writer.addScalars(times, true);
    const int endTimes = writer.addScalars(ends, true);
    tinygltf::Animation animation;
    animation.name = clip.filename;
    const auto addChannel = [&](int node, const char *path, int input, int output) {
        assetkit::GltfWriter::addChannel(animation, node, path, input, output);
    };
    for (int b = 0; b < skeleton.size(); ++b) {
        const std::string &name = skeleton.bone(b).name;
        // The eye bones get no channel at all.
        if (name == "LeftEye" || name == "RightEye")
            continue;
        const auto &values = rotations[std::size_t(b)];
        bool still = true;
        for (const glm::vec4 &value : values)
            still = still && glm::all(glm::lessThan(glm::abs(value - values.front()), glm::vec4(1e-6f)));
        if (still)
            addChannel(assetkit::GltfWriter::firstBoneNode + b, "rotation", endTimes, writer.addQuaternions({values.front(), values.front()}));
        else
            addChannel(assetkit::GltfWriter::firstBoneNode + b, "rotation", allTimes, writer.addQuaternions(values));
    }
    // The hips are the only bone given a translation channel, always with a key at every frame.
    addChannel(assetkit::GltfWriter::firstBoneNode + skeleton.find("Hips"), "translation", allTimes, writer.addTranslations(hips));
    model.animations.push_back(animation);
    return writer.toGlb();
}
