// The audio overlays: one line per playing source of the voice pool with its buffer queue, and
// the state of one sync group with its members and a two-second timeline of the sync workers'
// activity. The debug overlay draws them at the end of each frame while their flags are set.
#include "Base/Convert.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Linux/Platform_Audio.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Sync.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace
{
constexpr float OVERLAY_TOP = 100.0f;
constexpr float BOX_WIDTH = 100.0f, BOX_STEP = 105.0f;
constexpr uint32_t WHITE = 0xFFFFFFFFu, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLACK = 0xFF000000u;
constexpr uint32_t SOURCE_OUTLINE = 0x0FF00000u; // alpha 0x0F: as the source overlay has always drawn it
constexpr int64_t SPAN_LIFETIME = 2000000;        // microseconds
// SPAN_LIFETIME / SPAN_UNIT is 1000 steps, the same 1000 by which DrawSpans divides the window
// width. Change one and a full lifetime no longer fills the width.
constexpr int64_t SPAN_UNIT = 2000;               // microseconds per scale step

struct TimingSpan
{
    uint32_t colour;
    int64_t start, end;
};

// Guards g_spans: the sync workers' spans are added while the overlay may be drawing them.
std::mutex g_spanMutex;
std::deque<TimingSpan> g_spans; // newest first

// The caller must hold g_spanMutex; it is not recursive, so this function cannot take it again. A
// span's age counts from its end, so a long one stays until all of it is too old.
void PruneLocked(int64_t now)
{
    std::erase_if(g_spans, [now](const TimingSpan& s) { return s.end < now - SPAN_LIFETIME; });
}

// The text goes through a fixed "%s", so a percent sign in a file name is printed and not read as
// a format.
void OverlayPrint(float x, float y, uint32_t outline, uint32_t colour, const char* text)
{
    DebugOverlay_PrintOutlined(x, y, outline, colour, "%s", text);
}

const AudioOverlayPainter kOverlayPainter{DebugOverlay_FillRect, OverlayPrint, DebugOverlay_LineHeight,
                                          Window_GetClientWidth, Window_GetClientHeight};
// Drawing goes through this table so that Audio_SetOverlayPainter can replace it. Text widths do
// not: Width asks the debug overlay directly.
const AudioOverlayPainter* g_painter = &kOverlayPainter;

// The attribute makes the compiler check the arguments against the format (parameter 5, values
// from 6 on). It needs a declaration of its own, since GCC refuses it in this place on a
// definition.
void Print(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Print(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    // Longer text, such as a line with a long file name, is cut to 511 characters and still ends
    // in a NUL.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_painter->print(x, y, outline, colour, text);
}

float Width(const char* text)
{
    return static_cast<float>(DebugOverlay_TextWidth(text, -1));
}

// One source's line: its numbers, then a box per queued buffer.
void DrawSourceLine(uint32_t source, float y, float w3, float w5, float w8, float line)
{
    const int32_t queued = AudioDev_SourceBuffersQueued(source);
    const int32_t processed = AudioDev_SourceBuffersProcessed(source);
    const int32_t buffer = AudioDev_SourceCurrentBuffer(source);
    const float gain = AudioDev_GetSourceFloat(source, AudioSourceFloat::Gain);
    const int32_t offset = AudioDev_SourceSampleOffset(source);
    int32_t size = 0, bits = 0, channels = 0;
    // Without a current buffer the sizes stay 0, which also turns off the position mark below and
    // its division by size.
    if (buffer > 0) AudioDev_BufferInfo(static_cast<uint32_t>(buffer), &size, &bits, &channels, nullptr);
    AudioDev_GetError(); // a failed query leaves its default; its error must not reach other reports
    float x = 10.0f;
    // Columns from left to right: source, current buffer, buffers processed, buffers queued, gain,
    // sample offset in hex. The boxes start one wide column after the offset.
    Print(x, y, SOURCE_OUTLINE, WHITE, "%d", static_cast<int32_t>(source));
    Print(x + w8, y, SOURCE_OUTLINE, WHITE, "%d", buffer);
    Print(x + 2 * w8, y, SOURCE_OUTLINE, WHITE, "%d", processed);
    Print(x + 2 * w8 + w3, y, SOURCE_OUTLINE, WHITE, "%d", queued);
    // 16.16 fixed point; OpenAL takes any gain of 0 and more, so a large one shows as the most there is.
    Print(x + 2 * w8 + 2 * w3, y, SOURCE_OUTLINE, WHITE, "%d", Real_ToInt32Clamp(double(gain) * 65536.0));
    Print(x + 2 * w8 + 2 * w3 + w5, y, SOURCE_OUTLINE, WHITE, "%08x", static_cast<uint32_t>(offset));
    x = 10.0f + 3 * w8 + 2 * w3 + w5;
    for (int32_t j = 0; j < queued; ++j, x += BOX_STEP)
    {
        g_painter->fillRect(x, y, BOX_WIDTH, line, WHITE);
        Print(x + 40, y, SOURCE_OUTLINE, BLUE, "%d", j);
        if (j == 0 && size > 0)
        {
            // Frames become bytes, then a share of the 100-pixel box: offset 11025 in 16-bit
            // stereo is 44100 bytes, so in a buffer of 88200 bytes the mark stands at 50.
            const float at = static_cast<float>(offset) * 100.0f * (static_cast<float>(bits) / 8.0f) *
                             static_cast<float>(channels) / static_cast<float>(size);
            g_painter->fillRect(x + at, y, 1, line, BLUE);
        }
    }
}

// The colour of a member's line: audible green or silent blue, then the source's state.
uint32_t MemberColour(const CSoundAsset* sound, int32_t state)
{
    // The gain's colour shows just when the source is in none of the three states below, as while
    // it plays; a member without a sound counts as silent.
    const uint32_t c = (sound && sound->gain > SYNC_AUDIBLE_GAIN) ? GREEN : BLUE;
    switch (state)
    {
    case AUDIO_STATE_INITIAL: return 0xFF00FFFFu;
    case AUDIO_STATE_PAUSED: return 0xFFFF0000u;
    case AUDIO_STATE_STOPPED: return 0xFFFF00FFu;
    default: return c;
    }
}
} // namespace

void Audio_SetOverlayPainter(const AudioOverlayPainter* painter)
{
    // The pointer is kept and the table not copied, so a painter must outlive its use here. Null
    // brings the built-in one back.
    g_painter = painter ? painter : &kOverlayPainter;
}

void Audio_SetDebug(bool on)
{
    DebugOverlay_SetFlags(on ? OVERLAY_AUDIO : 0);
}

void Audio_SetSyncGroupDebug(int32_t index)
{
    DebugOverlay_SetFlags(index == -1 ? 0 : OVERLAY_AUDIOSYNC);
    Audio_OggStreamer().syncDebugGroup = index;
}

void Audio_DrawDebug()
{
    const float w3 = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
    const float line = static_cast<float>(g_painter->lineHeight());
    float y = OVERLAY_TOP;
    for (int32_t i = 0; i < Audio_SourceCount(); ++i)
    {
        const uint32_t source = Audio_Source(i);
        // A source that is not playing takes no line and y does not advance, so the list has no
        // gaps.
        if (AudioDev_SourceState(source) != AUDIO_STATE_PLAYING) continue;
        DrawSourceLine(source, y, w3, w5, w8, line);
        y += line;
    }
}

void Audio_DrawSyncDebug()
{
    Audio_OggStreamer().DrawSyncDebug();
}

void COggAudio::DrawSyncDebug()
{
    CAudioSyncGroup* g = SyncGroup(syncDebugGroup);
    // The group can be gone while the overlay is still on; then nothing is drawn, not even the
    // timeline.
    if (!g) return;
    const float line = static_cast<float>(g_painter->lineHeight());
    Print(10, OVERLAY_TOP, BLACK, WHITE, "Audio Sync Debug %d, %d channels, %d fails", syncDebugGroup, g->SoundCount(),
          g->Fails());
    float y = OVERLAY_TOP + 2 * line;
    const uint32_t source = g->Source();
    const int32_t queued = AudioDev_SourceBuffersQueued(source);
    const CSoundAsset* first = g->GetMember(0).sound;
    const int32_t firstChannels = first ? first->channels : 1;
    for (int32_t i = 0; i < queued; ++i)
    {
        const float x = 10.0f + BOX_STEP * static_cast<float>(i);
        g_painter->fillRect(x, y, BOX_WIDTH, line, WHITE);
        if (i == 0)
        {
            // The same mark as in DrawSourceLine, with 2 bytes a sample and 65536 bytes to a full
            // box: offset 8192 in stereo is 32768 bytes, pixel 50.
            const float at = static_cast<float>(AudioDev_SourceSampleOffset(source)) * 100.0f * 2.0f *
                             static_cast<float>(firstChannels) / 65536.0f;
            g_painter->fillRect(x + at, y, 1, line, BLUE);
        }
    }
    // Printed after the boxes because it shares their row and has to lie on top of them.
    Print(10, y, BLACK, WHITE, "%d buffers queued", queued);
    y += 2 * line;
    const int32_t state = AudioDev_SourceState(source);
    const bool known = state == AUDIO_STATE_PLAYING || state == AUDIO_STATE_PAUSED || state == AUDIO_STATE_STOPPED;
    // Read once before the loop, so all members are placed against the same frame count even if
    // decoding moves on meanwhile.
    const int64_t decoded = g->DecodedFrames();
    for (int32_t k = 0; k < g->SoundCount(); ++k, y += line)
    {
        const CAudioSyncGroup::Member m = g->GetMember(k);
        CSoundAsset* sound = m.sound;
        if (sound && sound->sampleRate <= 0) GetSoundInfo(sound);
        // Where the decoder stands within the member's own loop: 250000 frames decoded with a sync
        // length of 100000 gives 50000. A length of 0 would make the modulo divide by zero.
        const long long place = m.syncLength > 0 ? static_cast<long long>(decoded % m.syncLength) : 0;
        Print(10, y, BLACK, MemberColour(sound, state), "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
              k, sound && sound->fileName ? sound->fileName : "NULL", known ? static_cast<long long>(m.total) : 0LL,
              sound ? sound->channels : 1, sound ? sound->sampleRate : 44100, static_cast<long long>(m.syncLength),
              place);
    }
    // AddSpan prunes too, but just when a span arrives; with idle workers the old ones would stay
    // on screen. Both calls take the mutex themselves, so neither may be made with it held.
    CAudioSyncGroup::PruneSpans();
    CAudioSyncGroup::DrawSpans();
}

// --- Timing spans --------------------------------------------------------------------------------

void CAudioSyncGroup::AddSpan(uint32_t colour, int64_t start, int64_t end)
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    g_spans.push_front({colour, start, end});
    PruneLocked(Timing_Time());
}

void CAudioSyncGroup::PruneSpans()
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    PruneLocked(Timing_Time());
}

void CAudioSyncGroup::DrawSpans()
{
    // Held for the whole drawing, so a worker that wants to add a span waits until the last
    // rectangle is out.
    std::lock_guard<std::mutex> lock(g_spanMutex);
    const int64_t now = Timing_Time();
    const int32_t w = g_painter->clientWidth();
    const float scale = static_cast<float>(w) / 1000.0f;
    const float y = static_cast<float>(g_painter->clientHeight() - 50);
    const float line = static_cast<float>(g_painter->lineHeight());
    for (const TimingSpan& s : g_spans)
    {
        // Now is at the right edge and older spans lie further left. In a window 1000 wide, a span
        // that began 1 s ago and lasted 100 ms has a = 500 and d = 50, so it covers x 490 to 540.
        // One shorter than 2000 microseconds gets width 0.
        const int64_t a = (now - s.start) / SPAN_UNIT;
        const int64_t d = (s.end - s.start) / SPAN_UNIT;
        g_painter->fillRect(static_cast<float>(w - 10) - static_cast<float>(a) * scale, y,
                            static_cast<float>(d) * scale, line, s.colour);
    }
}

int32_t CAudioSyncGroup::SpanCount()
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    // Counts what is stored without pruning first, so spans past their lifetime can be included.
    return static_cast<int32_t>(g_spans.size());
}

void CAudioSyncGroup::ClearSpans()
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    g_spans.clear();
}
