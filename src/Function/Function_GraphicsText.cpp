// Function_GraphicsText: the text built-ins (font and alignment, measuring, plain, wrapped,
// transformed and gradient drawing) and the font texture members of the texture family. All
// layout and drawing is the text layer's; the members convert their arguments and turn any value
// into text (a String as it is, anything else as its value text).
// Conversions: separation and wrap width of the _ext forms pass through single precision and are
// rounded (below 0: the defaults); fonts and alignments pass through single precision and are
// floored; colours round; scales and the angle go on as floats.
// Depends on: Font_Text (text layer), Font_Main and Font_Class (font textures), the texture
// handles and Code_Value (value text).
#include "Function/Function_Graphics.h"

#include "Code/Code_Error.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Font/Font_Text.h"
#include "Graphics/Graphics_Builtins.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr int32_t kDefault = -1; // separation or wrap width not given
constexpr int32_t kTextBufferStart = 1024;

// The text of a drawing or measuring argument: a String's own text, else the value text in a
// buffer this object owns for the call.
class ArgText
{
  public:
    ArgText(int argc, const Value* args, int k)
    {
        if (k < argc && Value_IsString(args[k]))
        {
            m_text = args[k].str ? args[k].str : "";
            return;
        }
        const Value v = k < argc ? args[k] : Value_MakeUndefined();
        int32_t capacity = kTextBufferStart;
        char* start = static_cast<char*>(MM_Alloc(size_t(capacity), true));
        char* position = start;
        const ValueTextMade made = Value_ToText(&position, &start, &capacity, v);
        m_owned = start;
        // Stopped by a quit signal: nothing to draw or measure (the script is left after the call).
        if (made == ValueTextMade::Whole) m_text = start;
        else if (made == ValueTextMade::TooLong) Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    }
    ~ArgText()
    {
        if (m_owned) MemoryManager_Free(m_owned);
    }
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    const char* Get() const { return m_text; }

  private:
    const char* m_text = "";
    char* m_owned = nullptr;
};

void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

GFX_BUILTIN(F_DrawSetFont)
{
    Text_SetFont(ARG_FLOORF(0));
}
GFX_BUILTIN(F_DrawSetHAlign)
{
    Text_SetHAlign(ARG_FLOORF(0));
}
GFX_BUILTIN(F_DrawSetVAlign)
{
    Text_SetVAlign(ARG_FLOORF(0));
}
GFX_BUILTIN(F_StringWidth)
{
    ArgText text(argc, args, 0);
    SetReal(result, Text_Width(text.Get(), kDefault, kDefault));
}
GFX_BUILTIN(F_StringHeight)
{
    ArgText text(argc, args, 0);
    SetReal(result, Text_Height(text.Get(), kDefault, kDefault));
}
GFX_BUILTIN(F_StringWidthExt)
{
    ArgText text(argc, args, 0);
    SetReal(result, Text_Width(text.Get(), ARG_ROUNDF(1), ARG_ROUNDF(2)));
}
GFX_BUILTIN(F_StringHeightExt)
{
    ArgText text(argc, args, 0);
    SetReal(result, Text_Height(text.Get(), ARG_ROUNDF(1), ARG_ROUNDF(2)));
}
GFX_BUILTIN(F_DrawText)
{
    ArgText text(argc, args, 2);
    Text_Draw(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), kDefault, kDefault);
}
GFX_BUILTIN(F_DrawTextExt)
{
    ArgText text(argc, args, 2);
    Text_Draw(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), ARG_ROUNDF(3), ARG_ROUNDF(4));
}
GFX_BUILTIN(F_DrawTextTransformed)
{
    ArgText text(argc, args, 2);
    Text_DrawTransformed(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), kDefault, kDefault, ARG_FLOAT(3),
                         ARG_FLOAT(4), ARG_FLOAT(5));
}
GFX_BUILTIN(F_DrawTextExtTransformed)
{
    ArgText text(argc, args, 2);
    Text_DrawTransformed(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), ARG_ROUNDF(3), ARG_ROUNDF(4), ARG_FLOAT(5),
                         ARG_FLOAT(6), ARG_FLOAT(7));
}
GFX_BUILTIN(F_DrawTextColour)
{
    ArgText text(argc, args, 2);
    Text_DrawColour(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), kDefault, kDefault, ARG_COLOUR(3), ARG_COLOUR(4),
                    ARG_COLOUR(5), ARG_COLOUR(6), ARG_REAL(7));
}
GFX_BUILTIN(F_DrawTextTransformedColour)
{
    ArgText text(argc, args, 2);
    Text_DrawTransformedColour(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), kDefault, kDefault, ARG_FLOAT(3),
                               ARG_FLOAT(4), ARG_FLOAT(5), ARG_COLOUR(6), ARG_COLOUR(7), ARG_COLOUR(8),
                               ARG_COLOUR(9), ARG_REAL(10));
}
GFX_BUILTIN(F_DrawTextExtColour)
{
    ArgText text(argc, args, 2);
    Text_DrawColour(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), ARG_ROUNDF(3), ARG_ROUNDF(4), ARG_COLOUR(5),
                    ARG_COLOUR(6), ARG_COLOUR(7), ARG_COLOUR(8), ARG_REAL(9));
}
GFX_BUILTIN(F_DrawTextExtTransformedColour)
{
    ArgText text(argc, args, 2);
    Text_DrawTransformedColour(ARG_FLOAT(0), ARG_FLOAT(1), text.Get(), ARG_ROUNDF(3), ARG_ROUNDF(4),
                               ARG_FLOAT(5), ARG_FLOAT(6), ARG_FLOAT(7), ARG_COLOUR(8), ARG_COLOUR(9),
                               ARG_COLOUR(10), ARG_COLOUR(11), ARG_REAL(12));
}

} // namespace

// The font of argument 0 (floored); null after the message when the index names none.
static CFontVN* FontArg(int argc, const Value* args)
{
    CFontVN* font = Font_Data(Real_TruncToInt32OrMin(std::floor(Gfx_Real(argc, args, 0))));
    if (!font) Error_ReportRuntime("trying to get texture from non-existing font", false);
    return font;
}

// A missing font answers Undefined (set first: the interpreters hand in a Real 0).
GFX_BUILTIN(F_FontGetUVs)
{
    Value_SetUndefined(result);
    CFontVN* font = FontArg(argc, args);
    if (!font) return;
    double uvs[4];
    TextureHandle_GetUVs(font->GetTexturePageEntry(), uvs);
    Value_MakeRealArrayFrom(result, 4, uvs);
}

GFX_BUILTIN(F_FontGetTexture)
{
    Value_SetUndefined(result);
    CFontVN* font = FontArg(argc, args);
    if (!font) return;
    Value_SetPtr(result, reinterpret_cast<void*>(intptr_t(font->GetTexturePageEntry())));
}

void DrawSetFont(int32_t font)
{
    Text_SetFont(font);
}

void DrawSetHAlign(int32_t align)
{
    Text_SetHAlign(align);
}

void DrawSetVAlign(int32_t align)
{
    Text_SetVAlign(align);
}

const GraphicsBuiltin kGfxTextBuiltins[kGfxTextCount] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};
