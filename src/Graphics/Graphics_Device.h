// The graphics device layer: the device interface that the engine draws through, the device
// state shared by the back end (drawing size, flags, pending sizes), device creation and reset,
// the frame bracket (begin scene, end scene, present) and the display queries.
//
// The engine side (src/Graphics) keeps every rule: state caching, batching, texture records,
// render-target stack. The device (IGraphicsDevice) only executes: the OpenGL device lives in
// src/Linux/GraphicsM.cpp, tests substitute a recording fake. No GL or SDL types here.
// Main thread only.
#pragma once
#include <cstdint>

struct Texture;

// Primitive types in the Direct3D numbering that the batcher and its callers use.
enum GR_PrimitiveType
{
    GR_PRIM_POINTLIST = 1,
    GR_PRIM_LINELIST = 2,
    GR_PRIM_LINESTRIP = 3,
    GR_PRIM_TRIANGLELIST = 4,
    GR_PRIM_TRIANGLESTRIP = 5,
    GR_PRIM_TRIANGLEFAN = 6
};

// Vertex format bits (the Direct3D flexible-vertex-format values the batcher records).
// What the vertex batch knows of the colours of the vertices it draws.
enum GR_VertexColours
{
    GR_COLOURS_UNKNOWN = 0,      // not noted: the device may read them
    GR_COLOURS_OPAQUE_WHITE = 1, // every vertex is 0xFFFFFFFF
    GR_COLOURS_OTHER = 2         // some vertex is not opaque white
};

// What BeginOpaqueQuads answers of the quads of a batch.
enum GR_QuadJudge
{
    GR_QUADS_UNKNOWN = 0, // not judged: the device reads the vertices when it draws them
    GR_QUADS_OPAQUE = 1,  // every quad reads opaque texels, wherever it lies
    GR_QUADS_NOT = 2,     // no quad does
    GR_QUADS_EACH = 3     // each quad is judged (OpaqueQuad)
};

enum : uint32_t
{
    GR_FVF_XYZ = 0x002,
    GR_FVF_NORMAL = 0x010,
    GR_FVF_DIFFUSE = 0x040,
    GR_FVF_TEX1 = 0x100
};

// Render states in the Direct3D 9 numbering, as the translation hands them to the device.
enum GR_DeviceRenderState : uint32_t
{
    GR_RS_ZENABLE = 7,
    GR_RS_FILLMODE = 8,
    GR_RS_SHADEMODE = 9,
    GR_RS_ZWRITEENABLE = 14,
    GR_RS_ALPHATESTENABLE = 15,
    GR_RS_SRCBLEND = 19,
    GR_RS_DESTBLEND = 20,
    GR_RS_CULLMODE = 22,
    GR_RS_ZFUNC = 23,
    GR_RS_ALPHAREF = 24,
    GR_RS_ALPHAFUNC = 25,
    GR_RS_ALPHABLENDENABLE = 27,
    GR_RS_FOGENABLE = 28,
    GR_RS_FOGCOLOR = 34,
    GR_RS_FOGTABLEMODE = 35,
    GR_RS_FOGSTART = 36,
    GR_RS_FOGEND = 37,
    GR_RS_FOGDENSITY = 38,
    GR_RS_RANGEFOGENABLE = 48,
    GR_RS_STENCILENABLE = 52,
    GR_RS_STENCILFAIL = 53,
    GR_RS_STENCILZFAIL = 54,
    GR_RS_STENCILPASS = 55,
    GR_RS_STENCILFUNC = 56,
    GR_RS_STENCILREF = 57,
    GR_RS_STENCILMASK = 58,
    GR_RS_STENCILWRITEMASK = 59,
    GR_RS_LIGHTING = 137,
    GR_RS_AMBIENT = 139,
    GR_RS_FOGVERTEXMODE = 140,
    GR_RS_COLORWRITEENABLE = 168
};

// Sampler states in the Direct3D 9 numbering and their values.
enum GR_DeviceSamplerState : uint32_t
{
    GR_SAMP_ADDRESSU = 1,
    GR_SAMP_ADDRESSV = 2,
    GR_SAMP_MAGFILTER = 5,
    GR_SAMP_MINFILTER = 6
};
enum : uint32_t
{
    GR_TADDRESS_WRAP = 1,
    GR_TADDRESS_CLAMP = 3,
    GR_TEXF_POINT = 1,
    GR_TEXF_LINEAR = 2
};

// Clear flags (both the engine's and the device's numbering).
enum : uint32_t
{
    GR_CLEAR_TARGET = 1,
    GR_CLEAR_ZBUFFER = 2,
    GR_CLEAR_STENCIL = 4
};

// One fixed-function light as Part of the lighting code hands it to the device.
struct GR_DeviceLight
{
    int type;        // 1 point, 3 directional
    float colour[4]; // r, g, b, a (0..1)
    float position[3];
    float direction[3];
    float range;
};

// One element of a user vertex format as the device lays it out: byte offset, type (1..4 floats,
// 5 an ARGB colour read as normalised BGRA, 6 four plain bytes), usage (1 position, 2 colour,
// 3 normal, 4 texture coordinate, others custom) and the index among elements of that usage.
struct GR_VertexElement
{
    int offset;
    int type;
    int usage;
    int usageIndex;
};

// One active uniform of a user program, as the device reports it.
struct GR_ProgramUniform
{
    char name[128]; // a trailing "[0]" dropped
    int location;
    int baseType;      // 0 float, 1 int, 2 bool, 3 sampler
    int columns, rows; // vec3: 3 x 1, mat4: 4 x 4, scalars 1 x 1
    int arraySize;     // 1 for a single value
    int unit;          // samplers: the texture stage they read (vn_BaseTexture 0, the rest 1, 2, ...)
};

struct GR_DeviceCaps
{
    uint32_t rasterCaps; // 0x100 table fog, 0x80 vertex fog
    uint32_t vertexShaderVersion;
    uint32_t pixelShaderVersion;
    int simultaneousRenderTargets;
    uint32_t multisampleMask; // bit n set when n samples work in a window
    bool softwareRenderer;    // the renderer draws on the CPU (its memory comes and goes every frame)
};

class IGraphicsDevice
{
  public:
    virtual ~IGraphicsDevice() = default;

    virtual const char* Description() const = 0;
    virtual GR_DeviceCaps Caps() const = 0;

    // Frame.
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual bool Present() = 0;
    // Returns once the renderer has drawn every frame presented so far. A renderer that draws on
    // the CPU holds each presented frame's binned triangles until it has drawn them; waiting here
    // keeps the next frame's binning from piling on top. A GPU's frames cost no such memory.
    virtual void FinishPresentedFrames() {}
    // Re-creates the back buffer at the given size (the window follows its own size).
    virtual bool Reset(int width, int height, bool vsync, int samples) = 0;

    // States, already translated to the Direct3D numbering.
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetSamplerState(int stage, uint32_t state, uint32_t value) = 0;
    // Stage 0 texture set-up: modulate texture and diffuse (true) or the texture alone (false).
    virtual void SetTextureBlend(bool modulate) = 0;
    // transform: 2 view, 3 projection, 256 world. `unshifted` is the projection before the
    // half-pixel nudge (the same matrix for view and world).
    virtual void SetTransform(int transform, const float* stored, const float* unshifted) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetLight(int index, const GR_DeviceLight& light) = 0;
    virtual void EnableLight(int index, bool on) = 0;

    // Drawing. `format` is a vertex-format word (GR_FVF_*) or a user format id (bit 24 set).
    virtual void DrawPrimitive(int type, uint32_t format, int stride, const void* vertices, int vertexCount,
                               int primitiveCount) = 0;
    // `quadCount` quads of four vertices each, drawn as the triangles (0, 1, 2) and (2, 3, 0). This
    // default hands them to DrawPrimitive as a triangle list of six vertices a quad; the OpenGL
    // device takes the indices from a static index buffer instead.
    virtual void DrawQuads(uint32_t format, int stride, const void* vertices, int quadCount);
    // What the vertex batch noted of the colours of the draws it makes until it notes
    // GR_COLOURS_UNKNOWN again (a device that chooses its program by the colours need not read
    // them). Other draws are GR_COLOURS_UNKNOWN.
    virtual void NoteVertexColours(GR_VertexColours) {}
    // Opaque-texel notes. A quad writer that knows its quad stands upright (corners in order
    // around from the top left, u along x and v along y) has the batch judge it while it writes,
    // so that the device need not read the vertices back to tell whether every fragment reads an
    // opaque texel. BeginOpaqueQuads starts the judging of a batch drawn with `texture` under the
    // present transform, viewport and sampling (GR_QuadJudge); OpaqueQuad judges one quad from its
    // corners 0 and 2 (x, y, z, u, v each); NoteOpaqueQuads tells the draws that follow, until it
    // is called with -1, that their first `opaque` quads were judged opaque and that the next one
    // was judged not (`thenNot`) or not judged. The device checks at the draw that what it judged
    // against still holds. Devices that do not follow texels keep the defaults.
    virtual int BeginOpaqueQuads(Texture*) { return GR_QUADS_UNKNOWN; }
    virtual bool OpaqueQuad(const float* /*first*/, const float* /*third*/) { return false; }
    virtual void NoteOpaqueQuads(int /*opaque*/, bool /*thenNot*/) {}
    virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;

    // Textures: the device side of a Texture record (its handles live in the record).
    virtual bool CreateTexture(Texture* texture, bool renderTarget) = 0;
    virtual bool UploadTexture(Texture* texture, int x, int y, int width, int height, const void* pixels,
                               int pitchBytes) = 0;
    virtual void ReleaseTexture(Texture* texture) = 0;
    virtual void BindTexture(int stage, Texture* texture) = 0;
    // Rows from the top into `out` (width x height 32-bit BGRA pixels); null texture: the back
    // buffer. The area must lie inside the source.
    virtual bool ReadPixels(Texture* source, int x, int y, int width, int height, uint32_t* out) = 0;
    virtual bool CopyRect(Texture* destination, int dx, int dy, Texture* source, int sx, int sy, int width,
                          int height) = 0;
    // slot 0..3; null in slot 0 is the back buffer, in others no target.
    virtual bool SetRenderTarget(int slot, Texture* texture) = 0;
    // Null: the back buffer's depth-stencil.
    virtual bool SetDepthStencil(Texture* texture) = 0;

    // Static vertex buffers: bytes kept by the device and drawn without copying them again.
    // A handle of 0 is a failure. Devices without them keep the defaults (nothing is stored).
    virtual uint32_t CreateStaticBuffer(const void* data, int bytes)
    {
        (void)data, (void)bytes;
        return 0;
    }
    virtual void ReleaseStaticBuffer(uint32_t buffer) { (void)buffer; }
    virtual void DrawStatic(int type, uint32_t format, int stride, uint32_t buffer, int vertexCount)
    {
        (void)type, (void)format, (void)stride, (void)buffer, (void)vertexCount;
    }
    // A triangle list from a static buffer that holds the vertices and, from byte `indexOffset`,
    // `indexCount` 16-bit indices into them (a mesh uploaded once). A format without
    // GR_FVF_DIFFUSE draws every vertex in `colour` (ARGB).
    virtual void DrawStaticIndexed(uint32_t format, int stride, uint32_t buffer, int indexOffset, int indexCount,
                                   uint32_t colour)
    {
        (void)format, (void)stride, (void)buffer, (void)indexOffset, (void)indexCount, (void)colour;
    }

    // User programs from shader texts in the runner's dialect. 0 on failure, with the log in
    // `log` and the failing kind in `failedKind` (0 vertex, 1 fragment or link).
    virtual uint32_t CreateProgram(const char* vertexText, const char* fragmentText, char* log, int logSize,
                                   int* failedKind)
    {
        (void)vertexText, (void)fragmentText;
        if (log && logSize > 0) log[0] = 0;
        if (failedKind) *failedKind = 0;
        return 0;
    }
    virtual void ReleaseProgram(uint32_t program) { (void)program; }
    // The program's active uniforms in the device's order: the count, at most `max` written.
    virtual int GetProgramUniforms(uint32_t program, GR_ProgramUniform* out, int max)
    {
        (void)program, (void)out, (void)max;
        return 0;
    }
    // The program the next draws use; 0 is the fixed-function stand-in.
    virtual void SetUserProgram(uint32_t program) { (void)program; }
    // Sets a uniform of the program in use: `count` elements of columns x rows values each, from
    // `floats` (float uniforms) or `ints` (the others); matrices transposed when asked.
    virtual void SetProgramUniform(const GR_ProgramUniform& uniform, int count, const float* floats,
                                   const int* ints, bool transpose)
    {
        (void)uniform, (void)count, (void)floats, (void)ints, (void)transpose;
    }
};

// The device in use (null without one). Set by Graphics_CreateDevice, or by tests.
extern IGraphicsDevice* g_GRDevice;

// Device state shared by the back end (one set for the process).
struct GraphicsDeviceState
{
    int drawWidth, drawHeight;             // the back buffer
    int clientWidth, clientHeight;         // the window's client area
    int windowedWidth, windowedHeight;     // client size when windowed
    int pendingWidth, pendingHeight;       // -1 when none
    int rememberedWidth, rememberedHeight; // windowed size kept while full screen, -1 when none
    int viewportX, viewportY, viewportWidth, viewportHeight;
    bool fullScreen;
    bool vsync;
    bool keepWindowPosition;
    bool manualClear;
    bool oneBatchPerBuffer;
    bool softwareVertexProcessing;
    bool keepAspect;
    bool interpolate;
    bool firstShow;
    bool borderless;
    int sceneDepth;    // 0 or 1
    int wantedSamples; // 0, 2, 4, 8 or 16
    bool swapDiscard;
    uint32_t antialiasMask; // bits 2, 4, 8, 16
    int renderTargetLimit;  // 1..4
    GR_DeviceCaps caps;
};
extern GraphicsDeviceState g_Graphics;

// Option flags of the game header.
enum : uint32_t
{
    GR_OPTION_FULLSCREEN = 0x1,
    GR_OPTION_VSYNC = 0x2,
    GR_OPTION_SOFTWARE_VP = 0x4,
    GR_OPTION_INTERPOLATE = 0x8,
    GR_OPTION_KEEP_ASPECT = 0x10,
    GR_OPTION_SHOW_CURSOR = 0x20,
    GR_OPTION_SIZEABLE = 0x40,
    GR_OPTION_BORDERLESS = 0x4000
};

// Command-line switches the device reads ("-software", "-intel", "-vanillaGFX"); the entry
// sets them before the device is created.
struct GraphicsSwitches
{
    bool software;
    bool intel;
    bool vanillaGFX;
};
extern GraphicsSwitches g_GraphicsSwitches;

// A display mode of the first adapter (16 or 32 bits per pixel only).
struct DisplayModeRecord
{
    uint16_t width, height;
    uint8_t bitsPerPixel, frequency;
    uint16_t modeIndex;
    int32_t adapter;
};

// One per display, in display order; the table lives for the run.
struct AdapterRecord
{
    uint32_t flags; // bit 0: the desktop is taller than wide
    int32_t adaptersInGroup;
    int32_t modeCount;
    char description[512];
    char deviceName[512];
    DisplayModeRecord* modes;
    int32_t desktopX, desktopY, desktopWidth, desktopHeight, bitsPerPixel, frequency;
    int32_t ordinal;
};

// --- Device life ----------------------------------------------------------------------------
// Creates the device for the main window (or for no window: an off-screen back buffer).
bool Graphics_CreateDevice(void* window, int width, int height, uint32_t options);
bool Graphics_ResetDevice();
bool Graphics_BeginScene();
bool Graphics_EndScene();
bool Graphics_Present();
// Called by the frame loop before it sleeps to keep the room's pace: the renderer finishes the
// presented frames in time the game would spend idle anyway (see FinishPresentedFrames).
void Graphics_FinishPresentedFrames();
void Graphics_LeaveFullScreen();
void Graphics_SetAntialiasing(int samples);
void Graphics_SetVSync(bool on);
bool Graphics_ShadersSupported();
void GR_PostInit();
// At exit: the frame-rate report.
void Graphics_ReportFPS();
// A message box with the information icon and the window caption as title.
void Graphics_ShowErrorBox(const char* text);

// Mode choice over the first adapter's mode list (see the display layer).
bool Display_FindClosestMode(int width, int height, DisplayModeRecord* out);
// Pure form of the choice, for any list.
int Display_ChooseMode(const DisplayModeRecord* modes, int count, int width, int height);

// What Graphics_CreateDevice makes its device with (the OpenGL device; tests substitute theirs,
// which they own). Null on failure, with a reason in `error`.
using GR_DeviceFactory = IGraphicsDevice* (*)(void* window, int width, int height, bool vsync, char* error,
                                              int errorSize);
extern GR_DeviceFactory g_GRDeviceFactory;

// Test hooks: install a device (null uninstalls) and reset every device-layer state to start.
void GR_InstallDevice(IGraphicsDevice* device);
void GR_ResetDeviceState();

// --- Display queries (src/Linux/WindowM.cpp) -------------------------------------------------
int Display_GetScreenWidth();
int Display_GetScreenHeight();
int Display_GetFrequency();
int Display_GetColourDepth();
bool Display_TestMode(int width, int height, int frequency, int bits);
bool Display_ChangeMode(int width, int height, int frequency, int bits);
bool Display_SetSize(int width, int height);
bool Display_SetFrequency(int hz);
bool Display_SetColourDepth(int bits);
int Display_GetMouseX();
int Display_GetMouseY();
void Display_SetMousePosition(int x, int y);
// The first adapter's modes (16/32-bit, enumeration order); the block lives for the run.
const DisplayModeRecord* Display_GetModes(int* count);
// Reads the adapter table again; the table.
void Graphics_EnumerateAdapters();
const AdapterRecord* Graphics_GetAdapters(int* count);
