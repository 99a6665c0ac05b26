// The text layer: text state, the built-in font, line splitting with word wrap, and measuring and
// drawing whole texts.
#include "Font/Font_Text.h"

#include "Base/Base_Common.h"
#include "Base/Base_UTF8.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_BuiltinFont.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// State that lasts from one text call to the next. A font of -1 selects the built-in font, and a
// builtinPage of -1 means no page is wrapped yet.
struct TextState
{
    int32_t font = -1;
    int32_t hAlign = 0;
    int32_t vAlign = 0;
    CFontVN* builtin = nullptr;
    int32_t builtinPage = -1;
};
TextState s;

constexpr float kPi = 3.1415927f;
constexpr uint16_t CR = 13, LF = 10, SPACE = 32;

// Capacity grows 0, 8, 16, 32 and so on. The stored pointers point into the text buffer, so they
// hold only while that buffer is neither reallocated nor freed.
void AppendLine(TextLines* lines, uint16_t* start)
{
    if (lines->count >= lines->capacity)
    {
        lines->capacity = lines->capacity ? lines->capacity * 2 : 8;
        lines->starts =
            static_cast<uint16_t**>(MM_Realloc(lines->starts, sizeof(uint16_t*) * size_t(lines->capacity)));
    }
    lines->starts[lines->count++] = start;
}

// Lines end at CR or LF; the second half of a CR LF or LF CR pair stays at the start of the next
// line (it draws only when the font has a glyph for it).
void SplitUnwrapped(uint16_t* buf, int32_t n, TextLines* lines)
{
    int32_t pos = 0, start = 0;
    uint16_t last = buf[0];
    // A break at the very end adds no empty line: for "a" CR, start moves to n after the first
    // line and the loop ends. Empty text gives no lines.
    while (start < n)
    {
        while (pos < n && buf[pos] != CR && buf[pos] != LF)
        {
            ++pos;
            last = buf[pos];
        }
        // At the start of a line, last still holds the break that ended the line before. For a CR
        // LF b, the CR ends "a", then the LF is stepped over here, so the pair breaks once and the
        // second line is LF b.
        if ((last == LF && buf[pos] == CR) || (last == CR && buf[pos] == LF))
        {
            ++pos;
            continue;
        }
        last = buf[pos];
        // At the end of the text pos equals n, so this writes the unit past the last character;
        // the buffer must hold n + 1 units.
        buf[pos] = 0;
        AppendLine(lines, buf + start);
        start = pos = pos + 1;
    }
}

// Only CR breaks a line here; LF is an ordinary character. Lines break at the last space that
// keeps them within `wrap` pixels; a word longer than a line stays whole.
void SplitWrapped(uint16_t* buf, int32_t n, int32_t wrap, TextLines* lines, CFontVN* font)
{
    int32_t pos = 0, start = 0;
    while (start < n)
    {
        // Only pos moves, not start: leading spaces stay in the line, but their advances do not
        // count towards the wrap width. The 0 at buf[n] stops the loop.
        while (buf[pos] == SPACE)
            ++pos;
        int32_t sum = 0;
        // Example with advances of 8, wrap 36 and "aa bb cc": the sum reaches 40 on the fifth
        // character, so pos steps back from 5 to 4, inside "bb". The search below finds the space
        // at 2, and the line is "aa". With wrap 40 the sum fits exactly, pos stays on the space at
        // 5, and the line is "aa bb".
        while (pos < n && sum < wrap && buf[pos] != CR)
        {
            sum += font->GlyphAdvance(buf[pos]);
            ++pos;
        }
        if (sum > wrap) --pos;
        // This has to come before the test for an empty advance below: a CR at the start of a line
        // is a blank line to keep, not the end of the layout.
        if (buf[pos] == CR)
        {
            buf[pos] = 0;
            AppendLine(lines, buf + start);
            start = pos = pos + 1;
            continue;
        }
        // Not even one character fits (wrap width 0, or a first character wider than the line):
        // the layout ends here.
        if (pos == start) break;

        bool wholeWord = false;
        // At the end of the text or on a space, the line already ends between words and needs no
        // search backwards.
        if (pos < n && buf[pos] != SPACE)
        {
            int32_t p = pos - 1;
            while (p >= start && buf[p] != SPACE)
                --p;
            if (p >= start)
                pos = p;
            else
            {
                pos = start;
                wholeWord = true;
            }
        }
        if (!wholeWord && pos > start)
        {
            // Spaces before the break are cut from the line. The 0 replaces the first space of the
            // run, and any further ones open the next line.
            while (pos > start && buf[pos - 1] == SPACE)
                --pos;
            if (pos != start)
            {
                buf[pos] = 0;
                AppendLine(lines, buf + start);
            }
            start = pos = pos + 1;
            continue;
        }
        // Reached when the first word is too long, or when the only space found is the line's
        // first character. In the second case nothing is appended and start moves past that space,
        // so the rest is tried again.
        pos = start;
        while (pos < n && buf[pos] != SPACE)
            ++pos;
        if (pos != start)
        {
            buf[pos] = 0;
            AppendLine(lines, buf + start);
        }
        start = pos = pos + 1;
    }
}

// The blocks of the last layout's lines, kept for the next: a game draws and measures its texts
// every frame. Not those of a text past kKeptTextBytes.
TextLines g_keptLines;
constexpr size_t kKeptTextBytes = 16 * 1024;

// One measuring or drawing operation: the font and the lines of the text.
struct Layout
{
    CFontVN* font;
    TextLines lines;
    // Takes the kept blocks and leaves the global empty, so a second layout alive at the same time
    // gets blocks of its own. The font is looked up once, so splitting, measuring and drawing
    // agree on it.
    Layout(const char* text, int32_t wrap) : font(Text_GetOperationFont()), lines(std::exchange(g_keptLines, TextLines()))
    {
        Text_SplitLines(text, wrap, &lines, font);
    }
    ~Layout()
    {
        // Blocks go back only into an empty slot; if another layout has already returned its own,
        // overwriting them would leak them.
        if (g_keptLines.scratch == nullptr && MemoryManager_GetSize(lines.scratch) <= kKeptTextBytes)
            g_keptLines = std::exchange(lines, TextLines());
        else Text_FreeLines(&lines);
    }
    // A copy would own the same blocks and release them twice.
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
};

// Only values below 0 mean the font's height; a separation of 0 is kept and puts the lines on top
// of each other.
int32_t LineSeparation(int32_t separation, CFontVN* font)
{
    return separation < 0 ? font->GetHeight() : separation;
}

// Unrotated operations move lines by whole pixels: halves are dropped.
float HorizontalOffset(int32_t width)
{
    // A width of 15 moves the line left by 7, not 7.5.
    if (s.hAlign == TEXT_HALIGN_CENTRE) return float(-(width / 2));
    if (s.hAlign == TEXT_HALIGN_RIGHT) return float(-width);
    return 0.0f;
}

// The block counts as one separation per line, the last included: 3 lines at separation 15 make
// 45, so middle alignment moves y up by 22.
float VerticalStart(float y, int32_t separation, int32_t lineCount)
{
    if (s.vAlign == TEXT_VALIGN_MIDDLE) return y - float((separation * lineCount) / 2);
    if (s.vAlign == TEXT_VALIGN_BOTTOM) return y - float(separation * lineCount);
    return y;
}

// Drawing with a rotation, the alignment moves along the rotated axes by exact amounts.
template <typename DrawLine>
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t wrap, float xscale,
                          float yscale, float angle, DrawLine draw)
{
    Layout layout(text, wrap);
    const float theta = angle * kPi / 180.0f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const int32_t sep = LineSeparation(separation, layout.font);
    // The step from one line to the next, along the text's rotated down axis. With y growing
    // downwards, 90 degrees, yscale 2 and separation 10 give about (20, 0): the next line lies to
    // the right.
    const float dx = sn * yscale * float(sep), dy = cs * yscale * float(sep);
    const float k = float(layout.lines.count);
    if (s.vAlign == TEXT_VALIGN_MIDDLE)
    {
        x -= k * dx * 0.5f;
        y -= k * dy * 0.5f;
    }
    else if (s.vAlign == TEXT_VALIGN_BOTTOM)
    {
        x -= k * dx;
        y -= k * dy;
    }
    for (int32_t i = 0; i < layout.lines.count; ++i)
    {
        const uint16_t* line = layout.lines.starts[i];
        // An empty line draws nothing, but the step after this block still runs, so blank lines
        // keep their space.
        if (*line)
        {
            const float width = float(layout.font->StringWidth(line));
            float h = 0.0f;
            if (s.hAlign == TEXT_HALIGN_CENTRE)
                h = -(width * xscale * 0.5f);
            else if (s.hAlign == TEXT_HALIGN_RIGHT)
                h = -(width * xscale);
            // h runs along the reading direction, which is (cs, -sn) on screen. At 90 degrees text
            // reads upwards, so an h of -10 moves the start 10 pixels down.
            draw(layout.font, x + h * cs, y - h * sn, line);
        }
        x += dx;
        y += dy;
    }
}

// Unrotated counterpart of DrawTransformedLines: each line is aligned by its own width, and y
// advances for empty lines too.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t wrap, DrawLine draw)
{
    Layout layout(text, wrap);
    const int32_t sep = LineSeparation(separation, layout.font);
    y = VerticalStart(y, sep, layout.lines.count);
    for (int32_t i = 0; i < layout.lines.count; ++i)
    {
        const uint16_t* line = layout.lines.starts[i];
        if (*line) draw(layout.font, x + HorizontalOffset(layout.font->StringWidth(line)), y, line);
        y += float(sep);
    }
}
} // namespace

void Text_SetFont(int32_t index)
{
    if (Font_Exists(index))
    {
        s.font = index;
        return;
    }
    // The index is stored as -1 rather than kept, so a font added later under that index is not
    // picked up.
    s.font = -1;
    Text_InitBuiltinFont();
}

int32_t Text_GetFont()
{
    return s.font;
}

void Text_SetHAlign(int32_t value)
{
    s.hAlign = (value == 1 || value == 2) ? value : 0;
}

void Text_SetVAlign(int32_t value)
{
    s.vAlign = (value == 1 || value == 2) ? value : 0;
}

int32_t Text_GetHAlign()
{
    return s.hAlign;
}

int32_t Text_GetVAlign()
{
    return s.vAlign;
}

void Text_InitBuiltinFont()
{
    // Makes repeated calls harmless; after Text_Quit clears the pointer, the next call builds the
    // font again.
    if (s.builtin) return;
    // Without a device the page holds no texture: the font still measures, and draws nothing.
    Texture* texture = EmbeddedTexture_Create(15);
    s.builtinPage = TexturePage_Wrap(texture, BuiltinFont_SheetWidth, BuiltinFont_SheetHeight);
    s.builtin = CFontVN::CreateBuiltin(s.builtinPage);
}

CFontVN* Text_GetBuiltinFont()
{
    Text_InitBuiltinFont();
    return s.builtin;
}

CFontVN* Text_GetOperationFont()
{
    // The current font may have been deleted since it was set. Font_Data then gives null, as it
    // does for -1, and the built-in font steps in while s.font keeps its value.
    if (CFontVN* font = Font_Data(s.font)) return font;
    return Text_GetBuiltinFont();
}

void Text_Quit()
{
    // Resets the kept blocks to null, so a layout made later starts with fresh ones.
    Text_FreeLines(&g_keptLines);
    delete s.builtin;
    s.builtin = nullptr;
    if (s.builtinPage >= 0) TexturePage_Free(s.builtinPage);
    s.builtinPage = -1;
    s.hAlign = s.vAlign = 0;
    s.font = -1;
    Draw_SetColour(0);
    Draw_SetAlpha(1.0);
}

int32_t Text_Length(const uint16_t* text)
{
    int32_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines, CFontVN* font)
{
    // Only the count is reset; capacity and blocks stay for reuse. Doing it before the null test
    // makes null text give no lines, even after an earlier split.
    lines->count = 0;
    if (!text) return;
    const int32_t wrap = wrapWidth < 0 ? TEXT_NO_WRAP : wrapWidth;

    // The blocks of an earlier split serve when large enough (they never shrink).
    const size_t bytes = std::strlen(text);
    // The split works on a copy because the line marks are rewritten in place, and the caller's
    // text must stay unchanged.
    lines->scratch = static_cast<char*>(MemoryManager_ReallocUncleared(lines->scratch, bytes + 1, __FILE__, __LINE__));
    std::memcpy(lines->scratch, text, bytes + 1);
    const int32_t n = String_HashToNewline(lines->scratch);
    // The extra unit holds the closing 0, which both splitters read and overwrite at index n.
    lines->buffer = static_cast<uint16_t*>(
        MemoryManager_ReallocUncleared(lines->buffer, sizeof(uint16_t) * size_t(n + 1), __FILE__, __LINE__));
    const char* p = lines->scratch;
    for (int32_t i = 0; i < n; ++i)
        lines->buffer[i] = uint16_t(UTF8_Decode(&p));
    lines->buffer[n] = 0;

    if (wrap >= TEXT_NO_WRAP)
        SplitUnwrapped(lines->buffer, n, lines);
    else
        SplitWrapped(lines->buffer, n, wrap, lines, font);
}

// The struct is empty again afterwards, so it can be split into or freed once more.
void Text_FreeLines(TextLines* lines)
{
    MemoryManager_Free(lines->starts);
    MemoryManager_Free(lines->buffer);
    MemoryManager_Free(lines->scratch);
    *lines = TextLines();
}

int32_t Text_Width(const char* text, int32_t separation, int32_t wrapWidth)
{
    (void)separation;
    Layout layout(text, wrapWidth);
    int32_t widest = 0;
    for (int32_t i = 0; i < layout.lines.count; ++i)
    {
        const int32_t w = layout.font->StringWidth(layout.lines.starts[i]);
        if (w > widest) widest = w;
    }
    return widest;
}

int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth)
{
    Layout layout(text, wrapWidth);
    if (layout.lines.count == 0) return 0;
    // The last line counts with the font's height, the others with the separation: 3 lines, height
    // 16 and separation 20 give 16 + 40 = 56.
    return layout.font->GetHeight() + LineSeparation(separation, layout.font) * (layout.lines.count - 1);
}

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth)
{
    DebugTiming_Begin(0xFFFF00, "Text");
    const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
    const double alpha = Draw_GetAlpha();
    DrawLines(x, y, text, separation, wrapWidth,
              [&](CFontVN* font, float lx, float ly, const uint16_t* line)
              { font->DrawString(lx, ly, line, colour, alpha); });
    DebugTiming_End();
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, double alpha)
{
    // The four colours go to every line's own draw call, so the gradient starts afresh on each
    // line instead of spanning the whole text.
    DrawLines(x, y, text, separation, wrapWidth,
              [&](CFontVN* font, float lx, float ly, const uint16_t* line)
              { font->DrawStringColour(lx, ly, line, c1, c2, c3, c4, alpha); });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                          float xscale, float yscale, float angle)
{
    DebugTiming_Begin(0xFFFF00, "Text");
    const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
    const double alpha = Draw_GetAlpha();
    // Scale and angle are used twice: the layout places each line's origin with them, and the font
    // call gets them for the glyphs. Both must receive the same values, or lines and glyphs drift
    // apart.
    DrawTransformedLines(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                         [&](CFontVN* font, float lx, float ly, const uint16_t* line) {
                             font->DrawStringTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                         });
    DebugTiming_End();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, double alpha)
{
    DrawTransformedLines(
        x, y, text, separation, wrapWidth, xscale, yscale, angle,
        [&](CFontVN* font, float lx, float ly, const uint16_t* line)
        { font->DrawStringTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha); });
}
