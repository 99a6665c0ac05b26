// The render-state cache (only real changes reach the device) and the translation of engine
// states to device states.
#include "Graphics/FakeDevice.h"

#include <gtest/gtest.h>

// Drives the shared render-state cache and the GR_D3D translation functions against a recording
// device, then compares the text of the calls that reach it. Cache tests change engine states,
// call Apply and read entries such as "RS 7 1" (device state, value) or "SS 1 1 3" (stage, device
// sampler state, value). Translation tests call GR_D3D directly, so no dirty check stands between
// request and device. Because the cache is global, each test opens a FakeDeviceScope first and
// counts on known starting values, such as source blend 5.
TEST(RenderStateCache, SettingBackToTheAppliedValueSendsNothing)
{
    FakeDeviceScope scope;
    CRenderStateCache& c = g_RenderStateCache;
    c.SetState(GR_STATE_SRCBLEND, 5); // already applied
    EXPECT_FALSE(c.AnyDirty());
    c.SetState(GR_STATE_SRCBLEND, 2); // blend mode add ...
    c.SetState(GR_STATE_DESTBLEND, 2);
    EXPECT_TRUE(c.AnyDirty());
    c.SetState(GR_STATE_SRCBLEND, 5); // ... and back to normal before anything is drawn
    c.SetState(GR_STATE_DESTBLEND, 6);
    EXPECT_FALSE(c.AnyDirty());
    c.SetSamplerState(3, 1, 1);
    c.SetSamplerState(3, 1, 0);
    EXPECT_FALSE(c.AnyDirty());
    c.Apply();
    EXPECT_TRUE(scope.device.calls.empty());
}

TEST(RenderStateCache, ApplySendsDirtyStatesOnceInIdOrder)
{
    FakeDeviceScope scope;
    CRenderStateCache& c = g_RenderStateCache;
    c.SetState(GR_STATE_ALPHABLENDENABLE, 0);
    c.SetState(GR_STATE_ZENABLE, 1);
    c.SetSamplerState(1, 2, 1); // stage 1 address u: clamp
    c.Apply();
    // States go out before samplers and by ascending id, whatever the order of the SetState calls:
    // 7 precedes 27 although it was set second.
    const std::vector<std::string> expected = {"RS 7 1", "RS 27 0", "SS 1 1 3"};
    EXPECT_EQ(scope.device.calls, expected);
    scope.device.calls.clear();
    c.Apply();
    EXPECT_TRUE(scope.device.calls.empty());
    EXPECT_EQ(c.GetState(GR_STATE_ZENABLE), 1);
    // 33 is one past the last state id, 8 one past the last stage and 4 one past the last sampler
    // type; such reads give 0.
    EXPECT_EQ(c.GetState(33), 0);
    EXPECT_EQ(c.GetSamplerState(8, 0), 0);
    EXPECT_EQ(c.GetSamplerState(0, 4), 0);
}

TEST(RenderStateCache, SaveAndRestoreMarkOnlyRealDifferences)
{
    FakeDeviceScope scope;
    CRenderStateCache& c = g_RenderStateCache;
    c.Save();
    c.SetState(GR_STATE_CULLMODE, 2);
    c.SetState(GR_STATE_COLORWRITEENABLE, 0);
    c.SetSamplerState(0, 0, 1);
    // Applying here makes the changed values the device's own, so Restore has to mark the way back
    // as dirty.
    c.Apply();
    c.Restore();
    EXPECT_EQ(c.DirtyStates(),
              (uint64_t(1) << GR_STATE_CULLMODE) | (uint64_t(1) << GR_STATE_COLORWRITEENABLE));
    // Stage 0, type 0 is bit 0 of the sampler mask.
    EXPECT_EQ(c.DirtySamplers(), 1u);
    c.Apply();
    EXPECT_EQ(c.GetState(GR_STATE_CULLMODE), 0);
}

TEST(RenderStateCache, ApplyAllResendsEveryStateAndAllThirtyTwoSamplers)
{
    FakeDeviceScope scope;
    g_RenderStateCache.ApplyAll();
    // 29 of the 33 ids reach a device state (0, 14, 19 and 22 do not).
    EXPECT_EQ(scope.device.Count("RS "), 29);
    EXPECT_EQ(scope.device.Count("SS "), 32);
    EXPECT_EQ(scope.device.Count("SS 7 "), 4);
}

TEST(RenderStateTranslation, ValuesOutsideTheirRangesFallBack)
{
    FakeDeviceScope scope;
    // Each row is one call and the exact text it must produce. Source blend 18 is out of range and
    // becomes 1, while destination blend 17 still passes; write mask 0x1F keeps its low four bits,
    // 15.
    struct Case
    {
        int id;
        int32_t value;
        const char* expected;
    } cases[] = {
        {GR_STATE_SRCBLEND, 0, "RS 19 1"},      {GR_STATE_SRCBLEND, 18, "RS 19 1"},
        {GR_STATE_DESTBLEND, 17, "RS 20 17"},   {GR_STATE_ZFUNC, 0, "RS 23 8"},
        {GR_STATE_ALPHAFUNC, 5, "RS 25 5"},     {GR_STATE_COLORWRITEENABLE, 0x1F, "RS 168 15"},
        {GR_STATE_CULLMODE, 1, "RS 22 2"},      {GR_STATE_CULLMODE, 2, "RS 22 3"},
        {GR_STATE_CULLMODE, 7, "RS 22 1"},      {GR_STATE_FILLMODE, 9, "RS 8 3"},
        {GR_STATE_SHADEMODE, 1, "RS 9 1"},      {GR_STATE_SHADEMODE, 0, "RS 9 2"},
        {GR_STATE_STENCILPASS, 9, "RS 55 1"},   {GR_STATE_STENCILPASS, 7, "RS 55 7"},
        {GR_STATE_FOGTABLEMODE, -1, "RS 35 3"}, {GR_STATE_FOGVERTEXMODE, 2, "RS 140 2"},
    };
    for (const Case& c : cases)
    {
        scope.device.calls.clear();
        GR_D3D_SetRenderState(c.id, c.value);
        ASSERT_EQ(scope.device.calls.size(), 1u) << c.id;
        EXPECT_EQ(scope.device.calls[0], c.expected) << "state " << c.id << " value " << c.value;
    }
    scope.device.calls.clear();
    for (int id : {0, 14, 19, 22, 33, -1})
        GR_D3D_SetRenderState(id, 1);
    GR_D3D_SetSamplerState(8, 0, 1);
    GR_D3D_SetSamplerState(0, 4, 1);
    // Float states pass by id: 211 is dropped, while 36 below goes out as the bit pattern of 1.0f,
    // 0x3F800000 or 1065353216.
    GR_D3D_SetRenderStateFloat(211, 1.0f);
    EXPECT_TRUE(scope.device.calls.empty());
    GR_D3D_SetSamplerState(2, 0, 5);
    GR_D3D_SetSamplerState(2, 3, 0);
    GR_D3D_SetRenderStateFloat(36, 1.0f);
    const std::vector<std::string> expected = {"SS 2 5 1", "SS 2 2 1", "RS 36 1065353216"};
    EXPECT_EQ(scope.device.calls, expected);
}

TEST(RenderStateTranslation, RemembersTheStatesTheOverlaySaves)
{
    FakeDeviceScope scope;
    GR_D3D_SetRenderState(GR_STATE_ZENABLE, 1);
    GR_D3D_SetRenderState(GR_STATE_CULLMODE, 2);
    GR_D3D_SetRenderState(GR_STATE_FOGENABLE, 1);
    GR_D3D_SetRenderState(GR_STATE_LIGHTING, 1);
    EXPECT_EQ(GR_D3D_AppliedStates.zEnable, 1);
    // The record keeps the engine's value 2, not the translated 3 that the device receives.
    EXPECT_EQ(GR_D3D_AppliedStates.cullMode, 2);
    EXPECT_EQ(GR_D3D_AppliedStates.fogEnable, 1);
    EXPECT_EQ(GR_D3D_AppliedStates.lighting, 1);
}
