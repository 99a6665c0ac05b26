// Operations of neighbouring graphics code that the device layer calls: fog, visible bounds,
// shaders, the debug overlay, the display reset and the frame bracket and user vertex formats.
#pragma once
#include <cstdint>

struct Matrix4;
class CShader;

// Fog and visible bounds (drawing state and transforms).
void GR_ApplyFogRange();
void GR_InvalidateClipBounds();
// The display change and resize around a device reset; the frame bracket.
bool GR_DisplayReset();
void GR_ResizeDisplay(int width, int height);
bool Start_Frame();
bool End_Frame(bool present);
// Re-applies fog, interpolation, repeat and blending after device creation or reset.
void GR_ReapplyStates();

// The minFPS / maxFPS / avgFPS report at exit.
void Graphics_PrintFPSReport();

// Shaders (Graphics_Shader.h): the pending shader, making it current, and the matrix-array upload
// of GR_SetMatrix.
CShader* Shader_GetPending();
void Shader_SetPending(CShader* shader);
void Shader_ApplyCurrent();
void Shader_SetMatrixUniform(const Matrix4* fiveMatrices);

// Debug overlay.
void DebugOverlay_Init();
void DebugOverlay_FrameStart();
void DebugOverlay_Draw();

// User vertex formats: the stride of a format id (bit 24 set), 0 when no such format.
int VertexFormat_GetStride(uint32_t formatId);
