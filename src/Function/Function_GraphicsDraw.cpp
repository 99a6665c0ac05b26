// Function_GraphicsDraw: the colour, blend and shape built-ins, the user-primitive and texture
// built-ins and the corner-id switch. The colour arithmetic of the built-ins (packing, channels,
// HSV, merging) is done here over the colour functions; everything else converts its arguments
// and calls one operation of the drawing state or the 2D primitives.
// Conversions: coordinates and sizes go on as floats; shape colours pass through single
// precision and are rounded; shape flags count from 0.5 as floats.
// Depends on: Graphics_DrawState, Graphics_Primitive, Graphics_TexturePage, Colour, the frame's
// pixel read-back, the window views (room to pixel), paths, sprites and backgrounds.
#include "Function/Function_Graphics.h"

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Function/Function_CheckArgs.h"
#include "Graphics/Colour.h"
#include "Graphics/Graphics_Builtins.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Path/Path_Main.h"
#include "Room/Room_Draw.h"
#include "Sprite/Sprite_Main.h"

namespace
{
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// --- Colour ---------------------------------------------------------------------------------------

// The pixel under a room position of the current view, as 0xAABBGGRR (0 when unreadable).
uint32_t PixelAt(double x, double y)
{
    // Window pixels depend on the current view, so the same room position can land on another
    // pixel once the view changes. The conversion therefore runs on each read and nothing is kept
    // between calls.
    int px = 0, py = 0;
    WindowView_RoomToWindow(ViewCurrent, x, y, &px, &py);
    return GR_ReadPixel(px, py);
}

// The mask drops the top byte, so a pixel of 0x80102030 answers 0x102030: blue 0x10, green 0x20,
// red 0x30. Scripts can compare the answer directly with a colour made by make_colour_rgb.
GFX_BUILTIN(F_DrawGetPixel)
{
    SetReal(result, PixelAt(ARG_REAL(0), ARG_REAL(1)) & 0xFFFFFFu);
}
// Keeps the alpha byte. The value is unsigned when it becomes a double, so an opaque red pixel,
// 0xFF0000FF, answers 4278190335 and not a negative number. A double holds every 32-bit integer
// exactly, so no channel loses bits.
GFX_BUILTIN(F_DrawGetPixelExt)
{
    SetReal(result, PixelAt(ARG_REAL(0), ARG_REAL(1)));
}
GFX_BUILTIN(F_DrawSetColour)
{
    // Truncated to 64 bits, the low 32 kept: a colour with high bits set still keeps its channels.
    Draw_SetColour(uint32_t(Real_ToInt64Trunc(ARG_REAL(0))));
}
// The alpha goes on in double precision and is not limited to 0..1 here.
GFX_BUILTIN(F_DrawSetAlpha)
{
    Draw_SetAlpha(ARG_REAL(0));
}
// Whatever the drawing state holds in the top byte is masked off, so a colour set with high bits
// reads back as a plain 24-bit value between 0 and 16777215.
GFX_BUILTIN(F_DrawGetColour)
{
    SetReal(result, Draw_GetColour() & 0xFFFFFFu);
}
GFX_BUILTIN(F_DrawGetAlpha)
{
    SetReal(result, Draw_GetAlpha());
}
GFX_BUILTIN(F_MakeColourRGB)
{
    // No clamping: a component above 255 carries into the next channel.
    const int64_t r = ARG_TRUNC(0), g = ARG_TRUNC(1), b = ARG_TRUNC(2);
    // Red ends up in the low byte and blue in the third. With r = 255, g = 128, b = 0 the sum is
    // (0 * 256 + 128) * 256 + 255 = 33023, or 0x0080FF. With r = 256 and the rest 0 it is 256,
    // which reads back as green 1 and red 0. The 64-bit operands leave room for such carries
    // beyond 32 bits.
    SetReal(result, double((b * 256 + g) * 256 + r));
}
// The three components are rounded here, where the RGB maker truncates: 2.7 counts as 3 in this
// built-in and as 2 in that one.
GFX_BUILTIN(F_MakeColourHSV)
{
    ColourHSV hsv;
    ColourHSV_Set(&hsv, ARG_ROUND(0), ARG_ROUND(1), ARG_ROUND(2));
    SetReal(result, ColourHSV_ToColour(&hsv));
}
// The three channel getters undo the packing of make_colour_rgb by division and remainder. For
// 0x102030, which is 1056816, red is 1056816 % 256 = 48, green is 4128 % 256 = 32 and blue is 16.
// Bits above the third byte drop out through the remainder.
GFX_BUILTIN(F_ColourGetRed)
{
    SetReal(result, ARG_ROUND(0) % 256);
}
GFX_BUILTIN(F_ColourGetGreen)
{
    SetReal(result, (ARG_ROUND(0) / 256) % 256);
}
GFX_BUILTIN(F_ColourGetBlue)
{
    SetReal(result, (ARG_ROUND(0) / 65536) % 256);
}
// Shared by the hue, saturation and value getters. Each of them converts the whole colour again
// and picks one field, so reading all three costs three conversions. The cast to uint32_t keeps
// the bit pattern of a negative argument.
ColourHSV HSVOf(int argc, const Value* args)
{
    ColourHSV hsv;
    Colour_ToHSV(&hsv, uint32_t(Gfx_Round(argc, args, 0)));
    return hsv;
}
GFX_BUILTIN(F_ColourGetHue)
{
    SetReal(result, HSVOf(argc, args).hue);
}
GFX_BUILTIN(F_ColourGetSaturation)
{
    SetReal(result, HSVOf(argc, args).saturation);
}
GFX_BUILTIN(F_ColourGetValue)
{
    SetReal(result, HSVOf(argc, args).value);
}
// The amount is narrowed to a float and widened again before the merge, so 0.1 arrives as about
// 0.1000000015. Passing the double straight on could shift a channel that lies right at a rounding
// boundary.
GFX_BUILTIN(F_MergeColour)
{
    SetReal(result, Colour_Merge(ARG_COLOURF(0), ARG_COLOURF(1), double(ARG_FLOAT(2))));
}

// --- Blend, colour-write and alpha-test states, clearing ------------------------------------------

GFX_BUILTIN(F_DrawSetBlendMode)
{
    GR_SetBlendMode(ARG_ROUND(0));
}
GFX_BUILTIN(F_DrawSetBlendModeExt)
{
    GR_SetBlendModeExt(ARG_ROUND(0), ARG_ROUND(1));
}
GFX_BUILTIN(F_DrawSetColourWriteEnable)
{
    // Above 0.5 here, unlike the other switches: 0.5 itself disables the channel.
    GR_SetColourWriteEnable(ARG_REAL(0) > 0.5, ARG_REAL(1) > 0.5, ARG_REAL(2) > 0.5, ARG_REAL(3) > 0.5);
}
GFX_BUILTIN(F_DrawSetAlphaTest)
{
    GR_SetAlphaTest(ARG_REAL(0) > 0.5);
}
// The reference value is only rounded here; no range is enforced before it is handed on.
GFX_BUILTIN(F_DrawSetAlphaTestRef)
{
    GR_SetAlphaTestRef(ARG_ROUND(0));
}
GFX_BUILTIN(F_DrawGetAlphaTest)
{
    SetReal(result, GR_GetAlphaTest() ? 1 : 0);
}
// The cast to uint32_t makes the answer non-negative: a stored reference of -1 would read back as
// 4294967295.
GFX_BUILTIN(F_DrawGetAlphaTestRef)
{
    SetReal(result, double(uint32_t(GR_GetAlphaTestRef())));
}
// The OR forces the alpha byte to 255, so 0x0000FF clears to 0xFF0000FF, opaque red. A script that
// wants a transparent clear has to use draw_clear_alpha, which passes the alpha separately.
GFX_BUILTIN(F_DrawClear)
{
    Draw_Clear(ARG_COLOURF(0) | 0xFF000000u);
}
GFX_BUILTIN(F_DrawClearAlpha)
{
    Draw_ClearAlpha(ARG_COLOURF(0), ARG_REAL(1));
}

// --- Shapes ---------------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawPoint)
{
    Draw_Point(ARG_FLOAT(0), ARG_FLOAT(1));
}
GFX_BUILTIN(F_DrawLine)
{
    Draw_Line(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3));
}
GFX_BUILTIN(F_DrawLineWidth)
{
    Draw_LineWidth(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4));
}
GFX_BUILTIN(F_DrawRectangle)
{
    Draw_Rectangle(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLAGF(4));
}
// The two corner sizes are fixed at 10 here. The _ext form takes them from arguments 4 and 5,
// which moves its flag from argument 4 to argument 6; the coloured pair further down shifts its
// colours and flag by two in the same way.
GFX_BUILTIN(F_DrawRoundRect)
{
    Draw_RoundRect(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), 10.0f, 10.0f, ARG_FLAGF(4));
}
GFX_BUILTIN(F_DrawRoundRectExt)
{
    Draw_RoundRect(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                   ARG_FLAGF(6));
}
GFX_BUILTIN(F_DrawTriangle)
{
    Draw_Triangle(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                  ARG_FLAGF(6));
}
GFX_BUILTIN(F_DrawCircle)
{
    Draw_Circle(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLAGF(3));
}
GFX_BUILTIN(F_DrawEllipse)
{
    Draw_Ellipse(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLAGF(4));
}
GFX_BUILTIN(F_DrawArrow)
{
    Draw_Arrow(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4));
}
GFX_BUILTIN(F_DrawButton)
{
    Draw_Button(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLAGF(4));
}
// Scripts give only the two end colours; the colour for the middle of the bar is worked out here
// as an even mix. A red minimum and a green maximum give a middle with about half of each. Both
// ends are read first because the mix needs them, and the amount in argument 4 stays a double.
GFX_BUILTIN(F_DrawHealthbar)
{
    const uint32_t minColour = ARG_COLOURF(6), maxColour = ARG_COLOURF(7);
    const uint32_t middle = Colour_Merge(minColour, maxColour, 0.5);
    Draw_Healthbar(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_REAL(4), ARG_COLOURF(5),
                   minColour, middle, maxColour, ARG_ROUNDF(8), ARG_FLAGF(9), ARG_FLAGF(10));
}
GFX_BUILTIN(F_DrawPath)
{
    if (!Path_Exists(ARG_ROUND(0)))
    {
        Error_ReportRuntime("Trying to drawn non-existing path.", false);
        return;
    }
    // The check above rounds the index straight from the double, while this fetch goes through
    // single precision. A float holds whole numbers exactly only up to 16777216, so beyond that
    // the two may name different paths; the null test below covers this and returns without an
    // error.
    const CPath* path = Path_Get(ARG_ROUNDF(0));
    if (!path) return;
    // With argument 3 set, the position arguments are ignored and the path is drawn with a zero
    // position and the flag true. Otherwise arguments 1 and 2 supply the position.
    if (ARG_FLAG(3))
        path->Draw(0.0f, 0.0f, true);
    else
        path->Draw(ARG_FLOAT(1), ARG_FLOAT(2), false);
}
// Converts its colour like draw_set_colour, by truncating the double, and not like the other
// coloured shapes: 255.7 gives 255 here, while draw_line_colour rounds it to 256.
GFX_BUILTIN(F_DrawPointColour)
{
    Draw_PointColour(ARG_FLOAT(0), ARG_FLOAT(1), uint32_t(Real_ToInt64Trunc(ARG_REAL(2))));
}
// Plain colours survive the trip through single precision, because 0xFFFFFF is 16777215 and a
// float is exact for whole numbers up to 16777216. Only fractions and values with higher bits set
// can change on the way.
GFX_BUILTIN(F_DrawLineColour)
{
    Draw_LineColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_COLOURF(4), ARG_COLOURF(5));
}
GFX_BUILTIN(F_DrawLineWidthColour)
{
    Draw_LineWidthColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_COLOURF(5),
                         ARG_COLOURF(6));
}
GFX_BUILTIN(F_DrawRectangleColour)
{
    Draw_RectangleColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_COLOURF(4),
                         ARG_COLOURF(5), ARG_COLOURF(6), ARG_COLOURF(7), ARG_FLAGF(8));
}
GFX_BUILTIN(F_DrawRoundRectColour)
{
    Draw_RoundRectColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), 10.0f, 10.0f, ARG_COLOURF(4),
                         ARG_COLOURF(5), ARG_FLAGF(6));
}
GFX_BUILTIN(F_DrawRoundRectColourExt)
{
    Draw_RoundRectColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                         ARG_COLOURF(6), ARG_COLOURF(7), ARG_FLAGF(8));
}
GFX_BUILTIN(F_DrawTriangleColour)
{
    Draw_TriangleColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                        ARG_COLOURF(6), ARG_COLOURF(7), ARG_COLOURF(8), ARG_FLAGF(9));
}
GFX_BUILTIN(F_DrawCircleColour)
{
    Draw_CircleColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_COLOURF(3), ARG_COLOURF(4), ARG_FLAGF(5));
}
GFX_BUILTIN(F_DrawEllipseColour)
{
    Draw_EllipseColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_COLOURF(4), ARG_COLOURF(5),
                       ARG_FLAGF(6));
}
// The count is rounded and passed on; no range is enforced at this point.
GFX_BUILTIN(F_DrawSetCirclePrecision)
{
    Draw_SetCirclePrecision(ARG_ROUND(0));
}

// --- User primitives --------------------------------------------------------------------------------

GFX_BUILTIN(F_DrawPrimitiveBegin)
{
    // The -1 takes the place of a texture handle. The textured form below falls back to the same
    // value when its second argument is left out. A script then sends its vertices and closes the
    // primitive with draw_primitive_end.
    Draw_PrimitiveBegin(ARG_ROUND(0), -1);
}
GFX_BUILTIN(F_DrawPrimitiveBeginTexture)
{
    // The handle comes back out of the Ptr that the *_get_texture built-ins wrap it in. Narrowing
    // to 32 bits reverses their widening, so a handle of -1 survives the round trip as -1.
    Draw_PrimitiveBegin(ARG_ROUND(0), argc > 1 ? int32_t(Arg_GetPointer(args, 1)) : -1);
}
GFX_BUILTIN(F_DrawPrimitiveEnd)
{
    Draw_PrimitiveEnd();
}
GFX_BUILTIN(F_DrawVertex)
{
    Draw_Vertex(ARG_FLOAT(0), ARG_FLOAT(1));
}
// The colour uses ARG_COLOUR, not the single-precision ARG_COLOURF of the shapes, and each vertex
// brings its own alpha as a double.
GFX_BUILTIN(F_DrawVertexColour)
{
    Draw_VertexColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_COLOUR(2), ARG_REAL(3));
}
GFX_BUILTIN(F_DrawVertexTexture)
{
    Draw_VertexTexture(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3));
}
GFX_BUILTIN(F_DrawVertexTextureColour)
{
    Draw_VertexTextureColour(ARG_FLOAT(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_COLOUR(4),
                             ARG_REAL(5));
}

// --- Textures of resources ------------------------------------------------------------------------
// A missing resource answers Undefined: the handlers set it first, since the interpreters hand a
// handler a Real 0 result.

void UVResult(Value& result, int32_t handle)
{
    // The buffer size and the count of 4 given to the array builder have to stay in step. The new
    // array replaces the Undefined that the callers put in the result beforehand.
    double uvs[4];
    TextureHandle_GetUVs(handle, uvs);
    Value_MakeRealArrayFrom(result, 4, uvs);
}

GFX_BUILTIN(F_SpriteGetUVs)
{
    Value_SetUndefined(result);
    // The floor comes before the truncation because truncating alone would turn -0.5 into 0 and
    // find the first sprite; floored, it becomes -1. This also means 2.9 names sprite 2 here but
    // sprite 3 in sprite_get_texture, which rounds.
    CSprite* sprite = Sprite_Data(Real_TruncToInt32OrMin(std::floor(ARG_REAL(0))));
    if (!sprite)
    {
        Error_ReportRuntime("Trying to get texture from non-existing sprite.", false);
        return;
    }
    // Every kind other than 0 is refused and the result stays Undefined. sprite_get_texture below
    // refuses only kinds 1 and 2, and answers -1 for them.
    if (sprite->kind != 0)
    {
        Error_ReportRuntime("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    UVResult(result, Sprite_GetFrameTexture(sprite, Gfx_SubImage(self, ARG_REAL(1))));
}
GFX_BUILTIN(F_BackgroundGetUVs)
{
    Value_SetUndefined(result);
    CBackground* background = Background_Data(Real_TruncToInt32OrMin(std::floor(ARG_REAL(0))));
    if (!background)
    {
        Error_ReportRuntime("Trying to get texture from non-existing background.", false);
        return;
    }
    // A background has a single texture handle, looked up without a frame number, so the second
    // argument the table registers for this built-in plays no part.
    UVResult(result, Background_GetTextureHandle(background));
}
GFX_BUILTIN(F_SpriteGetTexture)
{
    Value_SetUndefined(result);
    CSprite* sprite = Sprite_Data(ARG_ROUND(0));
    if (!sprite)
    {
        Error_ReportRuntime("Trying to get texture from non-existing sprite.", false);
        return;
    }
    if (sprite->kind == 1 || sprite->kind == 2)
    {
        // These kinds answer -1, so a script can tell an existing but unsupported sprite from a
        // missing one, which stays Undefined.
        SetReal(result, -1);
        Error_ReportRuntime(sprite->kind == 1
                                ? "sprite_get_texture: not supported for vector sprites"
                                : "sprite_get_texture: not supported for skeleton based sprites",
                            false);
        return;
    }
    // The sub-image through single precision to the nearest (halves to even); negative: the
    // caller's frame.
    const float sub = ARG_FLOAT(1);
    // Any negative value is replaced by exactly -1.0, so -0.3 also picks the caller's frame and
    // does not round to frame 0. Among the others, 2.5 gives frame 2 and 3.5 gives frame 4.
    const int32_t frame = sub < 0.0f ? Gfx_SubImage(self, -1.0) : Real_ToInt32Round(double(sub));
    // The Ptr carries a small integer handle, not an address, and must not be dereferenced. Going
    // through intptr_t extends the sign, which keeps a handle of -1 recognisable when it is
    // narrowed again.
    Value_SetPtr(result, reinterpret_cast<void*>(intptr_t(Sprite_GetFrameTexture(sprite, frame))));
}
GFX_BUILTIN(F_BackgroundGetTexture)
{
    Value_SetUndefined(result);
    CBackground* background = Background_Data(Real_TruncToInt32OrMin(std::floor(ARG_REAL(0))));
    if (!background)
    {
        Error_ReportRuntime("Trying to get texture from non-existing background.", false);
        return;
    }
    Value_SetPtr(result, reinterpret_cast<void*>(intptr_t(Background_GetTextureHandle(background))));
}

// --- Texture pages and sampler states ---------------------------------------------------------------

// The texture argument: a number or pointer, through single precision and floored. Only a page
// index names a page here.
int32_t PageArg(int argc, Value* args, int k)
{
    // A missing argument counts as page -1, so the callers below need no argument check of their
    // own.
    if (k >= argc) return -1;
    // A Ptr holds the handle in its low 32 bits.
    const int32_t handle = int32_t(Arg_GetPointer(args, k));
    // The float step can move large values: 2147483647 becomes 2147483648, which no longer fits an
    // int32_t. That is why the chain ends in the range-aware truncation and not in a plain cast.
    return Real_TruncToInt32OrMin(std::floor(double(float(handle))));
}

GFX_BUILTIN(F_TextureExists)
{
    SetReal(result, TexturePage_Exists(PageArg(argc, args, 0)) ? 1 : 0);
}
GFX_BUILTIN(F_TextureSetInterpolation)
{
    GR_SetTextureInterpolation(ARG_FLAGF(0));
}
// The sampler stage is floored through single precision, so 1.9 means stage 1. The form without
// _ext takes no stage at all.
GFX_BUILTIN(F_TextureSetInterpolationExt)
{
    GR_SetTextureInterpolationStage(ARG_FLOORF(0), ARG_FLAGF(1));
}
GFX_BUILTIN(F_TextureSetBlending)
{
    GR_SetTextureBlending(ARG_FLAGF(0));
}
GFX_BUILTIN(F_TextureSetRepeat)
{
    GR_SetTextureRepeat(ARG_FLAGF(0));
}
GFX_BUILTIN(F_TextureSetRepeatExt)
{
    GR_SetTextureRepeatStage(ARG_FLOORF(0), ARG_FLAGF(1));
}
GFX_BUILTIN(F_TextureGetWidth)
{
    SetReal(result, TexturePage_GetUExtent(PageArg(argc, args, 0)));
}
GFX_BUILTIN(F_TextureGetHeight)
{
    SetReal(result, TexturePage_GetVExtent(PageArg(argc, args, 0)));
}
// These two answer Undefined.
GFX_BUILTIN(F_TexturePreload)
{
    Value_SetUndefined(result);
    TexturePage_Preload(PageArg(argc, args, 0));
}
GFX_BUILTIN(F_TextureSetPriority)
{
    Value_SetUndefined(result);
    TexturePage_SetPriority(PageArg(argc, args, 0), ARG_FLOORF(1));
}
GFX_BUILTIN(F_ShaderEnableCornerId)
{
    // The -1 is set before any check and nothing replaces it, so the built-in answers -1 on
    // success as well as on failure. Scripts cannot read the outcome from the result.
    SetReal(result, -1);
    if (argc != 1)
    {
        Error_ReportRuntime("draw_enable_corner_id: Illegal argument count", false);
        return;
    }
    // The argument has to be a real already; other kinds are refused, not converted. This makes it
    // correct to read the real field directly below.
    if (!Value_IsReal(args[0]))
    {
        Error_ReportRuntime("draw_enable_corner_id: Illegal argument type", false);
        return;
    }
    // Exactly 0.5 switches the corner ids off. The switch is written straight into the shared
    // drawing state and holds until it is written again.
    g_DrawState.cornerIds = args[0].real > 0.5;
}
} // namespace

// Each row holds the script name, the handler and the argument count, which has to match the
// highest index the handler reads: draw_healthbar reads 0 to 10 and so registers 11. Both
// spellings of colour share one handler. The array has a fixed size, so a new row needs
// kGfxShapeCount raised, or it will not compile; a removed row without lowering it leaves a zeroed
// entry at the end.
const GraphicsBuiltin kGfxShapeBuiltins[kGfxShapeCount] = {
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColourRGB, 3},
    {"make_colour", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
};

// The same rules hold here: kGfxTextureCount has to follow the number of rows, and the color and
// colour rows must keep pointing at the same handler.
const GraphicsBuiltin kGfxTextureBuiltins[kGfxTextureCount] = {
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"background_get_uvs", F_BackgroundGetUVs, 2},
    {"font_get_uvs", F_FontGetUVs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
};

const GraphicsBuiltin kGfxCornerIdBuiltins[kGfxCornerIdCount] = {
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};

// Gives C++ callers the blend-mode change of draw_set_blend_mode without having to wrap the mode
// in a Value. Both routes end in the same call, so the last one made wins.
void DrawSetBlendMode(int mode)
{
    GR_SetBlendMode(mode);
}
