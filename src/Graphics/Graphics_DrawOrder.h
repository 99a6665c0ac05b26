// Draws kept back out of order. An untextured triangle batch that ends because the blend state
// changes is kept instead of drawn; a later batch with the same blend state joins it when nothing
// kept between them covers a pixel it may cover. Triangles whose pixels do not meet give the same
// bytes in either order, so the target ends exactly as if each batch had been drawn in turn, while
// the device sees fewer blend changes and fewer draws (a game drawing each of many shapes as a
// subtracted outline, then added walls, pays one blend change a kind instead of two a shape).
// GraphicsFlush draws everything kept, in order, before anything else reaches the device.
// Main thread only.
#pragma once
#include <cstdint>

// True when the only states waiting to be applied are the blend states a kept batch carries.
bool DrawOrder_OnlyBlendWaiting(uint64_t dirtyStates, uint64_t dirtySamplers);
// Keeps `count` vertices of `type` (a triangle list, strip or fan; `format` with its position
// first) drawn untextured with the blend state applied now and the current transform; their
// `colourNotes` as the batch keeps them. False, keeping nothing, when the batch cannot wait (the
// transform is not flat, a position is not finite, a game shader is on, or too much is kept):
// the caller then draws what is kept and the batch itself.
bool DrawOrder_Keep(int type, uint32_t format, int stride, const uint8_t* vertices, int count,
                    uint32_t colourNotes);
bool DrawOrder_AnyKept();

// Draws one run of vertices (the batch's own draw, so that counts and notes stay in one place).
using DrawOrder_DrawFn = void (*)(int type, uint32_t format, int stride, const uint8_t* first, int count,
                                  uint32_t colourNotes);
// Draws everything kept in order, each with its blend state, then puts the applied blend state back
// on the device.
void DrawOrder_DrawKept(DrawOrder_DrawFn draw);
// Drops what is kept without drawing it (the batch's frame end and shutdown).
void DrawOrder_Forget();

// Keeping off draws every batch as it ends, as before (tests compare the two).
void DrawOrder_SetEnabled(bool on);
