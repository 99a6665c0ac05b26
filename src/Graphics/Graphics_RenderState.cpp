// The render-state cache and its translation to the device (see Graphics_RenderState.h).
#include "Graphics/Graphics_RenderState.h"

#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_Device.h"

#include <cstring>

// Keeps a wanted and an applied copy of the render and sampler states and sends the device only
// what differs. The setters change the wanted copy and maintain two 64-bit masks, in which bit n
// stands for entry n of the state or sampler array. Apply walks the masks, hands the wanted values
// to the GR_D3D_ functions for translation, then records them as applied. Save and Restore touch
// only the wanted side, so a restored value reaches the device at the next Apply. Calling the
// GR_D3D_ functions directly changes the device without the cache knowing.
CRenderStateCache g_RenderStateCache;
GR_AppliedStates GR_D3D_AppliedStates = {0, 0, 0, 0};

namespace
{
// Initial values of render states 0..32 (state 0 keeps whatever it has).
constexpr int32_t kInitialStates[GR_STATE_COUNT] = {0,          0, 3, 2, 1, 0,  5, 6, 0, 4, 0, 5, 1,  0,
                                                    0,          0, 1,
                                                    0,          // 17 fog start: the bits of 0.0f
                                                    0x3F800000, // 18 fog end: the bits of 1.0f
                                                    0,          0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1};
} // namespace

void CRenderStateCache::Init()
{
    for (int i = 1; i < GR_STATE_COUNT; ++i)
        m_applied[i] = m_wanted[i] = kInitialStates[i];
    // Bits 0 to 32 are set even though applied and wanted now agree, so the next Apply sends the
    // whole table. The shift has to be done in 64 bits because 33 states do not fit a 32-bit mask.
    m_dirtyStates = (uint64_t(1) << GR_STATE_COUNT) - 1;
    std::memset(m_appliedSamplers, 0, sizeof(m_appliedSamplers));
    std::memset(m_wantedSamplers, 0, sizeof(m_wantedSamplers));
}

void CRenderStateCache::SetState(int id, int32_t value)
{
    // The comparison is with the wanted value, not the applied one; ids out of range are ignored.
    if (id < 0 || id >= GR_STATE_COUNT || m_wanted[id] == value) return;
    const uint64_t bit = uint64_t(1) << id;
    // With 5 applied for state 6, setting 2 raises bit 6 (mask 0x40), and setting 5 again before
    // an Apply clears it.
    if (value != m_applied[id])
        m_dirtyStates |= bit;
    else
        m_dirtyStates &= ~bit;
    m_wanted[id] = value;
}

int32_t CRenderStateCache::GetState(int id) const
{
    // This is the wanted value, which the device may not have received yet.
    return (id >= 0 && id < GR_STATE_COUNT) ? m_wanted[id] : 0;
}

void CRenderStateCache::SetSamplerState(int stage, int kind, int32_t value)
{
    if (stage < 0 || stage >= GR_SAMPLER_STAGES || kind < 0 || kind >= GR_SAMPLER_KINDS) return;
    // Entries are grouped by stage: stage 2, kind 3 is entry 11. Restore and Apply undo this with
    // a division and a remainder, so the three must agree on the layout.
    const int i = stage * GR_SAMPLER_KINDS + kind;
    if (m_wantedSamplers[i] == value) return;
    const uint64_t bit = uint64_t(1) << i;
    if (value != m_appliedSamplers[i])
        m_dirtySamplers |= bit;
    else
        m_dirtySamplers &= ~bit;
    m_wantedSamplers[i] = value;
}

int32_t CRenderStateCache::GetSamplerState(int stage, int kind) const
{
    if (stage < 0 || stage >= GR_SAMPLER_STAGES || kind < 0 || kind >= GR_SAMPLER_KINDS) return 0;
    return m_wantedSamplers[stage * GR_SAMPLER_KINDS + kind];
}

// There is one save slot, so Save and Restore pairs cannot be nested: a second Save overwrites the
// first.
void CRenderStateCache::Save()
{
    std::memcpy(m_saved, m_wanted, sizeof(m_saved));
    std::memcpy(m_savedSamplers, m_wantedSamplers, sizeof(m_savedSamplers));
}

void CRenderStateCache::Restore()
{
    // Going through SetState rather than copying the array back keeps the dirty bits right for
    // each value that changes.
    for (int i = 0; i < GR_STATE_COUNT; ++i)
        if (m_saved[i] != m_wanted[i]) SetState(i, m_saved[i]);
    for (int i = 0; i < GR_SAMPLER_ENTRIES; ++i)
        if (m_savedSamplers[i] != m_wantedSamplers[i])
            SetSamplerState(i / GR_SAMPLER_KINDS, i % GR_SAMPLER_KINDS, m_savedSamplers[i]);
}

void CRenderStateCache::Apply()
{
    if (m_dirtyStates)
    {
        for (int id = 0; id < GR_STATE_COUNT; ++id)
        {
            if (!(m_dirtyStates & (uint64_t(1) << id))) continue;
            GR_D3D_SetRenderState(id, m_wanted[id]);
            // Recording the value here is what lets a later SetState recognise a return to it and
            // drop the dirty bit.
            m_applied[id] = m_wanted[id];
        }
        m_dirtyStates = 0;
    }
    if (m_dirtySamplers)
    {
        for (int i = 0; i < GR_SAMPLER_ENTRIES; ++i)
        {
            if (!(m_dirtySamplers & (uint64_t(1) << i))) continue;
            GR_D3D_SetSamplerState(i / GR_SAMPLER_KINDS, i % GR_SAMPLER_KINDS, m_wantedSamplers[i]);
            m_appliedSamplers[i] = m_wantedSamplers[i];
        }
        m_dirtySamplers = 0;
    }
}

// Setting the masks directly bypasses the comparison with the applied values, which says nothing
// useful once the device has lost its own state.
void CRenderStateCache::ApplyAll()
{
    // All 32 sampler entries: after a reset every stage's filter and address must reach the
    // device again, not only the low ones.
    m_dirtyStates = (uint64_t(1) << GR_STATE_COUNT) - 1;
    m_dirtySamplers = (uint64_t(1) << GR_SAMPLER_ENTRIES) - 1;
    Apply();
}

int CRenderStateCache::WriteToBuffer(IBuffer* buffer) const
{
    // State 0 and the samplers are not written. The loop bound and the returned 32 have to change
    // together if a state is added. Going through double loses nothing, as it holds each 32-bit
    // integer exactly.
    for (int id = 1; id < GR_STATE_COUNT; ++id)
    {
        buffer->Write(BUFFER_S32, Value_MakeReal(double(m_wanted[id])));
    }
    return 32;
}

uint32_t GR_TranslateBlend(int32_t value)
{
    // Values 2 to 17 pass unchanged and the rest become 1, so 0 and 18 both give 1. The range test
    // is made on the signed value, which keeps negatives from turning into huge unsigned ones.
    return (value >= 2 && value <= 17) ? uint32_t(value) : 1u;
}

uint32_t GR_TranslateCompare(int32_t value)
{
    return (value >= 1 && value <= 7) ? uint32_t(value) : 8u;
}

uint32_t GR_TranslateStencilOp(int32_t value)
{
    return (value >= 2 && value <= 8) ? uint32_t(value) : 1u;
}

uint32_t GR_TranslateFogMode(int32_t value)
{
    return (value >= 0 && value <= 2) ? uint32_t(value) : 3u;
}

void GR_D3D_SetRenderState(int id, int32_t value)
{
    IGraphicsDevice* device = g_GRDevice;
    // Returning here also leaves GR_D3D_AppliedStates untouched, so it records only what was sent
    // to a device.
    if (!device) return;
    const uint32_t v = uint32_t(value);
    switch (id)
    {
    case 1:
        GR_D3D_AppliedStates.zEnable = value;
        device->SetRenderState(GR_RS_ZENABLE, v);
        break;
    case 2:
        device->SetRenderState(GR_RS_FILLMODE, value == 1 ? 1u : value == 2 ? 2u : 3u);
        break;
    case 3:
        device->SetRenderState(GR_RS_SHADEMODE, value == 1 ? 1u : 2u);
        break;
    case 4:
        device->SetRenderState(GR_RS_ZWRITEENABLE, v);
        break;
    case 5:
        device->SetRenderState(GR_RS_ALPHATESTENABLE, v);
        break;
    case 6:
        device->SetRenderState(GR_RS_SRCBLEND, GR_TranslateBlend(value));
        break;
    case 7:
        device->SetRenderState(GR_RS_DESTBLEND, GR_TranslateBlend(value));
        break;
    case 8:
        // The engine's value is stored, not the translated one, so it can be passed through this
        // function again: engine 1 becomes 2 on the device, 2 becomes 3, and others become 1.
        GR_D3D_AppliedStates.cullMode = value;
        device->SetRenderState(GR_RS_CULLMODE, value == 1 ? 2u : value == 2 ? 3u : 1u);
        break;
    case 9:
        device->SetRenderState(GR_RS_ZFUNC, GR_TranslateCompare(value));
        break;
    case 10:
        device->SetRenderState(GR_RS_ALPHAREF, v);
        break;
    case 11:
        device->SetRenderState(GR_RS_ALPHAFUNC, GR_TranslateCompare(value));
        break;
    case 12:
        device->SetRenderState(GR_RS_ALPHABLENDENABLE, v);
        break;
    case 13:
        GR_D3D_AppliedStates.fogEnable = value;
        device->SetRenderState(GR_RS_FOGENABLE, v);
        break;
    case 15:
        device->SetRenderState(GR_RS_FOGCOLOR, v);
        break;
    case 16:
        device->SetRenderState(GR_RS_FOGTABLEMODE, GR_TranslateFogMode(value));
        break;
    case 17:
        // The integer already carries the bits of a float, so it is passed on without conversion;
        // 1.0f arrives as 0x3F800000.
        device->SetRenderState(GR_RS_FOGSTART, v);
        break;
    case 18:
        device->SetRenderState(GR_RS_FOGEND, v);
        break;
    case 20:
        device->SetRenderState(GR_RS_RANGEFOGENABLE, v);
        break;
    case 21:
        GR_D3D_AppliedStates.lighting = value;
        device->SetRenderState(GR_RS_LIGHTING, v);
        break;
    case 23:
        device->SetRenderState(GR_RS_FOGVERTEXMODE, GR_TranslateFogMode(value));
        break;
    case 24:
        // Only the low four bits are meaningful here; -1 becomes 15, the same as the initial
        // value.
        device->SetRenderState(GR_RS_COLORWRITEENABLE, v & 0xF);
        break;
    case 25:
        device->SetRenderState(GR_RS_STENCILENABLE, v);
        break;
    case 26:
        device->SetRenderState(GR_RS_STENCILFAIL, GR_TranslateStencilOp(value));
        break;
    case 27:
        device->SetRenderState(GR_RS_STENCILZFAIL, GR_TranslateStencilOp(value));
        break;
    case 28:
        device->SetRenderState(GR_RS_STENCILPASS, GR_TranslateStencilOp(value));
        break;
    case 29:
        device->SetRenderState(GR_RS_STENCILFUNC, GR_TranslateCompare(value));
        break;
    case 30:
        device->SetRenderState(GR_RS_STENCILREF, v);
        break;
    case 31:
        device->SetRenderState(GR_RS_STENCILMASK, v);
        break;
    case 32:
        device->SetRenderState(GR_RS_STENCILWRITEMASK, v);
        break;
    default:
        break; // 0, 14, 19, 22 and anything outside 1..32 reach no device state
    }
}

void GR_D3D_SetSamplerState(int stage, int kind, int32_t value)
{
    if (!g_GRDevice || stage < 0 || stage > 7) return;
    switch (kind)
    {
    case 0:
        // Zero selects linear filtering and, for the address kinds below, wrapping, so the zeros
        // set by Init are a usable default.
        g_GRDevice->SetSamplerState(stage, GR_SAMP_MAGFILTER, value ? GR_TEXF_POINT : GR_TEXF_LINEAR);
        break;
    case 1:
        g_GRDevice->SetSamplerState(stage, GR_SAMP_MINFILTER, value ? GR_TEXF_POINT : GR_TEXF_LINEAR);
        break;
    case 2:
        g_GRDevice->SetSamplerState(stage, GR_SAMP_ADDRESSU, value ? GR_TADDRESS_CLAMP : GR_TADDRESS_WRAP);
        break;
    case 3:
        g_GRDevice->SetSamplerState(stage, GR_SAMP_ADDRESSV, value ? GR_TADDRESS_CLAMP : GR_TADDRESS_WRAP);
        break;
    default:
        break;
    }
}

void GR_D3D_SetRenderStateFloat(uint32_t deviceState, float value)
{
    if (!g_GRDevice || deviceState > 210) return;
    uint32_t bits;
    // Copies the bit pattern instead of converting the number: a cast would turn 1.0f into 1,
    // while the device expects 0x3F800000.
    std::memcpy(&bits, &value, 4);
    g_GRDevice->SetRenderState(deviceState, bits);
}

void GR_D3D_ResetHook() {}

void Texture_SetStageBlend(bool textured)
{
    if (g_GRDevice) g_GRDevice->SetTextureBlend(textured);
}
