#pragma once

// GLSL 3.30 sources of the renderer's programs.
namespace ShaderSources {
// Shared by every program. Vertices move by u_model, or with "#define
// SKINNED" by the Joints block, or with "#define POSED" not at all (skinned
// on the host, in world space already). With "#define DEPTH_ONLY" it passes
// on only the texture coordinates (the shadow pass needs no normals,
// tangents or world positions).
extern const char *const vertex;
// The lit surface, metal-rough GGX or with "#define BLINN" Blinn/Lambert.
// What a material does not use is left out by defines rather than skipped by
// uniforms, since a software renderer runs both sides of a branch: the maps
// (BASE_COLOR_MAP, NORMAL_MAP, OCCLUSION_MAP, EMISSIVE_MAP, METALNESS_MAP,
// ROUGHNESS_MAP), the cut-out (ALPHA_MASK, ALPHA_TO_COVERAGE), see-through
// surfaces (TRANSLUCENT, with ALPHA_BLEND and RGB_ZERO) and the key light's
// shadow (SHADOW with SHADOW_SAMPLES, its lookups, and SHADOW_MODULATED).
extern const char *const surface;
// Depth only, for the shadow map; cuts masked and blended texels. With
// "#define OPAQUE" it cuts nothing, so that a renderer may test depth
// before it runs the shader.
extern const char *const depth;

constexpr int maxJoints = 256;
constexpr int maxShadowSamples = 16;
constexpr int defaultShadowMapSize = 1024;
} // namespace ShaderSources
