#pragma once

// GLSL 3.30 sources of the renderer's programs.
namespace ShaderSources {
// Shared by every program: optional skinning through the Joints block.
extern const char *const vertex;
// The lit surface; with "#define BLINN" after the version line it shades
// Blinn/Lambert, otherwise metal-rough GGX.
extern const char *const surface;
// Depth only, for the shadow map; cuts masked and blended texels.
extern const char *const depth;

constexpr int maxJoints = 256;
constexpr int maxShadowSamples = 16;
} // namespace ShaderSources
