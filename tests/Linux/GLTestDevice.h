// One real OpenGL device per test process (SDL's offscreen driver and Mesa's software renderer
// start slowly under the sanitizers), with helpers to draw in 2D and read pixels back.
#pragma once
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Linux/GraphicsM_Paths.h"
#include "Linux/GraphicsM_TestHooks.h"

#include <cstdint>
#include <vector>

constexpr int kGLTestSize = 64;

// Creates the device on first use (false when no GL is available) and starts a clean scene:
// initial render states, a 64 x 64 2D view with y down, the back buffer cleared to black.
bool GLTest_Begin();
// Resets the drawing state and sets the full-size viewport and room view, as a frame's drawing
// starts.
void GLTest_StartDrawing();
// Ends the scene of GLTest_Begin.
void GLTest_End();
// Sets the view and projection of a w x h 2D view of the target (as the room views do).
void GLTest_Set2DView(int width, int height);
// Pixel (x, y) of the current target as ARGB, read back from the device.
uint32_t GLTest_Pixel(int x, int y);
// A w x h block of the current target.
std::vector<uint32_t> GLTest_Read(int x, int y, int width, int height);
// Queues an untextured rectangle covering pixels x1..x2, y1..y2 (two triangles).
void GLTest_FillRect(float x1, float y1, float x2, float y2, uint32_t argb, float z = 0.0f);
// Queues a textured rectangle covering pixels x1..x2-1, y1..y2-1 with uvs 0..1.
void GLTest_TexturedRect(Texture* texture, float x1, float y1, float x2, float y2,
                         uint32_t argb = 0xFFFFFFFF);
// Writes the current target as a PNG (test output folder) for a person to look at.
bool GLTest_SavePNG(const char* name);

// Device test hooks (src/Linux/GraphicsM_TestHooks.h: GLDevice_TestHooks()); the number of
// cached programs; whether the back buffer is the window itself; how many storages the streaming
// vertex buffer has had; how many static buffers were made; whether the last triangle draw took
// the guard-band viewport.
int GLDevice_ProgramCount();
bool GLDevice_BackBufferIsWindow();
int GLDevice_StreamStorageCount();
int GLDevice_StaticUploadCount();
bool GLDevice_GuardBandApplied();
