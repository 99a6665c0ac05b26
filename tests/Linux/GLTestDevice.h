// One real OpenGL device per test process (SDL's offscreen driver and Mesa's software renderer
// start slowly under the sanitizers), with helpers to draw in 2D and read pixels back.
#pragma once
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"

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

// Device test hooks (src/Linux/GraphicsM.cpp): draw through the reference program (every
// fixed-function choice made at run time) instead of the cached programs; the number of cached
// programs; whether the back buffer is the window itself; how many storages the streaming vertex
// buffer has had; how many static buffers were made.
void GLDevice_UseReferenceProgram(bool on);
// Draw every pixel of every draw, those that cannot change included; how many draws have been
// left out and how many quads narrowed to the pixels they can change, so far.
void GLDevice_DrawEveryPixel(bool on);
void GLDevice_LeftOutCounts(int* leftOut, int* narrowed);
// How many untextured draws have been drawn with blending off in the one colour their blend gives
// over any target, so far.
int GLDevice_FixedColourDraws();
// Whether triangle draws may take the guard-band viewport (on by default).
void GLDevice_UseGuardBand(bool on);
// Whether the viewport GL has is the guard-band one (after a draw).
bool GLDevice_GuardBandApplied();
// Whether quads that read only opaque texels under a blend that then writes the source as it is
// draw with blending off (on by default); how many draws have, so far.
void GLDevice_BlendOffForOpaqueTexels(bool on);
int GLDevice_OpaqueTexelDraws();
// Whether triangle draws whose vertices all reach clip space at w = 1, unclipped, interpolate in
// screen space (on by default); how many draws have, so far.
void GLDevice_InterpolateInScreenSpace(bool on);
int GLDevice_ScreenLinearDraws();
// Whether quads over a known colour may draw from a copy of their texture blended once over it (on
// by default); how many quads have, so far.
void GLDevice_PreBlend(bool on);
int GLDevice_PreBlendedQuads();
// Whether draws whose every fragment has alpha 1 take the blend factors that gives (on by default).
void GLDevice_AlphaOneFactors(bool on);
// Which quads may go to llvmpipe's rectangle path in the window: those proven to draw the same
// bytes as triangles (on by default), or every one the device could send (tests of the proof);
// how many quads have, so far; whether the programs read the viewport index (the window has no
// depth-stencil buffer and the rectangle path is at hand).
void GLDevice_DrawRectangles(bool proven, bool unproven);
int GLDevice_RectangleQuads();
bool GLDevice_ReadsViewport();
// Draw a surface whose every texel is one colour of bytes 0 and 255 untextured in that colour (on
// by default), and how many draws did.
void GLDevice_UntexturedKnownSurfaces(bool on);
int GLDevice_KnownTexelDraws();
int GLDevice_ProgramCount();
bool GLDevice_BackBufferIsWindow();
int GLDevice_StreamStorageCount();
int GLDevice_StaticUploadCount();
