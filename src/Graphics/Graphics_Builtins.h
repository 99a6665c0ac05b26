// Graphics_Builtins: drawing-layer services that the graphics built-ins need and the rest of the
// layer does not: the visible monitor areas, the texture handles and UV rectangles of sprite
// frames and backgrounds. Depends on the texture pages, the sprite and background records and
// the platform's display services. Main thread only.
#pragma once
#include <cstdint>

class CSprite;
class CBackground;
struct PlatformWorkArea;
struct TexturePageEntry;

// For each of `count` monitors 8 reals into out[8 * i ..]: the intersection of the rectangle
// (x1, y1)-(x2, y2) with the monitor's work area (left, top, right, bottom; four zeros when they
// do not overlap), then the work area itself; eight zeros for a monitor that could not be read.
void Window_ComputeVisibleRects(const PlatformWorkArea* areas, int count, double x1, double y1, double x2,
                                double y2, double* out);
// The same over the desktop's monitors: a new block of 8 reals per monitor (memory manager,
// caller frees; null when there is none) and the monitor count.
int Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out);
// Centres the main window's outer rectangle on the display.
void Window_Center();

// The texture handle of a frame (wrapped modulo the frame count): an entry reference for frames
// on texture pages, a page index for frames made at run time; -1 for vector and skeleton sprites
// and frames without a texture.
int32_t Sprite_GetFrameTexture(const CSprite* sprite, int32_t frame);
// The background's entry reference, else its run-time page index (-1 without either).
int32_t Background_GetTextureHandle(const CBackground* background);
// The UV rectangle [left u, top v, right u, bottom v] of a texture handle: [0, 0, 1, 1] for a
// page index or none, else the entry's rectangle in its page's device texture.
void TextureHandle_GetUVs(int32_t handle, double out[4]);
// The UV rectangle of an entry (its source corner and target size) in a device texture of that size.
void TexturePageEntry_GetUVs(const TexturePageEntry* entry, int textureWidth, int textureHeight,
                             double out[4]);
