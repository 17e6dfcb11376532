#include "tools/assetkit/BodyProportions.h"
#include "tools/assetkit/Skeleton.h"
#include "tools/avatargen/BodyShape.h"
#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/FaceShapes.h"
#include "tools/avatargen/HeadBuilder.h"
#include "tools/avatargen/AtlasPainter.h"
#include "tools/avatargen/EyeBuilder.h"
#include "tools/avatargen/TeethBuilder.h"
#include "tools/avatargen/SoftwareRenderer.h"
#include "tools/avatargen/SurfaceNets.h"

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

int main(int argc, char **argv)
{
    const bool feminine = argc > 1 && std::string(argv[1]) == "f";
    const AvatarStyle style = feminine ? AvatarStyle::feminine() : AvatarStyle::masculine();
    const auto body = style.body;
    const auto skeleton = assetkit::Skeleton::build(body);
    BodyShape shape(body, skeleton);
    FaceRig rig(body);
    HeadBuilder heads(rig);
    const auto start = std::chrono::steady_clock::now();
    auto tick = [t0 = std::chrono::steady_clock::now()](const char *what) mutable { auto t = std::chrono::steady_clock::now(); std::printf("%s %.0f ms\n", what, std::chrono::duration<double, std::milli>(t - t0).count()); t0 = t; };
    std::vector<MeshData> meshes{heads.build()};
    tick("head");
    meshes.push_back(TeethBuilder(rig).build());
    tick("teeth");
    meshes.push_back(EyeBuilder(rig).build(false)); meshes.push_back(EyeBuilder(rig).build(true));
    tick("eyes");
    MeshData &head = meshes[0];
    assetkit::Image atlas = AtlasPainter(style, rig, heads).paint();
    tick("atlas");
    atlas.writePng("/tmp/atlas.png");
    tick("png");
    auto result = SurfaceNets::mesh([&](glm::vec3 p) { return shape.skin(p); }, {-0.75f, -0.02f, -0.3f}, {0.75f, 1.7f, 0.3f}, 0.008f);
    const auto end = std::chrono::steady_clock::now();
    std::printf("head %zu vertices; body %zu vertices, %.0f ms\n", head.positions.size(), result.positions.size(),
                std::chrono::duration<double, std::milli>(end - start).count());
    std::map<std::string, float> weights;
    std::string view = "face";
    std::string out = "/tmp/head.png";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("view=", 0) == 0) view = a.substr(5);
        else if (a.rfind("out=", 0) == 0) out = a.substr(4);
        else { auto eq = a.find('='); weights[a.substr(0, eq)] = std::stof(a.substr(eq + 1)); }
    }
    const int W = 600, H = 600;
    SoftwareRenderer renderer(W, H, 2);
    glm::vec3 target = view != "body" ? rig.centre() + glm::vec3(0, -0.01f, 0) : glm::vec3(0, 0.95f, 0);
    float half = view == "face" ? 0.14f : 0.95f;
    glm::vec3 eye = target + (view == "side" ? glm::vec3(5, 0, 0) : view == "three" ? glm::vec3(2.5f, 0.5f, 4.3f) : glm::vec3(0, 0, 5));
    if (view == "side" || view == "three") half = 0.14f;
    renderer.setCamera(glm::lookAt(eye, target, glm::vec3(0, 1, 0)), glm::ortho(-half, half, -half, half, 0.1f, 10.0f));
    renderer.clearGradient({0.85f, 0.88f, 0.92f, 1}, {0.65f, 0.7f, 0.78f, 1});
    std::map<std::string, glm::vec4> colours{{"Skin", {1, 1, 1, 1}}, {"MouthInside", {0.45f, 0.2f, 0.22f, 1}}, {"Lashes", {0.15f, 0.1f, 0.1f, 1}},
        {"Eyes", {1, 1, 1, 1}}, {"Teeth", {0.97f, 0.96f, 0.92f, 1}}, {"Gums", {0.85f, 0.45f, 0.48f, 1}}, {"Tongue", {0.88f, 0.45f, 0.47f, 1}}};
    for (MeshData &mesh : meshes) {
        std::vector<glm::vec3> pos = mesh.positions, nor = mesh.normals;
        for (auto &[name, w] : weights) {
            int t = FaceShapes::indexOf(name);
            if (t < 0) { std::printf("unknown %s\n", name.c_str()); continue; }
            for (size_t v = 0; v < pos.size(); ++v) {
                pos[v] += (mesh.targetPositions[t][v] - mesh.positions[v]) * w;
                nor[v] += (mesh.targetNormals[t][v] - mesh.normals[v]) * w;
            }
        }
        for (auto &n : nor) n = glm::normalize(n);
        for (auto &part : mesh.parts)
            renderer.drawTriangles(pos, nor, mesh.uvs, part.indices, colours[part.material], 0.6f, &atlas);
    }
    if (view == "body")
        renderer.drawTriangles(result.positions, result.normals, {}, result.indices, {0.93f, 0.74f, 0.62f, 1}, 0.6f, nullptr);
    else
        renderer.drawTriangles(result.positions, result.normals, {}, result.indices, {0.93f, 0.74f, 0.62f, 1}, 0.6f, nullptr);
    renderer.image().writePng(out);
    return 0;
}
