// Function_Graphics: the 282 graphics built-ins (display and window, colours and shapes,
// primitives and textures, text, sprites and backgrounds, tiles, surfaces, skeletons), split over
// the Function_Graphics*.cpp files by family, and the shared pieces those files use: the family
// tables that GraphicsFunctions_Register enters in order, the argument conversions, the pixel
// helpers of the capture built-ins and Value_MakeRealArray.
// Depends on: the built-in registry (Code_Function), Base/Convert. Main thread only.
#pragma once
#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"

#include <cmath>
#include <cstdint>

struct GraphicsBuiltin
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// The families, in registration order. Each file checks its table against its count.
constexpr int kGfxDisplayCount = 60;  // display, drawing events, window, screen saving
constexpr int kGfxShapeCount = 70;    // colour, blend and shapes
constexpr int kGfxTextureCount = 25;  // primitives and textures (without the corner-id switch)
constexpr int kGfxTextCount = 19;     // fonts, alignment, measuring and drawing text
constexpr int kGfxSpriteCount = 20;   // sprite and background drawing
constexpr int kGfxCornerIdCount = 1;  // shader_enable_corner_id
constexpr int kGfxTileCount = 35;     // tiles of the live room
constexpr int kGfxSurfaceCount = 26;  // surfaces
constexpr int kGfxSkeletonCount = 23; // skeleton animation
constexpr int kGfxVectorAACount = 3;  // vector-sprite anti-aliasing
static_assert(kGfxDisplayCount + kGfxShapeCount + kGfxTextureCount + kGfxTextCount + kGfxSpriteCount +
                      kGfxCornerIdCount + kGfxTileCount + kGfxSurfaceCount + kGfxSkeletonCount +
                      kGfxVectorAACount ==
                  282,
              "the graphics group has 282 built-ins");

extern const GraphicsBuiltin kGfxDisplayBuiltins[kGfxDisplayCount];
extern const GraphicsBuiltin kGfxShapeBuiltins[kGfxShapeCount];
extern const GraphicsBuiltin kGfxTextureBuiltins[kGfxTextureCount];
extern const GraphicsBuiltin kGfxTextBuiltins[kGfxTextCount];
extern const GraphicsBuiltin kGfxSpriteBuiltins[kGfxSpriteCount];
extern const GraphicsBuiltin kGfxCornerIdBuiltins[kGfxCornerIdCount];
extern const GraphicsBuiltin kGfxTileBuiltins[kGfxTileCount];
extern const GraphicsBuiltin kGfxSurfaceBuiltins[kGfxSurfaceCount];
extern const GraphicsBuiltin kGfxSkeletonBuiltins[kGfxSkeletonCount];
extern const GraphicsBuiltin kGfxVectorAABuiltins[kGfxVectorAACount];

// Every graphics handler has this form; `argc` is in scope for the argument readers below.
#define GFX_BUILTIN(name)                                                                                    \
    void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self, CInstance*,                  \
              [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// --- Argument conversions -------------------------------------------------------------------
// An argument past the given count reads as 0: the registry checks the count of script calls,
// and direct calls that pass fewer must not read past the array.
inline double Gfx_Real(int argc, const Value* args, int k)
{
    if (k >= argc) return 0.0;
    // Reals, by far the most common, without the call.
    return args[k].Kind() == VALUE_REAL ? args[k].real : Value_AsReal(args[k]);
}
// Narrowed to single precision (coordinates, sizes, scales on their way to the drawing layer).
inline float Gfx_Float(int argc, const Value* args, int k)
{
    return float(Gfx_Real(argc, args, k));
}
// Nearest integer, halves to even.
inline int32_t Gfx_Round(int argc, const Value* args, int k)
{
    return Real_ToInt32Round(Gfx_Real(argc, args, k));
}
// Through single precision, then the nearest integer (colours and indexes of the shapes).
inline int32_t Gfx_RoundFloat(int argc, const Value* args, int k)
{
    return Real_ToInt32Round(double(Gfx_Float(argc, args, k)));
}
inline int32_t Gfx_Trunc(int argc, const Value* args, int k)
{
    return Real_TruncToInt32OrMin(Gfx_Real(argc, args, k));
}
// Through single precision, then the floor (sub-images, stages, fonts, alignments).
inline int32_t Gfx_FloorFloat(int argc, const Value* args, int k)
{
    return Real_TruncToInt32OrMin(std::floor(double(Gfx_Float(argc, args, k))));
}
// True when the value, as a float, is at least 0.5.
inline bool Gfx_FlagFloat(int argc, const Value* args, int k)
{
    return Gfx_Float(argc, args, k) >= 0.5f;
}
// True when the real is at least 0.5.
inline bool Gfx_Flag(int argc, const Value* args, int k)
{
    return Gfx_Real(argc, args, k) >= 0.5;
}

#define ARG_REAL(k) Gfx_Real(argc, args, k)
#define ARG_FLOAT(k) Gfx_Float(argc, args, k)
#define ARG_ROUND(k) Gfx_Round(argc, args, k)
#define ARG_ROUNDF(k) Gfx_RoundFloat(argc, args, k)
#define ARG_TRUNC(k) Gfx_Trunc(argc, args, k)
#define ARG_FLOORF(k) Gfx_FloorFloat(argc, args, k)
#define ARG_FLAGF(k) Gfx_FlagFloat(argc, args, k)
#define ARG_FLAG(k) Gfx_Flag(argc, args, k)
// A colour rounded to the nearest integer, kept as its 32 bits.
#define ARG_COLOUR(k) uint32_t(Gfx_Round(argc, args, k))
// A shape colour: through single precision, then rounded.
#define ARG_COLOURF(k) uint32_t(Gfx_RoundFloat(argc, args, k))

// The sub-image of the sprite members: as a float, floored; a negative one means the calling
// instance's image_index, floored (0 without an instance).
int32_t Gfx_SubImage(CInstance* self, double sub);

// --- Shared helpers -------------------------------------------------------------------------
// In place over width x height 32-bit pixels, row after row: the fourth byte becomes 255; the
// first and third bytes change places.
void Graphics_SetAlpha255(uint32_t* pixels, int width, int height);
void Graphics_SwapRedBlue(uint32_t* pixels, int width, int height);

// Makes `result` an Array with one row of `count` Reals (the variadic arguments, as doubles); the
// new array has reference count 1 and `result` as its owner. `result` is overwritten, not
// released.
void Value_MakeRealArray(Value& result, int count, ...);
// The same from an array of reals.
void Value_MakeRealArrayFrom(Value& result, int count, const double* reals);

// Vector-sprite anti-aliasing as the built-ins set it (read by the vector drawer).
bool Graphics_GetVectorAA();
float Graphics_GetVectorAALevel();

// Handlers that one family's table names and another file defines (the font textures live with
// the text built-ins).
GFX_BUILTIN(F_FontGetUVs);
GFX_BUILTIN(F_FontGetTexture);

// Direct entries for the compiled game logic: the built-in's operation with an integer argument.
void DrawSetBlendMode(int mode);
void DrawSetFont(int32_t font);
void DrawSetHAlign(int32_t align);
void DrawSetVAlign(int32_t align);
bool SurfaceSetTarget(int32_t id);
