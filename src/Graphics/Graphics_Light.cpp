// Lights (see Graphics_Light.h).
#include "Graphics/Graphics_Light.h"

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <cmath>
#include <cstring>

// Keeps the lights in a table and passes every definition and switch on to the device. The
// Light_Define functions and Light_EnableIndex check the index, write g_Lights, then call the
// device side function for the same slot. Those return at once when there is no device, so the
// table fills even without one. Otherwise they flush the vertex batch first, so that vertices
// already queued are not lit by the new state.
LightTable g_Lights = {{}, {}, {}, {}, 0xFFFFFFFFu, false};

namespace
{
constexpr double kByteUnit = 0.003921568859368563; // 1 / 255 in single precision

// The top byte is forced to 0xFF, so the fourth component is 1 whatever the script passed there.
// Red is the low byte: 0x000080FF gives 1, 0.502, 0, 1.
void TableColour(int index, uint32_t colour)
{
    colour |= 0xFF000000u;
    g_Lights.colours[index][0] = float((colour & 0xFF) * kByteUnit);
    g_Lights.colours[index][1] = float(((colour >> 8) & 0xFF) * kByteUnit);
    g_Lights.colours[index][2] = float(((colour >> 16) & 0xFF) * kByteUnit);
    g_Lights.colours[index][3] = float((colour >> 24) * kByteUnit);
}

bool CheckIndex(int index)
{
    if (index >= 0 && index <= 7) return true;
    Error_ReportRuntime("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

// Fields not set here start at zero, so callers add just the direction, or the position and range.
// The colour's top byte is not used.
GR_DeviceLight DeviceLight(int type, uint32_t colour)
{
    GR_DeviceLight light = {};
    light.type = type;
    light.colour[0] = float(colour & 0xFF) / 255.0f;
    light.colour[1] = float((colour >> 8) & 0xFF) / 255.0f;
    light.colour[2] = float((colour >> 16) & 0xFF) / 255.0f;
    return light;
}
} // namespace

// Touches the table only; nothing is sent to the device.
void Light_Reset()
{
    g_Lights = LightTable{};
    g_Lights.ambient = 0xFFFFFFFFu;
}

void Light_DefineAmbient(uint32_t colour)
{
    g_Lights.ambient = colour;
    Light_SetAmbient(colour);
}

bool Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour)
{
    if (!CheckIndex(index)) return false;
    // For (0, 0, 2) the scale is 0.5: the device gets (0, 0, 1) and the table keeps z as -1.
    const float scale = float(1.0 / std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz));
    const float nx = dx * scale, ny = dy * scale, nz = dz * scale;
    TableColour(index, colour);
    const float direction[4] = {-nx, -ny, -nz, 1.0f};
    std::memcpy(g_Lights.directions[index], direction, sizeof direction);
    // A slot holds one kind of light, so redefining it clears the row of the other kind.
    std::memset(g_Lights.positions[index], 0, sizeof g_Lights.positions[index]);
    Light_SetDirectional(index, nx, ny, nz, colour);
    return true;
}

bool Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour)
{
    if (!CheckIndex(index)) return false;
    TableColour(index, colour);
    const float position[4] = {x, y, z, range};
    std::memcpy(g_Lights.positions[index], position, sizeof position);
    std::memset(g_Lights.directions[index], 0, sizeof g_Lights.directions[index]);
    Light_SetPoint(index, x, y, z, range, colour);
    return true;
}

bool Light_EnableIndex(int index, bool on)
{
    if (!CheckIndex(index)) return false;
    g_Lights.enabled[index] = on ? 1.0f : 0.0f;
    Light_Enable(index, on);
    return true;
}

void Light_SetLightingFlag(bool on)
{
    g_Lights.lighting = on;
    GR_SetLighting(on);
}

// Red and blue change places for the device's ARGB order and the top byte stays: 0x000000FF
// becomes 0x00FF0000.
void Light_SetAmbient(uint32_t colour)
{
    if (!g_GRDevice) return;
    GraphicsFlush();
    // The material's ambient is white from here on: the ambient state reaches the vertices.
    const uint32_t argb = (colour & 0xFF000000u) | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    g_GRDevice->SetRenderState(GR_RS_AMBIENT, argb);
}

void Light_SetDirectional(int slot, float nx, float ny, float nz, uint32_t colour)
{
    if (!g_GRDevice) return;
    GraphicsFlush();
    GR_DeviceLight light = DeviceLight(3, colour);
    light.direction[0] = nx, light.direction[1] = ny, light.direction[2] = nz;
    // The mask wraps the slot into 0..7, so 8 would land on 0; a slot that passed CheckIndex is
    // unchanged.
    g_GRDevice->SetLight(slot & 7, light);
}

void Light_SetPoint(int slot, float x, float y, float z, float range, uint32_t colour)
{
    if (!g_GRDevice) return;
    GraphicsFlush();
    GR_DeviceLight light = DeviceLight(1, colour);
    light.position[0] = x, light.position[1] = y, light.position[2] = z;
    light.range = range;
    g_GRDevice->SetLight(slot & 7, light);
}

void Light_Enable(int slot, bool on)
{
    if (!g_GRDevice) return;
    GraphicsFlush();
    g_GRDevice->EnableLight(slot & 7, on);
}
