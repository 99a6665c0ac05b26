// Lights: one ambient colour and eight lights (directional, or point lights with a range), kept
// twice: on the device, which lights vertices when no shader is bound, and in the light table,
// from which making a shader current fills its light uniforms. Colours are script colours
// (0x00BBGGRR). Main thread only.
#pragma once
#include <cstdint>

struct LightTable
{
    float positions[8][4];  // x, y, z, range of a point light; zero for a directional one
    float enabled[8];       // 1 or 0
    float colours[8][4];    // red, green, blue, 1
    float directions[8][4]; // the negated unit direction and 1 of a directional light; zero else
    uint32_t ambient;       // as the script gave it; 0xFFFFFFFF at start
    bool lighting;          // d3d_set_lighting
};
extern LightTable g_Lights;

// Back to the start state (tests, a new game).
void Light_Reset();
// The built-ins' operations; false (after the report) for an index outside 0..7.
void Light_DefineAmbient(uint32_t colour);
bool Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
bool Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
bool Light_EnableIndex(int index, bool on);
void Light_SetLightingFlag(bool on);

// The device side.
void Light_SetAmbient(uint32_t colour);
void Light_SetDirectional(int slot, float nx, float ny, float nz, uint32_t colour);
void Light_SetPoint(int slot, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int slot, bool on);
