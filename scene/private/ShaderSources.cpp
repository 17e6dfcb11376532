/*
 * Holds the GLSL text of the renderer's three programs as raw strings. None of them starts with a
 * #version line or defines its own switches, so whoever compiles them must put "#version 330 core"
 * and the wanted #defines in front; with SHADOW, SHADOW_SAMPLES must be defined too. The vertex
 * program feeds both fragment programs. Built with DEPTH_ONLY, it writes only v_texCoord, which is
 * all the depth program reads. The surface program also reads world position, normal and tangent,
 * so it needs the vertex program built without DEPTH_ONLY.
 */
#include "ShaderSources.h"

const char *const ShaderSources::vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
layout(location = 3) in vec4 a_tangent;
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;

#ifdef SKINNED
layout(std140) uniform Joints { mat4 u_joints[256]; };
#endif

uniform mat4 u_model;
uniform mat4 u_viewProjection;

out vec2 v_texCoord;
#ifndef DEPTH_ONLY
out vec3 v_worldPosition;
out vec3 v_normal;
out vec4 v_tangent;
#endif

void main()
{
    v_texCoord = a_texCoord;
#ifdef POSED
    // Skinned on the host: the vertices are in world space already.
    gl_Position = u_viewProjection * vec4(a_position, 1.0);
#ifndef DEPTH_ONLY
    v_normal = a_normal;
    v_tangent = a_tangent;
    v_worldPosition = a_position;
#endif
#else
    mat4 world = u_model;
#ifdef SKINNED
    // The joints' matrices are in world space already.
    float total = dot(a_weights, vec4(1.0));
    if (total > 0.0) {
        world = (a_weights.x * u_joints[a_joints.x] + a_weights.y * u_joints[a_joints.y]
                 + a_weights.z * u_joints[a_joints.z] + a_weights.w * u_joints[a_joints.w]) * (1.0 / total);
    }
#endif
    vec4 position = world * vec4(a_position, 1.0);
    gl_Position = u_viewProjection * position;
#ifndef DEPTH_ONLY
    mat3 linear = mat3(world);
    // The cofactor matrix: the inverse transpose up to scale, right for
    // normals also under non-uniform scale.
    mat3 cofactor = mat3(cross(linear[1], linear[2]), cross(linear[2], linear[0]), cross(linear[0], linear[1]));
    v_normal = cofactor * a_normal;
    v_tangent = vec4(linear * a_tangent.xyz, a_tangent.w);
    v_worldPosition = position.xyz;
#endif
#endif
}
)";

const char *const ShaderSources::surface = R"(
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_texCoord;
in vec4 v_tangent;
out vec4 fragColor;

uniform vec4 u_baseColorFactor;
uniform sampler2D u_baseColorMap;
uniform sampler2D u_normalMap;
uniform float u_normalScale;
uniform bool u_hasTangents;
uniform sampler2D u_occlusionMap;
uniform float u_occlusionStrength;
uniform sampler2D u_emissiveMap;
uniform vec3 u_emissiveFactor;
uniform sampler2D u_metalnessMap;
uniform float u_metalness;
uniform sampler2D u_roughnessMap;
uniform float u_roughness;
uniform float u_alphaCutoff;
uniform float u_transparency;

uniform vec3 u_cameraPosition;
uniform int u_lightCount;
uniform vec3 u_lightDirection[3];
uniform vec3 u_lightRadiance[3];
uniform vec3 u_ambient;

uniform sampler2DShadow u_shadowMap; // for light 0
uniform mat4 u_lightViewProjection;
uniform float u_shadowNormalOffset;
uniform vec2 u_shadowTexel;
uniform float u_shadowRadius;
uniform float u_shadowDarkness;

const float PI = 3.14159265;
const vec2 poisson[16] = vec2[](
    vec2(-0.94201624, -0.39906216), vec2(0.94558609, -0.76890725), vec2(-0.09418410, -0.92938870),
    vec2(0.34495938, 0.29387760), vec2(-0.91588581, 0.45771432), vec2(-0.81544232, -0.87912464),
    vec2(-0.38277543, 0.27676845), vec2(0.97484398, 0.75648379), vec2(0.44323325, -0.97511554),
    vec2(0.53742981, -0.47373420), vec2(-0.26496911, -0.41893023), vec2(0.79197514, 0.19090188),
    vec2(-0.24188840, 0.99706507), vec2(-0.81409955, 0.91437590), vec2(0.19984126, 0.78641367),
    vec2(0.14383161, -0.14100790));

vec3 srgbFromLinear(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 surfaceNormal(vec3 n)
{
    n = normalize(n);
    if (!gl_FrontFacing)
        n = -n;
#ifndef NORMAL_MAP
    return n;
#else
    vec3 mapped = texture(u_normalMap, v_texCoord).xyz * 2.0 - 1.0;
    mapped.xy *= u_normalScale;
    mat3 tbn;
    if (u_hasTangents && dot(v_tangent.xyz, v_tangent.xyz) > 0.0) {
        vec3 t = normalize(v_tangent.xyz - n * dot(n, v_tangent.xyz));
        tbn = mat3(t, cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0), n);
    } else {
        // The cotangent frame from screen-space derivatives.
        vec3 dp1 = dFdx(v_worldPosition);
        vec3 dp2 = dFdy(v_worldPosition);
        vec2 duv1 = dFdx(v_texCoord);
        vec2 duv2 = dFdy(v_texCoord);
        vec3 dp2perp = cross(dp2, n);
        vec3 dp1perp = cross(n, dp1);
        vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
        vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
        float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
        tbn = mat3(t * scale, b * scale, n);
    }
    return normalize(tbn * mapped);
#endif
}

#ifdef SHADOW
float shadowVisibility(vec3 n)
{
    // A surface turned away from the light is dark by its shading alone; the
    // map's verdict fades out towards the terminator, where it would flip in
    // a hard edge (or in blotches, at a slant to a coarse map) and a
    // modulated shadow would darken the unlit side a second time.
    float facing = smoothstep(0.0, 0.2, dot(n, -u_lightDirection[0]));
    if (facing <= 0.0)
        return 1.0;
    vec4 p = u_lightViewProjection * vec4(v_worldPosition + n * u_shadowNormalOffset, 1.0);
    vec3 coord = p.xyz / p.w * 0.5 + 0.5;
    if (coord.z >= 1.0 || any(lessThan(coord.xy, vec2(0.0))) || any(greaterThan(coord.xy, vec2(1.0))))
        return 1.0;
    // A fixed count, so that the loop unrolls and the offsets are constants.
    const int samples = SHADOW_SAMPLES;
    float lit = 0.0;
    for (int i = 0; i < samples; ++i) {
        vec2 offset = samples == 1 ? vec2(0.0) : poisson[i] * u_shadowRadius * u_shadowTexel;
        lit += texture(u_shadowMap, vec3(coord.xy + offset, coord.z));
    }
    return mix(1.0, lit / float(samples), facing);
}
#endif

void main()
{
    vec4 base = u_baseColorFactor;
#ifdef BASE_COLOR_MAP
    base *= texture(u_baseColorMap, v_texCoord);
#endif
    float alpha = 1.0;
#ifdef ALPHA_TO_COVERAGE
    // A cut-out edge one pixel wide, turned into multisample coverage.
    float coverage = clamp((base.a - u_alphaCutoff) / max(fwidth(base.a), 1e-4) + 0.5, 0.0, 1.0);
    if (coverage <= 0.0)
        discard;
#elif defined(ALPHA_MASK)
    if (base.a < u_alphaCutoff)
        discard;
#endif
#ifdef TRANSLUCENT
    alpha = u_transparency;
#ifdef ALPHA_BLEND
    alpha *= base.a;
#endif
#ifdef RGB_ZERO
    alpha *= 1.0 - dot(base.rgb, vec3(0.2126, 0.7152, 0.0722));
#endif
    if (alpha <= 0.0)
        discard;
#endif

    vec3 n = surfaceNormal(v_normal);
    vec3 v = normalize(u_cameraPosition - v_worldPosition);
#ifdef OCCLUSION_MAP
    float occlusion = mix(1.0, texture(u_occlusionMap, v_texCoord).r, u_occlusionStrength);
#else
    float occlusion = 1.0;
#endif
#ifdef METALNESS_MAP
    float metalness = u_metalness * texture(u_metalnessMap, v_texCoord).b;
#else
    float metalness = u_metalness;
#endif
#ifdef ROUGHNESS_MAP
    float roughness = clamp(u_roughness * texture(u_roughnessMap, v_texCoord).g, 0.04, 1.0);
#else
    float roughness = clamp(u_roughness, 0.04, 1.0);
#endif
#ifdef SHADOW
    float visibility = shadowVisibility(n);
#else
    float visibility = 1.0;
#endif
#ifdef SHADOW_MODULATED
    float keyShadow = 1.0;
#else
    float keyShadow = 1.0 - u_shadowDarkness * (1.0 - visibility);
#endif

    vec3 color = vec3(0.0);
#ifdef BLINN
    float shininess = max(2.0 / (roughness * roughness * roughness * roughness) - 2.0, 1.0);
    color += u_ambient * base.rgb * occlusion;
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l = -u_lightDirection[i];
        float ndotl = max(dot(n, l), 0.0);
        vec3 h = normalize(l + v);
        float specular = ndotl > 0.0 ? pow(max(dot(n, h), 0.0), min(shininess, 256.0)) * 0.08 : 0.0;
        vec3 light = u_lightRadiance[i] * (i == 0 ? keyShadow : 1.0);
        color += light * (base.rgb * ndotl + vec3(specular));
    }
#else
    vec3 f0 = mix(vec3(0.04), base.rgb, metalness);
    vec3 diffuse = base.rgb * (1.0 - metalness);
    float a = roughness * roughness;
    float a2 = a * a;
    float ndotv = max(dot(n, v), 1e-4);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l = -u_lightDirection[i];
        float ndotl = max(dot(n, l), 0.0);
        if (ndotl <= 0.0)
            continue;
        vec3 h = normalize(l + v);
        float ndoth = max(dot(n, h), 0.0);
        // Powers as products: exact, and far cheaper than pow() in software.
        float q = ndoth * ndoth * (a2 - 1.0) + 1.0;
        float d = a2 / (PI * q * q);
        float g = (ndotl / (ndotl * (1.0 - k) + k)) * (ndotv / (ndotv * (1.0 - k) + k));
        float t = 1.0 - max(dot(h, v), 0.0);
        float t2 = t * t;
        vec3 f = f0 + (1.0 - f0) * (t2 * t2 * t);
        vec3 specular = d * g * f / (4.0 * ndotl * ndotv);
        vec3 kd = (1.0 - f) * diffuse / PI;
        // Light radiance is scaled by pi, so a white Lambert surface facing
        // a light of factor 1 shows its own colour.
        vec3 light = u_lightRadiance[i] * PI * (i == 0 ? keyShadow : 1.0);
        color += (kd + specular) * light * ndotl;
    }
    color += u_ambient * (diffuse + f0 * 0.5) * occlusion;
#endif
    vec3 emissive = u_emissiveFactor;
#ifdef EMISSIVE_MAP
    emissive *= texture(u_emissiveMap, v_texCoord).rgb;
#endif
    color += emissive;
#ifdef SHADOW_MODULATED
    color *= 1.0 - u_shadowDarkness * (1.0 - visibility);
#endif
#ifdef ALPHA_TO_COVERAGE
    fragColor = vec4(srgbFromLinear(color), coverage); // alpha becomes coverage, then 1
#else
    fragColor = vec4(srgbFromLinear(color) * alpha, alpha);
#endif
}
)";

// Writes no colour, only the depth the rasteriser already has. Without OPAQUE and with u_alphaTest
// set, a texel is cut when factor alpha times map alpha falls below the cutoff: factor 1, texel
// 0.3 and cutoff 0.5 give 0.3, which is discarded. Without a map, the map's alpha counts as 1.
const char *const ShaderSources::depth = R"(
in vec2 v_texCoord;
uniform bool u_alphaTest;
uniform float u_alphaCutoff;
uniform vec4 u_baseColorFactor;
uniform bool u_hasBaseColorMap;
uniform sampler2D u_baseColorMap;
void main()
{
#ifndef OPAQUE
    if (u_alphaTest) {
        float alpha = u_baseColorFactor.a * (u_hasBaseColorMap ? texture(u_baseColorMap, v_texCoord).a : 1.0);
        if (alpha < u_alphaCutoff)
            discard;
    }
#endif
}
)";
