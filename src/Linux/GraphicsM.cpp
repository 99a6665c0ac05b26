// The graphics device on SDL2 and OpenGL 3.3 core: the IGraphicsDevice that the engine's device
// layer drives. It owns the GL context, the back buffer (the window itself when it has the
// drawing size and no multisampling is asked for, else an FBO of the drawing size copied to the
// window at present), the cached programs that stand in for the fixed-function pipeline
// (GraphicsM_Programs), the sampler objects, the render-target binding, one vertex array per
// vertex format, the streaming vertex buffer and the static index buffer that quads are drawn
// with.
//
// Conventions the engine relies on:
// - Every target, the back buffer included, is drawn with row 0 at the top (the projection is
//   flipped on upload; the window is drawn with an upper-left clip origin), so read-back and
//   render-target textures need no row flips and sampled render targets match uploaded images.
// - Matrices arrive row-major for row vectors; they are uploaded untransposed and the shader
//   multiplies M * v. Depth 0..1 is remapped to GL's -1..1 clip range on upload.
// - Triangles draw with the projection as given (GL pixel centres sit at half-integers); point
//   and line batches keep the engine's half-pixel shift, so their vertices land on centres.
// - Colours are ARGB words read as BGRA bytes; textures are BGRA.
//
// Nothing on the drawing path waits for the renderer: GL state is mirrored so an unchanged state
// costs no call, uniforms go up only when they changed, clears are held back until their result
// is needed (and dropped when a draw covers the target), and only read-back waits.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Code/Code_Console.h"
#include "Linux/GraphicsM_Known.h"
#include "Linux/GraphicsM_Opaque.h"
#include "Linux/GraphicsM_Paths.h"
#include "Linux/GraphicsM_Programs.h"
#include "Linux/GraphicsM_TestHooks.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

IGraphicsDevice* GLDevice_Create(void* window, int width, int height, bool vsync, char* error, int errorSize);
void GLDevice_Destroy(IGraphicsDevice* device);

namespace
{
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

void Unpack(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// The window's own colour and depth-stencil buffers, as the held-back clears name them.
constexpr GLuint kWindowColour = 0xFFFFFFFFu;
constexpr GLuint kWindowDepth = 0xFFFFFFFFu;
// An attachment whose name is not known (GL never hands out this name).
constexpr GLuint kUnknownName = 0xFFFFFFFEu;
// The sampler parameters the device sets, in the order of CGLDevice::m_samplerValues.
constexpr GLenum kSamplerParameters[4] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S,
                                          GL_TEXTURE_WRAP_T};

GLDeviceTestHooks s_hooks;

} // namespace

bool GLDevice_GenericSwitch(const char* value)
{
    return value && std::strcmp(value, "1") == 0;
}

GLRendererPaths GLDevice_PathsFor(const char* videoDriver, const char* renderer, bool generic)
{
    GLRendererPaths paths;
    if (generic) return paths;
    paths.surfaceWindows = videoDriver && std::strcmp(videoDriver, "offscreen") == 0;
    if (renderer && std::strstr(renderer, "llvmpipe"))
        paths.guardBand = paths.indexRangePieces = paths.preBlend = paths.screenLinear = paths.surfaceFrameAlone =
            paths.software = true;
    return paths;
}

namespace
{
// Every byte of an ARGB word 0 or 255.
bool ZeroOrFull(uint32_t argb)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t b = (argb >> shift) & 0xFF;
        if (b != 0 && b != 0xFF) return false;
    }
    return true;
}

// What PrepareDraw and CoversTarget are told a DrawQuads call is (past the primitive types).
constexpr int kQuadDraw = 7;
// The most quads one DrawQuads call draws from the index buffer: the batch's limit, whose vertex
// indices fit 16 bits.
constexpr int kQuadLimit = 16384;
// The most quads of one draw that are each followed through what they may change in the target
// (a surface drawn over the screen a few times); larger draws are taken whole.
constexpr int kPlannedQuadLimit = 16;
// The most quads of one GL draw of the index buffer where the renderer takes pieces of up to 4,096
// indices whole (GLRendererPaths::indexRangePieces); elsewhere a draw takes all its quads at once.
constexpr int kRangeQuads = 4096 / 6;
// The most vertices whose bounds are worked out to note what a draw wrote in a surface; a larger
// draw counts as writing its whole viewport.
constexpr int kAreaVertexLimit = 1024;
// Pre-blended copies (CGLDevice::PreBlend): the most quads of one draw looked at, the most texels
// of a source texture, and the most copies kept.
constexpr int kPreBlendQuadLimit = 512;
constexpr int kPreBlendTexelLimit = 256 * 256;
constexpr size_t kPreBlendLimit = 4;
constexpr int kPreBlendStrideLimit = 64;
// The streaming buffer's first size, and the size past which a frame too large for it waits for
// the GPU instead of making it larger. The ring's every page is touched once it has wrapped, so
// it starts small: 2 MiB hold a frame of 20,000 quads, and a frame that fills it makes it larger.
constexpr size_t kStreamStartSize = size_t(2) << 20;
constexpr size_t kStreamSizeLimit = size_t(64) << 20;

// Where a fixed-layout vertex keeps its colour (ARGB): after its position, and its normal when the
// format has one; and its texture coordinate, after those and the colour.
constexpr size_t ColourOffset(uint32_t format)
{
    return (format & GR_FVF_NORMAL) ? 24 : 12;
}
constexpr size_t TexCoordOffset(uint32_t format)
{
    return ColourOffset(format) + ((format & GR_FVF_DIFFUSE) ? 4 : 0);
}

const uint8_t* VertexColours(uint32_t format, const void* vertices)
{
    return static_cast<const uint8_t*>(vertices) + ColourOffset(format);
}

// True when `keep` holds for the colour of each of the first `count` vertices.
template <typename Keep>
bool EveryVertexColour(uint32_t format, int stride, const void* vertices, int count, Keep keep)
{
    const uint8_t* colour = VertexColours(format, vertices);
    for (int i = 0; i < count; ++i, colour += stride)
    {
        uint32_t argb;
        std::memcpy(&argb, colour, sizeof argb);
        if (!keep(argb)) return false;
    }
    return true;
}

// The device's own check of where vertices land in clip space (UnclippedAtUnitW): past
// kClipCoordinateLimit a coordinate counts as unknown (the GPU's float products could overflow,
// making w NaN); a value within kClipRounding of its terms' size from a plane may fall either side
// of it once the GPU has rounded each product and sum.
constexpr float kClipCoordinateLimit = 1e30f;
constexpr double kClipRounding = 1.0 / (1 << 19);

// The bounding box (lo, hi) of the positions (three floats first in each vertex) of `count`
// vertices; false when a coordinate is NaN or beyond +-limit. Out of line and without a branch a
// vertex, the bounds kept as separate values: this pass reads every vertex of every big draw.
[[gnu::noinline]] bool PositionBounds(int stride, const void* vertices, int count, float limit, float* lo,
                                      float* hi)
{
    float loX = limit, loY = limit, loZ = limit, hiX = -limit, hiY = -limit, hiZ = -limit;
    bool inside = true;
    const uint8_t* at = static_cast<const uint8_t*>(vertices);
    for (int i = 0; i < count; ++i, at += stride)
    {
        float x, y, z;
        std::memcpy(&x, at, 4);
        std::memcpy(&y, at + 4, 4);
        std::memcpy(&z, at + 8, 4);
        inside &= (x >= -limit) & (x <= limit) & (y >= -limit) & (y <= limit) & (z >= -limit) & (z <= limit);
        loX = std::min(loX, x), loY = std::min(loY, y), loZ = std::min(loZ, z);
        hiX = std::max(hiX, x), hiY = std::max(hiY, y), hiZ = std::max(hiZ, z);
    }
    lo[0] = loX, lo[1] = loY, lo[2] = loZ, hi[0] = hiX, hi[1] = hiY, hi[2] = hiZ;
    return inside;
}

// Clip z takes nothing from x and y through the world-view and the projection.
bool DepthFromZAlone(const float* view, const float* projection)
{
    return view[2] == 0 && view[6] == 0 && projection[2] == 0 && projection[6] == 0;
}

// `p` through the world-view: each eye coordinate, and the sum of its terms' sizes.
void ToEye(const float* view, const double p[3], double eye[4], double eyeSize[4])
{
    for (int c = 0; c < 4; ++c)
    {
        eye[c] = p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c];
        eyeSize[c] = std::fabs(p[0] * view[c]) + std::fabs(p[1] * view[4 + c]) + std::fabs(p[2] * view[8 + c]) +
                     std::fabs(view[12 + c]);
    }
}

using ClipControlFn = void (*)(GLenum origin, GLenum depth);

class CGLDevice;
CGLDevice* s_liveDevice = nullptr;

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
    void FinishPresentedFrames() override;
    bool Reset(int width, int height, bool vsync, int samples) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(int stage, uint32_t state, uint32_t value) override;
    void SetTextureBlend(bool modulate) override { m_modulate = modulate; }
    void SetTransform(int transform, const float* stored, const float* unshifted) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetLight(int index, const GR_DeviceLight& light) override;
    void EnableLight(int index, bool on) override;
    void DrawPrimitive(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                       int primitiveCount) override;
    void DrawQuads(uint32_t format, int stride, const void* vertices, int quadCount) override;
    // Draws `quads` quads of the index buffer from vertex `base` (in pieces of kRangeQuads where
    // the renderer takes those whole).
    void DrawQuadRange(GLint base, int quads);
    void NoteVertexColours(GR_VertexColours colours) override { m_vertexColours = colours; }
    int BeginOpaqueQuads(Texture* texture) override;
    bool OpaqueQuad(const float* first, const float* third) override;
    void NoteOpaqueQuads(int opaque, bool thenNot) override
    {
        m_quadNote.opaque = opaque;
        m_quadNote.thenNot = thenNot;
    }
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
    uint32_t CreateStaticBuffer(const void* data, int bytes) override;
    void ReleaseStaticBuffer(uint32_t buffer) override;
    void DrawStatic(int type, uint32_t format, int stride, uint32_t buffer, int vertexCount) override;
    void DrawStaticIndexed(uint32_t format, int stride, uint32_t buffer, int indexOffset, int indexCount,
                           uint32_t colour) override;
    uint32_t CreateProgram(const char* vertexText, const char* fragmentText, char* log, int logSize,
                           int* failedKind) override;
    void ReleaseProgram(uint32_t program) override;
    int GetProgramUniforms(uint32_t program, GR_ProgramUniform* out, int max) override;
    void SetUserProgram(uint32_t program) override { m_user = program <= m_userPrograms.size() ? program : 0; }
    void SetProgramUniform(const GR_ProgramUniform& uniform, int count, const float* floats, const int* ints,
                           bool transpose) override;

    int ProgramCount() const { return m_programs.Count(); }
    bool BackBufferIsWindow() const { return m_direct; }
    int StreamStorageCount() const { return m_streamStorageCount; }
    int StaticUploadCount() const { return m_staticUploadCount; }
    bool GuardBandApplied() const { return m_guard; }
    const GLRendererPaths& Paths() const { return m_paths; }

  private:
    // --- Targets ---
    // The back buffer is the window's own when it has the drawing size and no multisampling is
    // asked for (drawn with an upper-left clip origin, so it matches an FBO row for row);
    // otherwise an FBO of the drawing size that present copies to the window.
    // `mayUseWindow` is false right after the window changed size: its GL drawable follows only
    // at the next swap, so that frame draws into an FBO and present moves to the window.
    bool CreateBackBuffer(int width, int height, int samples, bool mayUseWindow);
    void DestroyBackBuffer();
    bool WindowFits(int width, int height, int samples) const;
    // The size of the window's GL surface.
    void DrawableSize(int* width, int* height) const;
    // SDL's offscreen driver keeps a window's GL surface at its creation size. When the back
    // buffer takes another size, the context moves to a hidden window made at that size, so
    // that the back buffer can still be a window surface (no copy at present); the game's window
    // itself is unchanged.
    void FitSurfaceToBackBuffer();
    // Whether FitSurfaceToBackBuffer has a surface to make.
    bool SurfaceCanFit() const;
    SDL_Window* SurfaceWindow() const { return m_surfaceWindow ? m_surfaceWindow : m_window; }
    // With multisampling the back buffer is drawn in a multisampled renderbuffer and resolved
    // into the colour texture before anything reads it.
    void Resolve();
    void BindTargets();
    void BindFramebuffer(GLuint fbo);
    GLuint ColourOf(Texture* t) const { return t ? t->deviceTexture : m_backColour; }
    bool IsWindow(Texture* t) const { return !t && m_direct; }
    // Reads or copies from the window: GL rows run bottom-up there.
    int WindowRow(int y, int height) const { return m_backHeight - y - height; }

    // --- State, applied when a draw or clear needs it and only when it differs ---
    // `guard`: the draw may take the guard-band viewport (see GuardBandFits).
    void ApplyDrawState(bool guard = false);
    void ApplyBlend();
    void ApplyStencil();
    void ApplyViewport(bool guard);
    // Where the renderer clips every vertex batch with a vertex outside the viewport (measured on
    // llvmpipe: GLRendererPaths::guardBand), and the viewport holds the whole target, a triangle
    // draw gets a viewport twice its size about the same centre and a projection that halves x
    // and y: halving is exact in floating point, so every vertex lands on the same window
    // coordinates, bit for bit, while a vertex up to half the target's size outside it no longer
    // counts as clipped. The rasteriser still stops at the target's edges. Even sizes only, so
    // that the doubled viewport keeps the centre on whole pixels.
    bool GuardBandFits() const;
    void SetCapability(GLenum capability, bool on, int& applied);
    void ApplyWriteMasks(uint32_t colour, bool depth, uint32_t stencil);

    // --- Programs ---
    GLFixedState FixedState() const;
    // `white`: every vertex of the draw is opaque white, so a texture modulated by the colour
    // draws as the texture alone (see WhiteVertices).
    bool UseProgram(bool shifted, bool white);
    bool UseUserProgram(bool shifted);
    void BindGLProgram(GLuint id);
    void UploadUniforms(GLProgram& p, bool shifted);
    void UpdateMatrices();

    // --- Vertices ---
    // Flushes or drops the clears the draw depends on and applies the state; false when no
    // program can draw. `vertices` (null when not at hand or in a user format) are in `format`.
    // `mayCover` false: the draw is narrowed to a rectangle, so it never stands in for a clear.
    bool PrepareDraw(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                     bool mayCover = true);
    // True when the textured, modulated, unlit draw's vertices are all opaque white (a format
    // without colours reads the colour attribute's constant white): texture times white is the
    // texture, so the draw takes the program that neither interpolates nor multiplies a colour
    // (the same pixels, less work per vertex and per pixel). The colours are read only when the
    // batch noted nothing of them.
    bool WhiteVertices(uint32_t format, int stride, const void* vertices, int vertexCount) const;
    // True when the quads read only opaque texels of the bound texture, each fragment's alpha is
    // that texel's, and the blend's factors are then exactly 1 for the source and 0 for the
    // destination: the blend writes the source as it is, so the draw goes with blending off, the
    // same bytes for less work per pixel. Only quads that are upright rectangles on screen, with
    // their edges clear of pixel centres, are followed (GLQuads_ReadOpaque).
    bool OpaqueSource(uint32_t format, int stride, const void* vertices, int quads, int firstQuad);
    bool UnclippedAtUnitW(int stride, const void* vertices, int vertexCount);
    // True when every fragment of the untextured draw has alpha exactly 1 (every vertex's alpha is
    // 255) and the blend uses the source alpha: ApplyBlend then takes the factors it gives.
    bool AlphaOneVertices(uint32_t format, int stride, const void* vertices, int vertexCount) const;
    // --- Textures blended once over a known colour ---
    // A point-sampled texture drawn with one vertex colour over pixels that still hold their
    // target's known colour gives, at each pixel, a result that depends only on the texel read:
    // the texture blended over that colour. A copy of the texture blended so once, by the renderer
    // itself with the draw's own program and blend (so the bytes are its own), is drawn there with
    // blending off through the same texture coordinates: the same texel index at every pixel, the
    // same bytes, and no read or blend of the target.
    struct PreBlend
    {
        GLuint source, texture;
        int width, height;
        uint32_t under, colour; // the target's known colour, the vertices' colour
        GLenum src, dst;
        uint32_t programKey;
    };
    // Marks in `pre` the quads of a draw that meet only pixels still of the bound target's known
    // colour, and no pixel of an earlier quad of the draw; how many. Zero when the draw's state or
    // texture does not qualify.
    int PreBlendQuads(uint32_t format, int stride, const void* vertices, int quads, uint8_t* pre);
    // The copy for the draw's texture, colour, blend and program over the target's colour, made
    // when missing (null when it cannot be).
    const PreBlend* PreBlended(uint32_t format, int stride, const void* vertices, bool white);
    // Draws the copy; false when it could not be drawn.
    bool RenderPreBlend(const PreBlend& blend, uint32_t format, int stride, const void* vertices, bool white);
    // Draws the quads, those marked in `pre` from the copy with blending off.
    void DrawPreBlended(const PreBlend& blend, GLint first, int quads, const uint8_t* pre, bool white);
    void DropPreBlends(GLuint source);
    // Follows which texels of an upload are opaque (for OpaqueSource).
    void NoteOpaqueTexels(Texture* texture, int x, int y, int width, int height, const void* pixels,
                          int pitchBytes);
    void BindVertexArray(uint32_t format, int stride);
    void BindArray(GLuint id);
    // Binds the static buffer's own array, pointed at its vertices in `format`.
    struct StaticBuffer;
    void BindStaticArray(StaticBuffer& buffer, uint32_t format, int stride);
    // Points the bound array's attributes at the bound buffer: a built-in layout word or a user
    // format id (bit 24).
    void SetupAttributes(uint32_t format, int stride);
    // Copies the vertices into the streaming buffer; the index of the first one.
    // `format`: with a colour, a draw of one fixed colour (m_fixedColour, m_knownTexels) has it
    // written into each vertex's copy; 0 copies the vertices as they are.
    bool StreamVertices(const void* vertices, size_t bytes, int stride, GLint* first, uint32_t format = 0);
    // The streaming buffer is a ring written front to back and reused in place: each presented
    // frame leaves a fence at the stream position it reached, and a write that comes round to
    // bytes the GPU may still read waits for the fences that cover them. Only a frame whose own
    // vertices fill the ring makes it larger (new storage).
    void NewStreamStorage(size_t size);
    // True once every byte before stream position `position` has been read by the GPU; false
    // when some of them belong to the frame being drawn (no fence covers them yet).
    bool StreamReadUpTo(uint64_t position);
    void WaitOldestFence();
    void FenceStream();
    void DropStreamFences();
    // --- Clears held back until their result is needed ---
    // The colour buffer a pending clear names: a texture, the back-buffer FBO's colour, or the
    // window.
    GLuint BoundColour() const { return m_boundColour; }
    GLuint ColourName(Texture* t) const { return t ? t->deviceTexture : (m_direct ? kWindowColour : m_backColour); }
    int FindPendingColour(GLuint colour) const;
    // Clears that colour buffer now (binding it for the clear when it is not the bound one).
    void FlushPendingColour(GLuint colour);
    void DropPendingColour(GLuint colour);
    void FlushPendingDepth();
    void DropPendingDepth(GLuint depth);
    // Depth-stencil buffers get their memory at the first draw that tests depth or stencil in
    // them (a 1280 x 720 one is 3.5 MiB that a 2D game may never touch): until then the name
    // exists, nothing is attached, and clears of it wait in the pending list.
    bool DepthStored(GLuint depth) const;
    void StoreBoundDepth();
    void ForgetDepth(GLuint depth);
    // `type` may also be kQuadDraw: quads of four vertices (DrawQuads).
    bool CoversTarget(int type, int stride, const void* vertices, int vertexCount);
    // The same for the draw's shape alone (the states that can leave pixels out are checked).
    bool CoversGeometry(int type, int stride, const void* vertices, int vertexCount);

    // --- Pixels a draw cannot change (GraphicsM_Known) ---
    // A colour buffer every pixel of which outside `drawn` holds `colour`, since its last clear;
    // buffers not listed are not known.
    struct Content
    {
        GLuint name;
        int width, height;
        GLKnownColour colour;
        GLRegion drawn;
        bool AllDrawn() const { return drawn.count == 1 && drawn.rects[0].Contains({0, 0, width, height}); }
    };
    Content* FindContent(GLuint name);
    void SetContent(GLuint name, int width, int height, uint32_t argb);
    void ForgetContent(GLuint name);
    void NoteDrawn(GLuint name, const GLRect& area);
    // Notes that a draw may have written `area` of the bound target (every bound target when
    // several are).
    void NoteBoundDrawn(const GLRect& area);
    // The bound target's pixels a draw can reach: its viewport, a pixel wider for points and lines.
    GLRect ViewportArea() const;
    // The pixels the draw's vertices may cover (the viewport when they are not at hand).
    GLRect DrawArea(int type, int stride, const void* vertices, int vertexCount);
    // A vertex's place in the bound target's pixels and its clip w (false when w <= 0).
    bool TargetPoint(const Matrix4& transform, const void* vertex, double* x, double* y, double* w) const;
    // What the draw's vertices tell of its fragments' colour before the blend: a uniform colour
    // (untextured), an alpha of 0 (times any texel).
    GLKnownColour VertexSource(uint32_t format, int stride, const void* vertices, int vertexCount) const;
    // How much of each quad of a draw reaches GL: a run of quads drawn whole, or within a
    // region of the target outside which none of them can change a pixel.
    struct QuadRun
    {
        int first, count;
        bool narrowed;
        GLRegion region;
        bool restore = false; // each rectangle of the region is cleared to `restoreArgb` first
        uint32_t restoreArgb = 0;
    };
    // Plans a draw (a quad-shaped one quad by quad) and notes what it may write in the bound
    // target; returns the runs to draw, none when nothing can change.
    int PlanDraw(int type, uint32_t format, int stride, const void* vertices, int vertexCount, QuadRun* runs);
    int PlanSampledQuads(int type, uint32_t format, int stride, const void* vertices, int quads,
                         const Content& texture, QuadRun* runs);
    // Quad `quad` of the draw as the target sees it through `transform` (false when it is not
    // drawn flat on screen: behind the eye or projected).
    bool QuadCorners(const Matrix4& transform, int type, uint32_t format, int stride, const void* vertices,
                     int quad, GLQuadCorner* corners, int* count) const;
    // Restricts the next draws to a rectangle of the bound target, or lifts that (null).
    void Scissor(const GLRect* rect);
    // Draws a planned run within one rectangle of its region (or whole): `draw` issues the call.
    template <typename Draw> void DrawRun(const QuadRun& run, int rect, Draw draw);

    SDL_Window* m_window = nullptr;
    bool m_ownsWindow = false;
    SDL_GLContext m_context = nullptr;
    std::string m_description;
    GLRendererPaths m_paths; // what GL_RENDERER named when the device started
    GR_DeviceCaps m_caps = {};
    ClipControlFn m_clipControl = nullptr;
    int m_fixedSurfaceWidth = 0, m_fixedSurfaceHeight = 0; // set when the surface never resizes
    SDL_Window* m_surfaceWindow = nullptr; // the hidden window the context draws to, when not m_window
    bool m_surfaceRefused = false;         // no such window could be made

    GLuint m_vbo = 0;
    size_t m_vboSize = 0;
    uint64_t m_streamPosition = 0; // bytes written since the storage was made (offset: modulo the size)
    uint64_t m_streamRead = 0;     // stream position before which the GPU has read everything
    struct StreamFence
    {
        GLsync sync;
        uint64_t end; // the stream position when the fence was set
    };
    // At most this many presented frames wait in the driver (the next fence waits for the
    // oldest): a deeper queue adds latency and holds more memory for no time gained (measured on
    // llvmpipe, where each queued frame held its binned triangles, several MiB for a busy frame).
    // Behind a frame that drew into surfaces no older one waits where the renderer queues a scene
    // for each surface (GLRendererPaths::surfaceFrameAlone).
    static constexpr int kStreamFenceLimit = 2;
    StreamFence m_streamFences[kStreamFenceLimit] = {};
    int m_streamFenceCount = 0;
    bool m_frameDrewSurfaces = false; // since the last fence, a surface was bound as the target
    int m_streamStorageCount = 0; // storages made for the stream (a test hook reads it)
    GLuint m_quadIndices = 0; // (0, 1, 2, 2, 3, 0) + 4k for every quad k of a batch
    struct VertexArray
    {
        GLuint id = 0;
        int stride = 0;
    };
    VertexArray m_arrays[8]; // by the normal, diffuse and texture bits of the format
    std::vector<VertexArray> m_userArrays; // by user format index
    struct StaticBuffer
    {
        GLuint vbo = 0, vao = 0;
        uint32_t format = 0;
        int stride = 0;
        size_t bytes = 0;
        bool indexed = false; // the array reads its indices from the buffer too
    };
    std::vector<StaticBuffer> m_statics; // handle = index + 1; released entries have no vbo
    int m_staticUploadCount = 0;         // static buffers made (a test hook reads it)
    GLuint m_boundArray = 0;

    bool m_direct = false; // the back buffer is the window
    bool m_backDepthAttached = false; // m_backDepth is stored and attached to m_backFbo
    std::vector<GLuint> m_storedDepths; // depth-stencil buffers that have their memory
    // The window has what the back buffer needs (8-bit alpha, a depth-stencil buffer): otherwise
    // the back buffer is always an FBO.
    bool m_windowBuffersOk = false;
    GLuint m_backColour = 0, m_backDepth = 0, m_backFbo = 0;
    GLuint m_msColour = 0, m_resolveFbo = 0;
    int m_backWidth = 0, m_backHeight = 0, m_samples = 0;
    int m_maxSamples = 0;
    GLuint m_targetFbo = 0, m_readFbo = 0, m_drawFbo = 0;
    // What m_targetFbo has attached, so that a target bound again with the same textures costs
    // no GL calls (each attachment call makes GL check the framebuffer again at the next draw).
    // kUnknownName: not known (at start, and after any texture or buffer is deleted, since a
    // deleted name may come back as another object).
    struct TargetAttachments
    {
        GLuint colour[4] = {kUnknownName, kUnknownName, kUnknownName, kUnknownName};
        GLuint depth = kUnknownName;
        int drawMask = -1; // the slots glDrawBuffers names
    };
    TargetAttachments m_targetAttached;
    void ForgetTargetAttachments() { m_targetAttached = TargetAttachments{}; }
    Texture* m_targets[4] = {};
    Texture* m_depthOwner = nullptr; // null: the back buffer's depth-stencil
    bool m_targetsDirty = true;
    GLuint m_boundFbo = 0xFFFFFFFFu;
    GLuint m_boundDepth = 0;  // depth-stencil of the bound targets (kWindowDepth, 0 none)
    GLuint m_boundColour = 0; // colour of slot 0 of the bound targets (ColourName)
    bool m_boundSingle = true; // one colour target bound
    int m_targetWidth = 0, m_targetHeight = 0;
    int m_clipUpper = -1;
    static constexpr int kStages = 9; // texture stages 0..8
    // What each stage samples with (mag filter, min filter, wrap s, wrap t), as the engine set it.
    // The engine sets the states around draws that sample nothing (a model drawn untextured
    // switches every stage to repeat and back), so they reach GL only at a draw, only for the
    // stages that have a texture, and as one sampler object per combination: a stage that
    // changes costs one bind, one that does not costs nothing.
    GLint m_samplerValues[kStages][4] = {};
    static constexpr int kSamplerCombinations = 16;
    GLuint m_samplers[kSamplerCombinations] = {}; // by SamplerCombination, made at first use
    int m_stageSamplers[kStages] = {};            // the combination bound at each stage (-1: none)
    int SamplerCombination(int stage) const;
    void ApplySamplers();
    GLuint m_boundTextures[kStages] = {};
    int m_textureWidth = 0, m_textureHeight = 0; // stage 0's texture
    bool m_white = false; // the last draw prepared takes the program for opaque white vertices

    CGLProgramCache m_programs;
    GLProgram* m_program = nullptr;
    GLuint m_glProgram = 0; // what glUseProgram last bound
    // User programs (handle = index + 1; a released one has id 0) and the one in use.
    struct UserProgram
    {
        GLuint id = 0;
        GLint clipFix = -1, alphaFunc = -1, alphaRef = -1;
        std::vector<GR_ProgramUniform> uniforms;
        float fix[2] = {-1e30f, 0};
        int alpha[2] = {-1, -1};
    };
    std::vector<UserProgram> m_userPrograms;
    uint32_t m_user = 0;
    uint32_t m_programKey = 0;
    uint32_t m_versions[GL_GROUP_COUNT] = {1, 1, 1, 1};

    // State mirror (what the engine asked for).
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
    bool m_depthTest = false;
    uint32_t m_depthFunc = 4;
    uint32_t m_cullMode = 1, m_fillMode = 3;
    bool m_stencilOn = false;
    uint32_t m_stencilFail = 1, m_stencilZFail = 1, m_stencilPass = 1, m_stencilFunc = 8, m_stencilRef = 0;
    uint32_t m_stencilMask = 0xFFFFFFFF, m_stencilWriteMask = 0xFFFFFFFF;
    uint32_t m_colourMask = 0xF;
    bool m_depthWrite = true;
    int m_viewport[4] = {0, 0, 0, 0};
    bool m_alphaOne = false;      // the draw being applied has source alpha 1 (AlphaOneVertices)
    bool m_blendAlphaOne = false; // the applied factors are those at source alpha 1
    bool m_blendDirty = true, m_stencilDirty = true, m_viewportDirty = true, m_rasterDirty = true;

    // What GL has (-1: unknown), so equal states cost no call.
    int m_glBlend = -1, m_glStencil = -1, m_glDepthTest = -1, m_glCull = -1;
    GLenum m_glSrc = 0, m_glDst = 0, m_glDepthFunc = 0, m_glCullFace = 0, m_glPolygon = 0;
    GLenum m_glStencilFunc = 0, m_glStencilOps[3] = {};
    GLint m_glStencilRef = -1;
    uint32_t m_glStencilMask = 0;
    uint32_t m_glColourMask = 0xFFFFFFFF, m_glStencilWriteMask = 0;
    int m_glDepthMask = -1;
    int m_glViewport[4] = {-1, -1, -1, -1};
    bool m_guard = false;              // the applied viewport is the guard-band one
    GR_VertexColours m_vertexColours = GR_COLOURS_UNKNOWN; // what the batch noted of the draws' colours
    int m_maxViewport[2] = {0, 0};     // GL_MAX_VIEWPORT_DIMS

    Matrix4 m_view = {}, m_world = {}, m_projection = {}, m_projectionUnshifted = {};
    // World x view and both projections with the target remap, as uploaded: unshifted, shifted,
    // and the same two with x and y halved for the guard-band viewport.
    Matrix4 m_worldView = {}, m_uploadProjection[4] = {};
    uint32_t m_matricesVersion = 0;

    // Colour clears by buffer, done before anything draws into, reads or samples it (a draw that
    // covers the whole target drops it instead); depth-stencil clears by buffer, done before the
    // first draw that tests depth or stencil.
    struct PendingColour
    {
        GLuint colour;
        uint32_t argb;
    };
    static constexpr int kPendingColourLimit = 16;
    PendingColour m_pendingColours[kPendingColourLimit] = {};
    int m_pendingColourCount = 0;
    struct PendingDepth
    {
        GLuint depth;
        GLbitfield bits;
        float z;
        uint32_t stencil;
    };
    static constexpr int kPendingDepthLimit = 16;
    PendingDepth m_pendingDepth[kPendingDepthLimit] = {};
    int m_pendingDepthCount = 0;

    std::vector<Content> m_contents;
    bool m_scissorOn = false;

    // The opaque texels of each texture uploaded from the CPU (none for render targets).
    // m_opaqueEpoch counts the changes to any of them (ForgetOpaqueTexels, uploads, copies).
    std::unordered_map<GLuint, GLOpaqueTexels> m_opaqueTexels;
    uint64_t m_opaqueEpoch = 0;
    void ForgetOpaqueTexels(GLuint id)
    {
        if (m_opaqueTexels.erase(id)) ++m_opaqueEpoch;
    }
    // What the opaque look of a quad draw depends on besides its quads: the texture and its texels
    // (as of an epoch), where the vertices land and how the texels are sampled.
    struct QuadJudgeKey
    {
        GLuint texture = 0;
        uint64_t epoch = 0;
        GLPlacement place = {};
        bool point = false, clampU = false, clampV = false;
        bool operator==(const QuadJudgeKey& o) const
        {
            return texture == o.texture && epoch == o.epoch &&
                   std::memcmp(&place, &o.place, sizeof place) == 0 && point == o.point &&
                   clampU == o.clampU && clampV == o.clampV;
        }
    };
    // The key of a quad draw of `texture` now; false when its vertices do not land by one affine map.
    bool QuadKey(GLuint texture, QuadJudgeKey* key);
    // The batch's judging (BeginOpaqueQuads, OpaqueQuad) and what it noted for the draw
    // (NoteOpaqueQuads; opaque -1: nothing).
    QuadJudgeKey m_judgeKey;
    std::optional<GLOpaqueJudge> m_judge;
    struct
    {
        int opaque = -1;
        bool thenNot = false;
    } m_quadNote;
    bool m_opaqueSource = false; // the draw being applied goes with blending off (OpaqueSource)
    bool m_screenLinear = false; // the draw being applied interpolates in screen space (UnclippedAtUnitW)
    std::vector<PreBlend> m_preBlends;       // newest last
    std::vector<GLRect> m_preBlendAreas;     // PreBlendQuads' pixels of the quads looked at
    uint32_t m_preBlendColour = 0;           // the vertices' colour PreBlendQuads found
    // The draw in progress writes m_fixedArgb with blending off, whatever its vertices' colour
    // (PlanDraw found the blend's result independent of the target): the stream's copy of
    // vertices with a colour carries it; for vertices without one UseFixedColour sets the colour
    // attribute and EndFixedColour puts it back.
    bool m_fixedColour = false;
    uint32_t m_fixedArgb = 0;
    // The draw in progress reads stage 0's surface where every texel holds one colour of bytes 0
    // and 255 (PlanSampledQuads): it is drawn untextured in m_fixedArgb, blending as set, so the
    // renderer neither samples the surface nor needs its clear done.
    bool m_knownTexels = false;
    // Either: the draw in progress is in the one colour m_fixedArgb.
    bool OneColourDraw() const { return m_fixedColour || m_knownTexels; }
    void UseFixedColour(uint32_t format);
    // `bound`: the draw's vertex array was bound (false: it stopped before).
    void EndFixedColour(uint32_t format, bool bound = true);
};

bool CGLDevice::Init(void* window, int width, int height, bool vsync, std::string& error)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    Platform_SetGLWindowAttributes();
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
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool generic = GLDevice_GenericSwitch(std::getenv("VANTOR_GL_GENERIC"));
    m_paths = GLDevice_PathsFor(driver, nullptr, generic);
    // A fact of the driver, paths or not: what DrawableSize answers.
    const bool fixedSurfaces = driver && std::strcmp(driver, "offscreen") == 0;
    // A game's window is often made at a size the game changes before its first frame, and a
    // surface the context is made current on keeps its colour and depth-stencil buffers for as
    // long as the window lives. Where the context moves between surfaces, it starts on a one-pixel
    // hidden window instead: the back buffer is an FBO until the first present moves the context
    // to a surface of the back buffer's size (FitSurfaceToBackBuffer).
    if (m_paths.surfaceWindows && !m_ownsWindow)
        m_surfaceWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_context = SDL_GL_CreateContext(SurfaceWindow());
    if (!m_context)
    {
        error = SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(SurfaceWindow(), m_context);
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    if (fixedSurfaces) SDL_GL_GetDrawableSize(SurfaceWindow(), &m_fixedSurfaceWidth, &m_fixedSurfaceHeight);
    Platform_PinGraphicsDrivers();

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_description = renderer ? renderer : "OpenGL";
    m_paths = GLDevice_PathsFor(driver, renderer, generic);
    m_caps.softwareRenderer = m_paths.software;
    GLint maxDrawBuffers = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, m_maxViewport);
    m_caps.rasterCaps = 0x100 | 0x80; // per-pixel (table) and per-vertex fog both in the program
    m_caps.vertexShaderVersion = 0xFFFE0300;
    m_caps.pixelShaderVersion = 0xFFFF0300;
    m_caps.simultaneousRenderTargets = maxDrawBuffers < 4 ? maxDrawBuffers : 4;
    for (int s = 2; s <= 16; s *= 2)
        if (s <= maxSamples) m_caps.multisampleMask |= uint32_t(s);

    // The upper-left clip origin lets the window be drawn exactly as an FBO is.
    if (SDL_GL_ExtensionSupported("GL_ARB_clip_control"))
        m_clipControl = reinterpret_cast<ClipControlFn>(SDL_GL_GetProcAddress("glClipControl"));
    GLint depthBits = 0, stencilBits = 0, alphaBits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                          &alphaBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depthBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencilBits);
    DrainErrors();
    m_windowBuffersOk = alphaBits >= 8 && depthBits >= 24 && stencilBits >= 8;

    // The plain program (smooth colours, no texture) is built now, so a bad driver fails here
    // and not at the first draw. Every other program, flat shading's too, is built at its first
    // draw: a linked program keeps the driver's compiled forms of it for as long as it lives, and
    // many games never draw with flat shading.
    if (!m_programs.Get(GLProgram_Key(FixedState()), error)) return false;

    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    NewStreamStorage(kStreamStartSize);
    // Every quad of a batch has its six indices here; each vertex array binds this buffer.
    std::vector<uint16_t> indices(size_t(kQuadLimit) * 6);
    for (size_t q = 0; q < size_t(kQuadLimit); ++q)
    {
        static const uint16_t kCorners[6] = {0, 1, 2, 2, 3, 0};
        for (size_t k = 0; k < 6; ++k)
            indices[q * 6 + k] = uint16_t(q * 4 + kCorners[k]);
    }
    glGenBuffers(1, &m_quadIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    // Attributes a vertex format leaves out read these (they are context state, not array state).
    glVertexAttrib3f(1, 0, 0, -1);
    glVertexAttrib4f(2, 1, 1, 1, 1);
    glVertexAttrib2f(3, 0, 0);
    glGenFramebuffers(1, &m_targetFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_drawFbo);
    for (int i = 0; i < kStages; ++i)
    {
        m_samplerValues[i][0] = m_samplerValues[i][1] = GL_LINEAR;
        m_samplerValues[i][2] = m_samplerValues[i][3] = GL_REPEAT;
        m_stageSamplers[i] = -1;
    }
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex
    glFrontFace(GL_CCW);
    glBlendColor(1, 1, 1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Matrix_Identity(&m_view);
    Matrix_Identity(&m_world);
    Matrix_Identity(&m_projection);
    Matrix_Identity(&m_projectionUnshifted);
    m_maxSamples = maxSamples;
    m_viewport[2] = width;
    m_viewport[3] = height;
    if (!CreateBackBuffer(width, height, 0, true))
    {
        error = "back buffer";
        return false;
    }
    s_liveDevice = this;
    return true;
}

CGLDevice::~CGLDevice()
{
    if (s_liveDevice == this) s_liveDevice = nullptr;
    if (m_context)
    {
        DestroyBackBuffer();
        m_programs.Release();
        for (GLuint sampler : m_samplers)
            if (sampler) glDeleteSamplers(1, &sampler);
        for (UserProgram& u : m_userPrograms)
            if (u.id) glDeleteProgram(u.id);
        glDeleteFramebuffers(1, &m_targetFbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteFramebuffers(1, &m_drawFbo);
        for (const PreBlend& b : m_preBlends)
            glDeleteTextures(1, &b.texture);
        DropStreamFences();
        glDeleteBuffers(1, &m_vbo);
        glDeleteBuffers(1, &m_quadIndices);
        for (VertexArray& a : m_arrays)
            if (a.id) glDeleteVertexArrays(1, &a.id);
        for (VertexArray& a : m_userArrays)
            if (a.id) glDeleteVertexArrays(1, &a.id);
        for (StaticBuffer& b : m_statics)
        {
            if (b.vao) glDeleteVertexArrays(1, &b.vao);
            if (b.vbo) glDeleteBuffers(1, &b.vbo);
        }
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_surfaceWindow) SDL_DestroyWindow(m_surfaceWindow);
    if (m_ownsWindow && m_window) SDL_DestroyWindow(m_window);
}

void CGLDevice::DrawableSize(int* width, int* height) const
{
    // SDL's offscreen driver gives the window one GL surface at its creation size, whatever size
    // the window takes later.
    if (m_fixedSurfaceWidth > 0)
        *width = m_fixedSurfaceWidth, *height = m_fixedSurfaceHeight;
    else
        SDL_GL_GetDrawableSize(m_window, width, height);
}

bool CGLDevice::SurfaceCanFit() const
{
    return m_paths.surfaceWindows && m_fixedSurfaceWidth > 0 && !m_surfaceRefused && m_samples == 0 && m_clipControl && m_windowBuffersOk &&
           (m_fixedSurfaceWidth != m_backWidth || m_fixedSurfaceHeight != m_backHeight);
}

void CGLDevice::FitSurfaceToBackBuffer()
{
    if (!SurfaceCanFit()) return;
    SDL_Window* surface =
        SDL_CreateWindow("", 0, 0, m_backWidth, m_backHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!surface || SDL_GL_MakeCurrent(surface, m_context) != 0)
    {
        // The context stays on the surface it had and the back buffer an FBO from now on.
        m_surfaceRefused = true;
        SDL_GL_MakeCurrent(SurfaceWindow(), m_context);
        if (surface) SDL_DestroyWindow(surface);
        return;
    }
    if (m_surfaceWindow)
    {
        SDL_DestroyWindow(m_surfaceWindow);
        // The driver frees a destroyed surface's buffers only when the context is next bound.
        SDL_GL_MakeCurrent(surface, nullptr);
        SDL_GL_MakeCurrent(surface, m_context);
    }
    m_surfaceWindow = surface;
    SDL_GL_GetDrawableSize(surface, &m_fixedSurfaceWidth, &m_fixedSurfaceHeight);
    m_boundFbo = 0xFFFFFFFFu;
    m_targetsDirty = true;
}

bool CGLDevice::WindowFits(int width, int height, int samples) const
{
    int ww = 0, wh = 0;
    DrawableSize(&ww, &wh);
    return m_clipControl && m_windowBuffersOk && samples == 0 && ww == width && wh == height;
}

bool CGLDevice::CreateBackBuffer(int width, int height, int samples, bool mayUseWindow)
{
    m_samples = samples > m_maxSamples ? 0 : samples;
    m_backWidth = width;
    m_backHeight = height;
    m_targetsDirty = true;
    m_direct = mayUseWindow && WindowFits(width, height, m_samples);
    bool complete = true;
    if (m_direct)
        BindFramebuffer(0);
    else
    {
        glGenTextures(1, &m_backColour);
        glBindTexture(GL_TEXTURE_2D, m_backColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
        glGenRenderbuffers(1, &m_backDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth); // the name becomes a buffer, no memory yet
        glGenFramebuffers(1, &m_backFbo);
        BindFramebuffer(m_backFbo);
        if (m_samples)
        {
            glGenRenderbuffers(1, &m_msColour);
            glBindRenderbuffer(GL_RENDERBUFFER, m_msColour);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msColour);
            glGenFramebuffers(1, &m_resolveFbo);
        }
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backColour, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (m_samples)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backColour, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
        }
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
    }
    // A new back buffer starts black with depth 1, as a fresh swap chain does (its own depth
    // buffer, when it gets one, starts so). The window's depth-stencil is cleared only once a
    // draw tests it: until then its memory is never touched.
    ApplyWriteMasks(0xF, true, 0xFFFFFFFF);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (m_direct && m_pendingDepthCount < kPendingDepthLimit)
        m_pendingDepth[m_pendingDepthCount++] = PendingDepth{kWindowDepth, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                                             1.0f, 0};
    else if (m_direct)
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    glClear(bits);
    m_targetsDirty = true;
    return complete;
}

void CGLDevice::DestroyBackBuffer()
{
    DropPendingColour(ColourName(nullptr));
    ForgetContent(ColourName(nullptr));
    DropPendingDepth(m_direct ? kWindowDepth : m_backDepth);
    ForgetDepth(m_backDepth);
    m_backDepthAttached = false;
    if (m_boundFbo == m_backFbo) m_boundFbo = 0xFFFFFFFFu;
    glDeleteFramebuffers(1, &m_backFbo);
    glDeleteFramebuffers(1, &m_resolveFbo);
    glDeleteRenderbuffers(1, &m_backDepth);
    glDeleteRenderbuffers(1, &m_msColour);
    glDeleteTextures(1, &m_backColour);
    m_backFbo = m_resolveFbo = m_backDepth = m_msColour = m_backColour = 0;
    ForgetTargetAttachments();
    m_direct = false;
}

void CGLDevice::Resolve()
{
    if (!m_samples) return;
    ForgetContent(m_backColour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, m_backWidth, m_backHeight, 0, 0, m_backWidth, m_backHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    m_boundFbo = 0xFFFFFFFFu;
    m_targetsDirty = true;
}

bool CGLDevice::Reset(int width, int height, bool vsync, int samples)
{
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    if (samples > m_maxSamples) samples = 0;
    if (width == m_backWidth && height == m_backHeight && samples == m_samples &&
        m_direct == WindowFits(width, height, samples))
        return true;
    DestroyBackBuffer();
    return CreateBackBuffer(width, height, samples, false);
}

void CGLDevice::BindFramebuffer(GLuint fbo)
{
    if (fbo != m_boundFbo) glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    m_boundFbo = fbo;
    const int upper = fbo == 0 ? 1 : 0;
    if (m_clipControl && upper != m_clipUpper)
    {
        m_clipControl(upper ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        m_clipUpper = upper;
        m_viewportDirty = true;
    }
}

void CGLDevice::BindTargets()
{
    if (!m_targetsDirty) return;
    m_targetsDirty = false;
    m_viewportDirty = true;
    const bool backOnly = !m_targets[0] && !m_targets[1] && !m_targets[2] && !m_targets[3] && !m_depthOwner;
    if (backOnly)
    {
        BindFramebuffer(m_direct ? 0 : m_backFbo);
        if (!m_direct)
        {
            const GLenum buffer = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &buffer);
            if (!m_backDepthAttached && DepthStored(m_backDepth))
            {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
                m_backDepthAttached = true;
            }
        }
        m_boundDepth = m_direct ? kWindowDepth : (m_backDepth ? m_backDepth : 0);
        m_boundColour = ColourName(nullptr);
        m_boundSingle = true;
        m_targetWidth = m_backWidth;
        m_targetHeight = m_backHeight;
        return;
    }
    BindFramebuffer(m_targetFbo);
    m_frameDrewSurfaces = true;
    GLenum buffers[4];
    int count = 0, mask = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        GLuint colour = m_targets[slot] ? m_targets[slot]->deviceTexture : (slot == 0 ? m_backColour : 0);
        if (colour != m_targetAttached.colour[slot])
        {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), GL_TEXTURE_2D, colour, 0);
            m_targetAttached.colour[slot] = colour;
        }
        buffers[slot] = colour ? GLenum(GL_COLOR_ATTACHMENT0 + slot) : GL_NONE;
        if (colour) count = slot + 1, mask |= 1 << slot;
    }
    if (mask != m_targetAttached.drawMask)
    {
        glDrawBuffers(count ? count : 1, buffers);
        m_targetAttached.drawMask = mask;
    }
    m_boundSingle = count <= 1;
    m_boundColour = ColourName(m_targets[0]);
    // The multisampled back-buffer depth cannot pair with single-sampled colour textures; with
    // the window as back buffer there is no separate back-buffer depth to lend.
    const GLuint depth = m_depthOwner ? m_depthOwner->deviceDepth : (m_samples ? 0 : m_backDepth);
    // A depth buffer of another size would make the target incomplete: draw without one then.
    m_targetWidth = m_targets[0] ? Texture_Width(m_targets[0]) : m_backWidth;
    m_targetHeight = m_targets[0] ? Texture_Height(m_targets[0]) : m_backHeight;
    const int dw = m_depthOwner ? Texture_Width(m_depthOwner) : m_backWidth;
    const int dh = m_depthOwner ? Texture_Height(m_depthOwner) : m_backHeight;
    m_boundDepth = (m_targetWidth == dw && m_targetHeight == dh) ? depth : 0;
    const GLuint depthAttached = DepthStored(m_boundDepth) ? m_boundDepth : 0;
    if (depthAttached != m_targetAttached.depth)
    {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthAttached);
        m_targetAttached.depth = depthAttached;
    }
}

bool CGLDevice::SetRenderTarget(int slot, Texture* texture)
{
    if (slot < 0 || slot > 3) return false;
    if (texture && !texture->deviceTexture) return false;
    if (m_targets[slot] == texture) return true;
    // What a draw leaves in a target is not followed texel by texel.
    if (texture) ForgetOpaqueTexels(texture->deviceTexture), DropPreBlends(texture->deviceTexture);
    m_targets[slot] = texture;
    m_targetsDirty = true;
    return true;
}

bool CGLDevice::SetDepthStencil(Texture* texture)
{
    Texture* owner = (texture && texture->deviceDepth) ? texture : nullptr;
    if (owner == m_depthOwner) return true;
    m_depthOwner = owner;
    m_targetsDirty = true;
    return true;
}

void CGLDevice::FinishPresentedFrames()
{
    if (!m_caps.softwareRenderer || m_streamFenceCount == 0) return;
    ++s_hooks.presentedFramesFinished;
    while (m_streamFenceCount > 0)
        WaitOldestFence();
}

bool CGLDevice::Present()
{
    DrainErrors();
    FlushPendingColour(ColourName(nullptr));
    int ww = 0, wh = 0;
    DrawableSize(&ww, &wh);
    if (!m_direct)
    {
        Resolve();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_samples ? m_resolveFbo : m_backFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Our targets keep row 0 at the top; the window's row 0 is at the bottom.
        const bool sameSize = ww == m_backWidth && wh == m_backHeight;
        glBlitFramebuffer(0, 0, m_backWidth, m_backHeight, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
        m_boundFbo = 0xFFFFFFFFu;
        m_targetsDirty = true;
    }
    FenceStream();
    SDL_GL_SwapWindow(SurfaceWindow());
    ForgetContent(ColourName(nullptr)); // what a swapped window holds is not ours to know
    const bool ok = glGetError() == GL_NO_ERROR;
    // The window changed size under the back buffer (or came to fit it, or a surface of the
    // back buffer's size can be made): from the next frame on the back buffer takes the form that
    // fits. The old back buffer goes first, so that the new surface can reuse its memory.
    if (SurfaceCanFit() || m_direct != WindowFits(m_backWidth, m_backHeight, m_samples))
    {
        DestroyBackBuffer();
        FitSurfaceToBackBuffer();
        CreateBackBuffer(m_backWidth, m_backHeight, m_samples, true);
    }
    return ok;
}

void CGLDevice::SetCapability(GLenum capability, bool on, int& applied)
{
    if (applied == int(on)) return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    applied = int(on);
}

void CGLDevice::ApplyWriteMasks(uint32_t colour, bool depth, uint32_t stencil)
{
    if (colour != m_glColourMask)
    {
        glColorMask(colour & 1, (colour >> 1) & 1, (colour >> 2) & 1, (colour >> 3) & 1);
        m_glColourMask = colour;
    }
    if (int(depth) != m_glDepthMask)
    {
        glDepthMask(depth ? GL_TRUE : GL_FALSE);
        m_glDepthMask = int(depth);
    }
    if (stencil != m_glStencilWriteMask)
    {
        glStencilMask(stencil);
        m_glStencilWriteMask = stencil;
    }
}

void CGLDevice::ApplyBlend()
{
    m_blendDirty = false;
    m_blendAlphaOne = m_alphaOne;
    GLenum src = BlendFactor(m_srcBlend), dst = BlendFactor(m_destBlend);
    // The both-alpha factors set the destination too, whatever it was.
    if (m_srcBlend == 12) dst = GL_ONE_MINUS_SRC_ALPHA;
    if (m_srcBlend == 13) dst = GL_SRC_ALPHA;
    // At a source alpha of exactly 1 the source alpha factors are 1 and 0, the renderer's 8-bit
    // products by them exact (x * 255 / 255 is x): the factors that need no product give the same
    // bytes for less work per pixel.
    if (m_alphaOne)
    {
        auto atOne = [](GLenum f)
        { return f == GL_SRC_ALPHA ? GLenum(GL_ONE) : f == GL_ONE_MINUS_SRC_ALPHA ? GLenum(GL_ZERO) : f; };
        src = atOne(src), dst = atOne(dst);
    }
    if (src == m_glSrc && dst == m_glDst) return;
    glBlendFunc(src, dst);
    m_glSrc = src;
    m_glDst = dst;
}

void CGLDevice::ApplyStencil()
{
    m_stencilDirty = false;
    SetCapability(GL_STENCIL_TEST, m_stencilOn, m_glStencil);
    const GLenum func = CompareFunc(m_stencilFunc);
    if (func != m_glStencilFunc || GLint(m_stencilRef) != m_glStencilRef || m_stencilMask != m_glStencilMask)
    {
        glStencilFunc(func, GLint(m_stencilRef), m_stencilMask);
        m_glStencilFunc = func;
        m_glStencilRef = GLint(m_stencilRef);
        m_glStencilMask = m_stencilMask;
    }
    const GLenum ops[3] = {StencilOp(m_stencilFail), StencilOp(m_stencilZFail), StencilOp(m_stencilPass)};
    if (std::memcmp(ops, m_glStencilOps, sizeof ops) != 0)
    {
        glStencilOp(ops[0], ops[1], ops[2]);
        std::memcpy(m_glStencilOps, ops, sizeof ops);
    }
}

bool CGLDevice::GuardBandFits() const
{
    const int w = m_viewport[2], h = m_viewport[3];
    return m_paths.guardBand && s_hooks.guardBand && m_viewport[0] == 0 && m_viewport[1] == 0 && w >= m_targetWidth && h >= m_targetHeight &&
           w % 2 == 0 && h % 2 == 0 && w > 0 && h > 0 && 2 * w <= m_maxViewport[0] && 2 * h <= m_maxViewport[1];
}

void CGLDevice::ApplyViewport(bool guard)
{
    m_viewportDirty = false;
    m_guard = guard;
    int v[4] = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    if (guard)
    {
        v[0] -= v[2] / 2;
        v[1] -= v[3] / 2;
        v[2] *= 2;
        v[3] *= 2;
    }
    // The window's viewport origin stays at its bottom left whatever the clip origin.
    if (m_boundFbo == 0) v[1] = m_backHeight - v[1] - v[3];
    if (std::memcmp(v, m_glViewport, sizeof v) == 0) return;
    glViewport(v[0], v[1], v[2], v[3]);
    std::memcpy(m_glViewport, v, sizeof v);
}

void CGLDevice::SetViewport(int x, int y, int width, int height)
{
    const int v[4] = {x, y, width, height};
    if (std::memcmp(v, m_viewport, sizeof v) == 0) return;
    std::memcpy(m_viewport, v, sizeof v);
    m_viewportDirty = true;
}

void CGLDevice::ApplyDrawState(bool guard)
{
    BindTargets();
    guard = guard && GuardBandFits();
    if (m_viewportDirty || guard != m_guard) ApplyViewport(guard);
    if (m_blendDirty || m_alphaOne != m_blendAlphaOne) ApplyBlend();
    SetCapability(GL_BLEND, m_blend && !m_opaqueSource && !m_fixedColour, m_glBlend);
    if (m_stencilDirty) ApplyStencil();
    if (m_rasterDirty)
    {
        m_rasterDirty = false;
        SetCapability(GL_DEPTH_TEST, m_depthTest, m_glDepthTest);
        const GLenum depthFunc = CompareFunc(m_depthFunc);
        if (depthFunc != m_glDepthFunc) glDepthFunc(depthFunc), m_glDepthFunc = depthFunc;
        // Targets are drawn with the engine's y-down coordinates as GL window coordinates (row 0
        // at the top), so a triangle clockwise on the engine's screen is counter-clockwise, and
        // so front-facing, to GL.
        SetCapability(GL_CULL_FACE, m_cullMode == 2 || m_cullMode == 3, m_glCull);
        const GLenum face = m_cullMode == 2 ? GL_FRONT : GL_BACK;
        if ((m_cullMode == 2 || m_cullMode == 3) && face != m_glCullFace) glCullFace(face), m_glCullFace = face;
        const GLenum polygon = m_fillMode == 1 ? GL_POINT : m_fillMode == 2 ? GL_LINE : GL_FILL;
        if (polygon != m_glPolygon) glPolygonMode(GL_FRONT_AND_BACK, polygon), m_glPolygon = polygon;
    }
    ApplyWriteMasks(m_colourMask, m_depthWrite, m_stencilWriteMask);
    ApplySamplers();
}

void CGLDevice::SetRenderState(uint32_t state, uint32_t value)
{
    float f;
    std::memcpy(&f, &value, 4);
    switch (state)
    {
    case GR_RS_ZENABLE:
        m_depthTest = value != 0;
        m_rasterDirty = true;
        break;
    case GR_RS_FILLMODE:
        m_fillMode = value;
        m_rasterDirty = true;
        break;
    case GR_RS_SHADEMODE:
        m_flat = value == 1;
        break;
    case GR_RS_ZWRITEENABLE:
        m_depthWrite = value != 0;
        break;
    case GR_RS_ALPHATESTENABLE:
        m_alphaTest = value != 0;
        break;
    case GR_RS_SRCBLEND:
        m_srcBlend = value;
        m_blendDirty = true;
        break;
    case GR_RS_DESTBLEND:
        m_destBlend = value;
        m_blendDirty = true;
        break;
    case GR_RS_ALPHABLENDENABLE:
        m_blend = value != 0;
        m_blendDirty = true;
        break;
    case GR_RS_CULLMODE:
        m_cullMode = value;
        m_rasterDirty = true;
        break;
    case GR_RS_ZFUNC:
        m_depthFunc = value;
        m_rasterDirty = true;
        break;
    case GR_RS_ALPHAREF:
        m_alphaRef = value & 0xFF;
        ++m_versions[GL_GROUP_ALPHA];
        break;
    case GR_RS_ALPHAFUNC:
        m_alphaFunc = value;
        break;
    case GR_RS_FOGENABLE:
        m_fogOn = value != 0;
        break;
    case GR_RS_FOGCOLOR:
        m_fogColour = value;
        ++m_versions[GL_GROUP_FOG];
        break;
    case GR_RS_FOGTABLEMODE:
        m_fogTableMode = value;
        break;
    case GR_RS_FOGVERTEXMODE:
        m_fogVertexMode = value;
        break;
    case GR_RS_FOGSTART:
        m_fogStart = f;
        ++m_versions[GL_GROUP_FOG];
        break;
    case GR_RS_FOGEND:
        m_fogEnd = f;
        ++m_versions[GL_GROUP_FOG];
        break;
    case GR_RS_FOGDENSITY:
        m_fogDensity = f;
        ++m_versions[GL_GROUP_FOG];
        break;
    case GR_RS_RANGEFOGENABLE:
        m_rangeFog = value != 0;
        break;
    case GR_RS_LIGHTING:
        m_lighting = value != 0;
        break;
    case GR_RS_AMBIENT:
        m_ambient = value;
        ++m_versions[GL_GROUP_LIGHTS];
        break;
    case GR_RS_COLORWRITEENABLE:
        m_colourMask = value & 0xF;
        break;
    case GR_RS_STENCILENABLE:
        m_stencilOn = value != 0;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILFAIL:
        m_stencilFail = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILZFAIL:
        m_stencilZFail = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILPASS:
        m_stencilPass = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILFUNC:
        m_stencilFunc = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILREF:
        m_stencilRef = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILMASK:
        m_stencilMask = value;
        m_stencilDirty = true;
        break;
    case GR_RS_STENCILWRITEMASK:
        m_stencilWriteMask = value;
        break;
    default:
        break;
    }
}

void CGLDevice::SetSamplerState(int stage, uint32_t state, uint32_t value)
{
    if (stage < 0 || stage >= kStages) return;
    int k = -1;
    GLint v = 0;
    switch (state)
    {
    case GR_SAMP_MAGFILTER:
    case GR_SAMP_MINFILTER:
        k = state == GR_SAMP_MAGFILTER ? 0 : 1;
        v = value == GR_TEXF_POINT ? GL_NEAREST : GL_LINEAR;
        break;
    case GR_SAMP_ADDRESSU:
    case GR_SAMP_ADDRESSV:
        k = state == GR_SAMP_ADDRESSU ? 2 : 3;
        v = value == GR_TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        break;
    default:
        return;
    }
    m_samplerValues[stage][k] = v;
}

int CGLDevice::SamplerCombination(int stage) const
{
    const GLint* v = m_samplerValues[stage];
    return (v[0] == GL_NEAREST ? 1 : 0) | (v[1] == GL_NEAREST ? 2 : 0) | (v[2] == GL_CLAMP_TO_EDGE ? 4 : 0) |
           (v[3] == GL_CLAMP_TO_EDGE ? 8 : 0);
}

void CGLDevice::ApplySamplers()
{
    for (int stage = 0; stage < kStages; ++stage)
    {
        if (!m_boundTextures[stage]) continue; // samples nothing: its state waits
        const int combination = SamplerCombination(stage);
        if (combination == m_stageSamplers[stage]) continue;
        GLuint& sampler = m_samplers[combination];
        if (!sampler)
        {
            glGenSamplers(1, &sampler);
            // No mipmaps anywhere: GL's default minification filter would sample black.
            for (int k = 0; k < 4; ++k)
                glSamplerParameteri(sampler, kSamplerParameters[k], m_samplerValues[stage][k]);
        }
        glBindSampler(GLuint(stage), sampler);
        m_stageSamplers[stage] = combination;
        ++s_hooks.samplerBinds;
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
    else
        return;
    ++m_versions[GL_GROUP_TRANSFORM];
}

void CGLDevice::SetLight(int index, const GR_DeviceLight& light)
{
    if (index < 0 || index > 7) return;
    m_lights[index] = light;
    ++m_versions[GL_GROUP_LIGHTS];
}

void CGLDevice::EnableLight(int index, bool on)
{
    if (index < 0 || index > 7) return;
    m_lightOn[index] = on;
}

GLFixedState CGLDevice::FixedState() const
{
    GLFixedState s = {};
    s.flat = m_flat;
    s.textured = m_boundTextures[0] != 0 && !m_knownTexels;
    s.modulate = m_modulate;
    s.alphaTest = m_alphaTest;
    s.alphaFunc = m_alphaFunc;
    s.fog = m_fogOn;
    s.tableFog = m_fogTableMode;
    s.vertexFog = m_fogVertexMode;
    s.rangeFog = m_rangeFog;
    s.lighting = m_lighting;
    for (int i = 0; i < 8; ++i)
        if (m_lightOn[i])
        {
            s.lightOn |= uint8_t(1u << i);
            if (m_lights[i].type == 1) s.lightPoint |= uint8_t(1u << i);
        }
    // The second colour is read only when blending is on and a factor names it.
    s.secondOutput = m_blend && (m_srcBlend == 16 || m_srcBlend == 17 || m_destBlend == 16 || m_destBlend == 17);
    s.screenLinear = m_screenLinear;
    return s;
}

void CGLDevice::BindGLProgram(GLuint id)
{
    if (id == m_glProgram) return;
    glUseProgram(id);
    m_glProgram = id;
}

bool CGLDevice::UseUserProgram(bool shifted)
{
    UserProgram& u = m_userPrograms[m_user - 1];
    if (!u.id) return false;
    BindGLProgram(u.id);
    m_program = nullptr; // the fixed program binds again when it next draws
    // Triangles cancel the half-pixel shift the stored projection holds (row 3 reaches clip
    // space unscaled while the eye-space w is 1); points and lines keep it.
    float fix[2] = {0, 0};
    if (!shifted)
    {
        fix[0] = m_projectionUnshifted.m[12] - m_projection.m[12];
        fix[1] = m_projectionUnshifted.m[13] - m_projection.m[13];
    }
    if (fix[0] != u.fix[0] || fix[1] != u.fix[1])
    {
        glUniform2fv(u.clipFix, 1, fix);
        u.fix[0] = fix[0], u.fix[1] = fix[1];
    }
    const int alpha[2] = {m_alphaTest && m_alphaFunc >= 1 && m_alphaFunc <= 7 ? int(m_alphaFunc) : 0,
                          int(m_alphaRef)};
    if (alpha[0] != u.alpha[0] || alpha[1] != u.alpha[1])
    {
        glUniform1i(u.alphaFunc, alpha[0]);
        glUniform1i(u.alphaRef, alpha[1]);
        u.alpha[0] = alpha[0], u.alpha[1] = alpha[1];
    }
    return true;
}

bool CGLDevice::UseProgram(bool shifted, bool white)
{
    if (m_user) return UseUserProgram(shifted);
    const GLFixedState state = FixedState();
    GLFixedState keyed = state;
    if (white) keyed.modulate = false;
    const uint32_t key =
        s_hooks.cachedPrograms ? GLProgram_Key(keyed) : (kGLReferenceProgramKey | (state.flat ? 1u : 0u));
    if (!m_program || key != m_programKey)
    {
        std::string error;
        GLProgram* p = m_programs.Get(key, error);
        if (!p)
        {
            m_program = nullptr;
            return false;
        }
        m_glProgram = 0xFFFFFFFFu; // building a program may have bound it
        BindGLProgram(p->id);
        m_program = p;
        m_programKey = key;
    }
    UploadUniforms(*m_program, shifted);
    if (key & kGLReferenceProgramKey)
    {
        // The reference program makes each choice at run time from these.
        GLProgram& p = *m_program;
        glUniform1i(p.lighting, state.lighting);
        GLint on[8];
        for (int i = 0; i < 8; ++i)
            on[i] = m_lightOn[i];
        glUniform1iv(p.lightOn, 8, on);
        const bool fog = state.fog && (state.tableFog != 0 || state.vertexFog != 0);
        glUniform1i(p.fogOn, fog);
        glUniform1i(p.tableFogMode, GLint(state.tableFog));
        glUniform1i(p.vertexFogMode, state.tableFog != 0 ? 0 : GLint(state.vertexFog));
        glUniform1i(p.rangeFog, state.rangeFog);
        glUniform1i(p.hasTexture, state.textured);
        glUniform1i(p.modulate, state.modulate);
        glUniform1i(p.alphaTest, state.alphaTest);
        glUniform1i(p.alphaFunc, GLint(state.alphaFunc));
    }
    return true;
}

void CGLDevice::UpdateMatrices()
{
    if (m_matricesVersion == m_versions[GL_GROUP_TRANSFORM]) return;
    m_matricesVersion = m_versions[GL_GROUP_TRANSFORM];
    Matrix_Multiply(&m_worldView, &m_world, &m_view);
    // Flip y (row 0 at the top of every target) and remap depth 0..1 to -1..1: x' = x,
    // y' = -y, z' = 2z - w, w' = w, as a row-vector matrix applied after the projection.
    static const Matrix4 remap = {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1}};
    Matrix_Multiply(&m_uploadProjection[0], &m_projectionUnshifted, &remap);
    Matrix_Multiply(&m_uploadProjection[1], &m_projection, &remap);
    for (int form = 0; form < 2; ++form)
    {
        Matrix4& halved = m_uploadProjection[2 + form];
        halved = m_uploadProjection[form];
        for (int row = 0; row < 4; ++row)
        {
            halved.m[row * 4] *= 0.5f;
            halved.m[row * 4 + 1] *= 0.5f;
        }
    }
}

void CGLDevice::UploadUniforms(GLProgram& p, bool shifted)
{
    uint32_t* done = p.uploaded;
    const int form = (shifted ? 1 : 0) + (m_guard ? 2 : 0);
    if (done[GL_GROUP_TRANSFORM] != m_versions[GL_GROUP_TRANSFORM] || p.projectionForm != form)
    {
        UpdateMatrices();
        auto send = [&](GLint location, float* sent, const float* matrix)
        {
            if (location < 0 || (p.sentMatrices && std::memcmp(sent, matrix, 16 * sizeof(float)) == 0)) return;
            glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
            std::memcpy(sent, matrix, 16 * sizeof(float));
        };
        send(p.worldView, p.sentWorldView, m_worldView.m);
        send(p.view, p.sentView, m_view.m);
        send(p.projection, p.sentProjection, m_uploadProjection[form].m);
        p.sentMatrices = true;
        // Orthographic projections fog by depth (0..1), perspective ones by eye distance.
        const int fogOrtho = m_projection.m[15] == 1.0f && m_projection.m[11] == 0.0f;
        if (p.fogOrtho >= 0 && fogOrtho != p.sentFogOrtho) glUniform1i(p.fogOrtho, fogOrtho), p.sentFogOrtho = fogOrtho;
        done[GL_GROUP_TRANSFORM] = m_versions[GL_GROUP_TRANSFORM];
        p.projectionForm = form;
    }
    if (done[GL_GROUP_LIGHTS] != m_versions[GL_GROUP_LIGHTS] && p.ambient >= 0)
    {
        float ambient[4], colours[32], positions[32], ranges[8];
        Unpack(m_ambient, ambient);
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
        }
        glUniform4fv(p.ambient, 1, ambient);
        glUniform4fv(p.lightColour, 8, colours);
        glUniform4fv(p.lightPosition, 8, positions);
        glUniform1fv(p.lightRange, 8, ranges);
        done[GL_GROUP_LIGHTS] = m_versions[GL_GROUP_LIGHTS];
    }
    if (done[GL_GROUP_FOG] != m_versions[GL_GROUP_FOG] && (p.fogParams >= 0 || p.fogColour >= 0))
    {
        float fog[4];
        Unpack(m_fogColour, fog);
        glUniform3f(p.fogParams, m_fogStart, m_fogEnd, m_fogDensity);
        glUniform4fv(p.fogColour, 1, fog);
        done[GL_GROUP_FOG] = m_versions[GL_GROUP_FOG];
    }
    if (done[GL_GROUP_ALPHA] != m_versions[GL_GROUP_ALPHA] && p.alphaRef >= 0)
    {
        glUniform1i(p.alphaRef, GLint(m_alphaRef));
        done[GL_GROUP_ALPHA] = m_versions[GL_GROUP_ALPHA];
    }
}

void CGLDevice::BindArray(GLuint id)
{
    if (id == m_boundArray) return;
    glBindVertexArray(id);
    m_boundArray = id;
}

void CGLDevice::SetupAttributes(uint32_t format, int stride)
{
    // Each array reads its buffer from the start; draws pick their vertices by index.
    if (format & (1u << 24))
    {
        int count = 0, formatStride = 0;
        const GR_VertexElement* elements = VertexFormat_GetDeclaration(format, &count, &formatStride);
        int locations[64];
        if (!elements || count > 64) return;
        GLAttribute_Locations(elements, count, locations);
        for (int i = 0; i < count; ++i)
        {
            if (locations[i] < 0) continue;
            const GR_VertexElement& e = elements[i];
            const GLuint location = GLuint(locations[i]);
            const void* offset = reinterpret_cast<const void*>(uintptr_t(e.offset));
            glEnableVertexAttribArray(location);
            if (e.type == 5)
                glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset);
            else if (e.type == 6)
                glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset);
            else
                glVertexAttribPointer(location, e.type, GL_FLOAT, GL_FALSE, stride, offset);
        }
        return;
    }
    uintptr_t offset = 0;
    auto attribute = [&](GLuint location, GLint size, GLenum type, GLboolean normalised, uintptr_t bytes)
    {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, type, normalised, stride, reinterpret_cast<const void*>(offset));
        offset += bytes;
    };
    attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (format & GR_FVF_NORMAL) attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
    if (format & GR_FVF_DIFFUSE) attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (format & GR_FVF_TEX1) attribute(3, 2, GL_FLOAT, GL_FALSE, 8);
}

void CGLDevice::BindVertexArray(uint32_t format, int stride)
{
    VertexArray* a;
    if (format & (1u << 24))
    {
        const size_t index = format & 0xFFFFFFu;
        if (index >= m_userArrays.size()) m_userArrays.resize(index + 1);
        a = &m_userArrays[index];
    }
    else
        a = &m_arrays[((format & GR_FVF_NORMAL) ? 1 : 0) | ((format & GR_FVF_DIFFUSE) ? 2 : 0) |
                      ((format & GR_FVF_TEX1) ? 4 : 0)];
    if (!a->id)
    {
        glGenVertexArrays(1, &a->id);
        BindArray(a->id);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices); // held by the array
    }
    BindArray(a->id);
    if (a->stride == stride) return;
    a->stride = stride;
    SetupAttributes(format, stride);
}

uint32_t CGLDevice::CreateStaticBuffer(const void* data, int bytes)
{
    if (!data || bytes <= 0) return 0;
    DrainErrors();
    size_t slot = 0;
    while (slot < m_statics.size() && m_statics[slot].vbo)
        ++slot;
    if (slot == m_statics.size()) m_statics.emplace_back();
    StaticBuffer& b = m_statics[slot];
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteBuffers(1, &b.vbo);
        b = StaticBuffer{};
        return 0;
    }
    b.bytes = size_t(bytes);
    ++m_staticUploadCount;
    return uint32_t(slot + 1);
}

void CGLDevice::ReleaseStaticBuffer(uint32_t handle)
{
    if (handle == 0 || handle > m_statics.size()) return;
    StaticBuffer& b = m_statics[handle - 1];
    if (b.vao)
    {
        if (m_boundArray == b.vao) m_boundArray = 0;
        glDeleteVertexArrays(1, &b.vao);
    }
    if (b.vbo) glDeleteBuffers(1, &b.vbo);
    b = StaticBuffer{};
}

void CGLDevice::DrawStatic(int type, uint32_t format, int stride, uint32_t handle, int vertexCount)
{
    static const GLenum modes[7] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                    GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    if (type < 1 || type > 6 || vertexCount <= 0 || stride <= 0 || handle == 0 || handle > m_statics.size()) return;
    StaticBuffer& b = m_statics[handle - 1];
    if (!b.vbo) return;
    if (!PrepareDraw(type, format, stride, nullptr, vertexCount)) return;
    NoteBoundDrawn(ViewportArea());
    BindStaticArray(b, format, stride);
    glDrawArrays(modes[type], 0, vertexCount);
}

void CGLDevice::BindStaticArray(StaticBuffer& b, uint32_t format, int stride)
{
    if (!b.vao || b.format != format || b.stride != stride)
    {
        if (!b.vao) glGenVertexArrays(1, &b.vao);
        BindArray(b.vao);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        for (GLuint i = 0; i < GLuint(kGLAttributeLimit); ++i)
            glDisableVertexAttribArray(i);
        SetupAttributes(format, stride);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        b.format = format;
        b.stride = stride;
    }
    BindArray(b.vao);
}

void CGLDevice::DrawStaticIndexed(uint32_t format, int stride, uint32_t handle, int indexOffset, int indexCount,
                                  uint32_t colour)
{
    if (indexCount <= 0 || stride <= 0 || indexOffset < 0 || handle == 0 || handle > m_statics.size()) return;
    StaticBuffer& b = m_statics[handle - 1];
    if (!b.vbo || size_t(indexOffset) + size_t(indexCount) * sizeof(uint16_t) > b.bytes) return;
    if (!PrepareDraw(GR_PRIM_TRIANGLELIST, format, stride, nullptr, indexCount)) return;
    NoteBoundDrawn(ViewportArea());
    BindStaticArray(b, format, stride);
    if (!b.indexed)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.vbo); // held by the array
        b.indexed = true;
    }
    // Without a colour in the vertices every vertex reads the attribute's current value; it goes
    // back to the white that other formats without a colour expect.
    const bool constantColour = !(format & GR_FVF_DIFFUSE);
    if (constantColour)
        glVertexAttrib4Nub(2, GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour), GLubyte(colour >> 24));
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(indexOffset)));
    if (constantColour) glVertexAttrib4f(2, 1, 1, 1, 1);
}

// The runner's shader dialect: the text's own main is renamed, and ours runs it and then applies
// the device's conventions (see docs/graphics-device.md).
const char* const kUserVertexHead = "#version 330 core\n"
                                    "uniform vec2 vn_ClipFix;\n"
                                    "#define main vn_main\n"
                                    "#line 1\n";
const char* const kUserVertexTail = "\n#undef main\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vn_main();\n"
                                    "    gl_Position.xy += vn_ClipFix;\n"
                                    "    gl_Position.y = -gl_Position.y;\n"
                                    "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                                    "}\n";
const char* const kUserFragmentHead = "#version 330 core\n"
                                      "uniform int vn_AlphaFunc;\n"
                                      "uniform int vn_AlphaRef;\n"
                                      "layout(location = 0, index = 0) out vec4 vn_Output0;\n"
                                      "layout(location = 0, index = 1) out vec4 vn_Output1;\n"
                                      "vec4 vn_FragColour;\n"
                                      "#define main vn_main\n"
                                      "#line 1\n";
const char* const kUserFragmentTail = "\n#undef main\n"
                                      "bool vn_AlphaPasses(int f, int a, int r)\n"
                                      "{\n"
                                      "    if (f == 1) return false;\n"
                                      "    if (f == 2) return a < r;\n"
                                      "    if (f == 3) return a == r;\n"
                                      "    if (f == 4) return a <= r;\n"
                                      "    if (f == 5) return a > r;\n"
                                      "    if (f == 6) return a != r;\n"
                                      "    if (f == 7) return a >= r;\n"
                                      "    return true;\n"
                                      "}\n"
                                      "void main()\n"
                                      "{\n"
                                      "    vn_FragColour = vec4(0.0);\n"
                                      "    vn_main();\n"
                                      "    if (vn_AlphaFunc != 0 &&\n"
                                      "        !vn_AlphaPasses(vn_AlphaFunc, int(floor(vn_FragColour.a * 255.0 + 0.5)), vn_AlphaRef))\n"
                                      "        discard;\n"
                                      "    vn_Output0 = vn_FragColour;\n"
                                      "    vn_Output1 = vn_FragColour;\n"
                                      "}\n";

// What a GL uniform type is: base type, columns and rows.
bool UniformShape(GLenum type, GR_ProgramUniform& u)
{
    struct Shape
    {
        GLenum type;
        int base, columns, rows;
    };
    static const Shape shapes[] = {
        {GL_FLOAT, 0, 1, 1},        {GL_FLOAT_VEC2, 0, 2, 1},    {GL_FLOAT_VEC3, 0, 3, 1},    {GL_FLOAT_VEC4, 0, 4, 1},
        {GL_INT, 1, 1, 1},          {GL_INT_VEC2, 1, 2, 1},      {GL_INT_VEC3, 1, 3, 1},      {GL_INT_VEC4, 1, 4, 1},
        {GL_BOOL, 2, 1, 1},         {GL_BOOL_VEC2, 2, 2, 1},     {GL_BOOL_VEC3, 2, 3, 1},     {GL_BOOL_VEC4, 2, 4, 1},
        {GL_FLOAT_MAT2, 0, 2, 2},   {GL_FLOAT_MAT3, 0, 3, 3},    {GL_FLOAT_MAT4, 0, 4, 4},    {GL_FLOAT_MAT2x3, 0, 2, 3},
        {GL_FLOAT_MAT2x4, 0, 2, 4}, {GL_FLOAT_MAT3x2, 0, 3, 2},  {GL_FLOAT_MAT3x4, 0, 3, 4},  {GL_FLOAT_MAT4x2, 0, 4, 2},
        {GL_FLOAT_MAT4x3, 0, 4, 3}, {GL_SAMPLER_2D, 3, 1, 1},    {GL_SAMPLER_CUBE, 3, 1, 1},  {GL_SAMPLER_3D, 3, 1, 1},
        {GL_SAMPLER_2D_SHADOW, 3, 1, 1}};
    for (const Shape& shape : shapes)
        if (shape.type == type)
        {
            u.baseType = shape.base, u.columns = shape.columns, u.rows = shape.rows;
            return true;
        }
    return false;
}

bool CompileStage(GLuint shader, const char* head, const char* text, const char* tail, char* log, int logSize)
{
    const char* parts[3] = {head, text, tail};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // GL's status decides; a log after success is no error (drivers differ in what they say).
    if (!ok && log && logSize > 0) glGetShaderInfoLog(shader, logSize, nullptr, log);
    return ok != 0;
}

uint32_t CGLDevice::CreateProgram(const char* vertexText, const char* fragmentText, char* log, int logSize,
                                  int* failedKind)
{
    if (log && logSize > 0) log[0] = 0;
    if (failedKind) *failedKind = 0;
    if (!vertexText || !fragmentText || !*vertexText || !*fragmentText) return 0;
    DrainErrors();
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    int kind = 0;
    bool ok = CompileStage(vs, kUserVertexHead, vertexText, kUserVertexTail, log, logSize);
    if (ok)
    {
        kind = 1;
        ok = CompileStage(fs, kUserFragmentHead, fragmentText, kUserFragmentTail, log, logSize);
    }
    GLuint id = 0;
    if (ok)
    {
        id = glCreateProgram();
        glAttachShader(id, vs);
        glAttachShader(id, fs);
        glLinkProgram(id);
        GLint linked = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            if (log && logSize > 0) glGetProgramInfoLog(id, logSize, nullptr, log);
            glDeleteProgram(id);
            id = 0;
            ok = false;
        }
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!ok)
    {
        if (failedKind) *failedKind = kind;
        return 0;
    }
    size_t slot = 0;
    while (slot < m_userPrograms.size() && m_userPrograms[slot].id)
        ++slot;
    if (slot == m_userPrograms.size()) m_userPrograms.emplace_back();
    UserProgram& u = m_userPrograms[slot];
    u = UserProgram{};
    u.id = id;
    u.clipFix = glGetUniformLocation(id, "vn_ClipFix");
    u.alphaFunc = glGetUniformLocation(id, "vn_AlphaFunc");
    u.alphaRef = glGetUniformLocation(id, "vn_AlphaRef");
    BindGLProgram(id);
    m_program = nullptr;
    GLint active = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &active);
    int nextUnit = 1;
    for (GLint i = 0; i < active; ++i)
    {
        GR_ProgramUniform uniform = {};
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        glGetActiveUniform(id, GLuint(i), sizeof(uniform.name) - 1, &length, &size, &type, uniform.name);
        if (!UniformShape(type, uniform)) continue;
        if (length > 3 && std::strcmp(uniform.name + length - 3, "[0]") == 0) uniform.name[length - 3] = 0;
        if (!std::strcmp(uniform.name, "vn_ClipFix") || !std::strcmp(uniform.name, "vn_AlphaFunc") ||
            !std::strcmp(uniform.name, "vn_AlphaRef"))
            continue;
        uniform.location = glGetUniformLocation(id, uniform.name);
        uniform.arraySize = size;
        uniform.unit = -1;
        if (uniform.baseType == 3)
        {
            uniform.unit = std::strcmp(uniform.name, "vn_BaseTexture") == 0 ? 0 : nextUnit++;
            glUniform1i(uniform.location, uniform.unit);
        }
        u.uniforms.push_back(uniform);
    }
    return uint32_t(slot + 1);
}

void CGLDevice::ReleaseProgram(uint32_t program)
{
    if (program == 0 || program > m_userPrograms.size()) return;
    UserProgram& u = m_userPrograms[program - 1];
    if (u.id)
    {
        if (m_glProgram == u.id)
        {
            glUseProgram(0);
            m_glProgram = 0;
            m_program = nullptr;
        }
        glDeleteProgram(u.id);
    }
    u = UserProgram{};
    if (m_user == program) m_user = 0;
}

int CGLDevice::GetProgramUniforms(uint32_t program, GR_ProgramUniform* out, int max)
{
    if (program == 0 || program > m_userPrograms.size()) return 0;
    const std::vector<GR_ProgramUniform>& list = m_userPrograms[program - 1].uniforms;
    for (int i = 0; i < max && i < int(list.size()); ++i)
        out[i] = list[size_t(i)];
    return int(list.size());
}

void CGLDevice::SetProgramUniform(const GR_ProgramUniform& u, int count, const float* f, const int* v,
                                  bool transpose)
{
    if (!m_user || count <= 0 || u.location < 0) return;
    const UserProgram& p = m_userPrograms[m_user - 1];
    if (!p.id) return;
    BindGLProgram(p.id);
    m_program = nullptr;
    const GLint l = u.location;
    const GLboolean t = transpose ? GL_TRUE : GL_FALSE;
    if (u.baseType != 0)
    {
        if (!v) return;
        switch (u.columns)
        {
        case 1:
            glUniform1iv(l, count, v);
            break;
        case 2:
            glUniform2iv(l, count, v);
            break;
        case 3:
            glUniform3iv(l, count, v);
            break;
        default:
            glUniform4iv(l, count, v);
            break;
        }
        return;
    }
    if (!f) return;
    switch (u.columns * 10 + u.rows)
    {
    case 11:
        glUniform1fv(l, count, f);
        break;
    case 21:
        glUniform2fv(l, count, f);
        break;
    case 31:
        glUniform3fv(l, count, f);
        break;
    case 41:
        glUniform4fv(l, count, f);
        break;
    case 22:
        glUniformMatrix2fv(l, count, t, f);
        break;
    case 33:
        glUniformMatrix3fv(l, count, t, f);
        break;
    case 44:
        glUniformMatrix4fv(l, count, t, f);
        break;
    case 23:
        glUniformMatrix2x3fv(l, count, t, f);
        break;
    case 24:
        glUniformMatrix2x4fv(l, count, t, f);
        break;
    case 32:
        glUniformMatrix3x2fv(l, count, t, f);
        break;
    case 34:
        glUniformMatrix3x4fv(l, count, t, f);
        break;
    case 42:
        glUniformMatrix4x2fv(l, count, t, f);
        break;
    case 43:
        glUniformMatrix4x3fv(l, count, t, f);
        break;
    default:
        break;
    }
}

void CGLDevice::DropStreamFences()
{
    for (int i = 0; i < m_streamFenceCount; ++i)
        glDeleteSync(m_streamFences[i].sync);
    m_streamFenceCount = 0;
}

void CGLDevice::NewStreamStorage(size_t size)
{
    // The old storage stays alive in the driver for the draws that still read it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
    m_vboSize = size;
    m_streamPosition = m_streamRead = 0;
    ++m_streamStorageCount;
    DropStreamFences();
}

void CGLDevice::FenceStream()
{
    const uint64_t last = m_streamFenceCount ? m_streamFences[m_streamFenceCount - 1].end : m_streamRead;
    if (m_streamPosition == last) return; // nothing streamed since the last fence
    // The new fence first: setting it hands the frame to the renderer, which then has it to draw
    // while this thread waits for older ones.
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const bool alone = m_frameDrewSurfaces && m_paths.surfaceFrameAlone && s_hooks.surfaceFrameAlone;
    const int older = alone ? 0 : kStreamFenceLimit - 1;
    m_frameDrewSurfaces = false;
    if (alone) ++s_hooks.framesAlone;
    while (m_streamFenceCount > older)
        WaitOldestFence();
    if (sync) m_streamFences[m_streamFenceCount++] = StreamFence{sync, m_streamPosition};
}

bool CGLDevice::StreamReadUpTo(uint64_t position)
{
    while (m_streamRead < position)
    {
        if (m_streamFenceCount == 0) return false;
        WaitOldestFence();
    }
    return true;
}

void CGLDevice::WaitOldestFence()
{
    const StreamFence fence = m_streamFences[0];
    GLenum status = GL_TIMEOUT_EXPIRED;
    while (status == GL_TIMEOUT_EXPIRED)
        status = glClientWaitSync(fence.sync, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
    glDeleteSync(fence.sync);
    std::memmove(m_streamFences, m_streamFences + 1, size_t(--m_streamFenceCount) * sizeof(StreamFence));
    m_streamRead = fence.end;
}

bool CGLDevice::StreamVertices(const void* vertices, size_t bytes, int stride, GLint* first, uint32_t format)
{
    if (bytes > m_vboSize)
        NewStreamStorage(std::min(std::max(bytes, m_vboSize * 2), std::max(bytes, kStreamSizeLimit)));
    for (;;)
    {
        // Start on a whole vertex, so the arrays' fixed pointers reach it by index; a write that
        // would pass the end starts the next round of the ring.
        const size_t at = size_t(m_streamPosition % m_vboSize);
        size_t offset = (at + size_t(stride) - 1) / size_t(stride) * size_t(stride);
        if (offset + bytes > m_vboSize) offset = m_vboSize;
        const uint64_t start = m_streamPosition + (offset - at);
        const size_t from = size_t(start % m_vboSize);
        // The write replaces what was written at those bytes one round earlier: the GPU must be
        // done with it.
        const uint64_t replaced =
            start + bytes <= m_vboSize ? 0 : std::min<uint64_t>(start + bytes - m_vboSize, m_streamPosition);
        if (StreamReadUpTo(replaced))
        {
            m_streamPosition = start;
            offset = from;
        }
        else if (m_vboSize < kStreamSizeLimit)
        {
            // This frame's own vertices fill the ring: more room for frames like it.
            NewStreamStorage(std::min(m_vboSize * 2, kStreamSizeLimit));
            continue;
        }
        else
        {
            // At the limit: wait for this frame's earlier draws.
            FenceStream();
            StreamReadUpTo(replaced);
            m_streamPosition = start;
            offset = from;
        }
        void* dst =
            glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes),
                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (!dst) return false;
        std::memcpy(dst, vertices, bytes);
        if (OneColourDraw() && (format & GR_FVF_DIFFUSE))
        {
            // Written as the stream is: the colour array stays on, and the renderer keeps its
            // vertex layout instead of taking the attribute's constant value for one draw.
            uint8_t* colour = const_cast<uint8_t*>(VertexColours(format, dst));
            for (size_t at = 0; at + size_t(stride) <= bytes; at += size_t(stride))
                std::memcpy(colour + at, &m_fixedArgb, sizeof m_fixedArgb);
        }
        glUnmapBuffer(GL_ARRAY_BUFFER);
        *first = GLint(offset / size_t(stride));
        m_streamPosition += bytes;
        return true;
    }
}

void CGLDevice::DrawPrimitive(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                              int)
{
    static const GLenum modes[7] = {GL_POINTS,    GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                    GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    if (type < 1 || type > 6 || vertexCount <= 0 || stride <= 0) return;
    // A user format's position may not be three floats at the start: it never counts as covering.
    const void* known = (format & (1u << 24)) ? nullptr : vertices;
    QuadRun run;
    if (PlanDraw(type, format, stride, known, vertexCount, &run) == 0) return;
    GLint first = 0;
    if (!PrepareDraw(type, format, stride, known, vertexCount, !run.narrowed) ||
        !StreamVertices(vertices, size_t(vertexCount) * size_t(stride), stride, &first, format))
    {
        ForgetContent(BoundColour()); // planned as drawn
        EndFixedColour(format, false);
        return;
    }
    BindVertexArray(format, stride);
    UseFixedColour(format);
    for (int i = 0; i < (run.narrowed ? run.region.count : 1); ++i)
        DrawRun(run, i, [&] { glDrawArrays(modes[type], first, vertexCount); });
    Scissor(nullptr);
    EndFixedColour(format);
}

void CGLDevice::UseFixedColour(uint32_t format)
{
    // Vertices with a colour carry the fixed one (StreamVertices).
    if (!OneColourDraw() || (format & GR_FVF_DIFFUSE)) return;
    // The program reads the attribute's constant value while its array is off.
    glDisableVertexAttribArray(kGLAttributeColour);
    const uint32_t c = m_fixedArgb;
    glVertexAttrib4Nub(kGLAttributeColour, GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), GLubyte(c >> 24));
}

void CGLDevice::EndFixedColour(uint32_t format, bool bound)
{
    if (!OneColourDraw()) return;
    m_fixedColour = m_knownTexels = false;
    if (!bound || (format & GR_FVF_DIFFUSE)) return;
    glVertexAttrib4f(kGLAttributeColour, 1, 1, 1, 1);
}

void CGLDevice::DrawQuads(uint32_t format, int stride, const void* vertices, int quadCount)
{
    if (stride <= 0) return;
    const uint8_t* from = static_cast<const uint8_t*>(vertices);
    for (int done = 0; done < quadCount; done += kQuadLimit)
    {
        const int quads = std::min(quadCount - done, kQuadLimit);
        const void* part = from + size_t(done) * 4 * size_t(stride);
        // As in DrawPrimitive, a user format never counts as covering.
        const void* known = (format & (1u << 24)) ? nullptr : part;
        // Looked at before PlanDraw notes the draw in the target.
        uint8_t pre[kPreBlendQuadLimit];
        const int preCount = PreBlendQuads(format, stride, known, quads, pre);
        QuadRun runs[kPlannedQuadLimit];
        const int runCount = PlanDraw(kQuadDraw, format, stride, known, quads * 4, runs);
        if (runCount == 0) continue;
        const bool whole = runCount == 1 && !runs[0].narrowed;
        GLint first = 0;
        m_opaqueSource = OpaqueSource(format, stride, known, quads, done);
        const bool white = WhiteVertices(format, stride, known, quads * 4);
        const PreBlend* blended = preCount && whole && !m_opaqueSource && !OneColourDraw()
                                      ? PreBlended(format, stride, known, white)
                                      : nullptr;
        const bool prepared = PrepareDraw(kQuadDraw, format, stride, known, quads * 4, whole);
        m_opaqueSource = false;
        if (!prepared || !StreamVertices(part, size_t(quads) * 4 * size_t(stride), stride, &first, format))
        {
            ForgetContent(BoundColour()); // planned as drawn
            EndFixedColour(format, false);
            return;
        }
        BindVertexArray(format, stride);
        UseFixedColour(format);
        if (blended)
        {
            DrawPreBlended(*blended, first, quads, pre, white);
            continue;
        }
        for (int r = 0; r < runCount; ++r)
        {
            // A narrowed run once within each rectangle of its region (they do not overlap).
            const QuadRun& run = runs[r];
            for (int i = 0; i < (run.narrowed ? run.region.count : 1); ++i)
                DrawRun(run, i, [&] { DrawQuadRange(first + run.first * 4, run.count); });
        }
        Scissor(nullptr);
        EndFixedColour(format);
    }
}

void CGLDevice::DrawQuadRange(GLint base, int quads)
{
    const int piece = m_paths.indexRangePieces && s_hooks.indexRangePieces ? kRangeQuads : kQuadLimit;
    for (int done = 0; done < quads; done += piece)
    {
        const int n = std::min(quads - done, piece);
        if (quads > piece) ++s_hooks.rangePieces;
        // Every piece reads the indices from the start (0 .. 4n - 1) and moves its base vertex.
        glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, GLuint(n * 4 - 1), n * 6, GL_UNSIGNED_SHORT, nullptr,
                                      base + done * 4);
    }
}

bool CGLDevice::WhiteVertices(uint32_t format, int stride, const void* vertices, int vertexCount) const
{
    if (!vertices || m_user || m_lighting || !m_modulate || !m_boundTextures[0]) return false;
    if (!(format & GR_FVF_DIFFUSE)) return true;
    if (m_vertexColours != GR_COLOURS_UNKNOWN) return m_vertexColours == GR_COLOURS_OPAQUE_WHITE;
    return EveryVertexColour(format, stride, vertices, vertexCount,
                             [](uint32_t argb) { return argb == 0xFFFFFFFFu; });
}

bool CGLDevice::QuadKey(GLuint texture, QuadJudgeKey* key)
{
    UpdateMatrices();
    Matrix4 transform;
    Matrix_Multiply(&transform, &m_worldView, &m_uploadProjection[0]);
    const float* m = transform.m;
    // A projection whose w is the same for every vertex (every 2D view) places the vertices by one
    // affine map: pixel = viewport + (clip / w + 1) / 2 * size.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || !(m[15] > 0)) return false;
    const double sx = 0.5 * m_viewport[2] / m[15], sy = 0.5 * m_viewport[3] / m[15];
    key->texture = texture;
    key->epoch = m_opaqueEpoch;
    key->place = {
        {m[0] * sx, m[4] * sx, m[8] * sx, m_viewport[0] + (m[12] / m[15] + 1) * 0.5 * m_viewport[2]},
        {m[1] * sy, m[5] * sy, m[9] * sy, m_viewport[1] + (m[13] / m[15] + 1) * 0.5 * m_viewport[3]}};
    key->point = m_samplerValues[0][0] == GL_NEAREST && m_samplerValues[0][1] == GL_NEAREST;
    key->clampU = m_samplerValues[0][2] == GL_CLAMP_TO_EDGE;
    key->clampV = m_samplerValues[0][3] == GL_CLAMP_TO_EDGE;
    return true;
}

int CGLDevice::BeginOpaqueQuads(Texture* texture)
{
    m_judge.reset();
    const GLuint id = texture ? texture->deviceTexture : 0;
    const auto found = m_opaqueTexels.find(id);
    if (!id || found == m_opaqueTexels.end() || found->second.NoneOpaque()) return GR_QUADS_NOT;
    if (found->second.AllOpaque()) return GR_QUADS_OPAQUE;
    if (!QuadKey(id, &m_judgeKey)) return GR_QUADS_UNKNOWN;
    m_judge.emplace(m_judgeKey.place, found->second, m_judgeKey.point, m_judgeKey.clampU, m_judgeKey.clampV);
    if (!m_judge->Usable()) return GR_QUADS_NOT;
    return GR_QUADS_EACH;
}

bool CGLDevice::OpaqueQuad(const float* first, const float* third)
{
    // The judge refers to texels that any change may have moved or freed.
    if (!m_judge || m_judgeKey.epoch != m_opaqueEpoch) return false;
    return m_judge->Quad(first, third);
}

bool CGLDevice::OpaqueSource(uint32_t format, int stride, const void* vertices, int quads, int firstQuad)
{
    // Source factors that are 1 and destination factors that are 0 at a source alpha of 1.
    const bool sourceOne = m_srcBlend == 2 || m_srcBlend == 5 || m_srcBlend == 12;
    const bool destZero = m_destBlend == 1 || m_destBlend == 6 || m_srcBlend == 12;
    if (!s_hooks.blendOffForOpaqueTexels || !vertices || !m_blend || !sourceOne || !destZero || m_user || !m_boundSingle ||
        m_fillMode == 1 || m_fillMode == 2 || !m_boundTextures[0])
        return false;
    // The fragment's alpha is the texel's: the texture alone, or modulated by opaque white.
    if (m_modulate && !WhiteVertices(format, stride, vertices, quads * 4)) return false;
    const auto found = m_opaqueTexels.find(m_boundTextures[0]);
    if (found == m_opaqueTexels.end() || found->second.NoneOpaque()) return false;
    const GLOpaqueTexels& texels = found->second;
    if (texels.AllOpaque()) return ++s_hooks.opaqueTexelDraws, true;
    QuadJudgeKey key;
    if (!QuadKey(m_boundTextures[0], &key)) return false;
    // The batch judged the quads as it wrote them: its answer stands when it was judged against
    // what the draw now uses, and covers these quads (the run of opaque ones reaches past them, or
    // the quad that ended it, judged not, lies among them).
    const int lastQuad = firstQuad + quads;
    if (m_quadNote.opaque >= 0 && m_judge && key == m_judgeKey)
    {
        if (lastQuad <= m_quadNote.opaque) return ++s_hooks.opaqueTexelDraws, true;
        if (m_quadNote.thenNot && firstQuad <= m_quadNote.opaque) return false;
    }
    const size_t uv = TexCoordOffset(format);
    if (!GLQuads_ReadOpaque(vertices, stride, uv, quads, key.place, texels, key.point, key.clampU,
                            key.clampV))
        return false;
    ++s_hooks.opaqueTexelDraws;
    return true;
}

bool CGLDevice::AlphaOneVertices(uint32_t format, int stride, const void* vertices, int vertexCount) const
{
    const bool sourceAlpha = m_srcBlend == 5 || m_srcBlend == 6 || m_srcBlend == 12 || m_srcBlend == 13 ||
                             m_destBlend == 5 || m_destBlend == 6;
    if (!s_hooks.alphaOneFactors || !m_blend || !sourceAlpha || !vertices || m_user || m_lighting || m_boundTextures[0] ||
        !(format & GR_FVF_DIFFUSE) || vertexCount > kAreaVertexLimit)
        return false;
    return EveryVertexColour(format, stride, vertices, vertexCount,
                             [](uint32_t argb) { return (argb >> 24) == 0xFF; });
}

int CGLDevice::PreBlendQuads(uint32_t format, int stride, const void* vertices, int quads, uint8_t* pre)
{
    // One program and one blend for every fragment, whose colour hangs on the texel alone: no
    // lighting, fog, alpha test, depth or stencil, nothing but filled triangles, every channel
    // written, the texture point-sampled (the same texel index whatever texture holds it).
    const GLuint source = m_boundTextures[0];
    if (!m_paths.preBlend || !s_hooks.preBlend || !s_hooks.cachedPrograms || !vertices || m_user || !m_blend || m_alphaTest ||
        m_lighting || m_fogOn || m_stencilOn || m_depthTest || m_colourMask != 0xF || m_fillMode == 1 ||
        m_fillMode == 2 || !source || quads > kPreBlendQuadLimit || (format & GR_FVF_NORMAL) ||
        !(format & GR_FVF_TEX1) || stride > kPreBlendStrideLimit || m_srcBlend >= 16 || m_destBlend >= 16 ||
        m_samplerValues[0][0] != GL_NEAREST || m_samplerValues[0][1] != GL_NEAREST)
        return 0;
    // A texture uploaded from the CPU (never a target) and small; a surface of the same format as
    // the copy as the target, holding a known colour outside what was drawn into it.
    const auto texels = m_opaqueTexels.find(source);
    if (texels == m_opaqueTexels.end() ||
        texels->second.Width() * texels->second.Height() > kPreBlendTexelLimit)
        return 0;
    BindTargets();
    const Texture* surface = m_boundSingle ? m_targets[0] : nullptr;
    const Content* target =
        surface && surface->formatType != GR_TEXFMT_R16F && surface->formatType != GR_TEXFMT_R32F
            ? FindContent(BoundColour())
            : nullptr;
    if (!target || !GLKnown_AllKnown(target->colour) || target->AllDrawn()) return 0;
    uint32_t colour = 0xFFFFFFFFu; // a format without colours reads the attribute's constant white
    if (format & GR_FVF_DIFFUSE)
    {
        std::memcpy(&colour, VertexColours(format, vertices), sizeof colour);
        if (!EveryVertexColour(format, stride, vertices, quads * 4,
                               [colour](uint32_t argb) { return argb == colour; }))
            return 0;
    }
    m_preBlendColour = colour;
    UpdateMatrices();
    Matrix4 transform;
    Matrix_Multiply(&transform, &m_worldView, &m_uploadProjection[0]);
    // The pixel centres a quad may cover lie within its corners' bounds, give or take the
    // rasteriser's snapping of vertices to 1/256 pixel and float rounding: 1/64 more each way.
    constexpr double kSnap = 1.0 / 64;
    const double limitX = target->width + 1.0, limitY = target->height + 1.0;
    m_preBlendAreas.clear();
    std::memset(pre, 0, size_t(quads));
    int count = 0;
    for (int q = 0; q < quads; ++q)
    {
        GLQuadCorner corners[6];
        int n = 0;
        if (!QuadCorners(transform, kQuadDraw, format, stride, vertices, q, corners, &n)) return count;
        double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
        for (int k = 1; k < n; ++k)
        {
            x0 = std::min(x0, corners[k].x), x1 = std::max(x1, corners[k].x);
            y0 = std::min(y0, corners[k].y), y1 = std::max(y1, corners[k].y);
        }
        // Past this quad nothing is known of what the draw covers (NaN fails every comparison).
        if (!(x0 >= -1e6 && x1 <= 1e6 && y0 >= -1e6 && y1 <= 1e6)) return count;
        auto first = [](double from, double limit)
        { return int(std::ceil(std::clamp(from - kSnap - 0.5, -1.0, limit))); };
        auto last = [](double to, double limit)
        { return int(std::floor(std::clamp(to + kSnap - 0.5, -2.0, limit))) + 1; };
        const GLRect area =
            GLRect_Intersect({first(x0, limitX), first(y0, limitY), last(x1, limitX), last(y1, limitY)},
                             {0, 0, target->width, target->height});
        bool known = !area.Empty(); // (a quad off the target draws nothing either way)
        for (int i = 0; i < target->drawn.count && known; ++i)
            known = GLRect_Intersect(area, target->drawn.rects[i]).Empty();
        for (const GLRect& earlier : m_preBlendAreas)
            if (!known || !GLRect_Intersect(area, earlier).Empty())
            {
                known = false;
                break;
            }
        if (!area.Empty()) m_preBlendAreas.push_back(area);
        pre[q] = known;
        count += known;
    }
    return count;
}

const CGLDevice::PreBlend* CGLDevice::PreBlended(uint32_t format, int stride, const void* vertices,
                                                 bool white)
{
    // The draw's own factors, as the engine set them.
    m_alphaOne = false;
    if (m_blendDirty || m_blendAlphaOne) ApplyBlend();
    const GLuint source = m_boundTextures[0];
    const Content* target = FindContent(BoundColour());
    GLFixedState keyed = FixedState();
    if (white) keyed.modulate = false;
    const PreBlend wanted = {source,
                             0,
                             0,
                             0,
                             GLKnown_ToARGB(target->colour),
                             m_preBlendColour,
                             m_glSrc,
                             m_glDst,
                             GLProgram_Key(keyed)};
    for (const PreBlend& b : m_preBlends)
        if (b.source == wanted.source && b.under == wanted.under && b.colour == wanted.colour &&
            b.src == wanted.src && b.dst == wanted.dst && b.programKey == wanted.programKey)
            return &b;
    const GLOpaqueTexels& texels = m_opaqueTexels.find(source)->second;
    PreBlend made = wanted;
    made.width = texels.Width(), made.height = texels.Height();
    DrainErrors();
    glGenTextures(1, &made.texture);
    glBindTexture(GL_TEXTURE_2D, made.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, made.width, made.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, source);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &made.texture);
        return nullptr;
    }
    const bool drawn = RenderPreBlend(made, format, stride, vertices, white);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (!drawn || glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &made.texture);
        return nullptr;
    }
    if (m_preBlends.size() >= kPreBlendLimit)
    {
        glDeleteTextures(1, &m_preBlends.front().texture);
        m_preBlends.erase(m_preBlends.begin());
    }
    m_preBlends.push_back(made);
    return &m_preBlends.back();
}

bool CGLDevice::RenderPreBlend(const PreBlend& blend, uint32_t format, int stride, const void* vertices,
                               bool white)
{
    // The copy is cleared to the target's colour and the whole source drawn over it, texel for
    // pixel, with the draw's vertex colour, program and blend (applied above).
    BindFramebuffer(m_drawFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blend.texture, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    m_targetsDirty = true;
    Scissor(nullptr);
    ApplyWriteMasks(0xF, m_glDepthMask != 0, m_glStencilWriteMask);
    float c[4];
    Unpack(blend.under, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    SetCapability(GL_BLEND, true, m_glBlend);
    SetCapability(GL_CULL_FACE, false, m_glCull);
    SetCapability(GL_DEPTH_TEST, false, m_glDepthTest);
    SetCapability(GL_STENCIL_TEST, false, m_glStencil);
    if (m_glPolygon != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL), m_glPolygon = GL_FILL;
    m_rasterDirty = m_stencilDirty = m_viewportDirty = true;
    const int viewport[4] = {0, 0, blend.width, blend.height};
    glViewport(0, 0, blend.width, blend.height);
    std::memcpy(m_glViewport, viewport, sizeof viewport);
    // Clip space corners straight through identity matrices; row 0 at clip y -1 in a framebuffer
    // object, as texel row 0 is at v 0.
    static const float kCorners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    const size_t uv = TexCoordOffset(format);
    uint8_t quad[4 * kPreBlendStrideLimit];
    for (int k = 0; k < 4; ++k)
    {
        uint8_t* v = quad + size_t(k) * size_t(stride);
        std::memcpy(v, vertices, size_t(stride)); // the first vertex's colour
        const float position[3] = {kCorners[k][0], kCorners[k][1], 0};
        std::memcpy(v, position, sizeof position);
        std::memcpy(v + uv, kCorners[k] + 2, 2 * sizeof(float));
    }
    GLint first = 0;
    if (!StreamVertices(quad, 4 * size_t(stride), stride, &first)) return false;
    BindVertexArray(format, stride);
    ApplySamplers();
    if (!UseProgram(false, white)) return false;
    static const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    glUniformMatrix4fv(m_program->worldView, 1, GL_FALSE, identity.m);
    glUniformMatrix4fv(m_program->projection, 1, GL_FALSE, identity.m);
    std::memcpy(m_program->sentWorldView, identity.m, sizeof identity.m);
    std::memcpy(m_program->sentProjection, identity.m, sizeof identity.m);
    m_program->uploaded[GL_GROUP_TRANSFORM] = 0; // the draw's own go up again
    DrawQuadRange(first, 1);
    return true;
}

void CGLDevice::DrawPreBlended(const PreBlend& blend, GLint first, int quads, const uint8_t* pre, bool white)
{
    Scissor(nullptr);
    for (int q = 0; q < quads;)
    {
        int end = q + 1;
        while (end < quads && pre[end] == pre[q])
            ++end;
        if (pre[q])
        {
            glBindTexture(GL_TEXTURE_2D, blend.texture);
            SetCapability(GL_BLEND, false, m_glBlend);
            s_hooks.preBlendedQuads += uint64_t(end - q);
        }
        else
        {
            glBindTexture(GL_TEXTURE_2D, blend.source);
            SetCapability(GL_BLEND, true, m_glBlend);
        }
        // The copy is read alone: it holds the vertex colour's product already.
        if (UseProgram(false, pre[q] ? true : white)) DrawQuadRange(first + q * 4, end - q);
        q = end;
    }
    glBindTexture(GL_TEXTURE_2D, blend.source);
}

void CGLDevice::DropPreBlends(GLuint source)
{
    for (size_t i = m_preBlends.size(); i-- > 0;)
        if (m_preBlends[i].source == source)
        {
            glDeleteTextures(1, &m_preBlends[i].texture);
            m_preBlends.erase(m_preBlends.begin() + std::ptrdiff_t(i));
        }
}

bool CGLDevice::PrepareDraw(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                            bool mayCover)
{
    BindTargets();
    if (m_pendingColourCount)
    {
        // What the draw samples must hold its clear; what it draws into may not need one.
        for (int stage = m_knownTexels ? 1 : 0; stage < kStages; ++stage)
            if (m_boundTextures[stage]) FlushPendingColour(m_boundTextures[stage]);
        if (FindPendingColour(m_boundColour) >= 0)
        {
            if (mayCover && vertices && CoversTarget(type, stride, vertices, vertexCount))
                DropPendingColour(m_boundColour);
            else
                FlushPendingColour(m_boundColour);
        }
    }
    if (m_depthTest || m_stencilOn)
    {
        StoreBoundDepth();
        if (m_pendingDepthCount) FlushPendingDepth();
    }
    // Only filled triangles of the fixed programs: a line or point clipped at the edge may end on
    // other pixels than one that is not, and a user program makes its own positions.
    // Only where the factors are set anyway (the engine changed them since they were applied) or
    // are already those at alpha 1: a blend change costs the renderer a state validation on the
    // main thread, more than the products save on a small draw.
    m_alphaOne = (m_blendDirty || m_blendAlphaOne) && AlphaOneVertices(format, stride, vertices, vertexCount);
    const bool filled = type >= GR_PRIM_TRIANGLELIST && !m_user && m_fillMode != 1 && m_fillMode != 2;
    ApplyDrawState(filled);
    m_screenLinear = filled && UnclippedAtUnitW(stride, vertices, vertexCount);
    m_white = WhiteVertices(format, stride, vertices, vertexCount);
    const bool ready = UseProgram(type <= GR_PRIM_LINESTRIP, m_white);
    m_screenLinear = false;
    return ready;
}

// True when every vertex of a triangle draw reaches clip space with w exactly 1 and inside the
// view volume. Perspective interpolation then multiplies each varying by 1 / 1 (w is
// 0 x + 0 y + 0 z + 1 for finite coordinates, an exact 1), and no triangle goes through the
// clipper, whose screen-space and clip-space interpolation differ: so the program may interpolate
// in screen space, without a division per pixel (the same bits on llvmpipe, where it is taken:
// GLRendererPaths::screenLinear). Checked conservatively:
// the world-view and the projection the program gets must both leave w alone, and the corners of
// the vertices' bounding box, taken through them, must lie inside the volume by more than the
// GPU's rounding.
bool CGLDevice::UnclippedAtUnitW(int stride, const void* vertices, int vertexCount)
{
    if (!m_paths.screenLinear || !s_hooks.screenSpaceInterpolation || !vertices || vertexCount <= 0) return false;
    UpdateMatrices();
    const float* view = m_worldView.m;
    const float* projection = m_uploadProjection[m_guard ? 2 : 0].m;
    if (!Matrix_KeepsW(view) || !Matrix_KeepsW(projection)) return false;
    // NaN fails every comparison and is refused too.
    constexpr float kLimit = kClipCoordinateLimit;
    float lo[3], hi[3];
    if (!PositionBounds(stride, vertices, vertexCount, kLimit, lo, hi)) return false;
    // A draw at one depth whose clip z takes nothing from x and y (every 2D draw) gets the same z
    // at every vertex, bit for bit: its triangles are all kept or all dropped by the near and far
    // planes, never cut, even on the plane itself (2D depth 0 is clip z -1).
    const bool flat = lo[2] == hi[2] && DepthFromZAlone(view, projection);
    // The map is affine, so the box's corners bound every vertex. The GPU rounds each float
    // product and sum: the slack, a few units in the last place of every term's size, covers that
    // (the eye coordinates' own rounding included).
    for (int corner = 0; corner < 8; ++corner)
    {
        const double p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                             (corner & 4) ? hi[2] : lo[2]};
        double eye[4], eyeSize[4];
        ToEye(view, p, eye, eyeSize);
        for (int c = 0; c < 3; ++c)
            if (!(eyeSize[c] <= kLimit)) return false;
        for (int c = 0; c < (flat ? 2 : 3); ++c)
        {
            double clip = projection[12 + c], size = std::fabs(projection[12 + c]);
            for (int k = 0; k < 3; ++k)
            {
                clip += eye[k] * projection[4 * k + c];
                size += (std::fabs(eye[k]) + eyeSize[k]) * std::fabs(projection[4 * k + c]);
            }
            if (!(std::fabs(clip) + size * kClipRounding <= 1)) return false;
        }
    }
    ++s_hooks.screenLinearDraws;
    return true;
}

// True when the draw paints every pixel of the bound target with no regard for what is there:
// one opaque, unculled, untested quad (a strip of 4, a list of 6 or one of DrawQuads) whose
// corners reach the corners of clip space, drawn over the whole target. The application surface
// drawn to the window, and full-screen backdrops, are such draws.
bool CGLDevice::CoversTarget(int type, int stride, const void* vertices, int vertexCount)
{
    const bool opaque = !m_blend || m_fixedColour || (m_srcBlend == 2 && m_destBlend == 1);
    if (!opaque || m_colourMask != 0xF) return false;
    return CoversGeometry(type, stride, vertices, vertexCount);
}

bool CGLDevice::CoversGeometry(int type, int stride, const void* vertices, int vertexCount)
{
    const bool quad = (type == GR_PRIM_TRIANGLESTRIP && vertexCount == 4) ||
                      (type == GR_PRIM_TRIANGLELIST && vertexCount == 6) ||
                      (type == kQuadDraw && vertexCount == 4);
    if (!quad || m_alphaTest || m_stencilOn || m_depthTest || m_fillMode == 1 || m_fillMode == 2 ||
        m_cullMode == 2 || m_cullMode == 3 || !m_boundSingle)
        return false;
    if (m_viewport[0] > 0 || m_viewport[1] > 0 || m_viewport[0] + m_viewport[2] < m_targetWidth ||
        m_viewport[1] + m_viewport[3] < m_targetHeight)
        return false;
    UpdateMatrices();
    Matrix4 transform;
    Matrix_Multiply(&transform, &m_worldView, &m_uploadProjection[0]);
    int corners[6];
    for (int i = 0; i < vertexCount; ++i)
    {
        float p[3];
        std::memcpy(p, static_cast<const uint8_t*>(vertices) + size_t(i) * size_t(stride), sizeof p);
        const float* m = transform.m;
        float clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        if (!(clip[3] > 0) || clip[2] < -clip[3] || clip[2] > clip[3]) return false;
        const float x = clip[0] / clip[3], y = clip[1] / clip[3];
        const int side = x <= -1 ? 0 : x >= 1 ? 1 : -1, level = y <= -1 ? 0 : y >= 1 ? 2 : -1;
        if (side < 0 || level < 0) return false;
        corners[i] = side | level;
    }
    // Each triangle holds three different corners; two cover the rectangle when the corners
    // they leave out are opposite ones.
    static const int kStrip[2][3] = {{0, 1, 2}, {1, 2, 3}}, kList[2][3] = {{0, 1, 2}, {3, 4, 5}},
                     kQuad[2][3] = {{0, 1, 2}, {2, 3, 0}};
    const int(*triangles)[3] = type == GR_PRIM_TRIANGLESTRIP ? kStrip : type == kQuadDraw ? kQuad : kList;
    int missing[2];
    for (int t = 0; t < 2; ++t)
    {
        const int a = corners[triangles[t][0]], b = corners[triangles[t][1]], c = corners[triangles[t][2]];
        if (a == b || b == c || a == c) return false;
        missing[t] = 6 - a - b - c;
    }
    return (missing[0] ^ missing[1]) == 3;
}

CGLDevice::Content* CGLDevice::FindContent(GLuint name)
{
    for (Content& c : m_contents)
        if (c.name == name) return &c;
    return nullptr;
}

void CGLDevice::SetContent(GLuint name, int width, int height, uint32_t argb)
{
    Content* c = FindContent(name);
    if (!c) c = &m_contents.emplace_back();
    *c = Content{name, width, height, GLKnown_FromARGB(argb), GLRegion{}};
}

void CGLDevice::ForgetContent(GLuint name)
{
    const auto at =
        std::find_if(m_contents.begin(), m_contents.end(), [name](const Content& c) { return c.name == name; });
    if (at != m_contents.end()) m_contents.erase(at);
}

void CGLDevice::NoteDrawn(GLuint name, const GLRect& area)
{
    if (Content* c = FindContent(name)) c->drawn.Add(GLRect_Intersect(area, {0, 0, c->width, c->height}));
}

void CGLDevice::NoteBoundDrawn(const GLRect& area)
{
    if (m_boundSingle)
    {
        NoteDrawn(BoundColour(), area);
        return;
    }
    // Several targets: a fixed program leaves the others undefined, a user one writes them all.
    for (int slot = 0; slot < 4; ++slot)
        ForgetContent(m_targets[slot] ? m_targets[slot]->deviceTexture : (slot == 0 ? m_backColour : 0));
}

GLRect CGLDevice::ViewportArea() const
{
    const GLRect viewport = {m_viewport[0] - 1, m_viewport[1] - 1, m_viewport[0] + m_viewport[2] + 1,
                             m_viewport[1] + m_viewport[3] + 1};
    return GLRect_Intersect(viewport, {0, 0, m_targetWidth, m_targetHeight});
}

bool CGLDevice::TargetPoint(const Matrix4& transform, const void* vertex, double* x, double* y,
                            double* w) const
{
    float p[3];
    std::memcpy(p, vertex, sizeof p);
    const float* m = transform.m;
    double clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = double(p[0]) * m[c] + double(p[1]) * m[4 + c] + double(p[2]) * m[8 + c] + m[12 + c];
    if (!(clip[3] > 0)) return false;
    // Row 0 at the top of every target (see the file's head): clip y -1 is the viewport's top.
    *x = m_viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * m_viewport[2];
    *y = m_viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * m_viewport[3];
    *w = clip[3];
    return true;
}

GLRect CGLDevice::DrawArea(int type, int stride, const void* vertices, int vertexCount)
{
    const GLRect viewport = ViewportArea();
    // A user program places the vertices itself; a large batch is not worth the look.
    if (!vertices || m_user || vertexCount > kAreaVertexLimit) return viewport;
    UpdateMatrices();
    Matrix4 transform;
    Matrix_Multiply(&transform, &m_worldView, &m_uploadProjection[type <= GR_PRIM_LINESTRIP ? 1 : 0]);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < vertexCount; ++i)
    {
        double x, y, w;
        const uint8_t* vertex = static_cast<const uint8_t*>(vertices) + size_t(i) * size_t(stride);
        if (!TargetPoint(transform, vertex, &x, &y, &w) || !std::isfinite(x) || !std::isfinite(y))
            return viewport; // clipped against the eye: its shape on screen is not its corners'
        x0 = i ? std::min(x0, x) : x, x1 = i ? std::max(x1, x) : x;
        y0 = i ? std::min(y0, y) : y, y1 = i ? std::max(y1, y) : y;
    }
    // Two pixels wider: points and lines reach past their vertices.
    return GLRect_Intersect(GLRect_Around(x0, y0, x1, y1, 2), viewport);
}

GLKnownColour CGLDevice::VertexSource(uint32_t format, int stride, const void* vertices, int vertexCount) const
{
    GLKnownColour source;
    const bool textured = m_boundTextures[0] != 0;
    if (!vertices || m_user || m_lighting || (textured && !m_modulate)) return source;
    uint32_t first = 0xFFFFFFFFu; // a format without colours reads the attribute's constant white
    bool same = true, clear = false;
    if (format & GR_FVF_DIFFUSE)
    {
        const uint8_t* colour = VertexColours(format, vertices);
        std::memcpy(&first, colour, sizeof first);
        clear = (first >> 24) == 0;
        same = !textured; // textured, only an alpha of 0 tells anything
        for (int i = 1; i < vertexCount && (same || clear); ++i)
        {
            uint32_t argb;
            std::memcpy(&argb, colour + size_t(i) * size_t(stride), sizeof argb);
            same = same && argb == first;
            clear = clear && (argb >> 24) == 0;
        }
    }
    if (!textured && same)
        source = GLKnown_FromARGB(first);
    else if (clear)
        source.kind[3] = GLChannel::Known, source.value[3] = 0; // any texel times alpha 0
    // Fog mixes the colour, never the alpha.
    if (m_fogOn) source.kind[0] = source.kind[1] = source.kind[2] = GLChannel::Unknown;
    return source;
}

int CGLDevice::PlanDraw(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                        QuadRun* runs)
{
    BindTargets(); // the target the draw goes to, and its size
    m_fixedColour = m_knownTexels = false;
    const int quads = type == kQuadDraw ? vertexCount / 4 : 1;
    runs[0] = QuadRun{0, quads, false, GLRegion{}};
    // Stencil and depth writes happen whatever the colour; several targets are not followed.
    if (!s_hooks.leaveOutUnchanged || m_user || m_stencilOn || (m_depthTest && m_depthWrite) || !m_boundSingle)
    {
        NoteBoundDrawn(DrawArea(type, stride, nullptr, vertexCount));
        return 1;
    }
    const GLKnownColour any = GLKnown_Dest();
    const GLKnownColour result = GLKnown_Blend(m_blend, m_srcBlend, m_destBlend, m_colourMask,
                                               VertexSource(format, stride, vertices, vertexCount), any);
    if (GLKnown_IsDest(result))
    {
        ++s_hooks.leftOut;
        return 0;
    }
    // An untextured draw of one colour whose blend gives the same colour whatever the target
    // holds (the subtractive blend of white: transparent black) writes that colour with
    // blending off: the renderer then neither reads the target nor blends.
    if (m_blend && !m_boundTextures[0] && !m_alphaTest && m_colourMask == 0xF && GLKnown_AllKnown(result))
    {
        m_fixedColour = true;
        m_fixedArgb = GLKnown_ToARGB(result);
        ++s_hooks.fixedColourDraws;
    }
    // A surface drawn as a few quads: the texels it holds outside what was drawn into it since
    // its clear are one known colour.
    const GLuint texture = m_boundTextures[0];
    const bool quadShaped = type == kQuadDraw || (type == GR_PRIM_TRIANGLESTRIP && vertexCount == 4) ||
                            (type == GR_PRIM_TRIANGLELIST && vertexCount == 6);
    const Content* sampled = texture && texture != BoundColour() ? FindContent(texture) : nullptr;
    const bool clamped = m_samplerValues[0][2] == GL_CLAMP_TO_EDGE && m_samplerValues[0][3] == GL_CLAMP_TO_EDGE;
    if (sampled && quadShaped && quads <= kPlannedQuadLimit && vertices && (format & GR_FVF_TEX1) && !m_fogOn &&
        clamped && (!m_modulate || WhiteVertices(format, stride, vertices, vertexCount)))
        return PlanSampledQuads(type, format, stride, vertices, quads, *sampled, runs);
    const Content* target = FindContent(BoundColour());
    if (target && !target->AllDrawn()) NoteBoundDrawn(DrawArea(type, stride, vertices, vertexCount));
    return 1;
}

bool CGLDevice::QuadCorners(const Matrix4& transform, int type, uint32_t format, int stride, const void* vertices,
                            int quad, GLQuadCorner* corners, int* count) const
{
    const int n = type == GR_PRIM_TRIANGLELIST ? 6 : 4;
    const uint8_t* at = static_cast<const uint8_t*>(vertices) + size_t(quad) * 4 * size_t(stride);
    const size_t uv = TexCoordOffset(format);
    double w0 = 0;
    for (int k = 0; k < n; ++k)
    {
        const uint8_t* vertex = at + size_t(k) * size_t(stride);
        double w;
        if (!TargetPoint(transform, vertex, &corners[k].x, &corners[k].y, &w)) return false;
        // A projected quad's texture coordinates are not an affine map of its pixels.
        if (k == 0)
            w0 = w;
        else if (std::fabs(w - w0) > 1e-6 * w0)
            return false;
        float tex[2];
        std::memcpy(tex, vertex + uv, sizeof tex);
        corners[k].u = tex[0];
        corners[k].v = tex[1];
    }
    *count = n;
    return true;
}

int CGLDevice::PlanSampledQuads(int type, uint32_t format, int stride, const void* vertices, int quads,
                                const Content& texture, QuadRun* runs)
{
    UpdateMatrices();
    Matrix4 transform;
    Matrix_Multiply(&transform, &m_worldView, &m_uploadProjection[0]);
    const GLRect viewport = ViewportArea();
    Content* target = FindContent(BoundColour());
    // What a texel of the surface's known colour makes of any destination.
    const bool neverChanges = GLKnown_IsDest(
        GLKnown_Blend(m_blend, m_srcBlend, m_destBlend, m_colourMask, texture.colour, GLKnown_Dest()));
    const GLRect viewed = GLRect_Intersect({m_viewport[0], m_viewport[1], m_viewport[0] + m_viewport[2],
                                            m_viewport[1] + m_viewport[3]},
                                           {0, 0, m_targetWidth, m_targetHeight});
    // A quad drawn whole may leave the target one colour outside what it samples.
    const bool fills = !m_alphaTest && !m_depthTest && m_fillMode != 1 && m_fillMode != 2 && m_cullMode != 2 &&
                       m_cullMode != 3;
    int count = 0;
    for (int q = 0; q < quads; ++q)
    {
        GLQuadCorner corners[6];
        int n = 0;
        GLRect sampled, area = viewport, inner;
        GLRegion changed; // what the quad may change, when narrowed
        const bool flat = QuadCorners(transform, type, format, stride, vertices, q, corners, &n) &&
                          GLQuad_SampledArea(corners, n, texture.drawn.Bounds(), texture.width, texture.height,
                                             &sampled);
        bool narrowed = false, filled = false;
        if (flat)
        {
            double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
            for (int k = 1; k < n; ++k)
            {
                x0 = std::min(x0, corners[k].x), x1 = std::max(x1, corners[k].x);
                y0 = std::min(y0, corners[k].y), y1 = std::max(y1, corners[k].y);
            }
            area = GLRect_Intersect(GLRect_Around(x0, y0, x1, y1, 1), viewport);
            sampled = GLRect_Intersect(sampled, area);
            const GLKnownColour result =
                target ? GLKnown_Blend(m_blend, m_srcBlend, m_destBlend, m_colourMask, texture.colour, target->colour)
                       : GLKnownColour{};
            if (neverChanges || (target && GLKnown_Same(result, target->colour)))
            {
                // Unchanged wherever it reads the surface's colour over the target's own colour.
                narrowed = true;
                if (!neverChanges) changed = target->drawn.Within(area);
                changed.Add(sampled);
            }
            else if (target && fills && GLKnown_AllKnown(result) && GLQuad_InnerRect(corners, n, type, &inner))
            {
                // Drawn whole: every pixel inside it that it does not sample and the target did not
                // hold otherwise now holds the result; pixels near and past its edges are not known.
                filled = true;
                const uint32_t before = GLKnown_ToARGB(target->colour);
                target->colour = result;
                inner = GLRect_Intersect(inner, viewed);
                const GLRect strips[4] = {{0, 0, target->width, inner.y0},
                                          {0, inner.y1, target->width, target->height},
                                          {0, inner.y0, inner.x0, inner.y1},
                                          {inner.x1, inner.y0, target->width, inner.y1}};
                const bool cleared = target->drawn.count == 0;
                for (const GLRect& strip : strips)
                    NoteDrawn(target->name, inner.Empty() ? GLRect{0, 0, target->width, target->height} : strip);
                NoteDrawn(target->name, sampled);
                // Over a clear still to be done, the clear can leave the result instead, and the
                // quad be drawn only where it samples other texels and near its edges, over the
                // old clear colour put back there.
                const int pending = FindPendingColour(target->name);
                if (cleared && pending >= 0)
                {
                    m_pendingColours[pending].argb = GLKnown_ToARGB(result);
                    changed = target->drawn;
                    narrowed = true;
                    runs[count++] = QuadRun{q, 1, true, changed, true, before};
                    ++s_hooks.narrowed;
                    continue;
                }
            }
        }
        if (target && narrowed)
            for (int i = 0; i < changed.count; ++i)
                NoteDrawn(target->name, changed.rects[i]);
        else if (target && !filled)
            NoteDrawn(target->name, area);
        if (narrowed) ++s_hooks.narrowed;
        if (narrowed && changed.count == 0) continue; // this quad changes nothing
        QuadRun* last = count ? &runs[count - 1] : nullptr;
        if (last && last->narrowed == narrowed && !last->restore && last->first + last->count == q)
        {
            ++last->count;
            last->region.Add(changed);
        }
        else
            runs[count++] = QuadRun{q, 1, narrowed, changed};
    }
    // Every texel the clear's colour, each byte 0 or 255: the texel times the white vertex colour
    // is exactly 0.0 or 1.0 per channel however the renderer converts and samples it, the same
    // fragment colour as that colour without the texture. Only for a draw that goes ahead: the
    // flag lasts until the draw ends.
    if (count > 0 && s_hooks.untexturedKnownSurfaces && texture.drawn.count == 0 && !m_alphaTest && !m_lighting &&
        GLKnown_AllKnown(texture.colour) && ZeroOrFull(GLKnown_ToARGB(texture.colour)))
    {
        m_knownTexels = true;
        m_fixedArgb = GLKnown_ToARGB(texture.colour);
        ++s_hooks.knownTexelDraws;
    }
    return count;
}

template <typename Draw> void CGLDevice::DrawRun(const QuadRun& run, int rect, Draw draw)
{
    Scissor(run.narrowed ? &run.region.rects[rect] : nullptr);
    if (run.restore)
    {
        ApplyWriteMasks(0xF, m_glDepthMask != 0, m_glStencilWriteMask);
        float c[4];
        Unpack(run.restoreArgb, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ApplyWriteMasks(m_colourMask, m_depthWrite, m_stencilWriteMask);
    }
    draw();
}

void CGLDevice::Scissor(const GLRect* rect)
{
    if (!rect)
    {
        if (m_scissorOn) glDisable(GL_SCISSOR_TEST);
        m_scissorOn = false;
        return;
    }
    if (!m_scissorOn) glEnable(GL_SCISSOR_TEST);
    m_scissorOn = true;
    // The window's GL rows run bottom-up.
    const int y = m_boundFbo == 0 ? m_backHeight - rect->y1 : rect->y0;
    glScissor(rect->x0, y, rect->x1 - rect->x0, rect->y1 - rect->y0);
}

int CGLDevice::FindPendingColour(GLuint colour) const
{
    for (int i = 0; i < m_pendingColourCount; ++i)
        if (m_pendingColours[i].colour == colour) return i;
    return -1;
}

void CGLDevice::DropPendingColour(GLuint colour)
{
    const int i = FindPendingColour(colour);
    if (i >= 0) m_pendingColours[i] = m_pendingColours[--m_pendingColourCount];
}

void CGLDevice::FlushPendingColour(GLuint colour)
{
    const int i = FindPendingColour(colour);
    if (i < 0) return;
    const uint32_t argb = m_pendingColours[i].argb;
    m_pendingColours[i] = m_pendingColours[--m_pendingColourCount];
    const bool spare = colour != m_boundColour || m_targetsDirty;
    if (spare)
    {
        // Not the bound target: clear it through the spare framebuffer (or the window).
        m_targetsDirty = true;
        m_boundFbo = 0xFFFFFFFFu;
        if (colour == kWindowColour && m_direct)
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            const GLenum buffer = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &buffer);
        }
    }
    ApplyWriteMasks(0xF, m_glDepthMask != 0, m_glStencilWriteMask);
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                 float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (spare && !(colour == kWindowColour && m_direct))
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

void CGLDevice::FlushPendingDepth()
{
    for (int i = 0; i < m_pendingDepthCount; ++i)
    {
        PendingDepth& p = m_pendingDepth[i];
        if (p.depth != m_boundDepth) continue;
        ApplyWriteMasks(m_glColourMask, true, 0xFFFFFFFF);
        glClearDepth(p.z);
        glClearStencil(GLint(p.stencil));
        const GLbitfield bits = p.bits;
        m_pendingDepth[i] = m_pendingDepth[--m_pendingDepthCount];
        glClear(bits);
        return;
    }
}

void CGLDevice::DropPendingDepth(GLuint depth)
{
    for (int i = 0; i < m_pendingDepthCount; ++i)
        if (m_pendingDepth[i].depth == depth)
        {
            m_pendingDepth[i] = m_pendingDepth[--m_pendingDepthCount];
            return;
        }
}

bool CGLDevice::DepthStored(GLuint depth) const
{
    return depth != 0 && std::find(m_storedDepths.begin(), m_storedDepths.end(), depth) != m_storedDepths.end();
}

void CGLDevice::ForgetDepth(GLuint depth)
{
    const auto at = std::find(m_storedDepths.begin(), m_storedDepths.end(), depth);
    if (at != m_storedDepths.end()) m_storedDepths.erase(at);
}

void CGLDevice::StoreBoundDepth()
{
    if (m_boundDepth == 0 || m_boundDepth == kWindowDepth || DepthStored(m_boundDepth)) return;
    const bool back = m_boundDepth == m_backDepth;
    if (!back && !m_depthOwner) return;
    DrainErrors();
    glBindRenderbuffer(GL_RENDERBUFFER, m_boundDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, back ? m_samples : 0, GL_DEPTH24_STENCIL8,
                                     back ? m_backWidth : Texture_Width(m_depthOwner),
                                     back ? m_backHeight : Texture_Height(m_depthOwner));
    if (glGetError() != GL_NO_ERROR) return; // no memory: the draws go on without depth
    m_storedDepths.push_back(m_boundDepth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_boundDepth);
    if (back && m_boundFbo == m_backFbo) m_backDepthAttached = true;
    if (m_boundFbo == m_targetFbo) m_targetAttached.depth = m_boundDepth;
    // The new memory holds what the buffer held all along: depth 1 and stencil 0, then any
    // clear given since (pending: the caller's flush does it).
    ApplyWriteMasks(m_glColourMask, true, 0xFFFFFFFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void CGLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    // A clear reaches every channel and the whole target, whatever the write masks say. It is
    // held back: a second clear or a covering draw makes it unnecessary, and depth and stencil
    // are cleared only once a draw tests them.
    BindTargets();
    if (flags & GR_CLEAR_TARGET)
    {
        const int i = FindPendingColour(m_boundColour);
        if (i >= 0)
            m_pendingColours[i].argb = argb;
        else
        {
            if (m_pendingColourCount == kPendingColourLimit) FlushPendingColour(m_pendingColours[0].colour);
            m_pendingColours[m_pendingColourCount++] = PendingColour{m_boundColour, argb};
        }
        // Several targets at once are cleared together, and a multisampled back buffer in its
        // own renderbuffer: now.
        if (!m_boundSingle || (m_samples && m_boundColour == m_backColour)) FlushPendingColour(m_boundColour);
    }
    // Only surfaces are followed: no draw reads the back buffer.
    if ((flags & GR_CLEAR_TARGET) && m_boundSingle && m_targets[0])
        SetContent(m_boundColour, m_targetWidth, m_targetHeight, argb);
    else if (flags & GR_CLEAR_TARGET)
        NoteBoundDrawn(ViewportArea());
    GLbitfield bits = 0;
    if (flags & GR_CLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & GR_CLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits || !m_boundDepth) return;
    PendingDepth* entry = nullptr;
    for (int i = 0; i < m_pendingDepthCount && !entry; ++i)
        if (m_pendingDepth[i].depth == m_boundDepth) entry = &m_pendingDepth[i];
    if (!entry)
    {
        if (m_pendingDepthCount == kPendingDepthLimit) FlushPendingDepth();
        if (m_pendingDepthCount == kPendingDepthLimit)
        {
            // Too many buffers waiting: clear this one now.
            StoreBoundDepth();
            ApplyWriteMasks(m_glColourMask, true, 0xFFFFFFFF);
            glClearDepth(z);
            glClearStencil(GLint(stencil));
            glClear(bits);
            return;
        }
        entry = &m_pendingDepth[m_pendingDepthCount++];
        *entry = PendingDepth{m_boundDepth, 0, 1.0f, 0};
    }
    entry->bits |= bits;
    if (bits & GL_DEPTH_BUFFER_BIT) entry->z = z;
    if (bits & GL_STENCIL_BUFFER_BIT) entry->stencil = stencil;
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
    DropPendingColour(id);
    ForgetContent(id);
    ForgetOpaqueTexels(id);
    DropPreBlends(id);
    if (renderTarget)
    {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth); // the name becomes a buffer, no memory yet
        texture->deviceDepth = depth;
        if (glGetError() != GL_NO_ERROR)
        {
            ReleaseTexture(texture);
            return false;
        }
        // A new target starts cleared, as a new device surface does (its depth-stencil buffer
        // when it gets its memory: StoreBoundDepth).
        DropPendingDepth(depth);
        ForgetDepth(depth);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        m_boundFbo = 0xFFFFFFFFu;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
        ApplyWriteMasks(0xF, true, 0xFFFFFFFF);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        m_targetsDirty = true;
        SetContent(id, w, h, 0);
    }
    return true;
}

bool CGLDevice::UploadTexture(Texture* texture, int x, int y, int width, int height, const void* pixels,
                              int pitchBytes)
{
    DrainErrors();
    if (!texture->deviceTexture) return false;
    FlushPendingColour(texture->deviceTexture);
    NoteDrawn(texture->deviceTexture, {x, y, x + width, y + height});
    const bool sixteen = texture->formatType == GR_TEXFMT_A4R4G4B4;
    glBindTexture(GL_TEXTURE_2D, texture->deviceTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / (sixteen ? 2 : 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA,
                    sixteen ? GL_UNSIGNED_SHORT_4_4_4_4_REV : GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
    NoteOpaqueTexels(texture, x, y, width, height, pixels, pitchBytes);
    DropPreBlends(texture->deviceTexture);
    return glGetError() == GL_NO_ERROR;
}

void CGLDevice::NoteOpaqueTexels(Texture* texture, int x, int y, int width, int height, const void* pixels,
                                 int pitchBytes)
{
    const GLuint id = texture->deviceTexture;
    const int type = texture->formatType;
    // Only 32-bit BGRA texels are followed; a texture that is (or was) a render target never is.
    const bool target = std::find(std::begin(m_targets), std::end(m_targets), texture) != std::end(m_targets);
    if (type == GR_TEXFMT_A4R4G4B4 || type == GR_TEXFMT_R16F || type == GR_TEXFMT_R32F ||
        texture->deviceDepth || target)
    {
        ForgetOpaqueTexels(id);
        return;
    }
    auto found = m_opaqueTexels.find(id);
    if (found == m_opaqueTexels.end())
        found =
            m_opaqueTexels.emplace(id, GLOpaqueTexels(Texture_Width(texture), Texture_Height(texture))).first;
    found->second.Upload(x, y, width, height, pixels, pitchBytes);
    ++m_opaqueEpoch;
}

void CGLDevice::ReleaseTexture(Texture* texture)
{
    for (int slot = 0; slot < 4; ++slot)
        if (m_targets[slot] == texture) m_targets[slot] = nullptr, m_targetsDirty = true;
    if (m_depthOwner == texture) m_depthOwner = nullptr, m_targetsDirty = true;
    if (texture->deviceDepth) DropPendingDepth(texture->deviceDepth);
    if (texture->deviceTexture) DropPendingColour(texture->deviceTexture);
    ForgetContent(texture->deviceTexture);
    ForgetOpaqueTexels(texture->deviceTexture);
    DropPreBlends(texture->deviceTexture);
    for (int stage = 0; stage < kStages; ++stage)
        if (texture->deviceTexture && m_boundTextures[stage] == texture->deviceTexture)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + stage));
            glBindTexture(GL_TEXTURE_2D, 0);
            m_boundTextures[stage] = 0;
        }
    glActiveTexture(GL_TEXTURE0);
    if (texture->deviceDepth)
    {
        ForgetDepth(texture->deviceDepth);
        glDeleteRenderbuffers(1, &texture->deviceDepth);
    }
    if (texture->deviceTexture) glDeleteTextures(1, &texture->deviceTexture);
    texture->deviceDepth = texture->deviceTexture = 0;
    ForgetTargetAttachments();
}

void CGLDevice::BindTexture(int stage, Texture* texture)
{
    if (stage < 0 || stage >= kStages) return;
    const GLuint id = texture ? texture->deviceTexture : 0;
    if (stage == 0)
    {
        m_textureWidth = texture ? Texture_Width(texture) : 0;
        m_textureHeight = texture ? Texture_Height(texture) : 0;
    }
    if (m_boundTextures[stage] == id) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glBindTexture(GL_TEXTURE_2D, id);
    if (stage != 0) glActiveTexture(GL_TEXTURE0);
    m_boundTextures[stage] = id;
}

bool CGLDevice::ReadPixels(Texture* source, int x, int y, int width, int height, uint32_t* out)
{
    DrainErrors();
    FlushPendingColour(ColourName(source));
    const bool window = IsWindow(source);
    if (window)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(x, WindowRow(y, height), width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
        // Top row first, as every other target reads.
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(out + size_t(top) * size_t(width), out + size_t(top + 1) * size_t(width),
                             out + size_t(bottom) * size_t(width));
    }
    else
    {
        const GLuint colour = ColourOf(source);
        if (!colour) return false;
        if (!source) Resolve();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    m_boundFbo = 0xFFFFFFFFu;
    m_targetsDirty = true;
    return glGetError() == GL_NO_ERROR;
}

bool CGLDevice::CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                         int height)
{
    DrainErrors();
    FlushPendingColour(ColourName(source));
    FlushPendingColour(ColourName(destination));
    const bool fromWindow = IsWindow(source), toWindow = IsWindow(destination);
    const GLuint src = ColourOf(source), dst = ColourOf(destination);
    if ((!src && !fromWindow) || (!dst && !toWindow)) return false;
    NoteDrawn(ColourName(destination), {dx, dy, dx + width, dy + height});
    if (dst)
    {
        const auto found = m_opaqueTexels.find(dst);
        if (found != m_opaqueTexels.end())
        {
            found->second.Forget({dx, dy, dx + width, dy + height});
            ++m_opaqueEpoch;
        }
        DropPreBlends(dst);
    }
    if (!source) Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fromWindow ? 0 : m_readFbo);
    if (!fromWindow) glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toWindow ? 0 : m_drawFbo);
    if (!toWindow)
    {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst, 0);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
    }
    // The window's rows run bottom-up: its side of the copy is mirrored.
    const int s0 = fromWindow ? WindowRow(sy, 0) : sy, s1 = fromWindow ? WindowRow(sy + height, 0) : sy + height;
    const int d0 = toWindow ? WindowRow(dy, 0) : dy, d1 = toWindow ? WindowRow(dy + height, 0) : dy + height;
    glBlitFramebuffer(sx, s0, sx + width, s1, dx, d0, dx + width, d1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (!fromWindow) glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (!toWindow) glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_boundFbo = 0xFFFFFFFFu;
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

// Test hooks (GraphicsM_TestHooks.h), the number of cached programs (-1 without a device),
// whether the last draw took the guard-band viewport, whether the back buffer is the window, how
// many storages the streaming buffer has had.
GLDeviceTestHooks& GLDevice_TestHooks()
{
    return s_hooks;
}

GLRendererPaths GLDevice_LivePaths()
{
    return s_liveDevice ? s_liveDevice->Paths() : GLRendererPaths{};
}

bool GLDevice_GuardBandApplied()
{
    return s_liveDevice && s_liveDevice->GuardBandApplied();
}

int GLDevice_ProgramCount()
{
    return s_liveDevice ? s_liveDevice->ProgramCount() : -1;
}

// The whole text GL compiles for a user shader text (tests judge it with a reference compiler).
std::string GLDevice_UserShaderText(bool fragment, const char* text)
{
    return std::string(fragment ? kUserFragmentHead : kUserVertexHead) + text +
           (fragment ? kUserFragmentTail : kUserVertexTail);
}

bool GLDevice_BackBufferIsWindow()
{
    return s_liveDevice && s_liveDevice->BackBufferIsWindow();
}

int GLDevice_StreamStorageCount()
{
    return s_liveDevice ? s_liveDevice->StreamStorageCount() : -1;
}

int GLDevice_StaticUploadCount()
{
    return s_liveDevice ? s_liveDevice->StaticUploadCount() : -1;
}

void Platform_SetGLWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The depth-stencil buffer a game's depth tests and stencil masks draw with, in the window
    // itself: a window without one would send every frame of such a game through an FBO and a
    // copy at present.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// Mesa's driver modules keep allocations for the life of the process; pinning them keeps their
// code mapped at exit so LeakSanitizer can attribute (and the suppressions match) what they hold.
// Called once a GL window or context exists (the drivers are loaded by then).
void Platform_PinGraphicsDrivers()
{
    dl_iterate_phdr(PinModule, nullptr);
}
