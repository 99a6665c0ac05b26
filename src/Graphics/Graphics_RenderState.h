// The render-state cache and the translation of engine render and sampler states to the device.
//
// Setting a state never talks to the device: the cache records the wanted value and keeps a
// dirty bit while it differs from the applied one, so a state set and set back before anything
// is drawn costs nothing. GraphicsFlush applies the dirty ones through GR_D3D_SetRenderState /
// GR_D3D_SetSamplerState, which translate the engine's enumerations. Main thread only.
#pragma once
#include <cstdint>

class IBuffer;

// Engine render-state ids (0..32) that the engine code names.
enum GR_RenderStateId
{
    GR_STATE_ZENABLE = 1,
    GR_STATE_FILLMODE = 2,
    GR_STATE_SHADEMODE = 3,
    GR_STATE_ZWRITEENABLE = 4,
    GR_STATE_ALPHATESTENABLE = 5,
    GR_STATE_SRCBLEND = 6,
    GR_STATE_DESTBLEND = 7,
    GR_STATE_CULLMODE = 8,
    GR_STATE_ZFUNC = 9,
    GR_STATE_ALPHAREF = 10,
    GR_STATE_ALPHAFUNC = 11,
    GR_STATE_ALPHABLENDENABLE = 12,
    GR_STATE_FOGENABLE = 13,
    GR_STATE_FOGCOLOR = 15,
    GR_STATE_FOGTABLEMODE = 16,
    GR_STATE_FOGSTART = 17,
    GR_STATE_FOGEND = 18,
    GR_STATE_RANGEFOGENABLE = 20,
    GR_STATE_LIGHTING = 21,
    GR_STATE_FOGVERTEXMODE = 23,
    GR_STATE_COLORWRITEENABLE = 24,
    GR_STATE_STENCILENABLE = 25,
    GR_STATE_STENCILFAIL = 26,
    GR_STATE_STENCILZFAIL = 27,
    GR_STATE_STENCILPASS = 28,
    GR_STATE_STENCILFUNC = 29,
    GR_STATE_STENCILREF = 30,
    GR_STATE_STENCILMASK = 31,
    GR_STATE_STENCILWRITEMASK = 32,
    GR_STATE_COUNT = 33
};

constexpr int GR_SAMPLER_STAGES = 8;
constexpr int GR_SAMPLER_KINDS = 4;
constexpr int GR_SAMPLER_ENTRIES = GR_SAMPLER_STAGES * GR_SAMPLER_KINDS;

class CRenderStateCache
{
  public:
    // Initial values of the table; every render-state dirty bit set; samplers 0, their dirty
    // bits left as they are.
    void Init();
    void SetState(int id, int32_t value);
    int32_t GetState(int id) const;
    void SetSamplerState(int stage, int kind, int32_t value);
    int32_t GetSamplerState(int stage, int kind) const;
    void Save();
    void Restore();
    void Apply();
    // Marks every render state and all 32 sampler entries dirty, then applies.
    void ApplyAll();
    // Wanted values of states 1..32 as 32 little-endian words; returns 32.
    int WriteToBuffer(IBuffer* buffer) const;

    bool AnyDirty() const { return (m_dirtyStates | m_dirtySamplers) != 0; }
    uint64_t DirtyStates() const { return m_dirtyStates; }
    uint64_t DirtySamplers() const { return m_dirtySamplers; }
    int32_t AppliedState(int id) const { return (id >= 0 && id < GR_STATE_COUNT) ? m_applied[id] : 0; }

  private:
    uint64_t m_dirtyStates = 0;
    int32_t m_applied[GR_STATE_COUNT] = {};
    int32_t m_wanted[GR_STATE_COUNT] = {};
    uint64_t m_dirtySamplers = 0;
    int32_t m_appliedSamplers[GR_SAMPLER_ENTRIES] = {};
    int32_t m_wantedSamplers[GR_SAMPLER_ENTRIES] = {};
    int32_t m_saved[GR_STATE_COUNT] = {};
    int32_t m_savedSamplers[GR_SAMPLER_ENTRIES] = {};
};

extern CRenderStateCache g_RenderStateCache;

// Translation to the device (ids outside 1..32 and 14, 19, 22 set nothing).
void GR_D3D_SetRenderState(int id, int32_t value);
void GR_D3D_SetSamplerState(int stage, int kind, int32_t value);
// Sets a device render state from the bits of a float; states above 210 are ignored.
void GR_D3D_SetRenderStateFloat(uint32_t deviceState, float value);
void GR_D3D_ResetHook();
// Stage 0 texture set-up (modulate when textured, the texture alone otherwise).
void Texture_SetStageBlend(bool textured);

// The last values GR_D3D_SetRenderState sent for states 1, 8, 13 and 21 (the debug overlay
// saves and re-sends them around its own drawing).
struct GR_AppliedStates
{
    int32_t zEnable;
    int32_t cullMode;
    int32_t fogEnable;
    int32_t lighting;
};
extern GR_AppliedStates GR_D3D_AppliedStates;

// The value translations (exposed for tests).
uint32_t GR_TranslateBlend(int32_t value);
uint32_t GR_TranslateCompare(int32_t value);
uint32_t GR_TranslateStencilOp(int32_t value);
uint32_t GR_TranslateFogMode(int32_t value);
