#pragma once

// GLSL 3.30 sources of the renderer's programs.
namespace ShaderSources {
// Shared by every program: optional skinning through the Joints block.
// With "#define DEPTH_ONLY" it passes on only the texture coordinates (the
// shadow pass needs no normals, tangents or world positions).
extern const char *const vertex;
// The lit surface; with "#define BLINN" after the version line it shades
// Blinn/Lambert, otherwise metal-rough GGX.
extern const char *const surface;
// Depth only, for the shadow map; cuts masked and blended texels. With
// "#define OPAQUE" it cuts nothing, so that a renderer may test depth
// before it runs the shader.
extern const char *const depth;

constexpr int maxJoints = 256;
constexpr int maxShadowSamples = 16;
constexpr int defaultShadowMapSize = 1024;
} // namespace ShaderSources
