/*
 * Draws a RenderFrame with an OpenGL 3.3 core context into its own colour and depth renderbuffers,
 * optionally multisampled, then blits the result into the caller's framebuffer. Shader programs
 * are built lazily per variant, a bitmask of preprocessor defines, and cached with their uniform
 * locations; each program's frame stamp lets frame-wide uniforms be set once per program per
 * frame. render must run with the context current: it initialises once, works out camera,
 * projection and allowed simplification, uploads joint matrices, draws an optional shadow map from
 * the first light, draws opaque surfaces front to back and blended ones back to front, and then
 * resets the GL state it changed.
 */
#include "SceneRenderer.h"

#include "GpuMeshCache.h"
#include "GpuTextureCache.h"
#include "RenderFrame.h"
#include "ShaderSources.h"

#include "platform/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {
// Uniforms looked up once per program, used by index.
enum Uniform {
    // The enumerators index both `at` and uniformNames, so their order must match uniformNames
    // entry for entry.
    uModel, uViewProjection,
    uBaseColorFactor, uHasBaseColorMap, uBaseColorMap, uNormalMap, uNormalScale, uHasTangents,
    uOcclusionMap, uOcclusionStrength, uEmissiveMap, uEmissiveFactor,
    uMetalnessMap, uMetalness, uRoughnessMap, uRoughness, uAlphaCutoff, uTransparency, uAlphaTest,
    uCameraPosition, uLightCount, uLightDirection, uLightRadiance, uAmbient,
    uShadowMap, uLightViewProjection, uShadowNormalOffset, uShadowTexel, uShadowRadius, uShadowDarkness,
    uniformCount
};

constexpr std::array<const char *, uniformCount> uniformNames = {
    "u_model", "u_viewProjection",
    "u_baseColorFactor", "u_hasBaseColorMap", "u_baseColorMap", "u_normalMap", "u_normalScale", "u_hasTangents",
    "u_occlusionMap", "u_occlusionStrength", "u_emissiveMap", "u_emissiveFactor",
    "u_metalnessMap", "u_metalness", "u_roughnessMap", "u_roughness", "u_alphaCutoff", "u_transparency", "u_alphaTest",
    "u_cameraPosition", "u_lightCount", "u_lightDirection", "u_lightRadiance", "u_ambient",
    "u_shadowMap", "u_lightViewProjection", "u_shadowNormalOffset", "u_shadowTexel", "u_shadowRadius",
    "u_shadowDarkness",
};

// What a program is built for: its defines (ShaderSources).
enum Variant : unsigned {
    depthOnly = 1u << 0,
    cutsNothing = 1u << 1, // a depth program for opaque casters
    skinned = 1u << 2,
    posed = 1u << 3,
    blinn = 1u << 4,
    baseColorMap = 1u << 5,
    normalMap = 1u << 6,
    occlusionMap = 1u << 7,
    emissiveMap = 1u << 8,
    metalnessMap = 1u << 9,
    roughnessMap = 1u << 10,
    alphaMask = 1u << 11,
    alphaToCoverage = 1u << 12,
    translucent = 1u << 13,
    alphaBlend = 1u << 14,
    rgbZero = 1u << 15,
    shadow = 1u << 16,
    shadowModulated = 1u << 17,
};
// With `shadow`, the lookups per fragment (1 to 16) in the bits above.
constexpr int shadowSamplesShift = 18;

// Each set bit adds its define to the shader header, in this table's order; the shadow sample
// count is added separately.
constexpr std::pair<Variant, const char *> variantDefines[] = {
    {depthOnly, "DEPTH_ONLY"},       {cutsNothing, "OPAQUE"},       {skinned, "SKINNED"},
    {posed, "POSED"},                {blinn, "BLINN"},              {baseColorMap, "BASE_COLOR_MAP"},
    {normalMap, "NORMAL_MAP"},       {occlusionMap, "OCCLUSION_MAP"}, {emissiveMap, "EMISSIVE_MAP"},
    {metalnessMap, "METALNESS_MAP"}, {roughnessMap, "ROUGHNESS_MAP"}, {alphaMask, "ALPHA_MASK"},
    {alphaToCoverage, "ALPHA_TO_COVERAGE"}, {translucent, "TRANSLUCENT"}, {alphaBlend, "ALPHA_BLEND"},
    {rgbZero, "RGB_ZERO"},           {shadow, "SHADOW"},            {shadowModulated, "SHADOW_MODULATED"}
};

// Texture units, one per sampler so that no two sampler types share a unit.
enum Unit : GLenum { unitBase = 0, unitNormal, unitOcclusion, unitEmissive, unitMetalness, unitRoughness, unitShadow };

// Uniform buffer binding point that every program's Joints block is attached to.
constexpr GLuint jointsBinding = 0;
// One full Joints block, maxJoints matrices of 64 bytes each, bound for each skinned draw whatever
// its joint count.
constexpr GLsizeiptr jointSlotBytes = GLsizeiptr(ShaderSources::maxJoints) * GLsizeiptr(sizeof(glm::mat4));

struct Program
{
    std::unique_ptr<QOpenGLShaderProgram> program; // null when it failed to build
    // Locations by Uniform index; -1 where a variant lacks the uniform, which OpenGL ignores when
    // set, so callers set uniforms without checking.
    std::array<GLint, uniformCount> at{};
    std::uint64_t frame = 0; // the frame its frame-wide uniforms were set for

    // Compiles the vertex source and the chosen fragment source with the variant's defines and
    // looks up every uniform; returns false with a null program when a stage fails to compile or
    // the link fails.
    bool build(unsigned variant)
    {
        program = std::make_unique<QOpenGLShaderProgram>();
        // Defines must follow #version, so the same header is prefixed to both stages.
        QString header = QStringLiteral("#version 330 core\n");
        for (const auto &[bit, name] : variantDefines) {
            if (variant & bit)
                header += QStringLiteral("#define %1\n").arg(QLatin1String(name));
        }
        // The sample count is the bits from shadowSamplesShift up: a variant with 4 samples holds
        // 4 << 18, and 4 comes back here.
        if (variant & shadow)
            header += QStringLiteral("#define SHADOW_SAMPLES %1\n").arg(variant >> shadowSamplesShift);
        const char *fragment = variant & depthOnly ? ShaderSources::depth : ShaderSources::surface;
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, header + ShaderSources::vertex)
            || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, header + fragment) || !program->link()) {
            Log::write(QStringLiteral("⚠️ SceneRenderer: shader program failed: %1").arg(program->log()));
            // The null program marks the failure for program().
            program.reset();
            return false;
        }
        for (int u = 0; u < uniformCount; ++u)
            at[std::size_t(u)] = program->uniformLocation(uniformNames[std::size_t(u)]);
        return true;
    }
};

struct Target
{
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    QSize size;
    int samples = -1;
};

// Blended draws go to the back-to-front pass with blending on: blend mode, any transparency below
// 1, or the rgbZero transparency mode.
bool isBlended(const Material &m)
{
    return m.alphaMode == Material::AlphaMode::blend || m.transparency < 1.0f
        || m.transparencyMode == Material::TransparencyMode::rgbZero;
}
} // namespace

struct SceneRenderer::Impl
{
    QOpenGLFunctions_3_3_Core *gl = nullptr;
    QOpenGLContext *context = nullptr;
    // init does its setup once; failed makes a failure permanent, so a context that cannot run the
    // renderer is not probed every frame.
    bool initialised = false;
    bool failed = false;
    // Set by setHostSkinning; when on, no joint slots are allotted and eligible skinned draws are
    // posed through the mesh cache.
    bool hostSkinning = false;
    std::map<unsigned, Program> programs; // by variant, built on first use
    std::unique_ptr<GpuMeshCache> meshes;
    std::unique_ptr<GpuTextureCache> textures;
    GLuint jointBuffer = 0;
    GLsizeiptr jointBufferSize = 0;
    // Defaults until init queries the driver's values.
    GLint uniformAlignment = 256;
    GLint maxSamples = 4;
    Target target;
    GLuint shadowFramebuffer = 0;
    GLuint shadowTexture = 0;
    GLsizei shadowMapSize = 0; // of shadowTexture
    // Incremented once per render with a non-empty size; drives cache purging and the programs'
    // frame stamps.
    std::uint64_t frameSerial = 0;

    // Per frame.
    glm::mat4 viewProjection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    bool shadowOn = false;
    glm::mat4 lightViewProjection{1.0f};
    float shadowNormalOffset = 0.0f;
    float detailError = 0.0f; // world units a simplified mesh may be off by; 0: full detail
    std::vector<GLintptr> jointOffsets; // per draw, into jointBuffer

    bool init();
    void release();
    Program *program(unsigned variant);
    Program *use(unsigned variant, Program *&current);
    void ensureTarget(const QSize &size, int samples);
    void ensureShadowMap(GLsizei size);
    void uploadJoints(const RenderFrame &frame);
    void renderShadowMap(const RenderFrame &frame);
    void setFrameUniforms(Program &program, const RenderFrame &frame);
    void drawSurface(const RenderFrame &frame, std::size_t index, Program *&current);
    const GpuMeshCache::Mesh &bindMesh(const RenderFrame &frame, std::size_t index);
    unsigned vertexVariant(const GpuMeshCache::Mesh &mesh, std::size_t index) const;
    void setGeometryUniforms(const Program &program, const RenderFrame &frame, std::size_t index, unsigned variant);
};

// Binds the draw's vertex array (posed on the host when it skins there).
const GpuMeshCache::Mesh &SceneRenderer::Impl::bindMesh(const RenderFrame &frame, std::size_t index)
{
    const RenderFrame::Draw &draw = frame.draws[index];
    GpuMeshCache::Request request;
    request.frame = frameSerial;
    // Set for draws that are neither blended nor without depth writes.
    request.anyOrder = !isBlended(draw.material) && draw.material.writesToDepthBuffer;
    // The allowed simplification in the element's own units: skinning
    // matrices and model matrices carry the element's scale to the world.
    if (detailError > 0.0f) {
        // For skinned draws the joint matrix at the draw's offset stands in for the model matrix;
        // its first column's length is the x scale. With detailError 0.02 and scale 4, maxError
        // becomes 0.005; a zero scale asks for full detail.
        const glm::mat4 &toWorld = draw.jointOffset >= 0 ? frame.joints[std::size_t(draw.jointOffset)] : draw.model;
        const float scale = glm::length(glm::vec3(toWorld[0]));
        request.maxError = scale > 0.0f ? detailError / scale : 0.0f;
    }
    const GeometryElement &element = *draw.element;
    // Posing on the host also needs one set of joint weights per position; otherwise no joint
    // matrices go with the request.
    if (hostSkinning && draw.jointOffset >= 0 && element.isSkinned()
        && element.jointWeights.size() == element.positions.size()) {
        request.jointMatrices = &frame.joints[std::size_t(draw.jointOffset)];
        request.jointCount = draw.jointCount;
    }
    return meshes->bind(draw, request);
}

unsigned SceneRenderer::Impl::vertexVariant(const GpuMeshCache::Mesh &mesh, std::size_t index) const
{
    // A host-posed mesh needs no skinning in the shader; a skinned mesh is skinned there only if
    // uploadJoints gave the draw a slot, which it never does with host skinning on.
    if (mesh.posed)
        return posed;
    return mesh.skinned && jointOffsets[index] >= 0 ? skinned : 0u;
}

// The draw's joints (when the shader skins) and its model matrix.
void SceneRenderer::Impl::setGeometryUniforms(const Program &program, const RenderFrame &frame, std::size_t index,
                                              unsigned variant)
{
    // Binds this draw's slot of jointBuffer, a whole block long, to the Joints binding point.
    if (variant & skinned)
        gl->glBindBufferRange(GL_UNIFORM_BUFFER, jointsBinding, jointBuffer, jointOffsets[index], jointSlotBytes);
    if (!(variant & posed))
        gl->glUniformMatrix4fv(program.at[uModel], 1, GL_FALSE, glm::value_ptr(frame.draws[index].model));
}

// The program of a variant, built the first time it is asked for; null when
// it cannot be built (logged once).
Program *SceneRenderer::Impl::program(unsigned variant)
{
    // A cached failure returns null without a second build.
    const auto found = programs.find(variant);
    if (found != programs.end())
        return found->second.program ? &found->second : nullptr;
    // operator[] inserts the entry before building, so a failure stays cached.
    Program &made = programs[variant];
    if (!made.build(variant))
        return nullptr;
    const GLuint id = made.program->programId();
    // When the block is present it is tied to jointsBinding, where setGeometryUniforms binds each
    // draw's slot.
    const GLuint block = gl->glGetUniformBlockIndex(id, "Joints");
    if (block != GL_INVALID_INDEX)
        gl->glUniformBlockBinding(id, block, jointsBinding);
    // glUniform1i sets the bound program's uniforms; the sampler units never change, so they are
    // set once here. This leaves the new program bound.
    made.program->bind();
    const std::pair<Uniform, GLint> samplers[] = {
        {uBaseColorMap, unitBase},    {uNormalMap, unitNormal},       {uOcclusionMap, unitOcclusion},
        {uEmissiveMap, unitEmissive}, {uMetalnessMap, unitMetalness}, {uRoughnessMap, unitRoughness},
        {uShadowMap, unitShadow}};
    for (const auto &[uniform, unit] : samplers) {
        if (made.at[uniform] >= 0)
            gl->glUniform1i(made.at[uniform], unit);
    }
    return &made;
}

// Binds the variant's program unless it is the current one.
Program *SceneRenderer::Impl::use(unsigned variant, Program *&current)
{
    Program *wanted = program(variant);
    // current tracks the bound program across one pass; an unavailable variant leaves it unchanged
    // and returns null, and the caller skips the draw.
    if (wanted && wanted != current) {
        wanted->program->bind();
        current = wanted;
    }
    return wanted;
}

bool SceneRenderer::Impl::init()
{
    // Returns the first attempt's result on every later call.
    if (initialised || failed)
        return initialised;
    context = QOpenGLContext::currentContext();
    // Needs a context current on the calling thread; it is kept so that release can tell whether
    // it is still current.
    gl = context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context) : nullptr;
    if (!gl || !gl->initializeOpenGLFunctions()) {
        Log::write(QStringLiteral("⚠️ SceneRenderer: an OpenGL 3.3 core context is needed"));
        failed = true;
        return false;
    }
    // The plainest programs of both passes tell whether the context can run
    // the renderer at all.
    if (!program(0) || !program(depthOnly | cutsNothing)) {
        failed = true;
        return false;
    }
    // The alignment sets the stride of joint slots; the sample limit clamps the target's sample
    // count.
    gl->glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uniformAlignment);
    gl->glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    gl->glGenBuffers(1, &jointBuffer);
    meshes = std::make_unique<GpuMeshCache>(gl);
    textures = std::make_unique<GpuTextureCache>(gl);

    gl->glGenTextures(1, &shadowTexture);
    gl->glBindTexture(GL_TEXTURE_2D, shadowTexture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Comparison mode makes shadow samplers return the result of comparing against the stored
    // depth with GL_LEQUAL instead of the depth itself.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // The framebuffer gets its depth attachment in ensureShadowMap, on the first size change.
    gl->glGenFramebuffers(1, &shadowFramebuffer);
    initialised = true;
    return true;
}

void SceneRenderer::Impl::ensureShadowMap(GLsizei size)
{
    // Reallocates only when the first light's map size changes.
    if (size == shadowMapSize)
        return;
    shadowMapSize = size;
    gl->glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // Float depth: a software renderer compares it without unpacking.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // Depth attachment only: no colour buffer is drawn to or read from.
    gl->glDrawBuffer(GL_NONE);
    gl->glReadBuffer(GL_NONE);
}

void SceneRenderer::Impl::release()
{
    if (!initialised)
        return;
    // Caches and programs are dropped whether or not the context is current; the remaining objects
    // are deleted only through the context that made them.
    meshes.reset();
    textures.reset();
    programs.clear();
    initialised = false;
    if (QOpenGLContext::currentContext() != context)
        return; // the context went first and took the objects with it
    gl->glDeleteBuffers(1, &jointBuffer);
    gl->glDeleteFramebuffers(1, &shadowFramebuffer);
    gl->glDeleteTextures(1, &shadowTexture);
    gl->glDeleteFramebuffers(1, &target.framebuffer);
    const GLuint renderbuffers[] = {target.color, target.depth};
    gl->glDeleteRenderbuffers(2, renderbuffers);
}

void SceneRenderer::Impl::ensureTarget(const QSize &size, int samples)
{
    // Clamped to the driver's limit: 8 requested with a limit of 4 gives 4; a negative request
    // gives 0, a single-sample target.
    samples = std::clamp(samples, 0, std::max(0, int(maxSamples)));
    // Reused while the size and the clamped sample count stay the same.
    if (target.framebuffer && target.size == size && target.samples == samples)
        return;
    if (target.framebuffer) {
        gl->glDeleteFramebuffers(1, &target.framebuffer);
        const GLuint renderbuffers[] = {target.color, target.depth};
        gl->glDeleteRenderbuffers(2, renderbuffers);
    }
    target.size = size;
    target.samples = samples;
    gl->glGenFramebuffers(1, &target.framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const auto storage = [&](GLuint &renderbuffer, GLenum format, GLenum attachment) {
        gl->glGenRenderbuffers(1, &renderbuffer);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // With samples above 0 both attachments are multisampled, so render resolves the colour by
        // blitting.
        if (samples > 0)
            gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, size.width(), size.height());
        else
            gl->glRenderbufferStorage(GL_RENDERBUFFER, format, size.width(), size.height());
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    };
    storage(target.color, GL_RGBA8, GL_COLOR_ATTACHMENT0);
    storage(target.depth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT);
    // An incomplete framebuffer is only logged; rendering still proceeds into it.
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::write(QStringLiteral("⚠️ SceneRenderer: the %1-sample framebuffer is incomplete").arg(samples));
}

void SceneRenderer::Impl::uploadJoints(const RenderFrame &frame)
{
    // One slot of a whole Joints block per skinned draw, at the alignment
    // the driver asks for.
    jointOffsets.assign(frame.draws.size(), -1);
    // -1 marks a draw without a slot; with host skinning every draw keeps it.
    if (hostSkinning)
        return; // posed on the host
    // The slot size rounded up to the alignment: a 4160-byte block with alignment 256 takes a
    // 4352-byte stride.
    const GLintptr stride = (jointSlotBytes + uniformAlignment - 1) / uniformAlignment * uniformAlignment;
    GLintptr needed = 0;
    // Draws with the same jointOffset share one slot; the search is linear in the number of
    // skinned nodes.
    std::vector<std::pair<int, GLintptr>> blocks; // joint offset -> buffer offset, shared by draws of one node
    for (std::size_t i = 0; i < frame.draws.size(); ++i) {
        const RenderFrame::Draw &draw = frame.draws[i];
        if (draw.jointOffset < 0)
            continue;
        const auto found = std::find_if(blocks.begin(), blocks.end(),
                                        [&](const auto &slot) { return slot.first == draw.jointOffset; });
        if (found != blocks.end()) {
            jointOffsets[i] = found->second;
            continue;
        }
        blocks.emplace_back(draw.jointOffset, needed);
        jointOffsets[i] = needed;
        needed += stride;
    }
    if (blocks.empty())
        return;
    gl->glBindBuffer(GL_UNIFORM_BUFFER, jointBuffer);
    // The buffer only grows; an equal or smaller need reallocates it at its current size.
    if (needed > jointBufferSize) {
        jointBufferSize = needed;
        gl->glBufferData(GL_UNIFORM_BUFFER, needed, nullptr, GL_STREAM_DRAW);
    } else {
        gl->glBufferData(GL_UNIFORM_BUFFER, jointBufferSize, nullptr, GL_STREAM_DRAW); // orphan last frame's
    }
    for (const auto &[jointOffset, bufferOffset] : blocks) {
        // The first draw with this joint offset gives the joint count; the search always finds
        // one, since each block came from a draw.
        const RenderFrame::Draw &draw = *std::find_if(frame.draws.begin(), frame.draws.end(),
                                                      [&](const auto &d) { return d.jointOffset == jointOffset; });
        // Counts beyond maxJoints are cut to the block's capacity.
        const int count = std::min(draw.jointCount, ShaderSources::maxJoints);
        gl->glBufferSubData(GL_UNIFORM_BUFFER, bufferOffset, GLsizeiptr(count) * GLsizeiptr(sizeof(glm::mat4)),
                            glm::value_ptr(frame.joints[std::size_t(jointOffset)]));
    }
}

void SceneRenderer::Impl::renderShadowMap(const RenderFrame &frame)
{
    // Only called with shadowOn, which requires at least one light.
    const RenderFrame::DirectionalLight &key = frame.lights.front();
    // A light frustum around the scene, with room for skinned parts that
    // move beyond their bind-pose bounds.
    const glm::vec3 center = frame.sceneBounds.center();
    // Half the bounds diagonal, enlarged by a quarter, at least 0.01: bounds of size (2,2,1) have
    // diagonal 3, giving radius 1.875.
    const float radius = std::max(glm::length(frame.sceneBounds.size()) * 0.5f * 1.25f, 0.01f);
    // A light pointing almost straight up or down would be nearly parallel to a y up vector, which
    // lookAt cannot use.
    const glm::vec3 up = std::abs(key.direction.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAt(center - key.direction * radius * 2.0f, center, up);
    // The eye sits 2 radii from the centre, so the scene's sphere spans depths 1 to 3 radii; near
    // 0.5 and far 3.5 radii leave margin on both sides.
    const glm::mat4 lightProjection = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
    lightViewProjection = lightProjection * lightView;
    // Sized first, since the normal offset divides by the map size: radius 2, a 1024 map and
    // shadowRadius 1 give 2 * 2 / 1024 * 2 = 0.0078125 world units.
    ensureShadowMap(key.shadowMapSize);
    // Lookups move off the surface by more than the blur reaches (its radius
    // and the filter's texel), or a surface at a slant to the light shadows
    // itself in blotches.
    shadowNormalOffset = 2.0f * radius / float(shadowMapSize) * (1.0f + std::max(key.shadowRadius, 0.0f));

    gl->glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    gl->glViewport(0, 0, shadowMapSize, shadowMapSize);
    gl->glDepthMask(GL_TRUE);
    gl->glClear(GL_DEPTH_BUFFER_BIT);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glCullFace(GL_BACK);
    gl->glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes caster depths back slightly so lit surfaces do not test as shadowed by themselves.
    gl->glPolygonOffset(1.5f, 2.0f);
    Program *current = nullptr;
    for (std::size_t i = 0; i < frame.draws.size(); ++i) {
        const RenderFrame::Draw &draw = frame.draws[i];
        // Lines and draws that cast no shadow leave nothing in the map.
        if (!draw.castsShadow || draw.material.fillMode == Material::FillMode::lines)
            continue;
        // Masked and blended materials use the alpha-testing depth program; opaque ones use the
        // cutsNothing variant.
        const bool alphaTest = draw.material.alphaMode != Material::AlphaMode::opaque;
        const GpuMeshCache::Mesh &mesh = bindMesh(frame, i);
        const unsigned variant = depthOnly | (alphaTest ? 0u : cutsNothing) | vertexVariant(mesh, i);
        Program *program = use(variant, current);
        if (!program)
            continue;
        const auto &at = program->at;
        // Depth variants never reach drawSurface, so the light's matrix is their only frame-wide
        // uniform, set once per frame.
        if (program->frame != frameSerial) {
            gl->glUniformMatrix4fv(at[uViewProjection], 1, GL_FALSE, glm::value_ptr(lightViewProjection));
            program->frame = frameSerial;
        }
        setGeometryUniforms(*program, frame, i, variant);
        // Closed surfaces seen from the light need only their lit side (half
        // the triangles, which a software renderer feels).
        if (draw.material.doubleSided)
            gl->glDisable(GL_CULL_FACE);
        else
            gl->glEnable(GL_CULL_FACE);
        gl->glUniform1i(at[uAlphaTest], alphaTest);
        // Masked materials cut at their own cutoff, blended ones at 0.5.
        gl->glUniform1f(at[uAlphaCutoff],
                        draw.material.alphaMode == Material::AlphaMode::mask ? draw.material.alphaCutoff : 0.5f);
        gl->glUniform4fv(at[uBaseColorFactor], 1, glm::value_ptr(draw.material.baseColorFactor));
        // The base colour map is sampled only for alpha-tested draws with UVs whose texture binds.
        gl->glUniform1i(at[uHasBaseColorMap],
                        alphaTest && mesh.hasTexCoords && textures->bind(draw.material.baseColorTexture, true, unitBase));
        gl->glDrawElements(GL_TRIANGLES, mesh.drawCount, GL_UNSIGNED_INT, nullptr);
    }
    // Polygon offset would otherwise carry into the main pass.
    gl->glDisable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::Impl::setFrameUniforms(Program &program, const RenderFrame &frame)
{
    // Sets what every draw of the main pass shares: camera, up to three lights, ambient and the
    // shadow parameters.
    const auto &at = program.at;
    gl->glUniformMatrix4fv(at[uViewProjection], 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl->glUniform3fv(at[uCameraPosition], 1, glm::value_ptr(cameraPosition));
    const auto lights = GLint(frame.lights.size());
    gl->glUniform1i(at[uLightCount], lights);
    // Three fixed slots, zero-filled beyond the frame's lights, uploaded as arrays.
    std::array<glm::vec3, 3> directions{};
    std::array<glm::vec3, 3> radiances{};
    for (std::size_t i = 0; i < frame.lights.size() && i < 3; ++i) {
        directions[i] = frame.lights[i].direction;
        radiances[i] = frame.lights[i].radiance;
    }
    gl->glUniform3fv(at[uLightDirection], 3, glm::value_ptr(directions[0]));
    gl->glUniform3fv(at[uLightRadiance], 3, glm::value_ptr(radiances[0]));
    gl->glUniform3fv(at[uAmbient], 1, glm::value_ptr(frame.ambient));
    if (shadowOn) {
        const RenderFrame::DirectionalLight &key = frame.lights.front();
        gl->glUniformMatrix4fv(at[uLightViewProjection], 1, GL_FALSE, glm::value_ptr(lightViewProjection));
        gl->glUniform1f(at[uShadowNormalOffset], shadowNormalOffset);
        gl->glUniform2f(at[uShadowTexel], 1.0f / float(shadowMapSize), 1.0f / float(shadowMapSize));
        gl->glUniform1f(at[uShadowRadius], key.shadowRadius);
        gl->glUniform1f(at[uShadowDarkness], std::clamp(key.shadowDarkness, 0.0f, 1.0f));
    } else {
        // Darkness 0 when this frame has no shadow pass.
        gl->glUniform1f(at[uShadowDarkness], 0.0f);
    }
    // Stamps the program so drawSurface skips this until the next frame.
    program.frame = frameSerial;
}

void SceneRenderer::Impl::drawSurface(const RenderFrame &frame, std::size_t index, Program *&current)
{
    // Picks the surface variant from mesh, material and shadow state, sets its uniforms and
    // textures, then draws with the material's depth, fill and culling state.
    const RenderFrame::Draw &draw = frame.draws[index];
    const Material &m = draw.material;
    const GpuMeshCache::Mesh &mesh = bindMesh(frame, index);
    const bool uv = mesh.hasTexCoords;
    const auto scalarMap = [&](const Material::Scalar &s) {
        // A scalar map needs the texture kind, a texture and UVs.
        return s.kind == Material::Scalar::Kind::texture && s.texture && uv;
    };
    // Alpha to coverage needs a multisampled target and is not used for masked materials that also
    // blend.
    const bool coverage = m.alphaMode == Material::AlphaMode::mask && target.samples > 0 && !isBlended(m);
    unsigned variant = vertexVariant(mesh, index);
    const auto add = [&](Variant bit, bool on) { variant |= on ? unsigned(bit) : 0u; };
    add(blinn, m.lightingModel != Material::LightingModel::physicallyBased);
    add(baseColorMap, uv && m.baseColorTexture);
    add(normalMap, uv && m.normalTexture);
    add(occlusionMap, uv && m.occlusionTexture);
    add(emissiveMap, uv && m.emissiveTexture);
    add(metalnessMap, scalarMap(m.metalness));
    add(roughnessMap, scalarMap(m.roughness));
    add(alphaMask, m.alphaMode == Material::AlphaMode::mask);
    add(alphaToCoverage, coverage);
    add(translucent, isBlended(m));
    add(alphaBlend, m.alphaMode == Material::AlphaMode::blend);
    add(rgbZero, m.transparencyMode == Material::TransparencyMode::rgbZero);
    add(shadow, shadowOn);
    if (shadowOn) {
        const RenderFrame::DirectionalLight &key = frame.lights.front();
        add(shadowModulated, key.shadowMode == Light::ShadowMode::modulated);
        // The sample count, kept within 1 to maxShadowSamples, goes into the high bits:
        // shadowSampleCount 0 becomes 1, so the variant gains 1 << 18.
        variant |= unsigned(std::clamp(key.shadowSampleCount, 1, ShaderSources::maxShadowSamples)) << shadowSamplesShift;
    }
    Program *program = use(variant, current);
    if (!program)
        return;
    const auto &at = program->at;
    // Frame-wide uniforms are set on the first draw each program serves this frame.
    if (program->frame != frameSerial)
        setFrameUniforms(*program, frame);
    setGeometryUniforms(*program, frame, index, variant);

    if (variant & baseColorMap)
        textures->bind(m.baseColorTexture, true, unitBase);
    if (variant & normalMap)
        textures->bind(m.normalTexture, false, unitNormal);
    if (variant & occlusionMap)
        textures->bind(m.occlusionTexture, false, unitOcclusion);
    if (variant & emissiveMap)
        textures->bind(m.emissiveTexture, true, unitEmissive);
    if (variant & metalnessMap)
        textures->bind(m.metalness.texture, false, unitMetalness);
    if (variant & roughnessMap)
        textures->bind(m.roughness.texture, false, unitRoughness);
    gl->glUniform4fv(at[uBaseColorFactor], 1, glm::value_ptr(m.baseColorFactor));
    gl->glUniform1f(at[uNormalScale], m.normalScale);
    gl->glUniform1i(at[uHasTangents], mesh.hasTangents);
    gl->glUniform1f(at[uOcclusionStrength], m.occlusionStrength);
    gl->glUniform3fv(at[uEmissiveFactor], 1, glm::value_ptr(m.emissiveFactor));
    // A metalness or roughness without contents falls back to the material defaults.
    gl->glUniform1f(at[uMetalness], m.metalness.hasContents() ? m.metalness.value : Material::defaultMetalness);
    gl->glUniform1f(at[uRoughness], m.roughness.hasContents() ? m.roughness.value : Material::defaultRoughness);
    gl->glUniform1f(at[uAlphaCutoff], m.alphaCutoff);
    gl->glUniform1f(at[uTransparency], std::clamp(m.transparency, 0.0f, 1.0f));
    // Toggled on every draw, since the flags stay as the previous draw left them.
    if (coverage) {
        gl->glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        gl->glEnable(GL_SAMPLE_ALPHA_TO_ONE);
    } else {
        gl->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        gl->glDisable(GL_SAMPLE_ALPHA_TO_ONE);
    }

    // Set per draw; render turns depth writes back on before it returns.
    gl->glDepthMask(m.writesToDepthBuffer ? GL_TRUE : GL_FALSE);
    gl->glPolygonMode(GL_FRONT_AND_BACK, m.fillMode == Material::FillMode::lines ? GL_LINE : GL_FILL);
    if (m.doubleSided && isBlended(m)) {
        // A double-sided see-through shell: its far side first.
        gl->glEnable(GL_CULL_FACE);
        gl->glCullFace(GL_FRONT);
        gl->glDrawElements(GL_TRIANGLES, mesh.drawCount, GL_UNSIGNED_INT, nullptr);
        // The near side follows with back-face culling, in the draw below.
        gl->glCullFace(GL_BACK);
    } else if (m.doubleSided) {
        // Double-sided solid surfaces draw once with both faces.
        gl->glDisable(GL_CULL_FACE);
    } else {
        gl->glEnable(GL_CULL_FACE);
        gl->glCullFace(GL_BACK);
    }
    gl->glDrawElements(GL_TRIANGLES, mesh.drawCount, GL_UNSIGNED_INT, nullptr);
}

SceneRenderer::SceneRenderer()
    : d(std::make_unique<Impl>())
{
}

SceneRenderer::~SceneRenderer()
{
    // GL objects are deleted only when the context that made them is current.
    d->release();
}

void SceneRenderer::setHostSkinning(bool on)
{
    d->hostSkinning = on;
}

bool SceneRenderer::render(const RenderFrame &frame, GLuint targetFramebuffer, const QSize &pixelSize, int samples)
{
    // Returns false only when init fails.
    if (!d->init())
        return false;
    // An empty size draws nothing and leaves frameSerial and the caches as they were.
    if (pixelSize.isEmpty())
        return true;
    QOpenGLFunctions_3_3_Core *gl = d->gl;
    d->ensureTarget(pixelSize, samples);
    constexpr std::uint64_t purgeFrames = 120;
    // Every 120th frame the caches are purged; the mesh cache is given frameSerial - 120, 120 at
    // frame 240.
    if (++d->frameSerial % purgeFrames == 0) {
        d->meshes->purge(d->frameSerial - purgeFrames);
        d->textures->purge();
    }

    // Camera: the frame's, or one that looks at the whole scene from the front.
    Camera camera = frame.camera;
    glm::mat4 view;
    if (frame.hasCamera) {
        // The view matrix inverts the camera's world transform.
        view = glm::inverse(frame.cameraWorld);
    } else {
        camera = Camera();
        camera.fieldOfView = 45.0;
        camera.automaticallyAdjustsZRange = true;
        // An empty scene is framed as the cube from -1 to 1.
        const BoundingBox box = frame.sceneBounds.isEmpty() ? BoundingBox{glm::vec3(-1), glm::vec3(1)} : frame.sceneBounds;
        const float radius = std::max(glm::length(box.size()) * 0.5f, 0.01f);
        // A 45 degree field of view has a half-angle of 22.5 degrees, so the camera backs off
        // radius / tan 22.5 degrees, about 2.41 radii, plus a tenth: radius 1 puts it about 2.66
        // in front.
        view = glm::lookAt(box.center() + glm::vec3(0, 0, radius / std::tan(glm::radians(22.5f)) * 1.1f),
                           box.center(), glm::vec3(0, 1, 0));
    }
    std::optional<std::pair<float, float>> depthRange;
    if (!frame.sceneBounds.isEmpty()) {
        const BoundingBox inView = frame.sceneBounds.transformed(view);
        // Room for skinned parts beyond their bind-pose bounds.
        const float margin = glm::length(frame.sceneBounds.size()) * 0.25f;
        // The camera looks down -z, so the nearest bound is -max.z; near and far gain a quarter
        // diagonal and stay positive. Without bounds, depthRange is passed empty.
        depthRange = std::pair{std::max(-inView.max.z - margin, 1e-3f), std::max(-inView.min.z + margin, 2e-3f)};
    }
    // A frame's viewAspect wins; otherwise the pixel size gives it.
    const float aspect = frame.viewAspect > 0.0f ? frame.viewAspect : float(pixelSize.width()) / float(pixelSize.height());
    glm::mat4 projection = camera.projectionMatrix(aspect, depthRange);
    // Maps the area's x from area.x to area.z, and y likewise, onto -1 to 1: for area (0, -1, 1,
    // 1) crop scales x by 2 and shifts it by -1, so 0 goes to -1 and 1 to 1.
    if (const glm::vec4 &area = frame.visibleArea; area != glm::vec4(-1.0f, -1.0f, 1.0f, 1.0f)) {
        // Stretch the visible part of the view over the whole target.
        glm::mat4 crop(1.0f);
        crop[0][0] = 2.0f / (area.z - area.x);
        crop[1][1] = 2.0f / (area.w - area.y);
        crop[3][0] = -(area.z + area.x) / (area.z - area.x);
        crop[3][1] = -(area.w + area.y) / (area.w - area.y);
        projection = crop * projection;
    }
    d->viewProjection = projection * view;
    d->detailError = 0.0f;
    if (frame.simplifyPixels > 0.0f && !frame.sceneBounds.isEmpty()) {
        // World units per pixel of the whole view, at the scene's depth.
        const float viewPixels = float(pixelSize.height()) * 2.0f / (frame.visibleArea.w - frame.visibleArea.y);
        // viewPixels is the whole view's height in pixels, larger than pixelSize when only part is
        // visible: a visible height of 1 of the 2 NDC units doubles it. Orthographic heights are
        // fixed; perspective ones are measured at the scene centre's depth.
        float viewHeight = float(camera.orthographicScale) * 2.0f;
        if (!camera.usesOrthographicProjection) {
            const float depth = std::max(-(view * glm::vec4(frame.sceneBounds.center(), 1.0f)).z, 1e-3f);
            viewHeight = 2.0f * depth * std::tan(glm::radians(float(camera.fieldOfView)) * 0.5f);
        }
        // With simplifyPixels 1, a view 2 units high and 1000 pixels, a mesh may be off by 0.002
        // world units.
        d->detailError = frame.simplifyPixels * viewHeight / viewPixels;
    }
    // Column 3 of the camera's world matrix is the camera position.
    d->cameraPosition = glm::vec3(glm::inverse(view)[3]);

    // Before both passes, since bindMesh and setGeometryUniforms read jointOffsets.
    d->uploadJoints(frame);
    // The shadow pass runs only for a shadow-casting first light, non-empty bounds and at least
    // one caster.
    d->shadowOn = !frame.lights.empty() && frame.lights.front().castsShadow && !frame.sceneBounds.isEmpty()
        && std::any_of(frame.draws.begin(), frame.draws.end(), [](const auto &draw) { return draw.castsShadow; });
    if (d->shadowOn)
        d->renderShadowMap(frame);

    // The shadow pass changed framebuffer and viewport, so both are set again.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, d->target.framebuffer);
    gl->glViewport(0, 0, pixelSize.width(), pixelSize.height());
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_STENCIL_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glDepthMask(GL_TRUE);
    const glm::vec4 clear = frame.clearColor;
    // The clear colour is premultiplied to match the blend function: (1, 0, 0, 0.5) clears to
    // (0.5, 0, 0, 0.5).
    gl->glClearColor(clear.r * clear.a, clear.g * clear.a, clear.b * clear.a, clear.a);
    gl->glClearDepth(1.0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glFrontFace(GL_CCW);
    // The shadow texture stays on its unit for the whole main pass, also when shadows are off.
    gl->glActiveTexture(GL_TEXTURE0 + unitShadow);
    gl->glBindTexture(GL_TEXTURE_2D, d->shadowTexture);
    if (d->target.samples > 0)
        gl->glEnable(GL_MULTISAMPLE);

    // Opaque surfaces from front to back (so that the depth test spares the
    // shading of what they hide), then blended ones from back to front.
    std::vector<std::size_t> opaque;
    std::vector<std::size_t> blended;
    std::vector<float> distance(frame.draws.size(), 0.0f);
    for (std::size_t i = 0; i < frame.draws.size(); ++i) {
        (isBlended(frame.draws[i].material) ? blended : opaque).push_back(i);
        // Distance along the view direction to each draw's world bounds centre.
        distance[i] = -(view * glm::vec4(frame.draws[i].worldBounds.center(), 1.0f)).z;
    }
    // Stable sorts keep the frame's order among equal distances.
    std::stable_sort(opaque.begin(), opaque.end(), [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    std::stable_sort(blended.begin(), blended.end(), [&](std::size_t a, std::size_t b) { return distance[a] > distance[b]; });
    Program *current = nullptr;
    gl->glDisable(GL_BLEND);
    for (std::size_t i : opaque)
        d->drawSurface(frame, i, current);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied
    for (std::size_t i : blended)
        d->drawSurface(frame, i, current);

    // Resolve into the target and leave the state as it was found.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, d->target.framebuffer);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    // Target and caller both use pixelSize; the blit also resolves a multisampled target.
    gl->glBlitFramebuffer(0, 0, pixelSize.width(), pixelSize.height(), 0, 0, pixelSize.width(), pixelSize.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The caller's framebuffer is left bound for both reading and drawing.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    gl->glBindVertexArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl->glUseProgram(0);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    gl->glDisable(GL_SAMPLE_ALPHA_TO_ONE);
    gl->glDepthMask(GL_TRUE);
    gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->glActiveTexture(GL_TEXTURE0);
    return true;
}
