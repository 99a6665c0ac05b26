// The drawing state that every drawing operation reads and scripts change between draws: the
// drawing colour and alpha, the 3D mode and current depth, the corner-id mode, the per-stage
// texture interpolation and repeat flags, fog and the blend and alpha-test setters over the
// render-state cache. Setters change wanted values in the cache; the few whose effect reaches the
// device outside the cache flush first. Main thread only.
#pragma once
#include <cstdint>

struct DrawState
{
    uint32_t colourWord; // ARGB: the draw alpha on top
    uint8_t alpha;
    bool mode3D;
    bool perspective;
    bool hidden;
    float depth;
    bool cornerIds;
    uint8_t interpolation[8];
    uint8_t repeat[8];
    bool fogEnabled;
    uint32_t fogColour; // ARGB
    float fogStart, fogEnd;
};
extern DrawState g_DrawState;
// Puts every field back to its start value (the cache is not touched).
void DrawState_Reset();

uint32_t Colour_FromRGB(int red, int green, int blue);
void Draw_SetColour(uint32_t colour);
void Draw_SetAlpha(double alpha);
uint32_t Draw_GetColour();
float Draw_GetAlpha();

bool GR_Set3DMode(bool on);
void GR_SetDepth(float depth);
void GR_SetPerspective(bool on);
void GR_SetHidden(bool on);
void GR_SetZWriteEnable(bool on);
void GR_SetCulling(bool on);
void GR_SetShading(bool smooth);
void GR_SetLighting(bool on);
void GR_SetFog(bool enable, uint32_t colour, float start, float end);
void GR_ApplyFogRange();
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(int source, int destination);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int value);
int GR_GetAlphaTestRef();
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationStage(int stage, bool on);
bool GR_GetTextureInterpolation();
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatStage(int stage, bool on);
bool GR_GetTextureRepeat();
void GR_SetTextureBlending(bool on);
void GR_ReapplyStates();
