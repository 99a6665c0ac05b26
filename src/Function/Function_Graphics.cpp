// Function_Graphics: the registrar of the 282 graphics built-ins, the display, window and
// screen-capture family, and the helpers the families share (see Function_Graphics.h).
// The other families live in Function_GraphicsDraw (colours, shapes, primitives, textures),
// Function_GraphicsText, Function_GraphicsSprite (sprites, backgrounds, surfaces) and
// Function_GraphicsExtra (tiles, skeletons, vector anti-aliasing).
// Depends on: the display and window layers (Graphics_Device, Graphics_Window*, Graphics_Builtins),
// the frame loop's draw switch, screen read-back and the PNG writer.
#include "Function/Function_Graphics.h"

#include "Code/Code_Error.h"
#include "Function/Function_CheckArgs.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Builtins.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_WindowView.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"

#include <cstdarg>

// --- Shared helpers -----------------------------------------------------------------------------

int32_t Gfx_SubImage(CInstance* self, double sub)
{
    // Narrowing comes before the sign test and the floor, so a value just under a whole number can
    // move up to it: 1.99999999 becomes 2.0f and selects sub-image 2.
    const float f = float(sub);
    // Any negative value counts, not just -1: with an image_index of 2.7, a sub of -0.5 gives 2.
    if (f < 0.0f) return self ? Real_TruncToInt32OrMin(std::floor(double(self->image_index))) : 0;
    return Real_TruncToInt32OrMin(std::floor(double(f)));
}

void Graphics_SetAlpha255(uint32_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        // The row offset is computed in size_t, so y times width cannot overflow an int on large
        // images.
        uint8_t* row = reinterpret_cast<uint8_t*>(pixels + size_t(y) * width);
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = 255;
    }
}

void Graphics_SwapRedBlue(uint32_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = reinterpret_cast<uint8_t*>(pixels + size_t(y) * width);
        for (int x = 0; x < width; ++x)
        {
            // Bytes 1 and 3 are left alone: 10 20 30 40 becomes 30 20 10 40. Running the function
            // twice restores the original pixels.
            const uint8_t first = row[4 * x];
            row[4 * x] = row[4 * x + 2];
            row[4 * x + 2] = first;
        }
    }
}

void Value_MakeRealArrayFrom(Value& result, int count, const double* reals)
{
    // The old payload is cleared before the kind changes, so ValueArray_Create receives an owner
    // that no longer carries its previous contents.
    result.i64 = 0;
    result.kind = VALUE_ARRAY;
    ValueArray* a = ValueArray_Create(&result);
    result.arr = a;
    a->rows = static_cast<ValueArrayRow*>(MM_Alloc(sizeof(ValueArrayRow), true));
    a->rowCount = 1;
    // An empty list still yields an array with its one row, and reals is not read, so it may be
    // null when count is 0.
    if (count <= 0) return;
    a->rows[0].length = count;
    a->rows[0].items = static_cast<Value*>(MM_Alloc(sizeof(Value) * size_t(count), true));
    for (int i = 0; i < count; ++i)
        Value_SetReal(a->rows[0].items[i], reals[i]);
}

// Each variadic argument must be a double, or a float, which the language promotes. An integer
// literal such as 0 has to be written 0.0, because va_arg reads every item as a double.
void Value_MakeRealArray(Value& result, int count, ...)
{
    double small[16];
    // Up to 16 values use the stack buffer; 17 or more take a temporary heap block, 136 bytes for
    // 17.
    double* reals =
        count > 16 ? static_cast<double*>(MM_Alloc(sizeof(double) * size_t(count), false)) : small;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i)
        reals[i] = va_arg(list, double);
    va_end(list);
    Value_MakeRealArrayFrom(result, count, reals);
    // Only the heap block is released. This can happen here because the values have already been
    // copied into the array's items.
    if (reals != small) MemoryManager_Free(reals);
}

// --- Display, drawing events, window, screen saving ---------------------------------------------

namespace
{
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// The mode setters answer through the display layer and then reset the device, whatever the
// answer.
void ModeResult(Value& result, bool ok)
{
    // The mode change itself has already run by now, since callers make it while evaluating the ok
    // argument. The reset therefore always follows the attempt.
    SetReal(result, ok ? 1 : 0);
    GR_DisplayReset();
}

// Reads the target rectangle, makes it opaque RGBA and writes it; nothing when the read fails.
void SaveScreenRect(const char* name, int x, int y, int width, int height)
{
    // Width and height go in by address, so the read-back can adjust them. The steps below use the
    // values as they stand after this call, not the ones requested.
    uint32_t* pixels =
        Graphics_ReadScreenPixels(g_Graphics.drawWidth, g_Graphics.drawHeight, x, y, &width, &height);
    if (!pixels) return;
    Graphics_SwapRedBlue(pixels, width, height);
    Graphics_SetAlpha255(pixels, width, height);
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
    // The pixel buffer belongs to this function once the read succeeds, and it is released after
    // the file is written.
    MemoryManager_Free(pixels);
}

// The file name argument of the savers: null when absent or empty (after the message).
const char* SaveName(int argc, const Value* args, int k, const char* emptyMessage)
{
    // The count is tested before the argument is touched, and a value that is not a string is
    // treated like a missing name. The returned pointer is borrowed from the argument, so callers
    // must not free it or keep it beyond the call.
    const char* name = (k < argc && Value_IsString(args[k])) ? args[k].str : nullptr;
    if (!name || !*name)
    {
        Error_ReportRuntime(emptyMessage, false);
        return nullptr;
    }
    return name;
}

GFX_BUILTIN(F_DisplayGetWidth)
{
    SetReal(result, Display_GetScreenWidth());
}
GFX_BUILTIN(F_DisplayGetHeight)
{
    SetReal(result, Display_GetScreenHeight());
}
GFX_BUILTIN(F_DisplayGetColourDepth)
{
    SetReal(result, Display_GetColourDepth());
}
GFX_BUILTIN(F_DisplayGetFrequency)
{
    SetReal(result, Display_GetFrequency());
}
GFX_BUILTIN(F_DisplayGetOrientation)
{
    SetReal(result, 0); // landscape: the desktop does not turn
}
GFX_BUILTIN(F_DisplaySetSize)
{
    ModeResult(result, Display_SetSize(ARG_ROUND(0), ARG_ROUND(1)));
}
GFX_BUILTIN(F_DisplaySetColourDepth)
{
    ModeResult(result, Display_SetColourDepth(ARG_ROUND(0)));
}
GFX_BUILTIN(F_DisplaySetFrequency)
{
    ModeResult(result, Display_SetFrequency(ARG_ROUND(0)));
}
GFX_BUILTIN(F_DisplaySetAll)
{
    ModeResult(result, Display_ChangeMode(ARG_ROUND(0), ARG_ROUND(1), ARG_ROUND(2), ARG_ROUND(3)));
}
// Calls the same display function as F_DisplaySetAll but does not go through ModeResult, so
// testing a mode never resets the device here.
GFX_BUILTIN(F_DisplayTestAll)
{
    // The desktop's mode belongs to the session: a request is accepted exactly when the mode
    // setters would accept it, which is when the current mode already satisfies it.
    SetReal(result, Display_ChangeMode(ARG_ROUND(0), ARG_ROUND(1), ARG_ROUND(2), ARG_ROUND(3)) ? 1 : 0);
}
GFX_BUILTIN(F_DisplayReset)
{
    // Only the low byte of the truncated level is kept, so 258 would act as 2.
    Graphics_SetAntialiasing(ARG_TRUNC(0) & 0xFF);
    // Truncation makes this differ from the usual 0.5 flag test: 0.9 becomes 0 and turns vertical
    // sync off, while 1 and above turn it on.
    Graphics_SetVSync(ARG_TRUNC(1) > 0);
    g_DisplayChangeCountdown = 1; // the frame loop resets before its next frame
}
// The cursor as the step's input latch saw it, in screen pixels: a step reads one position
// throughout, and a played-back recording supplies it like the rest of the input.
GFX_BUILTIN(F_DisplayMouseGetX)
{
    SetReal(result, g_Keyboard.cursorX);
}
GFX_BUILTIN(F_DisplayMouseGetY)
{
    SetReal(result, g_Keyboard.cursorY);
}
GFX_BUILTIN(F_DisplayMouseSet)
{
    Display_SetMousePosition(ARG_ROUND(0), ARG_ROUND(1));
}
GFX_BUILTIN(F_DrawEnableDrawEvent)
{
    if (!CheckArgsReal(argc, args, 1)) return;
    // Reads the real field directly instead of through ARG_FLAG, which is why the CheckArgsReal
    // test has to come first. When that test fails the switch keeps its earlier state.
    RunGlobal.drawEnabled = args[0].real >= 0.5;
}
// Serves names that scripts may call but that change nothing, such as window_set_showborder and
// window_default. The result is left as the caller passed it.
GFX_BUILTIN(F_NoEffect) {}
// Answers window_get_visible, whose setter is F_NoEffect, so the window reports itself visible
// whatever a script has asked for.
GFX_BUILTIN(F_AlwaysOne)
{
    SetReal(result, 1);
}
// Counterpart for the border, icons, stay-on-top and sizeable getters. Their setters are
// F_NoEffect too, so a script that sets one of them to 1 still reads 0.
GFX_BUILTIN(F_AlwaysZero)
{
    SetReal(result, 0);
}
GFX_BUILTIN(F_WindowSetFullScreen)
{
    Window_SetFullScreen(ARG_FLAG(0));
}
GFX_BUILTIN(F_WindowGetFullScreen)
{
    SetReal(result, Window_GetFullScreen() ? 1 : 0);
}
GFX_BUILTIN(F_WindowSetCaption)
{
    // Numbers are not converted to text: a missing or non-string caption is reported as a
    // non-fatal error and the caption stays as it was.
    if (argc < 1 || !Value_IsString(args[0]))
    {
        Error_ReportRuntime("Illegal argument type, expected a string", false);
        return;
    }
    Window_SetCaption(args[0].str);
}
GFX_BUILTIN(F_WindowGetCaption)
{
    Value_SetString(result, Window_GetCaption());
}
GFX_BUILTIN(F_WindowSetCursor)
{
    Window_SetCursor(ARG_ROUND(0));
}
GFX_BUILTIN(F_WindowGetCursor)
{
    SetReal(result, Window_GetCursor());
}
GFX_BUILTIN(F_WindowSetColour)
{
    Window_SetColour(ARG_ROUND(0));
}
GFX_BUILTIN(F_WindowGetColour)
{
    SetReal(result, Window_GetColour());
}
// The four size limits truncate, while the position and size setters round: 640.9 is a limit of
// 640 here but a width of 641 in window_set_size.
GFX_BUILTIN(F_WindowSetMinWidth)
{
    Window_SetMinWidth(ARG_TRUNC(0));
}
GFX_BUILTIN(F_WindowSetMaxWidth)
{
    Window_SetMaxWidth(ARG_TRUNC(0));
}
GFX_BUILTIN(F_WindowSetMinHeight)
{
    Window_SetMinHeight(ARG_TRUNC(0));
}
GFX_BUILTIN(F_WindowSetMaxHeight)
{
    Window_SetMaxHeight(ARG_TRUNC(0));
}
GFX_BUILTIN(F_WindowSetPosition)
{
    Window_SetPosition(ARG_ROUND(0), ARG_ROUND(1));
}
GFX_BUILTIN(F_WindowSetSize)
{
    Window_SetSize(ARG_ROUND(0), ARG_ROUND(1));
}
GFX_BUILTIN(F_WindowSetRectangle)
{
    Window_SetRectangle(ARG_ROUND(0), ARG_ROUND(1), ARG_ROUND(2), ARG_ROUND(3));
}
GFX_BUILTIN(F_WindowCenter)
{
    Window_Center();
}
GFX_BUILTIN(F_WindowGetX)
{
    SetReal(result, Window_GetX());
}
GFX_BUILTIN(F_WindowGetY)
{
    SetReal(result, Window_GetY());
}
GFX_BUILTIN(F_WindowGetWidth)
{
    SetReal(result, Window_GetClientWidth());
}
GFX_BUILTIN(F_WindowGetHeight)
{
    SetReal(result, Window_GetClientHeight());
}
GFX_BUILTIN(F_WindowGetVisibleRects)
{
    double* rects = nullptr;
    // Fills rects with eight reals for each rectangle counted. The input coordinates stay in
    // double precision, unlike the rounded arguments of the neighbouring handlers.
    const int count = Window_GetVisibleRects(ARG_REAL(0), ARG_REAL(1), ARG_REAL(2), ARG_REAL(3), &rects);
    // The result is one flat row, not a row per rectangle: two rectangles give 16 reals, with the
    // second starting at index 8.
    Value_MakeRealArrayFrom(result, 8 * count, rects);
    // The buffer is this handler's to release, and it must outlive the copy made on the line
    // above.
    MemoryManager_Free(rects);
}
GFX_BUILTIN(F_WindowMouseGetX)
{
    SetReal(result, Window_GetMouseX());
}
GFX_BUILTIN(F_WindowMouseGetY)
{
    SetReal(result, Window_GetMouseY());
}
GFX_BUILTIN(F_WindowMouseSet)
{
    Window_SetMouse(ARG_ROUND(0), ARG_ROUND(1));
}
// The argument is the view number, rounded to the nearest integer and passed on without a range
// test here.
GFX_BUILTIN(F_WindowViewMouseGetX)
{
    SetReal(result, Window_GetViewMouseX(ARG_ROUND(0)));
}
GFX_BUILTIN(F_WindowViewMouseGetY)
{
    SetReal(result, Window_GetViewMouseY(ARG_ROUND(0)));
}
// Takes no view number, unlike window_view_mouse_get_x, and always asks about device 0.
GFX_BUILTIN(F_WindowViewsMouseGetX)
{
    SetReal(result, Window_GetDeviceMouseRoomX(0));
}
GFX_BUILTIN(F_WindowViewsMouseGetY)
{
    SetReal(result, Window_GetDeviceMouseRoomY(0));
}
GFX_BUILTIN(F_ScreenSave)
{
    const char* name = SaveName(argc, args, 0, "Trying to save screen to empty image file name.");
    if (!name) return;
    // The rectangle is the whole drawing area, so the clipping that F_ScreenSavePart needs is not
    // repeated here.
    SaveScreenRect(name, 0, 0, g_Graphics.drawWidth, g_Graphics.drawHeight);
}
GFX_BUILTIN(F_ScreenSavePart)
{
    const char* name = SaveName(argc, args, 0, "Trying to save screen to empty image file name.");
    // A bad name ends the call after its message, before the rectangle is looked at.
    if (!name) return;
    // Arguments left out by a direct call read as 0, which gives an empty rectangle and so no
    // file.
    int x = ARG_ROUND(1), y = ARG_ROUND(2), w = ARG_ROUND(3), h = ARG_ROUND(4);
    // Clipped to the back buffer in 64 bits: rounding gives -2147483648 for reals out of range.
    int64_t cx = x, cy = y, cw = w, ch = h;
    // The part left of the edge is taken off the width before the origin moves to 0; in the other
    // order the width would not shrink. For example, x = -10 with w = 100 becomes x = 0 with w =
    // 90.
    if (cx < 0) cw += cx, cx = 0;
    if (cy < 0) ch += cy, cy = 0;
    // Trims the right side: on a 640-pixel-wide buffer, x = 600 with w = 100 leaves 40. A
    // rectangle starting beyond the edge gets a negative width, -60 for x = 700, which the test
    // below rejects.
    if (cx + cw > g_Graphics.drawWidth) cw = g_Graphics.drawWidth - cx;
    if (cy + ch > g_Graphics.drawHeight) ch = g_Graphics.drawHeight - cy;
    // Nothing visible remains, so the call ends without a file and without an error. This also
    // covers zero and negative sizes given by the script.
    if (cw < 1 || ch < 1) return;
    // Narrowing back to int loses nothing: after clipping, the origin is at least 0, the size at
    // least 1, and their sum no larger than the buffer.
    SaveScreenRect(name, int(cx), int(cy), int(cw), int(ch));
}
} // namespace

// The array is sized by kGfxDisplayCount, so an extra row fails to compile, but a missing one
// would leave a zeroed entry with a null name for AddFamily to register. Change the count, and the
// total of 282 in the header, together with the rows. The color and colour spellings are separate
// rows that share a handler.
const GraphicsBuiltin kGfxDisplayBuiltins[kGfxDisplayCount] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"window_set_visible", F_NoEffect, 1},
    {"window_get_visible", F_AlwaysOne, 0},
    {"window_set_fullscreen", F_WindowSetFullScreen, 1},
    {"window_get_fullscreen", F_WindowGetFullScreen, 0},
    {"window_set_showborder", F_NoEffect, 1},
    {"window_get_showborder", F_AlwaysZero, 0},
    {"window_set_showicons", F_NoEffect, 1},
    {"window_get_showicons", F_AlwaysZero, 0},
    {"window_set_stayontop", F_NoEffect, 1},
    {"window_get_stayontop", F_AlwaysZero, 0},
    {"window_set_sizeable", F_NoEffect, 1},
    {"window_get_sizeable", F_AlwaysZero, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_NoEffect, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_NoEffect, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_NoEffect, 2},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

// --- Registration -------------------------------------------------------------------------------

namespace
{
// Trusts count to match the table, which is why each family pairs its array with its own constant.
void AddFamily(const GraphicsBuiltin* table, int count)
{
    for (int i = 0; i < count; ++i)
        Code_Function_Add(table[i].name, table[i].handler, table[i].argCount);
}
} // namespace

void GraphicsFunctions_Register()
{
    // The order of these calls is the registration order of the group: the display family takes
    // the first 60 places, shapes the next 70, and so on. Inserting or moving a family shifts the
    // place of every built-in after it.
    AddFamily(kGfxDisplayBuiltins, kGfxDisplayCount);
    AddFamily(kGfxShapeBuiltins, kGfxShapeCount);
    AddFamily(kGfxTextureBuiltins, kGfxTextureCount);
    AddFamily(kGfxTextBuiltins, kGfxTextCount);
    AddFamily(kGfxSpriteBuiltins, kGfxSpriteCount);
    // A family of a single entry, kept apart from the textures so that it is registered between
    // the sprites and the tiles.
    AddFamily(kGfxCornerIdBuiltins, kGfxCornerIdCount);
    AddFamily(kGfxTileBuiltins, kGfxTileCount);
    AddFamily(kGfxSurfaceBuiltins, kGfxSurfaceCount);
    AddFamily(kGfxSkeletonBuiltins, kGfxSkeletonCount);
    AddFamily(kGfxVectorAABuiltins, kGfxVectorAACount);
}
