// Font_Text: the text layer every drawing area calls. It holds the text state (current font,
// horizontal and vertical alignment), the built-in font used when no font is set, the line
// splitter with its word wrap, and the measuring and drawing of whole texts in the current font
// with the draw colour and alpha (or given gradient colours).
//
// Text is UTF-8. A "#" starts a new line and "\#" is a literal "#"; CR (and LF when no wrap width
// is given) break lines. Separation and wrap width below 0 mean "not given": the font's line
// height and no wrapping. Coordinates are room pixels, angles degrees counter-clockwise, colours
// 0x00BBGGRR, alpha 0..1. Depends on the font table (Font_Main), the textured-quad emitters and
// the drawing state. Main thread only.
#pragma once
#include <cstdint>

class CFontVN;

// A wrap width at or above this never wraps.
constexpr int32_t TEXT_NO_WRAP = 10000000;

enum : int32_t
{
    TEXT_HALIGN_LEFT = 0,
    TEXT_HALIGN_CENTRE = 1,
    TEXT_HALIGN_RIGHT = 2,
    TEXT_VALIGN_TOP = 0,
    TEXT_VALIGN_MIDDLE = 1,
    TEXT_VALIGN_BOTTOM = 2
};

// Selects font `index`; an index that names no font selects the built-in font (-1).
void Text_SetFont(int32_t index);
// The current font index, -1 for the built-in font.
int32_t Text_GetFont();
// 1 and 2 are kept; every other value gives 0.
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();

// Makes the built-in font when it does not exist yet (wraps the built-in glyph sheet).
void Text_InitBuiltinFont();
// The built-in font (made on first use); owned by the text layer until Text_Quit.
CFontVN* Text_GetBuiltinFont();
// The font that the next operation uses: the current font when it still exists, else the
// built-in font. Never null.
CFontVN* Text_GetOperationFont();

// Number of 16-bit units before the terminating 0 (0 for null).
int32_t Text_Length(const uint16_t* text);

// The lines of one text: `count` starts into one owned UTF-16 buffer, each line ended by a 0.
// Free with Text_FreeLines.
struct TextLines
{
    uint16_t** starts = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    uint16_t* buffer = nullptr;
    char* scratch = nullptr; // the text's copy with its line marks turned into breaks
};
// Splits `text` (UTF-8) into lines, wrapping at `wrapWidth` pixels of `font`'s advances (below 0:
// no wrap). Null text gives no lines. `lines` is empty, freed, or holds an earlier split, whose
// blocks it reuses.
void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines, CFontVN* font);
void Text_FreeLines(TextLines* lines);

// Width of the widest line in unscaled glyph advances (separation unused).
int32_t Text_Width(const char* text, int32_t separation, int32_t wrapWidth);
// Line height + separation x (lines - 1); 0 for no lines.
int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth);

// Draw in the draw colour and alpha with the current alignments.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                          float xscale, float yscale, float angle);
// c1 .. c4: top-left, top-right, bottom-right, bottom-left ends of the gradient.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, double alpha);

// Game end: forgets the built-in font, both alignments 0, current font -1, draw colour black with
// alpha 1. (Declared with the other shutdown steps in Font_Startup.h as well.)
void Text_Quit();
