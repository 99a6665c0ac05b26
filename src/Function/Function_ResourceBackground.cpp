// Function_ResourceBackground: the built-ins that query, create, change, save and delete
// backgrounds and fonts. Each converts its arguments and calls one operation of the background or
// font table. The creating background rows take one more argument, the preload flag, when the
// game data has the older header (format 700).
// Depends on: Background_Main, Font_Main, the PNG writer.
#include "Function/Function_Graphics.h"
#include "Function/Function_Resource.h"
#include "Function/Function_ResourceArgs.h"

#include "Background/Background_Main.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Image.h"
#include "Runner/Runner_Form.h"
#include "Sprite/Sprite_Main.h"

#include <vector>

namespace
{
// Shared path for the error reports of the handlers. The code around each call expects control to
// come back, so a handler that must stop returns by itself, and one with a fallback result sets
// that before reporting.
void Report(const char* message)
{
    Error_ReportRuntime(message, false);
}

// Read afresh on each call: format 700 gives true, 800 gives false. Registration uses it to pick
// argument counts and the handlers use it to decide whether to read the preload argument, so the
// format has to be known before registration and must not cross 800 afterwards. Otherwise a
// handler could read an argument its registered count does not cover.
bool OlderFormat()
{
    return GameLoad.dataFormat < 800;
}

// ---- Background queries -------------------------------------------------------------------------

RESOURCE_BUILTIN(F_BackgroundExists)
{
    Value_SetReal(result, Background_Exists(ARG_INT(0)) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_BackgroundGetName)
{
    Value_SetString(result, Background_GetName(ARG_INT(0)));
}

// One handler body for the numeric properties. The property getter is a template argument, so each
// instantiation is a plain handler of its own that can stand in a registration table.
template <double (*Get)(const CBackground&)> RESOURCE_BUILTIN(F_BackgroundGet)
{
    const CBackground* b = Background_Data(ARG_INT(0));
    // The getter runs only when the pointer is non-null and the index exists; in any other case
    // the script gets -1.
    Value_SetReal(result, b && Background_Exists(ARG_INT(0)) ? Get(*b) : -1.0);
}
// These adapters give getters of different return types the one signature the template parameter
// accepts, converting each value to double.
double WidthOf(const CBackground& b) { return b.GetWidth(); }
double HeightOf(const CBackground& b) { return b.GetHeight(); }
double TransparentOf(const CBackground& b) { return b.GetTransparent(); }
double SmoothOf(const CBackground& b) { return b.GetSmooth(); }
double PreloadOf(const CBackground& b) { return b.GetPreload(); }

// ---- Background operations ----------------------------------------------------------------------

RESOURCE_BUILTIN(F_BackgroundSetAlphaFromBackground)
{
    const int32_t index = ARG_INT(0), source = ARG_INT(1);
    // Both entries are checked before either pointer is dereferenced. If one is missing, nothing
    // is changed and nothing is reported.
    if (Background_Exists(index) && Background_Exists(source))
        Background_Data(index)->SetAlphaFrom(*Background_Data(source));
}

RESOURCE_BUILTIN(F_BackgroundDelete)
{
    // The failure value goes in first, so the reporting branch needs no result of its own.
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Background_Exists(index))
        Report("Trying to delete non-existing background.");
    else
        Value_SetReal(result, Background_Delete(index) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_BackgroundDuplicate)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    // Unlike deletion, success is not folded to 1 or 0: the number returned by
    // Background_Duplicate is passed on as it is.
    if (!Background_Exists(index))
        Report("Trying to duplicate non-existing background.");
    else
        Value_SetReal(result, Background_Duplicate(index));
}

RESOURCE_BUILTIN(F_BackgroundAssign)
{
    // Neither index is checked here; the report depends wholly on what Background_Assign returns,
    // and result is not written on either path.
    if (!Background_Assign(ARG_INT(0), ARG_INT(1))) Report("Error assigning a background.");
}

RESOURCE_BUILTIN(F_BackgroundSave)
{
    const int32_t index = ARG_INT(0);
    const char* name = ARG_TEXT(1);
    if (!Background_Exists(index))
    {
        Report("Trying to save non-existing background bitmap.");
        return;
    }
    // The null test must come before the dereference. Both a missing and an empty name stop the
    // save here.
    if (!name || !*name)
    {
        Report("Trying to save background bitmap to empty image file name.");
        return;
    }
    // Dereferencing the entry relies on the existence check above. An existing background may
    // still have no usable bitmap, and that case goes to the debug console, not to the error
    // report.
    const CBitmap32* bitmap = Background_Data(index)->bitmap;
    if (!bitmap || !bitmap->IsValid())
    {
        DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // Written at the bitmap's own size (the writer takes red, green, blue, alpha bytes).
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // The pixels are copied because the channel swap below works in place and would otherwise
    // alter the background itself. The size_t cast makes the product a size_t one: 50000 by 50000
    // is 2500000000, more than a 32-bit int can hold.
    std::vector<uint32_t> pixels(bitmap->GetPixels(), bitmap->GetPixels() + size_t(w) * h);
    Graphics_SwapRedBlue(pixels.data(), w, h);
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels.data()), w, h);
}

// The creating rows: the older format passes the preload flag last, the newer one preloads
// images and colours and not captures.
RESOURCE_BUILTIN(F_BackgroundCreateColour)
{
    // The entry is added first because CreateColour fills an existing one; its index then becomes
    // the result.
    const int32_t index = Background_AddEmpty();
    // The conditional keeps argument 3 unread in the newer format, where the function is
    // registered with only three arguments, 0 to 2.
    const bool preload = OlderFormat() ? ARG_GT(3) : true;
    Background_Data(index)->CreateColour(ARG_INT(0), ARG_INT(1), uint32_t(ARG_INT(2)), preload);
    Value_SetReal(result, index);
}

RESOURCE_BUILTIN(F_BackgroundCreateGradient)
{
    const int32_t index = Background_AddEmpty();
    // Two colours and a further integer come before the flag, so it sits at argument 5 here
    // instead of 3.
    const bool preload = OlderFormat() ? ARG_GT(5) : true;
    Background_Data(index)->CreateGradient(ARG_INT(0), ARG_INT(1), uint32_t(ARG_INT(2)), uint32_t(ARG_INT(3)),
                                           ARG_INT(4), preload);
    Value_SetReal(result, index);
}

RESOURCE_BUILTIN(F_BackgroundCreateFromScreen)
{
    const bool transparent = ARG_GT(4), older = OlderFormat();
    // The && stops argument 6 from being read in the newer format. For an opaque capture, format
    // 700 passes the script's flag and then false, while format 800 passes false and then true; a
    // transparent capture always ends with false.
    Value_SetReal(result, Background_CreateFromScreen(ARG_INT(0), ARG_INT(1), ARG_INT(2), ARG_INT(3), transparent,
                                                      ARG_GT(5), older && ARG_GT(6), !older && !transparent));
}

RESOURCE_BUILTIN(F_BackgroundCreateFromSurface)
{
    // One more leading integer than the screen capture, so each later argument moves up by one.
    // The last value passed depends on transparency alone, not on the format.
    const bool transparent = ARG_GT(5);
    Value_SetReal(result,
                  Background_CreateFromSurface(ARG_INT(0), ARG_INT(1), ARG_INT(2), ARG_INT(3), ARG_INT(4), transparent,
                                               ARG_GT(6), OlderFormat() && ARG_GT(7), !transparent));
}

RESOURCE_BUILTIN(F_BackgroundAdd)
{
    // With no name the result stays -1. The replacing handler starts from 0 instead, because its
    // result is a success flag and not the number from the table operation.
    Value_SetReal(result, -1.0);
    const char* name = ARG_TEXT(0);
    const bool preload = OlderFormat() ? ARG_GT(3) : true;
    // Only a null name is stopped here; an empty one is still handed to Background_Add, unlike in
    // the saving handler.
    if (name) Value_SetReal(result, Background_Add(name, ARG_GE(1), ARG_GE(2), preload));
}

RESOURCE_BUILTIN(F_BackgroundReplace)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Background_Exists(index))
    {
        Report("Trying to replace non-existing background.");
        return;
    }
    const char* name = ARG_TEXT(1);
    // The background index takes argument 0, so the name, the two flags and the preload flag each
    // sit one place later than in F_BackgroundAdd.
    const bool preload = OlderFormat() ? ARG_GT(4) : true;
    if (name) Value_SetReal(result, Background_Replace(index, name, ARG_GE(2), ARG_GE(3), preload) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_BackgroundAddAlpha)
{
    Value_SetReal(result, -1.0);
    const char* name = ARG_TEXT(0);
    // No preload argument is read here, so the handler does not depend on the format.
    if (name) Value_SetReal(result, Background_AddAlpha(name, ARG_GE(1)));
}

RESOURCE_BUILTIN(F_BackgroundReplaceAlpha)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Background_Exists(index))
    {
        Report("Trying to replace non-existing background.");
        return;
    }
    const char* name = ARG_TEXT(1);
    if (name) Value_SetReal(result, Background_ReplaceAlpha(index, name, ARG_GE(2)) ? 1.0 : 0.0);
}

// Reads no arguments, so one handler can serve rows with different argument counts.
RESOURCE_BUILTIN(F_Unsupported)
{
    DebugConsole->Output("unsupported function\n");
    Value_SetReal(result, -1.0);
}

// ---- Fonts --------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_FontExists)
{
    Value_SetReal(result, Font_Exists(ARG_INT(0)) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_FontGetName)
{
    Value_SetString(result, Font_GetName(ARG_INT(0)));
}

RESOURCE_BUILTIN(F_FontGetFontName)
{
    const CFontVN* f = Font_Data(ARG_INT(0));
    // When Font_Data gives no font, a null pointer is passed on as the string.
    Value_SetString(result, f ? f->GetFontName() : nullptr);
}

template <double (*Get)(const CFontVN&)> RESOURCE_BUILTIN(F_FontGet)
{
    const CFontVN* f = Font_Data(ARG_INT(0));
    // Only the pointer is tested, without the separate existence check of the background version,
    // so -1 depends on Font_Data returning null.
    Value_SetReal(result, f ? Get(*f) : -1.0);
}
double SizeOf(const CFontVN& f) { return f.GetSize(); }
double BoldOf(const CFontVN& f) { return f.GetBold(); }
double ItalicOf(const CFontVN& f) { return f.GetItalic(); }
double FirstOf(const CFontVN& f) { return f.GetFirst(); }
double LastOf(const CFontVN& f) { return f.GetLast(); }

RESOURCE_BUILTIN(F_FontAdd)
{
    // No checks are made here; the arguments go straight to Font_Add and its return value becomes
    // the result.
    Value_SetReal(result, Font_Add(ARG_TEXT(0), ARG_INT(1), ARG_GE(2), ARG_GE(3), ARG_INT(4), ARG_INT(5)));
}

// The check of the two sprite-font additions: result 0, and a report when the sprite is missing.
bool FontSpriteExists(Value& result, int32_t sprite)
{
    // Written on both outcomes, so a caller only has to overwrite it after a true return.
    Value_SetReal(result, 0.0);
    if (Sprite_Exists(sprite)) return true;
    Report("Trying to create font from non-existing sprite.");
    return false;
}

RESOURCE_BUILTIN(F_FontAddSprite)
{
    const int32_t sprite = ARG_INT(0);
    if (FontSpriteExists(result, sprite))
        Value_SetReal(result, Font_AddSprite(sprite, ARG_INT(1), ARG_GE(2), ARG_INT(3)));
}

RESOURCE_BUILTIN(F_FontAddSpriteExt)
{
    const int32_t sprite = ARG_INT(0);
    // Same flow as F_FontAddSprite, but argument 1 is read as text instead of as an integer.
    if (FontSpriteExists(result, sprite))
        Value_SetReal(result, Font_AddSpriteExt(sprite, ARG_TEXT(1), ARG_GE(2), ARG_INT(3)));
}

RESOURCE_BUILTIN(F_FontReplace)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Font_Exists(index))
        Report("Trying to replace non-existing font.");
    else
        Value_SetReal(result,
                      Font_Replace(index, ARG_TEXT(1), ARG_INT(2), ARG_GE(3), ARG_GE(4), ARG_INT(5), ARG_INT(6)) ? 1.0
                                                                                                               : 0.0);
}

// The checks of the two sprite-font replacements; true when both the font and the sprite exist.
bool FontAndSprite(int32_t font, int32_t sprite)
{
    // The font is checked first, so when both are missing only the font is reported.
    if (!Font_Exists(font))
        Report("Trying to replace non-existing font.");
    else if (!Sprite_Exists(sprite))
        Report("Trying to replace font from non-existing sprite.");
    else
        return true;
    return false;
}

RESOURCE_BUILTIN(F_FontReplaceSprite)
{
    // FontAndSprite does not touch result, so the failure value has to be set here before the
    // check.
    Value_SetReal(result, 0.0);
    if (FontAndSprite(ARG_INT(0), ARG_INT(1)))
        Value_SetReal(result, Font_ReplaceSprite(ARG_INT(0), ARG_INT(1), ARG_INT(2), ARG_GE(3), ARG_INT(4)) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_FontReplaceSpriteExt)
{
    Value_SetReal(result, 0.0);
    if (FontAndSprite(ARG_INT(0), ARG_INT(1)))
        Value_SetReal(result,
                      Font_ReplaceSpriteExt(ARG_INT(0), ARG_INT(1), ARG_TEXT(2), ARG_GE(3), ARG_INT(4)) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_FontDelete)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Font_Exists(index))
        Report("Trying to delete non-existing font.");
    else
        Value_SetReal(result, Font_Delete(index) ? 1.0 : 0.0);
}

// ---- Registration -------------------------------------------------------------------------------

const ResourceBuiltin kBackgroundFirst[] = {
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGet<WidthOf>, 1},
    {"background_get_height", F_BackgroundGet<HeightOf>, 1},
    {"background_get_transparent", F_BackgroundGet<TransparentOf>, 1},
    {"background_get_smooth", F_BackgroundGet<SmoothOf>, 1},
    {"background_get_preload", F_BackgroundGet<PreloadOf>, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
};

// The creating rows; argument counts of the older format, then of the newer one.
struct CreateRow
{
    const char* name;
    BuiltinHandler handler;
    // In each row the older count is one higher, and the extra argument is the preload flag, whose
    // index equals args800. For background_create_gradient the counts are 6 and 5, and its handler
    // reads the flag at index 5.
    int32_t args700, args800;
};
// background_replace belongs here although it creates no entry, because its count also varies with
// the preload flag.
const CreateRow kBackgroundCreate[] = {
    {"background_create_color", F_BackgroundCreateColour, 4, 3},
    {"background_create_colour", F_BackgroundCreateColour, 4, 3},
    {"background_replace", F_BackgroundReplace, 5, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 7, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 8, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 6, 5},
    {"background_add", F_BackgroundAdd, 4, 3},
};

// These two names are registered only below format 800; from 800 on, the two unsupported rows
// below take their place.
const ResourceBuiltin kBackgroundAlpha700[] = {
    {"background_add_alpha", F_BackgroundAddAlpha, 2},
    {"background_replace_alpha", F_BackgroundReplaceAlpha, 3},
};
const ResourceBuiltin kBackgroundUnsupported800[] = {
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
};

const ResourceBuiltin kBackgroundLast[] = {
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};

// Each count must cover the highest argument index its handler reads: F_FontReplace reads 0 to 6,
// so its row says 7.
const ResourceBuiltin kFonts[] = {
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGet<SizeOf>, 1},
    {"font_get_bold", F_FontGet<BoldOf>, 1},
    {"font_get_italic", F_FontGet<ItalicOf>, 1},
    {"font_get_first", F_FontGet<FirstOf>, 1},
    {"font_get_last", F_FontGet<LastOf>, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

// Taking the array by reference lets the compiler deduce the row count, 16 for kFonts for example,
// so adding a row needs no change elsewhere. A plain pointer would not compile here.
template <size_t N> void RegisterRows(const ResourceBuiltin (&rows)[N])
{
    Resource_RegisterRows(rows, int(N));
}
} // namespace

// The background rows, the legacy sound rows, then the font rows.
void ResourceBackgroundsFonts_Register()
{
    RegisterRows(kBackgroundFirst);
    // These rows carry two counts and so cannot go through RegisterRows; the count for the loaded
    // format is chosen here, once, at registration.
    for (const CreateRow& row : kBackgroundCreate)
        Code_Function_Add(row.name, row.handler, OlderFormat() ? row.args700 : row.args800);
    if (OlderFormat())
        RegisterRows(kBackgroundAlpha700);
    else
        RegisterRows(kBackgroundUnsupported800);
    RegisterRows(kBackgroundLast);
    ResourceSounds_Register();
    RegisterRows(kFonts);
}
