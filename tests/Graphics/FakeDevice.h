// A recording device for the device-layer tests: no GL, every call becomes a line of text, and
// the device answers as a working one would (textures get handles, reads return a pattern).
#pragma once
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// FakeDeviceScope calls this on entry, before its device is installed, and again on exit once the
// textures are freed.
void Texture_ResetTargetsForTesting();

// One recorded draw. The device's draw methods fill it by position, so a field added or moved here
// must be matched in each of their push_back lists.
struct FakeDraw
{
    int type;
    uint32_t format;
    int stride;
    // For an indexed draw this is the number of vertices stored ahead of the indices, not the
    // number of indices.
    int vertexCount;
    // DrawStatic leaves this at 0, as it is given no primitive count.
    int primitiveCount;
    uint32_t texture; // the device handle bound at stage 0
    uint32_t staticBuffer = 0; // the static buffer drawn (0: streamed vertices)
    std::vector<uint8_t> bytes = {}; // what the draw read
};

class FakeDevice final : public IGraphicsDevice
{
  public:
    std::vector<std::string> calls;
    std::vector<FakeDraw> draws;
    // Starts at 1 so that 0 can mean no texture in the log and in `bound`. Depth handles come from
    // the same counter.
    uint32_t nextHandle = 1;
    uint32_t bound[8] = {};
    // Written only for transform 3; other transforms leave nothing but a log line.
    float lastProjection[16] = {}, lastProjectionUnshifted[16] = {};
    bool refuseTextures = false;
    // The 32-bit texels uploaded so far, by device handle (rows of the texture's width).
    std::map<uint32_t, std::vector<uint32_t>> texels;
    // Reads back one uploaded texel, or 0 where nothing was uploaded. The check is on the flat
    // index, so x must stay below the width: in a 2 x 2 texture (1, 1) is index 3, but (2, 0) is
    // index 2, the texel of (0, 1).
    uint32_t Texel(const Texture* t, int x, int y)
    {
        const std::vector<uint32_t>& px = texels[t->deviceTexture];
        const size_t at = size_t(y) * size_t(Texture_Width(t)) + size_t(x);
        return at < px.size() ? px[at] : 0;
    }
    const char* description = "Fake device";
    GR_DeviceCaps caps = {0x100, 0xFFFE0300, 0xFFFF0300, 4, 2 | 4};

    // Lines are cut at 255 characters. The format attribute counts the hidden `this` as argument
    // 1, hence 2 and 3.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
    // Counts the lines that begin with the prefix. "Draw" therefore also counts DrawStatic and
    // DrawStaticIndexed lines; "Draw " with the space counts plain draws alone.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    const char* Description() const override { return description; }
    GR_DeviceCaps Caps() const override { return caps; }
    bool BeginScene() override
    {
        Log("BeginScene");
        return true;
    }
    bool EndScene() override
    {
        Log("EndScene");
        return true;
    }
    void FinishPresentedFrames() override { Log("FinishPresentedFrames"); }
    bool Present() override
    {
        Log("Present");
        return true;
    }
    bool Reset(int w, int h, bool, int) override
    {
        Log("Reset %d %d", w, h);
        return true;
    }
    void SetRenderState(uint32_t s, uint32_t v) override { Log("RS %u %u", s, v); }
    void SetSamplerState(int stage, uint32_t s, uint32_t v) override { Log("SS %d %u %u", stage, s, v); }
    void SetTextureBlend(bool m) override { Log("Blend %d", int(m)); }
    void SetTransform(int t, const float* stored, const float* unshifted) override
    {
        Log("Transform %d", t);
        if (t == 3)
        {
            std::memcpy(lastProjection, stored, sizeof(lastProjection));
            std::memcpy(lastProjectionUnshifted, unshifted, sizeof(lastProjectionUnshifted));
        }
    }
    void SetViewport(int x, int y, int w, int h) override { Log("Viewport %d %d %d %d", x, y, w, h); }
    void SetLight(int i, const GR_DeviceLight&) override { Log("Light %d", i); }
    void EnableLight(int i, bool on) override { Log("LightOn %d %d", i, int(on)); }
    void DrawPrimitive(int type, uint32_t format, int stride, const void* v, int n, int prims) override
    {
        Log("Draw %d %d %d", type, n, prims);
        const uint8_t* b = static_cast<const uint8_t*>(v);
        // The vertices are copied, so the record stays valid after the caller reuses its memory; v
        // must hold n * stride readable bytes.
        draws.push_back({type, format, stride, n, prims, bound[0], 0, std::vector<uint8_t>(b, b + size_t(n) * stride)});
    }
    // Static buffers: index + 1 is the handle; a released one is emptied.
    std::vector<std::vector<uint8_t>> statics;
    // When set, CreateStaticBuffer returns handle 0 and neither stores nor logs anything.
    bool refuseStatic = false;
    uint32_t CreateStaticBuffer(const void* data, int bytes) override
    {
        if (refuseStatic) return 0;
        const uint8_t* b = static_cast<const uint8_t*>(data);
        statics.emplace_back(b, b + bytes);
        Log("Static %d", bytes);
        return uint32_t(statics.size());
    }
    void ReleaseStaticBuffer(uint32_t handle) override
    {
        // Emptied rather than erased: erasing would shift the later buffers and make their handles
        // name the wrong one.
        if (handle >= 1 && handle <= statics.size()) statics[handle - 1].clear();
        Log("StaticRelease %u", handle);
    }
    void DrawStatic(int type, uint32_t format, int stride, uint32_t handle, int n) override
    {
        Log("DrawStatic %d %d", type, n);
        std::vector<uint8_t> b;
        // The copy is clamped to what the buffer holds. With 60 bytes stored, 3 vertices of 24
        // bytes ask for 72 and 60 are recorded, while vertexCount still says 3. An unknown or
        // released handle records no bytes.
        if (handle >= 1 && handle <= statics.size())
            b.assign(statics[handle - 1].begin(),
                     statics[handle - 1].begin() + std::min(statics[handle - 1].size(), size_t(n) * stride));
        draws.push_back({type, format, stride, n, 0, bound[0], handle, b});
    }
    void DrawStaticIndexed(uint32_t format, int stride, uint32_t handle, int indexOffset, int indexCount,
                           uint32_t colour) override
    {
        Log("DrawStaticIndexed %d %08x", indexCount, colour);
        std::vector<uint8_t> b;
        // indexOffset is the byte position where the indices start, so only the vertices before it
        // are kept. With an offset of 96, a stride of 24 and 6 indices the record says 4 vertices
        // and 2 triangles.
        if (handle >= 1 && handle <= statics.size() && size_t(indexOffset) <= statics[handle - 1].size())
            b.assign(statics[handle - 1].begin(), statics[handle - 1].begin() + indexOffset);
        draws.push_back({GR_PRIM_TRIANGLELIST, format, stride, indexOffset / stride, indexCount / 3, bound[0], handle, b});
    }
    void Clear(uint32_t flags, uint32_t argb, float, uint32_t) override { Log("Clear %u %08x", flags, argb); }
    bool CreateTexture(Texture* t, bool rt) override
    {
        // A refusal comes before a handle is taken or a line logged, so it leaves no trace in the
        // device.
        if (refuseTextures) return false;
        t->deviceTexture = nextHandle++;
        // A render target uses two handles in a row, which shifts the numbers of textures created
        // after it.
        if (rt) t->deviceDepth = nextHandle++;
        Log("CreateTexture %d %d", Texture_Width(t), Texture_Height(t));
        return true;
    }
    bool UploadTexture(Texture* t, int x, int y, int w, int h, const void* pixels, int pitch) override
    {
        // 4444 texels are 16 bits wide and the copy below assumes four bytes each, so such uploads
        // are only logged.
        if (t->formatType != GR_TEXFMT_A4R4G4B4)
        {
            std::vector<uint32_t>& px = texels[t->deviceTexture];
            // Resizing to the same size keeps earlier texels, so partial uploads add up; parts not
            // yet uploaded read as 0.
            px.resize(size_t(Texture_Width(t)) * size_t(Texture_Height(t)));
            // Source rows are `pitch` bytes apart, stored rows one texture width. At (4, 2) in a
            // texture 40 wide the first row lands at texel 84. The rectangle must lie inside the
            // texture, as nothing here clips it.
            for (int j = 0; j < h; ++j)
                std::memcpy(&px[size_t(y + j) * Texture_Width(t) + size_t(x)],
                            static_cast<const uint8_t*>(pixels) + size_t(j) * size_t(pitch), size_t(w) * 4);
        }
        Log("Upload %d %d %d %d", x, y, w, h);
        return true;
    }
    // The texels stay in the map after a release; handles are not reused, so they cannot show up
    // under a newer texture.
    void ReleaseTexture(Texture* t) override { Log("Release %u", t->deviceTexture); }
    void BindTexture(int stage, Texture* t) override
    {
        if (stage < 8) bound[stage] = t ? t->deviceTexture : 0;
        Log("Bind %d %u", stage, t ? t->deviceTexture : 0);
    }
    bool ReadPixels(Texture*, int x, int y, int w, int h, uint32_t* out) override
    {
        // Each pixel encodes its own position: (3, 5) gives 0xFF000503. The parts stay separate
        // only while x and y are below 256. The output is packed, w words a row.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out[j * w + i] = 0xFF000000u | uint32_t((y + j) << 8) | uint32_t(x + i);
        Log("Read %d %d %d %d", x, y, w, h);
        return true;
    }
    bool CopyRect(Texture*, int dx, int dy, Texture*, int sx, int sy, int w, int h) override
    {
        // Only logged: the texels of the destination do not change.
        Log("Copy %d %d %d %d %d %d", dx, dy, sx, sy, w, h);
        return true;
    }
    bool SetRenderTarget(int slot, Texture* t) override
    {
        Log("Target %d %u", slot, t ? t->deviceTexture : 0);
        return true;
    }
    bool SetDepthStencil(Texture* t) override
    {
        Log("Depth %u", t ? t->deviceTexture : 0);
        return true;
    }
};

// Installs a fresh fake device with a clean device layer; uninstalls and frees at the end.
class FakeDeviceScope
{
  public:
    // As a member it outlives the destructor's body, so it is still there for the releases made in
    // it.
    FakeDevice device;
    FakeDeviceScope()
    {
        GR_ResetDeviceState();
        Texture_ResetTargetsForTesting();
        VertexBatch_Shutdown();
        GR_ResetMatrixStore();
        GR_InstallDevice(&device);
        g_Graphics.drawWidth = 640;
        g_Graphics.drawHeight = 480;
        g_RenderStateCache.Init();
        g_RenderStateCache.Apply();
        // Cleared last, so a test's log starts without the calls made by this setup.
        device.calls.clear();
    }
    ~FakeDeviceScope()
    {
        // The pages own their textures: they go first, so no page outlives its texture into the
        // next test of the process (a later draw through the page would read a freed record).
        TexturePage_FreeAll();
        Texture_FreeAll();
        VertexBatch_Shutdown();
        Texture_ResetTargetsForTesting();
        // Uninstalled only after the pages, textures and batch are gone, so that their clean-up
        // still finds a device.
        GR_InstallDevice(nullptr);
        GR_ResetDeviceState();
    }
};
