// Graphics_DebugOverlay: the overlay drawn at the end of every frame (frame-rate line, timing
// bars, banner), the frame-rate figures behind fps_real, and the overlay's text printer.
// Depends on: the timing clock, the vertex batch, the render-state cache, the matrix store, the
// built-in glyph sheet (embedded texture 15), the input state (clicks) and the consoles.
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_BuiltinFont.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Code/Code_Console.h"
#include "IO/IO_Main.h"
#include "Platform/Timing.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Sync.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Times the parts of a frame, derives the frame rate and draws the debug overlay in window pixels.
// A frame start clears the records and opens "Total"; other records nest inside it until
// DebugOverlay_Draw closes the figures, handles a click and draws the parts whose flags are set,
// between DebugOverlay_BeginDraw and DebugOverlay_EndDraw. Everything shares the single
// OverlayState s. The frame time is the length of "Total" plus the last value given to
// DebugOverlay_SetPresentTime. A record's end stays 0 while it is open.
struct TimingRecord
{
    int64_t start, end;
    uint32_t colour;
    const char* name;
};

// Records, open stack and counters start again each frame in DebugTiming_Reset; flags, font and
// frame-rate figures carry on from frame to frame.
struct OverlayState
{
    uint32_t flags = 0;
    float timingScale = 66666.664f; // microseconds across the window's width
    TimingRecord records[OVERLAY_MAX_RECORDS];
    int recordCount = 0;
    // A stack of indices into records, with depth as its fill level, so the innermost open record
    // is closed first.
    int open[OVERLAY_MAX_OPEN];
    int depth = 0;
    int64_t frameStart = 0;
    // False means no frame start has been taken yet; the next DebugTiming_Begin or
    // DebugOverlay_UpdateFigures then takes one itself.
    bool started = false;
    int textureChanges = 0, batches = 0;
    int64_t presentTime = 0;
    Texture* font = nullptr;
    int lineHeight = BuiltinFont_GlyphHeight + 2;
    // Frame-rate figures.
    double fpsReal = 0.0;
    int32_t fps = 0;
    // Minimum starts at the largest int and maximum at the smallest, so the first counted frame
    // replaces both.
    int32_t minimum = 2147483647, maximum = -2147483647 - 1, average = 30;
    int32_t frames = 0;
    // One counter serves both sequences because a click is checked against only one of them.
    int step = 0; // progress through the active click sequence
    // Saved around BeginDraw / EndDraw.
    int32_t savedZ = 0, savedCull = 0, savedLighting = 0, savedFog = 0;
    Matrix4 savedView{}, savedProjection{};
};

OverlayState s;

// The click sequences: column, row and tolerance on a 10 x 10 grid over the window. The banner
// opens with corners walked clockwise, the menu with a zig-zag down the middle.
constexpr uint32_t Step(int col, int row, int tolerance)
{
    // One byte each for column, row and tolerance, lowest byte first: Step(9, 0, 1) is 0x10009.
    return uint32_t(col) | uint32_t(row) << 8 | uint32_t(tolerance) << 16;
}
constexpr uint32_t kBannerSequence[7] = {Step(0, 0, 1), Step(9, 0, 1), Step(9, 9, 1), Step(0, 9, 1),
                                         Step(0, 0, 1), Step(5, 5, 1), Step(0, 0, 1)};
constexpr uint32_t kMenuSequence[8] = {Step(4, 2, 1), Step(6, 3, 1), Step(4, 4, 1), Step(6, 5, 1),
                                       Step(4, 6, 1), Step(6, 7, 1), Step(4, 8, 1), Step(6, 9, 1)};

inline uint32_t SwapRedBlue(uint32_t c)
{
    // Green and alpha stay in place: 0xFF0000FF becomes 0xFFFF0000, and a second call turns it
    // back.
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

// True when the click completes the sequence.
bool CheckSequence(const uint32_t* steps, int count, int x, int y, int ww, int wh)
{
    if (ww <= 0 || wh <= 0) return false;
    // In a window 800 wide, x = 650 gives 8.125 and so column 8, which a step for column 9 with
    // tolerance 1 accepts.
    const int col = int(double(x) / ww * 10), row = int(double(y) / wh * 10);
    // A click off the grid is ignored and keeps the progress made, while a wrong click on the grid
    // starts the sequence over. x equal to the width gives column 10 and ends here.
    if (col < 0 || col > 9 || row < 0 || row > 9) return false;
    // The counter may come from the longer sequence: seven right menu clicks leave it at 7, and if
    // the banner is then closed, 7 lies past the last index of the seven-step banner sequence.
    if (s.step >= count) s.step = 0;
    const uint32_t st = steps[s.step];
    const int sc = int(st & 0xFF), sr = int(st >> 8 & 0xFF), tol = int(st >> 16 & 0xFF);
    const int dc = col - sc, dr = row - sr;
    if (dc >= -tol && dc <= tol && dr >= -tol && dr <= tol)
    {
        if (++s.step == count)
        {
            s.step = 0;
            return true;
        }
        return false;
    }
    // The wrong click is not tried as a first step; the sequence begins with the next click.
    s.step = 0;
    return false;
}

// A drawing-area coordinate in window pixels, clamped just outside the window (no click there).
int ScaleToWindow(int coordinate, int window, int drawSize)
{
    // The product is formed in 64 bits before dividing: 320 in a drawing area 640 wide becomes 640
    // in a window of 1280. The caller makes sure drawSize is not zero.
    const int64_t scaled = int64_t(coordinate) * window / drawSize;
    return int(std::clamp<int64_t>(scaled, -1, int64_t(window) + 1));
}

int WindowWidth()
{
    return g_Graphics.fullScreen ? g_Graphics.drawWidth : g_Graphics.clientWidth;
}

int WindowHeight()
{
    return g_Graphics.fullScreen ? g_Graphics.drawHeight : g_Graphics.clientHeight;
}

} // namespace

uint32_t DebugOverlay_GetFlags()
{
    return s.flags;
}

void DebugOverlay_SetFlags(uint32_t flags)
{
    s.flags = flags;
}

int DebugOverlay_LineHeight()
{
    return s.lineHeight;
}

// Called from GR_StartBackEnd, possibly more than once: a font that still exists is kept, and the
// command line's flags are added to those already set rather than replacing them.
void DebugOverlay_Init()
{
    s.timingScale = 66666.664f;
    s.depth = 0;
    if (!s.font) s.font = EmbeddedTexture_Create(15);
    s.started = false;
    s.lineHeight = BuiltinFont_GlyphHeight + 2;
    s.flags |= uint32_t(CommandLine_Switches().debugOverlayFlags); // "-debug", "-audiodebug"
}

void DebugOverlay_ForgetTexture(Texture* texture)
{
    // Only the pointer is dropped, since the caller is freeing the texture; DebugOverlay_Init
    // makes a new one when it finds null.
    if (s.font == texture) s.font = nullptr;
}

// The stack and record count are emptied before "Total" is opened, so it takes record 0 at the
// bottom of the stack, where DebugOverlay_UpdateFigures expects to find it. Setting started first
// keeps DebugTiming_Begin from taking a second frame start.
void DebugTiming_Reset()
{
    s.depth = 0;
    s.started = true;
    s.frameStart = Timing_Time();
    s.recordCount = 0;
    s.textureChanges = s.batches = 0;
    DebugTiming_Begin(0xFF000080u, "Total");
}

void DebugOverlay_FrameStart()
{
    DebugTiming_Reset();
}

void DebugTiming_Begin(uint32_t colour, const char* name)
{
    if (!s.started)
    {
        s.started = true;
        s.frameStart = Timing_Time();
    }
    // Records past the limit, or past the open stack's depth, are dropped.
    if (s.recordCount >= OVERLAY_MAX_RECORDS || s.depth >= OVERLAY_MAX_OPEN) return;
    TimingRecord& r = s.records[s.recordCount];
    r.start = Timing_Time();
    r.end = 0;
    r.colour = colour;
    // Only the pointer is kept, so the text must outlive the frame's records; a string literal
    // does.
    r.name = name;
    // The stack remembers which record to close: with "Total" as 0 and a nested record as 1, the
    // first DebugTiming_End closes 1 and the next closes 0.
    s.open[s.depth++] = s.recordCount++;
}

void DebugTiming_End()
{
    // An end with nothing open is ignored.
    if (s.depth <= 0) return;
    s.records[s.open[--s.depth]].end = Timing_Time();
}

int DebugTiming_RecordCount()
{
    return s.recordCount;
}

void DebugTiming_CountTextureChange()
{
    ++s.textureChanges;
}

void DebugTiming_CountBatch()
{
    ++s.batches;
}

void DebugOverlay_SetPresentTime(int64_t micros)
{
    s.presentTime = micros;
}

double DebugOverlay_GetFPSReal()
{
    return s.fpsReal;
}

int32_t DebugOverlay_GetFPS()
{
    return s.fps;
}

void DebugOverlay_GetFigures(int32_t* minimum, int32_t* maximum, int32_t* average, int32_t* frames)
{
    // Each pointer may be null when the caller does not want that figure.
    if (minimum) *minimum = s.minimum;
    if (maximum) *maximum = s.maximum;
    if (average) *average = s.average;
    if (frames) *frames = s.frames;
}

void DebugOverlay_ResetFigures()
{
    s.fpsReal = 0.0;
    s.fps = 0;
    s.minimum = 2147483647;
    s.maximum = -2147483647 - 1;
    s.average = 30;
    s.frames = 0;
}

void DebugOverlay_UpdateFigures()
{
    if (!s.started)
    {
        s.started = true;
        s.frameStart = Timing_Time();
    }
    // Close the innermost open record ("Total"); anything else open stays without an end.
    int64_t total = 0;
    // When each nested record has been closed, the top of the stack is "Total". With nothing open,
    // only the present time counts.
    if (s.depth > 0)
    {
        TimingRecord& r = s.records[s.open[s.depth - 1]];
        r.end = Timing_Time();
        total = r.end - r.start;
    }
    s.depth = 0;
    const int64_t frameTime = total + s.presentTime;
    // Times are in microseconds: 15000 of work and 5000 of presenting make 20000, a rate of 50. A
    // frame time of zero gives 0 instead of a division by zero.
    const float rate = frameTime > 0 ? float(1000000.0 / double(frameTime)) : 0.0f;
    const int32_t fps = rate < 2147483647.0f ? int32_t(rate) : 2147483647;
    // The first 101 frames are left out, so slow start-up frames do not set the minimum or weigh
    // on the average.
    if (s.frames > 100)
    {
        if (fps < s.minimum) s.minimum = fps;
        if (fps > s.maximum) s.maximum = fps;
        // A running average in which the newest frame counts for half: from 30, two frames at 60
        // give 45 and then 52. The sum is taken in 64 bits so it cannot overflow.
        s.average = int32_t((int64_t(fps) + s.average) / 2);
    }
    ++s.frames;
    s.fps = fps;
    s.fpsReal = rate;
}

int DebugOverlay_TextWidth(const char* text, int n)
{
    int w = 0;
    // A negative n means up to the terminator, and null text has width 0. The unsigned cast keeps
    // characters above 127 from becoming negative.
    for (int i = 0; text && text[i] && (n < 0 || i < n); ++i)
        if (const BuiltinGlyph* g = BuiltinFont_Glyph(static_cast<unsigned char>(text[i]))) w += g->width;
    return w;
}

float DebugOverlay_PrintText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int n)
{
    if (!text) return 0.0f;
    int len = int(std::strlen(text));
    if (n >= 0 && n < len) len = n;
    // Text starts on a whole pixel, so the fractions of x and y are cut off.
    const float x0 = float(int(x));
    float pen = x0;
    const float top = float(int(y));
    // Room for one quad per character is taken in advance and the surplus handed back at the end.
    // Without a device v stays null and the loop only measures.
    TexturedVertex* v = len > 0 && g_GRDevice
                            ? static_cast<TexturedVertex*>(VertexBatch_AllocQuads(s.font, 24, len))
                            : nullptr;
    int used = 0;
    const uint32_t c = SwapRedBlue(colour);
    for (int i = 0; i < len; ++i)
    {
        const int ch = static_cast<unsigned char>(text[i]);
        if (ch == '\t')
        {
            // Tab stops lie every 64 pixels from the window's left edge, not from the start of the
            // text: a pen at 70 moves to 128. A pen already on a stop stays there, so two tabs in
            // a row act as one.
            pen = float(int((pen + 63.0f) / 64.0f) * 64);
            continue;
        }
        // Characters outside the glyph table (control characters, 137 and up) are skipped.
        const BuiltinGlyph* g = BuiltinFont_Glyph(ch);
        if (!g) continue;
        const float w = g->width * sx;
        // A space moves the pen but draws nothing, which is one reason fewer vertices may be used
        // than reserved.
        if (ch != ' ' && v)
        {
            const float x1 = pen, y1 = top, x2 = pen + w, y2 = top + g->height * sy;
            // Pixel positions in the 256 x 128 glyph sheet become texture coordinates from 0 to 1.
            const float u1 = g->u / 256.0f, v1 = g->v / 128.0f;
            const float u2 = (g->u + g->width) / 256.0f, v2 = (g->v + g->height) / 128.0f;
            TexturedVertex* q = v + used;
            q[0] = {x1, y1, 0.7f, c, u1, v1};
            q[1] = {x2, y1, 0.7f, c, u2, v1};
            q[2] = {x2, y2, 0.7f, c, u2, v2};
            q[3] = {x1, y2, 0.7f, c, u1, v2};
            used += 4;
        }
        pen += w;
    }
    // "a b" reserves 12 vertices and fills 8, so 4 go back; kept, they would stay in the batch
    // without ever being written.
    if (v && used < len * 4) VertexBatch_Return(len * 4 - used);
    return pen - x0;
}

namespace {
int VPrint(float x, float y, uint32_t colour, const char* format, va_list args)
{
    char buffer[2048];
    // Longer text is cut to 2047 characters and always terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return int(DebugOverlay_PrintText(x, y, 1.0f, 1.0f, colour, buffer, -1));
}
} // namespace

int DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int w = VPrint(x, y, colour, format, args);
    va_end(args);
    return w;
}

int DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The outline is the same text drawn one pixel off along each diagonal. The coloured text must
    // come last to lie on top.
    for (const auto& o : offsets) DebugOverlay_PrintText(x + o[0], y + o[1], 1, 1, outline, buffer, -1);
    // The 2 added pixels are the outline's one pixel on either side.
    return int(DebugOverlay_PrintText(x, y, 1, 1, colour, buffer, -1)) + 2;
}

int DebugOverlay_PrintCentred(float y, int width, uint32_t colour, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The added 1 rounds an odd remainder up: width 800 and text 99 wide give 702 / 2 = 351. Text
    // wider than the area starts left of it.
    const int x = (width + 1 - DebugOverlay_TextWidth(buffer, -1)) / 2;
    return int(DebugOverlay_PrintText(float(x), y, 1, 1, colour, buffer, -1));
}

// The colour goes into the vertices as given, with no exchange of red and blue, unlike the text
// functions. The two triangles wind without regard to culling, which DebugOverlay_BeginDraw turns
// off.
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour)
{
    if (!g_GRDevice) return;
    auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 24, 4));
    v[0] = {x, y + h, 0.0f, colour, 0, 0};
    v[1] = {x, y, 0.0f, colour, 0, 0};
    v[2] = {x + w, y + h, 0.0f, colour, 0, 0};
    v[3] = {x + w, y, 0.0f, colour, 0, 0};
}

void DebugOverlay_BeginDraw()
{
    if (!g_GRDevice) return;
    // Geometry still in the batch must be drawn with the scene's own states and matrices before
    // these are replaced.
    GraphicsFlush();
    s.savedZ = g_RenderStateCache.AppliedState(GR_STATE_ZENABLE);
    s.savedCull = g_RenderStateCache.AppliedState(GR_STATE_CULLMODE);
    s.savedLighting = g_RenderStateCache.AppliedState(GR_STATE_LIGHTING);
    s.savedFog = g_RenderStateCache.AppliedState(GR_STATE_FOGENABLE);
    GR_GetMatrix(GR_MATRIX_VIEW, &s.savedView);
    GR_GetMatrix(GR_MATRIX_PROJECTION, &s.savedProjection);
    const int W = g_Graphics.drawWidth, H = g_Graphics.drawHeight;
    Matrix4 view, projection, world;
    Matrix_Identity(&view);
    if (W > 0 && H > 0)
    {
        // Moves the origin from the centre to the top left corner: at 800 x 600 the shift is about
        // -400 and -300, with a tiny fraction of a pixel added. The negative height given to the
        // projection below makes y grow downwards.
        view.m[12] = float(-(W / 2) - 1.0 / W);
        view.m[13] = float(-(H / 2) + 1.0 / H);
    }
    // Puts the overlay's small z values, 0.0 to 0.7, well inside the 1 to 32000 depth range of the
    // projection.
    view.m[14] = 16000.0f;
    Matrix_BuildOrtho(&projection, W, -H, 1.0, 32000.0);
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    Matrix_Identity(&world);
    GR_SetMatrix(GR_MATRIX_WORLD, &world);
    GR_D3D_SetRenderState(GR_STATE_CULLMODE, 0);
    // Without a depth test, what is drawn later lies on top, so the order of calls in
    // DebugOverlay_Draw matters.
    GR_D3D_SetRenderState(GR_STATE_ZENABLE, 0);
    GR_D3D_SetRenderState(GR_STATE_LIGHTING, 0);
    GR_D3D_SetRenderState(GR_STATE_FOGENABLE, 0);
    GR_D3D_SetRenderState(GR_STATE_ALPHABLENDENABLE, 1);
    // The font goes where the batch binds its textures: a current shader may read another stage.
    Texture_Bind(VertexBatch_GetBaseStage(), s.font);
}

void DebugOverlay_EndDraw()
{
    if (!g_GRDevice) return;
    // The overlay's own batch must go out before its states, matrices and font are taken away.
    GraphicsFlush();
    Texture_Bind(VertexBatch_GetBaseStage(), nullptr);
    GR_D3D_SetRenderState(GR_STATE_ALPHABLENDENABLE, 1);
    GR_D3D_SetRenderState(GR_STATE_CULLMODE, s.savedCull);
    GR_D3D_SetRenderState(GR_STATE_ZENABLE, s.savedZ);
    GR_D3D_SetRenderState(GR_STATE_LIGHTING, s.savedLighting);
    GR_D3D_SetRenderState(GR_STATE_FOGENABLE, s.savedFog);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &s.savedProjection);
    GR_SetMatrix(GR_MATRIX_VIEW, &s.savedView);
    g_RenderStateCache.ApplyAll();
}

void DebugOverlay_HandleClick(int x, int y, int ww, int wh)
{
    if (!(s.flags & OVERLAY_BANNER))
    {
        // The click that completes the banner's sequence returns here, so it does not count as a
        // first step towards the menu.
        if (CheckSequence(kBannerSequence, 7, x, y, ww, wh)) s.flags |= OVERLAY_BANNER;
        return;
    }
    // Matches the CLOSE text that DebugOverlay_Draw prints at (ww - 80, 80); in a window 800 wide
    // it covers x 721 to 783. Moving the text means moving these bounds too.
    if (x > ww - 80 && x < ww - 16 && y >= 81 && y <= 95) s.flags &= ~(OVERLAY_BANNER | OVERLAY_MENU);
    if (s.flags & OVERLAY_MENU)
    {
        // These two boxes lie around the FPS and AUDIO lines printed at (10, 10) and (10, 30), and
        // each click flips its flag.
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25)
            s.flags ^= OVERLAY_FPS;
        else if (x > 10 && x < 74 && y > 30 && y < 46)
            s.flags ^= OVERLAY_AUDIO;
        return;
    }
    // Without the menu (a CLOSE click included) the click also walks the menu's sequence.
    if (CheckSequence(kMenuSequence, 8, x, y, ww, wh)) s.flags |= OVERLAY_MENU;
}

void DebugOverlay_Draw()
{
    // Comes first so that "Total" has its end before the bars are drawn, and the overlay's own
    // drawing stays out of the measured time.
    DebugOverlay_UpdateFigures();
    const int ww = WindowWidth(), wh = WindowHeight();
    // A click is a release of the left button of device 0 in this step.
    if (Mouse_ButtonReleased(1, 0) && g_Graphics.drawWidth > 0 && g_Graphics.drawHeight > 0)
    {
        // In 64 bits: a played-back or script-set position may be anything an int holds.
        const int mx = ScaleToWindow(Mouse_GetX(0), ww, g_Graphics.drawWidth);
        const int my = ScaleToWindow(Mouse_GetY(0), wh, g_Graphics.drawHeight);
        DebugOverlay_HandleClick(mx, my, ww, wh);
    }
    DebugOverlay_BeginDraw();
    if (g_GRDevice && (s.flags & OVERLAY_FPS))
    {
        for (int i = 0; i < s.recordCount; ++i)
        {
            const TimingRecord& r = s.records[i];
            // Time since the frame start as a share of timingScale: a record starting after 16666
            // microseconds begins at about x = 200 in a window 800 wide.
            const float x1 = float(double(r.start - s.frameStart) / s.timingScale * ww);
            const float x2 = float(double(r.end - s.frameStart) / s.timingScale * ww);
            auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 24, 6));
            const uint32_t c = SwapRedBlue(r.colour);
            v[0] = {x1, 10, 0.5f, c, 0, 0};
            v[1] = {x2, 10, 0.5f, c, 0, 0};
            v[2] = {x2, 20, 0.5f, c, 0, 0};
            v[3] = {x2, 20, 0.5f, c, 0, 0};
            v[4] = {x1, 20, 0.5f, c, 0, 0};
            v[5] = {x1, 10, 0.5f, c, 0, 0};
        }
        auto* t = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_LINELIST, nullptr, 24, 10));
        // The ticks divide the scale into quarters of 66666.664 / 4 = 16666.666 microseconds, one
        // frame at 60 per second, so a bar reaching the second tick has used a whole such frame.
        const int w = ww / 4;
        for (int i = 0; i < 5; ++i)
        {
            t[i * 2] = {float(i * w), 8, 0.4f, 0xFFFFFFFFu, 0, 0};
            t[i * 2 + 1] = {float(i * w), 20, 0.4f, 0xFFFFFFFFu, 0, 0};
        }
        DebugOverlay_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", s.fps, s.textureChanges,
                                   s.batches);
    }
    if (g_GRDevice && (s.flags & OVERLAY_BANNER))
    {
        // The dark backdrop goes first, as the banner's text has to lie over it.
        DebugOverlay_FillRect(0, 0, float(ww), 100, 0xC0000000u);
        char runnerLine[256], gameLine[256];
        DebugOverlay_BannerText(runnerLine, gameLine, 256);
        DebugOverlay_PrintCentred(40, ww, 0xFFFFFFFFu, "%s", runnerLine);
        if (gameLine[0]) DebugOverlay_PrintCentred(54, ww, 0xFFFFFFFFu, "%s", gameLine);
        DebugOverlay_Printf(float(ww - 80), 80, 0xFFFFFFFFu, "CLOSE");
        if (s.flags & OVERLAY_MENU)
        {
            DebugOverlay_Printf(10, 10, 0xFFFFFFFFu, "FPS : %s", (s.flags & OVERLAY_FPS) ? "ON" : "OFF");
            DebugOverlay_Printf(10, 30, 0xFFFFFFFFu, "AUDIO : %s", (s.flags & OVERLAY_AUDIO) ? "ON" : "OFF");
        }
    }
    if (g_GRDevice && (s.flags & OVERLAY_AUDIO)) Audio_DrawDebug();
    if (g_GRDevice && (s.flags & OVERLAY_AUDIOSYNC)) Audio_DrawSyncDebug();
    DebugOverlay_EndDraw();
    // Timing begun before the next frame start takes a new frame start instead of measuring from
    // this one.
    s.started = false;
}

void DebugOverlay_BannerText(char* runnerLine, char* gameLine, int size)
{
    if (size <= 0) return;
    std::snprintf(runnerLine, size_t(size), "Tilbo Games Runner v%d.%d(%d)[%s]%c", 99999, 99998, 99997, "r99996",
                  ObjectSpriteMarkerFlags ? '*' : ' ');
    // Set before the early return, so the caller finds an empty line when no game is loaded.
    gameLine[0] = 0;
    // The name's reference is read from offset 4, so a header shorter than 8 bytes cannot hold it.
    if (!GameLoad.header || GameLoad.headerLength < 8) return;
    // The header's name is a string reference; a broken one shows as an empty name.
    bool ok = true;
    const char* name = Form_String(Form_U32(GameLoad.header + 4), &ok);
    std::snprintf(gameLine, size_t(size), "Game : %s v%d.%d", ok && name ? name : "", Options.versionMajor,
                  Options.versionMinor);
}

void DebugOverlay_PrintFPSReport()
{
    static const char dashes[] = "---------------------------------------------------------------\n";
    DebugConsole->Output("%s", dashes);
    DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
    // After 101 frames or fewer these are still the starting values, with the average at 30.
    DebugConsole->Output("%d, %d, %d\n", s.minimum, s.maximum, s.average);
    DebugConsole->Output("%s", dashes);
}

void Graphics_PrintFPSReport()
{
    DebugOverlay_PrintFPSReport();
}
