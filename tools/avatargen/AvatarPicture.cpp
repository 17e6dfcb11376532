/*
 * render() draws every mesh of an avatar with the software renderer. For each mesh it copies the
 * vertices, adds weighted face-shape offsets and, if matrices are given, applies linear-blend
 * skinning. It then renormalises the normals and draws each part through the materials of the same
 * name. thumbnail() poses the skeleton, frames the head with a narrow camera and calls render()
 * with a fixed smile.
 */
#include "tools/avatargen/AvatarPicture.h"

#include "tools/avatargen/FaceShapes.h"
#include "tools/avatargen/SkeletonPose.h"
#include "tools/avatargen/SoftwareRenderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

assetkit::Image AvatarPicture::render(const AvatarBuilder::Avatar &avatar, const View &view, int width, int height,
                                      const std::map<std::string, float> &shapes, const std::vector<glm::mat4> &skinning,
                                      glm::vec3 backgroundTop, glm::vec3 backgroundBottom)
{
    SoftwareRenderer renderer(width, height, 2);
    const float aspect = float(width) / float(height);
    const glm::mat4 camera = glm::lookAt(view.eye, view.target, glm::vec3(0.0f, 1.0f, 0.0f));
    // A positive field of view gives a perspective view; otherwise an orthographic box of
    // ±halfHeight is used. Both share near and far planes of 0.05 and 20.
    const glm::mat4 projection = view.fieldOfView > 0.0f
        ? glm::perspective(glm::radians(view.fieldOfView), aspect, 0.05f, 20.0f)
        : glm::ortho(-view.halfHeight * aspect, view.halfHeight * aspect, -view.halfHeight, view.halfHeight, 0.05f, 20.0f);
    renderer.setCamera(camera, projection);
    renderer.clearGradient(glm::vec4(backgroundTop, 1.0f), glm::vec4(backgroundBottom, 1.0f));
    for (const MeshData &mesh : avatar.meshes) {
        std::vector<glm::vec3> positions = mesh.positions;
        std::vector<glm::vec3> normals = mesh.normals;
        // Offsets are target minus base, scaled by the weight and summed, so shapes combine
        // linearly. A name that FaceShapes does not know, or a target index this mesh lacks, is
        // skipped.
        for (const auto &[name, weight] : shapes) {
            const int target = FaceShapes::indexOf(name);
            if (target < 0 || std::size_t(target) >= mesh.targetPositions.size())
                continue;
            for (std::size_t v = 0; v < positions.size(); ++v) {
                positions[v] += (mesh.targetPositions[std::size_t(target)][v] - mesh.positions[v]) * weight;
                normals[v] += (mesh.targetNormals[std::size_t(target)][v] - mesh.normals[v]) * weight;
            }
        }
        if (!skinning.empty()) {
            for (std::size_t v = 0; v < positions.size(); ++v) {
                // Each vertex matrix is the weighted sum of four joint matrices. Normals use w = 0
                // so that translation does not move them. An empty skinning list leaves the mesh
                // in its bind pose.
                glm::mat4 m(0.0f);
                for (int k = 0; k < 4; ++k)
                    m += skinning[mesh.joints[v][std::size_t(k)]] * mesh.weights[v][k];
                positions[v] = glm::vec3(m * glm::vec4(positions[v], 1.0f));
                normals[v] = glm::vec3(m * glm::vec4(normals[v], 0.0f));
            }
        }
        // Shape offsets and blended matrices change normal lengths, so they are rescaled here
        // before lighting.
        for (glm::vec3 &n : normals)
            n = glm::normalize(n);
        for (const MeshData::Part &part : mesh.parts) {
            // A part is drawn once for each material whose name matches it, and not at all if none
            // matches.
            for (const Material &material : avatar.materials) {
                if (material.name == part.material)
                    renderer.drawTriangles(positions, normals, mesh.uvs, part.indices, material.baseColor, material.roughness, &avatar.atlas);
            }
        }
    }
    return renderer.image();
}

assetkit::Image AvatarPicture::thumbnail(const AvatarBuilder::Avatar &avatar)
{
    SkeletonPose pose(avatar.skeleton);
    // Arms relaxed down from the rest pose, head turned a touch.
    pose.setRotation("LeftArm", glm::angleAxis(glm::radians(-30.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    pose.setRotation("RightArm", glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    pose.setRotation("Head", glm::angleAxis(glm::radians(10.0f), glm::vec3(0.0f, 1.0f, 0.0f))
                                 * glm::angleAxis(glm::radians(-4.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    const float headY = avatar.style.body.headCenter.y;
    View view;
    view.target = glm::vec3(0.0f, headY - 0.06f, 0.02f);
    // The eye sits about 1.81 from the target. With a 14-degree field of view, that shows about 2
    // * 1.81 * tan 7° ≈ 0.44 vertically, which is enough for head and shoulders.
    view.eye = view.target + glm::vec3(0.45f, 0.06f, 1.75f);
    view.fieldOfView = 14.0f;
    const bool feminine = avatar.style.body.isFeminine;
    const glm::vec3 top = feminine ? glm::vec3(0.99f, 0.86f, 0.80f) : glm::vec3(0.80f, 0.92f, 0.90f);
    const glm::vec3 bottom = feminine ? glm::vec3(0.93f, 0.74f, 0.78f) : glm::vec3(0.60f, 0.80f, 0.82f);
    // A 0.55 smile with both cheek squints at 0.3.
    return render(avatar, view, 512, 512, {{"mouthSmile", 0.55f}, {"cheekSquintLeft", 0.3f}, {"cheekSquintRight", 0.3f}},
                  pose.skinningMatrices(), top, bottom);
}
