// The graphics device on SDL2 and OpenGL 3.3 core: the IGraphicsDevice that the engine's device
// layer drives. It owns the GL context, the back buffer (an FBO of the drawing size, blitted to
// the window at present), the built-in GLSL program that stands in for the fixed-function
// pipeline, the sampler objects, the render-target binding and the streaming vertex buffer.
//
// Conventions the engine relies on:
// - Every target, the back buffer included, is drawn with row 0 at the top (the projection is
//   flipped on upload), so read-back and render-target textures need no row flips and sampled
//   render targets match uploaded images. The present blit flips once for the window.
// - Matrices arrive row-major for row vectors; they are uploaded untransposed and the shader
//   multiplies M * v. Depth 0..1 is remapped to GL's -1..1 clip range on upload.
// - Triangles draw with the projection as given (GL pixel centres sit at half-integers); point
//   and line batches keep the engine's half-pixel shift, so their vertices land on centres.
// - Colours are ARGB words read as BGRA bytes; textures are BGRA.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_Texture.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>
#include <string>

IGraphicsDevice* GLDevice_Create(void* window, int width, int height, bool vsync, char* error, int errorSize);
void GLDevice_Destroy(IGraphicsDevice* device);

namespace
{
const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aUV;
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform bool uLighting;
uniform vec4 uAmbient;
uniform vec4 uLightColour[8];
uniform vec4 uLightPosition[8];   // w: 0 directional (xyz = direction), 1 point
uniform float uLightRange[8];
uniform bool uLightOn[8];
uniform int uVertexFogMode;       // 0 none, 1 exp, 2 exp2, 3 linear
uniform bool uRangeFog;
uniform vec3 uFogParams;          // start, end, density
SHADE out vec4 vColour;
out vec2 vUV;
out float vEyeDepth;
out float vVertexFog;
void main()
{
    vec4 eye = uWorldView * vec4(aPosition, 1.0);
    gl_Position = uProjection * eye;
    vec4 colour = aColour;
    if (uLighting)
    {
        vec3 n = normalize(mat3(uWorldView) * aNormal);
        vec3 light = uAmbient.rgb;
        for (int i = 0; i < 8; ++i)
        {
            if (!uLightOn[i]) continue;
            vec3 l;
            float attenuation = 1.0;
            if (uLightPosition[i].w == 0.0)
                l = -normalize(mat3(uWorldView) * uLightPosition[i].xyz);
            else
            {
                vec3 p = (uWorldView * vec4(uLightPosition[i].xyz, 1.0)).xyz - eye.xyz;
                float d = length(p);
                if (d > uLightRange[i]) continue;
                l = p / max(d, 1e-6);
            }
            light += uLightColour[i].rgb * max(dot(n, l), 0.0) * attenuation;
        }
        colour.rgb *= clamp(light, 0.0, 1.0);
    }
    vColour = colour;
    vUV = aUV;
    vEyeDepth = eye.z;
    float distance = uRangeFog ? length(eye.xyz) : eye.z;
    vVertexFog = 1.0;
    if (uVertexFogMode == 3)
        vVertexFog = clamp((uFogParams.y - distance) / (uFogParams.y - uFogParams.x), 0.0, 1.0);
    else if (uVertexFogMode == 1)
        vVertexFog = exp(-uFogParams.z * distance);
    else if (uVertexFogMode == 2)
        vVertexFog = exp(-(uFogParams.z * distance) * (uFogParams.z * distance));
}
)";

const char* kFragmentShader = R"(
SHADE in vec4 vColour;
in vec2 vUV;
in float vEyeDepth;
in float vVertexFog;
uniform sampler2D uTexture;
uniform bool uHasTexture;
uniform bool uModulate;
uniform bool uAlphaTest;
uniform int uAlphaFunc;           // 1 never .. 8 always
uniform int uAlphaRef;
uniform int uTableFogMode;        // 0 none (vertex fog or off), 1 exp, 2 exp2, 3 linear
uniform bool uFogOn;
uniform bool uFogOrtho;
uniform vec3 uFogParams;
uniform vec4 uFogColour;
layout(location = 0, index = 0) out vec4 oColour;
layout(location = 0, index = 1) out vec4 oColour2;
bool Compare(int f, int a, int r)
{
    if (f == 1) return false;
    if (f == 2) return a < r;
    if (f == 3) return a == r;
    if (f == 4) return a <= r;
    if (f == 5) return a > r;
    if (f == 6) return a != r;
    if (f == 7) return a >= r;
    return true;
}
void main()
{
    vec4 c = vColour;
    if (uHasTexture)
    {
        vec4 t = texture(uTexture, vUV);
        c = uModulate ? t * vColour : t;
    }
    if (uAlphaTest && !Compare(uAlphaFunc, int(floor(c.a * 255.0 + 0.5)), uAlphaRef)) discard;
    if (uFogOn)
    {
        float f = vVertexFog;
        if (uTableFogMode != 0)
        {
            float d = uFogOrtho ? gl_FragCoord.z : vEyeDepth;
            if (uTableFogMode == 3)
                f = clamp((uFogParams.y - d) / (uFogParams.y - uFogParams.x), 0.0, 1.0);
            else if (uTableFogMode == 1)
                f = exp(-uFogParams.z * d);
            else
                f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
        }
        c.rgb = mix(uFogColour.rgb, c.rgb, f);
    }
    oColour = c;
    oColour2 = c;
}
)";

struct Program
{
    GLuint id = 0;
    GLint worldView, projection, lighting, ambient, lightColour, lightPosition, lightRange, lightOn;
    GLint vertexFogMode, rangeFog, fogParams, texture, hasTexture, modulate, alphaTest, alphaFunc, alphaRef;
    GLint tableFogMode, fogOn, fogOrtho, fogColour;
};

GLenum BlendFactor(uint32_t v)
{
    switch (v)
    {
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    case 12:
        return GL_SRC_ALPHA; // both-source-alpha, fixed up in ApplyBlend
    case 13:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 14:
        return GL_CONSTANT_COLOR; // the blend factor: white
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    case 16:
        return GL_SRC1_COLOR; // the program's second output
    case 17:
        return GL_ONE_MINUS_SRC1_COLOR;
    default:
        return GL_ZERO;
    }
}

GLenum CompareFunc(uint32_t v)
{
    static const GLenum table[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v <= 8 ? table[v] : GL_ALWAYS;
}

GLenum StencilOp(uint32_t v)
{
    static const GLenum table[9] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return v <= 8 ? table[v] : GL_KEEP;
}

// Clears errors left by earlier calls, so the check after an operation sees only its own.
void DrainErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

int PinModule(struct dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name && *name &&
        (std::strstr(name, "_dri") || std::strstr(name, "mesa") || std::strstr(name, "LLVM")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

class CGLDevice final : public IGraphicsDevice
{
  public:
    bool Init(void* window, int width, int height, bool vsync, std::string& error);
    ~CGLDevice() override;

    const char* Description() const override { return m_description.c_str(); }
    GR_DeviceCaps Caps() const override { return m_caps; }
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    bool Present() override;
    bool Reset(int width, int height, bool vsync, int samples) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(int stage, uint32_t state, uint32_t value) override;
    void SetTextureBlend(bool modulate) override
    {
        m_modulate = modulate;
        m_uniformsDirty = true;
    }
    void SetTransform(int transform, const float* stored, const float* unshifted) override;
    void SetViewport(int x, int y, int width, int height) override { glViewport(x, y, width, height); }
    void SetLight(int index, const GR_DeviceLight& light) override;
    void EnableLight(int index, bool on) override;
    void DrawPrimitive(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                       int primitiveCount) override;
    void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    bool CreateTexture(Texture* texture, bool renderTarget) override;
    bool UploadTexture(Texture* texture, int x, int y, int width, int height, const void* pixels,
                       int pitchBytes) override;
    void ReleaseTexture(Texture* texture) override;
    void BindTexture(int stage, Texture* texture) override;
    bool ReadPixels(Texture* source, int x, int y, int width, int height, uint32_t* out) override;
    bool CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                  int height) override;
    bool SetRenderTarget(int slot, Texture* texture) override;
    bool SetDepthStencil(Texture* texture) override;

  private:
    bool BuildProgram(Program& p, bool flat, std::string& error);
    bool CreateBackBuffer(int width, int height, int samples);
    void DestroyBackBuffer();
    // With multisampling the back buffer is drawn in a multisampled renderbuffer and resolved
    // into the colour texture before anything reads it.
    void Resolve();
    void BindTargets();
    void ApplyBlend();
    void ApplyStencil();
    void UploadUniforms(const Program& p, bool shifted);
    GLuint ColourOf(Texture* t) const { return t ? t->deviceTexture : m_backColour; }

    SDL_Window* m_window = nullptr;
    bool m_ownsWindow = false;
    SDL_GLContext m_context = nullptr;
    std::string m_description;
    GR_DeviceCaps m_caps = {};

    GLuint m_vao = 0, m_vbo = 0;
    size_t m_vboSize = 0, m_vboOffset = 0;
    GLuint m_backColour = 0, m_backDepth = 0, m_backFbo = 0;
    GLuint m_msColour = 0, m_resolveFbo = 0;
    int m_backWidth = 0, m_backHeight = 0, m_samples = 0;
    int m_maxSamples = 0;
    GLuint m_targetFbo = 0, m_readFbo = 0, m_drawFbo = 0;
    Texture* m_targets[4] = {};
    Texture* m_depthOwner = nullptr; // null: the back buffer's depth-stencil
    bool m_targetsDirty = true;
    GLuint m_samplers[8] = {};
    GLuint m_boundTextures[8] = {};

    Program m_programs[2]; // smooth, flat
    int m_currentProgram = -1;
    bool m_uniformsDirty = true;
    int m_uniformsShifted = -1;

    // State mirror.
    uint32_t m_srcBlend = 5, m_destBlend = 6;
    bool m_blend = true;
    bool m_alphaTest = false;
    uint32_t m_alphaFunc = 8, m_alphaRef = 0;
    bool m_flat = false;
    bool m_modulate = true;
    bool m_fogOn = false, m_rangeFog = false;
    uint32_t m_fogTableMode = 0, m_fogVertexMode = 0, m_fogColour = 0;
    float m_fogStart = 0, m_fogEnd = 1, m_fogDensity = 1;
    bool m_lighting = false;
    uint32_t m_ambient = 0;
    GR_DeviceLight m_lights[8] = {};
    bool m_lightOn[8] = {};
    bool m_stencilOn = false;
    uint32_t m_stencilFail = 1, m_stencilZFail = 1, m_stencilPass = 1, m_stencilFunc = 8, m_stencilRef = 0;
    uint32_t m_stencilMask = 0xFFFFFFFF, m_stencilWriteMask = 0xFFFFFFFF;
    uint32_t m_colourMask = 0xF;
    bool m_depthWrite = true;

    Matrix4 m_view = {}, m_world = {}, m_projection = {}, m_projectionUnshifted = {};
};

bool CompileShader(GLuint shader, const std::string& source, std::string& error)
{
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = log;
    }
    return ok != 0;
}

bool CGLDevice::BuildProgram(Program& p, bool flat, std::string& error)
{
    const std::string header = std::string("#version 330 core\n#define SHADE ") + (flat ? "flat" : "") + "\n";
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    const bool compiled = CompileShader(vs, header + kVertexShader, error) &&
                          CompileShader(fs, header + kFragmentShader, error);
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    if (compiled) glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    if (compiled) glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        if (compiled)
        {
            char log[1024] = {};
            glGetProgramInfoLog(p.id, sizeof(log), nullptr, log);
            error = log;
        }
        return false;
    }
    auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.worldView = u("uWorldView");
    p.projection = u("uProjection");
    p.lighting = u("uLighting");
    p.ambient = u("uAmbient");
    p.lightColour = u("uLightColour");
    p.lightPosition = u("uLightPosition");
    p.lightRange = u("uLightRange");
    p.lightOn = u("uLightOn");
    p.vertexFogMode = u("uVertexFogMode");
    p.rangeFog = u("uRangeFog");
    p.fogParams = u("uFogParams");
    p.texture = u("uTexture");
    p.hasTexture = u("uHasTexture");
    p.modulate = u("uModulate");
    p.alphaTest = u("uAlphaTest");
    p.alphaFunc = u("uAlphaFunc");
    p.alphaRef = u("uAlphaRef");
    p.tableFogMode = u("uTableFogMode");
    p.fogOn = u("uFogOn");
    p.fogOrtho = u("uFogOrtho");
    p.fogColour = u("uFogColour");
    return true;
}

bool CGLDevice::Init(void* window, int width, int height, bool vsync, std::string& error)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = static_cast<SDL_Window*>(window);
    if (!m_window)
    {
        // No main window (tools and tests): a hidden one carries the context.
        m_window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_ownsWindow = true;
        if (!m_window)
        {
            error = SDL_GetError();
            return false;
        }
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context)
    {
        error = SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    Platform_PinGraphicsDrivers();

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_description = renderer ? renderer : "OpenGL";
    GLint maxDrawBuffers = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    m_caps.rasterCaps = 0x100 | 0x80; // per-pixel (table) and per-vertex fog both in the program
    m_caps.vertexShaderVersion = 0xFFFE0300;
    m_caps.pixelShaderVersion = 0xFFFF0300;
    m_caps.simultaneousRenderTargets = maxDrawBuffers < 4 ? maxDrawBuffers : 4;
    for (int s = 2; s <= 16; s *= 2)
        if (s <= maxSamples) m_caps.multisampleMask |= uint32_t(s);

    for (int i = 0; i < 2; ++i)
        if (!BuildProgram(m_programs[i], i == 1, error)) return false;

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    m_vboSize = 4 << 20;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vboSize), nullptr, GL_STREAM_DRAW);
    glGenFramebuffers(1, &m_targetFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_drawFbo);
    glGenSamplers(8, m_samplers);
    for (GLuint s : m_samplers)
    {
        // No mipmaps anywhere: GL's default minification filter would sample black.
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    for (int i = 0; i < 8; ++i)
        glBindSampler(GLuint(i), m_samplers[i]);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex
    glFrontFace(GL_CCW);
    glBlendColor(1, 1, 1, 1);
    glDepthFunc(GL_LEQUAL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Matrix_Identity(&m_view);
    Matrix_Identity(&m_world);
    Matrix_Identity(&m_projection);
    Matrix_Identity(&m_projectionUnshifted);
    m_maxSamples = maxSamples;
    if (!CreateBackBuffer(width, height, 0))
    {
        error = "back buffer";
        return false;
    }
    ApplyBlend();
    return true;
}

CGLDevice::~CGLDevice()
{
    if (m_context)
    {
        DestroyBackBuffer();
        for (Program& p : m_programs)
            if (p.id) glDeleteProgram(p.id);
        glDeleteSamplers(8, m_samplers);
        glDeleteFramebuffers(1, &m_targetFbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteFramebuffers(1, &m_drawFbo);
        glDeleteBuffers(1, &m_vbo);
        glDeleteVertexArrays(1, &m_vao);
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_ownsWindow && m_window) SDL_DestroyWindow(m_window);
}

bool CGLDevice::CreateBackBuffer(int width, int height, int samples)
{
    m_samples = samples > m_maxSamples ? 0 : samples;
    glGenTextures(1, &m_backColour);
    glBindTexture(GL_TEXTURE_2D, m_backColour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
    glGenRenderbuffers(1, &m_backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &m_backFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    if (m_samples)
    {
        glGenRenderbuffers(1, &m_msColour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_msColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msColour);
        glGenFramebuffers(1, &m_resolveFbo);
    }
    else
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backColour, 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (m_samples)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backColour, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    }
    m_backWidth = width;
    m_backHeight = height;
    m_targetsDirty = true;
    // A new back buffer starts black with depth 1, as a fresh swap chain does.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1, (m_colourMask >> 3) & 1);
    glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
    glStencilMask(m_stencilWriteMask);
    return complete;
}

void CGLDevice::DestroyBackBuffer()
{
    glDeleteFramebuffers(1, &m_backFbo);
    glDeleteFramebuffers(1, &m_resolveFbo);
    glDeleteRenderbuffers(1, &m_backDepth);
    glDeleteRenderbuffers(1, &m_msColour);
    glDeleteTextures(1, &m_backColour);
    m_backFbo = m_resolveFbo = m_backDepth = m_msColour = m_backColour = 0;
}

void CGLDevice::Resolve()
{
    if (!m_samples) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, m_backWidth, m_backHeight, 0, 0, m_backWidth, m_backHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    m_targetsDirty = true;
}

bool CGLDevice::Reset(int width, int height, bool vsync, int samples)
{
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    if (samples > m_maxSamples) samples = 0;
    if (width == m_backWidth && height == m_backHeight && samples == m_samples) return true;
    DestroyBackBuffer();
    return CreateBackBuffer(width, height, samples);
}

void CGLDevice::BindTargets()
{
    if (!m_targetsDirty) return;
    m_targetsDirty = false;
    const bool backOnly = !m_targets[0] && !m_targets[1] && !m_targets[2] && !m_targets[3] && !m_depthOwner;
    if (backOnly)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
    GLenum buffers[4];
    int count = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        GLuint colour =
            slot == 0 ? ColourOf(m_targets[0]) : (m_targets[slot] ? m_targets[slot]->deviceTexture : 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), GL_TEXTURE_2D, colour, 0);
        buffers[slot] = colour ? GLenum(GL_COLOR_ATTACHMENT0 + slot) : GL_NONE;
        if (colour) count = slot + 1;
    }
    glDrawBuffers(count ? count : 1, buffers);
    // The multisampled back-buffer depth cannot pair with single-sampled colour textures.
    const GLuint depth = m_depthOwner ? m_depthOwner->deviceDepth : (m_samples ? 0 : m_backDepth);
    // A depth buffer of another size would make the target incomplete: draw without one then.
    int tw = m_targets[0] ? Texture_Width(m_targets[0]) : m_backWidth;
    int th = m_targets[0] ? Texture_Height(m_targets[0]) : m_backHeight;
    int dw = m_depthOwner ? Texture_Width(m_depthOwner) : m_backWidth;
    int dh = m_depthOwner ? Texture_Height(m_depthOwner) : m_backHeight;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              (tw == dw && th == dh) ? depth : 0);
}

bool CGLDevice::SetRenderTarget(int slot, Texture* texture)
{
    if (slot < 0 || slot > 3) return false;
    if (texture && !texture->deviceTexture) return false;
    m_targets[slot] = texture;
    m_targetsDirty = true;
    return true;
}

bool CGLDevice::SetDepthStencil(Texture* texture)
{
    m_depthOwner = (texture && texture->deviceDepth) ? texture : nullptr;
    m_targetsDirty = true;
    return true;
}

bool CGLDevice::Present()
{
    DrainErrors();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(m_window, &ww, &wh);
    Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_samples ? m_resolveFbo : m_backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Our targets keep row 0 at the top; the window's row 0 is at the bottom.
    const bool sameSize = ww == m_backWidth && wh == m_backHeight;
    glBlitFramebuffer(0, 0, m_backWidth, m_backHeight, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_window);
    m_targetsDirty = true;
    return glGetError() == GL_NO_ERROR;
}

void CGLDevice::ApplyBlend()
{
    if (m_blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GLenum src = BlendFactor(m_srcBlend), dst = BlendFactor(m_destBlend);
    // The both-alpha factors set the destination too, whatever it was.
    if (m_srcBlend == 12) dst = GL_ONE_MINUS_SRC_ALPHA;
    if (m_srcBlend == 13) dst = GL_SRC_ALPHA;
    glBlendFunc(src, dst);
}

void CGLDevice::ApplyStencil()
{
    if (m_stencilOn)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(m_stencilFunc), GLint(m_stencilRef), m_stencilMask);
    glStencilOp(StencilOp(m_stencilFail), StencilOp(m_stencilZFail), StencilOp(m_stencilPass));
    glStencilMask(m_stencilWriteMask);
}

void CGLDevice::SetRenderState(uint32_t state, uint32_t value)
{
    float f;
    std::memcpy(&f, &value, 4);
    switch (state)
    {
    case GR_RS_ZENABLE:
        if (value)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        break;
    case GR_RS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
        break;
    case GR_RS_SHADEMODE:
        m_flat = value == 1;
        break;
    case GR_RS_ZWRITEENABLE:
        m_depthWrite = value != 0;
        glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
        break;
    case GR_RS_ALPHATESTENABLE:
        m_alphaTest = value != 0;
        m_uniformsDirty = true;
        break;
    case GR_RS_SRCBLEND:
        m_srcBlend = value;
        ApplyBlend();
        break;
    case GR_RS_DESTBLEND:
        m_destBlend = value;
        ApplyBlend();
        break;
    case GR_RS_ALPHABLENDENABLE:
        m_blend = value != 0;
        ApplyBlend();
        break;
    case GR_RS_CULLMODE:
        // Targets are drawn with the engine's y-down coordinates as GL window coordinates (row 0
        // at the top), so a triangle clockwise on the engine's screen is counter-clockwise, and
        // so front-facing, to GL.
        if (value == 2)
            glEnable(GL_CULL_FACE), glCullFace(GL_FRONT);
        else if (value == 3)
            glEnable(GL_CULL_FACE), glCullFace(GL_BACK);
        else
            glDisable(GL_CULL_FACE);
        break;
    case GR_RS_ZFUNC:
        glDepthFunc(CompareFunc(value));
        break;
    case GR_RS_ALPHAREF:
        m_alphaRef = value & 0xFF;
        m_uniformsDirty = true;
        break;
    case GR_RS_ALPHAFUNC:
        m_alphaFunc = value;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGENABLE:
        m_fogOn = value != 0;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGCOLOR:
        m_fogColour = value;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGTABLEMODE:
        m_fogTableMode = value;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGVERTEXMODE:
        m_fogVertexMode = value;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGSTART:
        m_fogStart = f;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGEND:
        m_fogEnd = f;
        m_uniformsDirty = true;
        break;
    case GR_RS_FOGDENSITY:
        m_fogDensity = f;
        m_uniformsDirty = true;
        break;
    case GR_RS_RANGEFOGENABLE:
        m_rangeFog = value != 0;
        m_uniformsDirty = true;
        break;
    case GR_RS_LIGHTING:
        m_lighting = value != 0;
        m_uniformsDirty = true;
        break;
    case GR_RS_AMBIENT:
        m_ambient = value;
        m_uniformsDirty = true;
        break;
    case GR_RS_COLORWRITEENABLE:
        m_colourMask = value & 0xF;
        glColorMask(value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1);
        break;
    case GR_RS_STENCILENABLE:
        m_stencilOn = value != 0;
        ApplyStencil();
        break;
    case GR_RS_STENCILFAIL:
        m_stencilFail = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILZFAIL:
        m_stencilZFail = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILPASS:
        m_stencilPass = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILFUNC:
        m_stencilFunc = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILREF:
        m_stencilRef = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILMASK:
        m_stencilMask = value;
        ApplyStencil();
        break;
    case GR_RS_STENCILWRITEMASK:
        m_stencilWriteMask = value;
        ApplyStencil();
        break;
    default:
        break;
    }
}

void CGLDevice::SetSamplerState(int stage, uint32_t state, uint32_t value)
{
    if (stage < 0 || stage > 7) return;
    const GLuint s = m_samplers[stage];
    switch (state)
    {
    case GR_SAMP_MAGFILTER:
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, value == GR_TEXF_POINT ? GL_NEAREST : GL_LINEAR);
        break;
    case GR_SAMP_MINFILTER:
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, value == GR_TEXF_POINT ? GL_NEAREST : GL_LINEAR);
        break;
    case GR_SAMP_ADDRESSU:
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, value == GR_TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        break;
    case GR_SAMP_ADDRESSV:
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, value == GR_TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        break;
    default:
        break;
    }
}

void CGLDevice::SetTransform(int transform, const float* stored, const float* unshifted)
{
    if (transform == 2)
        std::memcpy(m_view.m, stored, sizeof(m_view.m));
    else if (transform == 256)
        std::memcpy(m_world.m, stored, sizeof(m_world.m));
    else if (transform == 3)
    {
        std::memcpy(m_projection.m, stored, sizeof(m_projection.m));
        std::memcpy(m_projectionUnshifted.m, unshifted, sizeof(m_projectionUnshifted.m));
    }
    m_uniformsDirty = true;
}

void CGLDevice::SetLight(int index, const GR_DeviceLight& light)
{
    if (index < 0 || index > 7) return;
    m_lights[index] = light;
    m_uniformsDirty = true;
}

void CGLDevice::EnableLight(int index, bool on)
{
    if (index < 0 || index > 7) return;
    m_lightOn[index] = on;
    m_uniformsDirty = true;
}

void CGLDevice::UploadUniforms(const Program& p, bool shifted)
{
    Matrix4 worldView, projection;
    Matrix_Multiply(&worldView, &m_world, &m_view);
    // Flip y (row 0 at the top of every target) and remap depth 0..1 to -1..1: x' = x,
    // y' = -y, z' = 2z - w, w' = w, as a row-vector matrix applied after the projection.
    static const Matrix4 remap = {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1}};
    Matrix_Multiply(&projection, shifted ? &m_projection : &m_projectionUnshifted, &remap);
    glUniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView.m);
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, projection.m);
    glUniform1i(p.lighting, m_lighting);
    auto unpack = [](uint32_t argb, float* out)
    {
        out[0] = float((argb >> 16) & 0xFF) / 255.0f;
        out[1] = float((argb >> 8) & 0xFF) / 255.0f;
        out[2] = float(argb & 0xFF) / 255.0f;
        out[3] = float(argb >> 24) / 255.0f;
    };
    float ambient[4];
    unpack(m_ambient, ambient);
    glUniform4fv(p.ambient, 1, ambient);
    if (m_lighting)
    {
        float colours[32], positions[32], ranges[8];
        GLint on[8];
        for (int i = 0; i < 8; ++i)
        {
            const GR_DeviceLight& l = m_lights[i];
            std::memcpy(colours + i * 4, l.colour, sizeof(l.colour));
            const bool point = l.type == 1;
            const float* v = point ? l.position : l.direction;
            positions[i * 4 + 0] = v[0];
            positions[i * 4 + 1] = v[1];
            positions[i * 4 + 2] = v[2];
            positions[i * 4 + 3] = point ? 1.0f : 0.0f;
            ranges[i] = l.range;
            on[i] = m_lightOn[i];
        }
        glUniform4fv(p.lightColour, 8, colours);
        glUniform4fv(p.lightPosition, 8, positions);
        glUniform1fv(p.lightRange, 8, ranges);
        glUniform1iv(p.lightOn, 8, on);
    }
    // Table fog wins over vertex fog, as on the fixed-function pipeline.
    glUniform1i(p.fogOn, m_fogOn && (m_fogTableMode != 0 || m_fogVertexMode != 0));
    glUniform1i(p.tableFogMode, GLint(m_fogTableMode));
    glUniform1i(p.vertexFogMode, m_fogTableMode != 0 ? 0 : GLint(m_fogVertexMode));
    glUniform1i(p.rangeFog, m_rangeFog);
    glUniform3f(p.fogParams, m_fogStart, m_fogEnd, m_fogDensity);
    // Orthographic projections fog by depth (0..1), perspective ones by eye distance.
    glUniform1i(p.fogOrtho, m_projection.m[15] == 1.0f && m_projection.m[11] == 0.0f);
    float fog[4];
    unpack(m_fogColour, fog);
    glUniform4fv(p.fogColour, 1, fog);
    glUniform1i(p.texture, 0);
    glUniform1i(p.modulate, m_modulate);
    glUniform1i(p.alphaTest, m_alphaTest);
    glUniform1i(p.alphaFunc, GLint(m_alphaFunc));
    glUniform1i(p.alphaRef, GLint(m_alphaRef));
}

void CGLDevice::DrawPrimitive(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                              int)
{
    static const GLenum modes[7] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                    GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    if (type < 1 || type > 6 || vertexCount <= 0 || stride <= 0) return;
    if (format & (1u << 24))
    {
        // User vertex formats need their declaration; the vertex-format code supplies it.
        return;
    }
    BindTargets();
    const int programIndex = m_flat ? 1 : 0;
    const Program& p = m_programs[programIndex];
    const bool shifted = type <= GR_PRIM_LINESTRIP;
    if (programIndex != m_currentProgram)
    {
        glUseProgram(p.id);
        m_currentProgram = programIndex;
        m_uniformsDirty = true;
    }
    if (m_uniformsDirty || m_uniformsShifted != int(shifted))
    {
        UploadUniforms(p, shifted);
        m_uniformsDirty = false;
        m_uniformsShifted = int(shifted);
    }
    glUniform1i(p.hasTexture, m_boundTextures[0] != 0);

    const size_t bytes = size_t(vertexCount) * size_t(stride);
    if (bytes > m_vboSize)
    {
        m_vboSize = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vboSize), nullptr, GL_STREAM_DRAW);
        m_vboOffset = 0;
    }
    else if (m_vboOffset + bytes > m_vboSize)
    {
        // Orphan the store: the driver keeps the old one alive for draws still in flight.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vboSize), nullptr, GL_STREAM_DRAW);
        m_vboOffset = 0;
    }
    void* dst = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(m_vboOffset), GLsizeiptr(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (!dst) return;
    std::memcpy(dst, vertices, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);

    const uintptr_t base = m_vboOffset;
    uintptr_t offset = 0;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offset));
    offset += 12;
    if (format & GR_FVF_NORMAL)
    {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offset));
        offset += 12;
    }
    else
    {
        glDisableVertexAttribArray(1);
        glVertexAttrib3f(1, 0, 0, -1);
    }
    if (format & GR_FVF_DIFFUSE)
    {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(base + offset));
        offset += 4;
    }
    else
    {
        glDisableVertexAttribArray(2);
        glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (format & GR_FVF_TEX1)
    {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offset));
    }
    else
    {
        glDisableVertexAttribArray(3);
        glVertexAttrib2f(3, 0, 0);
    }
    glDrawArrays(modes[type], 0, vertexCount);
    m_vboOffset += (bytes + 15) & ~size_t(15);
}

void CGLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    BindTargets();
    GLbitfield bits = 0;
    // A clear reaches every channel and the whole target, whatever the write masks say.
    glDisable(GL_SCISSOR_TEST);
    if (flags & GR_CLEAR_TARGET)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & GR_CLEAR_ZBUFFER)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & GR_CLEAR_STENCIL)
    {
        glStencilMask(0xFFFFFFFF);
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1, (m_colourMask >> 3) & 1);
    glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
    glStencilMask(m_stencilWriteMask);
}

bool CGLDevice::CreateTexture(Texture* texture, bool renderTarget)
{
    const int w = Texture_Width(texture), h = Texture_Height(texture);
    GLenum internal = GL_RGBA8, format = GL_BGRA, type = GL_UNSIGNED_BYTE;
    if (texture->formatType == GR_TEXFMT_A4R4G4B4)
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
    else if (texture->formatType == GR_TEXFMT_R16F)
        internal = GL_R16F, format = GL_RED, type = GL_FLOAT;
    else if (texture->formatType == GR_TEXFMT_R32F)
        internal = GL_R32F, format = GL_RED, type = GL_FLOAT;
    DrainErrors();
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &id);
        return false;
    }
    texture->deviceTexture = id;
    if (renderTarget)
    {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        texture->deviceDepth = depth;
        if (glGetError() != GL_NO_ERROR)
        {
            ReleaseTexture(texture);
            return false;
        }
        // A new target starts cleared, as a new device surface does.
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFF);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1,
                    (m_colourMask >> 3) & 1);
        glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);
        glStencilMask(m_stencilWriteMask);
        m_targetsDirty = true;
    }
    return true;
}

bool CGLDevice::UploadTexture(Texture* texture, int x, int y, int width, int height, const void* pixels,
                              int pitchBytes)
{
    DrainErrors();
    if (!texture->deviceTexture) return false;
    const bool sixteen = texture->formatType == GR_TEXFMT_A4R4G4B4;
    glBindTexture(GL_TEXTURE_2D, texture->deviceTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / (sixteen ? 2 : 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA,
                    sixteen ? GL_UNSIGNED_SHORT_4_4_4_4_REV : GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
    return glGetError() == GL_NO_ERROR;
}

void CGLDevice::ReleaseTexture(Texture* texture)
{
    for (int slot = 0; slot < 4; ++slot)
        if (m_targets[slot] == texture) m_targets[slot] = nullptr, m_targetsDirty = true;
    if (m_depthOwner == texture) m_depthOwner = nullptr, m_targetsDirty = true;
    for (int stage = 0; stage < 8; ++stage)
        if (texture->deviceTexture && m_boundTextures[stage] == texture->deviceTexture)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + stage));
            glBindTexture(GL_TEXTURE_2D, 0);
            m_boundTextures[stage] = 0;
        }
    glActiveTexture(GL_TEXTURE0);
    if (texture->deviceDepth) glDeleteRenderbuffers(1, &texture->deviceDepth);
    if (texture->deviceTexture) glDeleteTextures(1, &texture->deviceTexture);
    texture->deviceDepth = texture->deviceTexture = 0;
}

void CGLDevice::BindTexture(int stage, Texture* texture)
{
    if (stage < 0 || stage > 7) return;
    const GLuint id = texture ? texture->deviceTexture : 0;
    if (m_boundTextures[stage] == id) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glBindTexture(GL_TEXTURE_2D, id);
    if (stage != 0) glActiveTexture(GL_TEXTURE0);
    m_boundTextures[stage] = id;
}

bool CGLDevice::ReadPixels(Texture* source, int x, int y, int width, int height, uint32_t* out)
{
    DrainErrors();
    const GLuint colour = ColourOf(source);
    if (!colour) return false;
    if (!source) Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_targetsDirty = true;
    return glGetError() == GL_NO_ERROR;
}

bool CGLDevice::CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                         int height)
{
    DrainErrors();
    const GLuint src = ColourOf(source), dst = ColourOf(destination);
    if (!src || !dst) return false;
    if (!source) Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_targetsDirty = true;
    return glGetError() == GL_NO_ERROR;
}
} // namespace

IGraphicsDevice* GLDevice_Create(void* window, int width, int height, bool vsync, char* error, int errorSize)
{
    CGLDevice* device = new (MM_Alloc(sizeof(CGLDevice), true)) CGLDevice();
    std::string message;
    if (!device->Init(window, width, height, vsync, message))
    {
        if (error && errorSize > 0) SDL_snprintf(error, size_t(errorSize), "%s", message.c_str());
        GLDevice_Destroy(device);
        return nullptr;
    }
    return device;
}

void GLDevice_Destroy(IGraphicsDevice* device)
{
    if (!device) return;
    device->~IGraphicsDevice();
    MemoryManager_Free(device);
}

// Mesa's driver modules keep allocations for the life of the process; pinning them keeps their
// code mapped at exit so LeakSanitizer can attribute (and the suppressions match) what they hold.
// Called once a GL window or context exists (the drivers are loaded by then).
void Platform_PinGraphicsDrivers()
{
    dl_iterate_phdr(PinModule, nullptr);
}
