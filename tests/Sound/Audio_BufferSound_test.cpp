// Buffer sounds, play queues and streams on the null device: creation checks and clamps against
// the bytes OpenAL was handed, the script buffer's use count, slot reuse and table growth and
// limits, play-queue pieces and their events (played, released by a stop, a free or a channel
// change), a queue whose voice is gone, and streams in the file areas.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Sync.h"
#include "Sound/AudioEvents.h"
#include "Sound/AudioTestKit.h"
#include "Support/FileTestRoot.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// 22050 lies between the 1000 and 48000 that creation clamps to, so sounds made at this rate keep
// it. kRate frames last one second and kRate / 10 last 0.1 s.
constexpr int kRate = 22050;

// A fixed script buffer holding `bytes` as its used data.
int32_t MakeBuffer(const std::vector<uint8_t>& bytes, int32_t size = -1)
{
    // A negative size makes the buffer exactly as large as its bytes. A separate size gives room
    // without used data, as MakeBuffer({}, 16) does; it must not be smaller than bytes.size(),
    // because the copy below does not check it.
    int32_t id = Buffer_Create(size < 0 ? int32_t(bytes.size()) : size, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(id);
    std::copy(bytes.begin(), bytes.end(), b->GetData());
    // The copy goes through the raw pointer, so the used size has to be set by hand. Sound
    // creation goes by it: a 16-byte buffer with used size 0 is refused as empty.
    b->SetUsedSize(int32_t(bytes.size()));
    return id;
}

// `frames` of a 16-bit mono sine as raw samples.
std::vector<uint8_t> SineS16(int frames, double freq, int rate)
{
    std::vector<uint8_t> wav = SineWav(rate, 1, frames, freq, 0.5);
    // The first 44 bytes are the header of a plain PCM WAV. What follows is two bytes a frame, so
    // 1000 frames give 2000 bytes.
    return std::vector<uint8_t>(wav.begin() + 44, wav.end());
}

// The last error shown (dialog text, error_last).
std::string Shown()
{
    // ErrorLast may be null when nothing has been shown, and a std::string must not be built from
    // a null pointer.
    return ErrorLast ? ErrorLast : "";
}

// Length() counts slots, not sounds: after three creations it is already 16, and a freed slot
// stays in the table as null. Only the non-null slots are counted here.
int32_t LiveEntries(AudioArray<CSoundAsset>& table)
{
    int32_t n = 0;
    for (int32_t i = 0; i < table.Length(); ++i) n += table.Get(i) != nullptr;
    return n;
}

// Runs each test with a started engine, captured errors and no dialogs. The settings are
// process-wide, so whatever a test changes (channel count, table limit, error capture) has to be
// put back in TearDown or it leaks into the next test.
class AudioBufferSounds : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        // This is sound 0, the one game sound outside the buffer, queue and stream tables. Tests
        // use it to occupy voices and as the uncompressed sound that a sync group refuses.
        engine = new EngineScope({{"wav", 101, SineWav(kRate, 1, kRate / 10, 440, 0.5)}});
    }
    void TearDown() override
    {
        // The channel limit outlives the engine: later tests expect the first start's 128.
        Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS);
        // The engine ends while the script buffers still exist; they are freed two steps later,
        // once no sound can refer to them.
        delete engine;
        // Drained after the engine is gone, so that events a test left behind, or that the
        // shutdown adds, are not taken for the next test's own.
        TakeQueueEvents();
        Buffer_FreeAll();
        // The table limit test lowers this to 3; left so, later tests would be refused their
        // fourth sound.
        g_AudioTableLimit = AUDIO_TABLE_LIMIT;
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        FileTestRoot::TearDown();
    }
    // Held by pointer so that the engine can start after the file areas are set up and end at a
    // chosen point inside TearDown.
    EngineScope* engine = nullptr;
};
} // namespace

// Each row makes its own buffer and one sound from it. A row with a message must give -1 and leave
// the use count at 0; a row without one is compared with what the device reports for the OpenAL
// buffer, then freed.
TEST_F(AudioBufferSounds, CreationChecksClampsAndHandsOverTheRightBytes)
{
    struct Case
    {
        const char* what;
        int32_t used; // bytes of used data in the script buffer (-1: no such buffer)
        int32_t type, rate, offset, length, channels;
        const char* message; // printed or shown; "" for a sound made
        // These are read only in rows with an empty message; refused rows leave them at their
        // defaults.
        int32_t bytes = 0, alRate = 0, alChannels = 0, alBits = 0;
        float seconds = 0;
    };
    // The expected seconds are bytes / (rate * channels * bytes per sample): 64000 / (16000 * 2 *
    // 2) is 1.0 for stereo and 2.0 for mono, and the clamped rate counts, so 120 bytes at 500 give
    // 120 / 1000 = 0.12. Length 0 means the rest of the data, 120 - 100 = 20 bytes. In the row
    // past 2^31, 2147483600 + 100 exceeds the int32 maximum of 2147483647, so a 32-bit sum would
    // wrap negative and slip under the used size.
    const Case cases[] = {
        {"signed 8-bit data", 120, BUFFER_S8, 8000, 0, 0, 0, "unsupported format (use buffer_u8,buffer_s16)"},
        {"no such buffer", -1, BUFFER_U8, 8000, 0, 0, 0, "Invalid buffer id: 777"},
        {"empty buffer", 0, BUFFER_U8, 8000, 0, 0, 0, "not queueing data, buffer"},
        {"five-channel layout", 120, BUFFER_U8, 8000, 0, 0, 3, "channels should be audio_mono, audio_stereo, or audio_3d"},
        {"rate 500 is 1000", 120, BUFFER_U8, 500, 0, 0, 0, "", 120, 1000, 1, 8, 0.12f},
        {"rate 96000 is 48000", 96, BUFFER_U8, 96000, 0, 0, 0, "", 96, 48000, 1, 8, 0.002f},
        {"offset -10 length 0 is everything", 120, BUFFER_U8, 1000, -10, 0, 0, "", 120, 1000, 1, 8, 0.12f},
        {"offset 100 length 50 of 120", 120, BUFFER_U8, 1000, 100, 50, 0,
         "not enough data in buffer to create sound with offset 100 length 50"},
        {"offset 100 length 20 of 120", 120, BUFFER_U8, 1000, 100, 20, 0, "", 20, 1000, 1, 8, 0.02f},
        {"offset 100 length 0 of 120", 120, BUFFER_U8, 1000, 100, 0, 2, "", 20, 1000, 1, 8, 0.02f},
        {"negative length", 120, BUFFER_U8, 1000, 10, -4, 0, "not enough data in buffer to create sound with offset 10 length -4"},
        {"offset and length past 2^31", 120, BUFFER_U8, 1000, 2147483600, 100, 0, "not enough data in buffer"},
        {"s16 stereo 64000 bytes", 64000, BUFFER_S16, 16000, 0, 0, 1, "", 64000, 16000, 2, 16, 1.0f},
        {"s16 mono 64000 bytes", 64000, BUFFER_S16, 16000, 0, 0, 0, "", 64000, 16000, 1, 16, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Console and error state start afresh for each row, so a message from an earlier row
        // cannot satisfy this one.
        CaptureConsole console;
        Error_ResetState();
        // Id 777 is far above the few buffers this test makes, so it names none. The empty row
        // still gets 16 bytes of room, which makes its used size, not its capacity, the reason for
        // the refusal.
        int32_t buffer = c.used < 0 ? 777 : MakeBuffer(std::vector<uint8_t>(size_t(c.used), 0x80), c.used > 0 ? c.used : 16);
        int32_t id = Audio_CreateBufferSound(buffer, c.type, c.rate, c.offset, c.length, c.channels);
        // Some refusals are printed to the console and others shown as an error, so both texts are
        // searched together.
        std::string said = console.text + Shown();
        if (*c.message)
        {
            EXPECT_EQ(id, -1);
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            // The row with id 777 has no buffer whose count could be read.
            if (IBuffer* b = Buffer_Get(buffer))
            {
                EXPECT_EQ(b->m_useCount, 0);
            }
            continue;
        }
        ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE) << said;
        CSoundAsset* s = Audio_GetSound(id);
        ASSERT_NE(s, nullptr);
        int32_t size = 0, bits = 0, channels = 0, rate = 0;
        AudioDev_BufferInfo(s->alBuffer, &size, &bits, &channels, &rate);
        EXPECT_EQ(size, c.bytes);
        EXPECT_EQ(rate, c.alRate);
        EXPECT_EQ(channels, c.alChannels);
        EXPECT_EQ(bits, c.alBits);
        EXPECT_FLOAT_EQ(s->length, c.seconds);
        // Creation marks the buffer once and freeing the sound takes that mark away again.
        EXPECT_EQ(Buffer_Get(buffer)->m_useCount, 1);
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
        EXPECT_EQ(Buffer_Get(buffer)->m_useCount, 0);
    }
}

// Wipes the script buffer between creation and playing; the sound must still play and keep its
// full size on the device.
TEST_F(AudioBufferSounds, SamplesAreCopiedAtCreation)
{
    std::vector<uint8_t> bytes = SineS16(1000, 440, kRate);
    int32_t buffer = MakeBuffer(bytes);
    int32_t id = Audio_CreateBufferSound(buffer, BUFFER_S16, kRate, 0, 0, 0);
    ASSERT_GE(id, 0);
    std::fill(Buffer_Get(buffer)->GetData(), Buffer_Get(buffer)->GetData() + bytes.size(), 0);
    // The sound plays on: a copy, not a view of the script's bytes.
    int32_t voice = Audio_PlaySound(id, 1, 0);
    EXPECT_GE(voice, AUDIO_VOICE_BASE);
    // The device should still report 1000 mono frames of two bytes, 2000 bytes.
    int32_t size = 0;
    AudioDev_BufferInfo(Audio_GetSound(id)->alBuffer, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, int32_t(bytes.size()));
}

// Two sounds on one buffer count separately, and a repeated free must not lower the count a second
// time. The second half checks that a mark belongs to the buffer itself and not to its id.
TEST_F(AudioBufferSounds, UseCountIsLoweredOnlyOnTheBufferItMarked)
{
    int32_t a = MakeBuffer(std::vector<uint8_t>(64, 1));
    int32_t first = Audio_CreateBufferSound(a, BUFFER_U8, 8000, 0, 0, 0);
    int32_t second = Audio_CreateBufferSound(a, BUFFER_U8, 8000, 0, 0, 0);
    EXPECT_EQ(Buffer_Get(a)->m_useCount, 2);
    EXPECT_EQ(Audio_FreeBufferSound(first), 1);
    EXPECT_EQ(Buffer_Get(a)->m_useCount, 1);
    EXPECT_EQ(Audio_FreeBufferSound(first), 0) << "a second free finds nothing";
    EXPECT_EQ(Buffer_Get(a)->m_useCount, 1);

    // The buffer goes (as a recorded buffer goes after its event) and its id comes back for a
    // buffer that another sound marks: freeing the old sound leaves the new buffer's count alone.
    Buffer_Delete(a);
    int32_t b = MakeBuffer(std::vector<uint8_t>(64, 2));
    // The rest depends on the id being reused. With a different id, freeing the old sound could
    // not touch the new buffer in any case and the check would prove nothing.
    ASSERT_EQ(b, a);
    int32_t third = Audio_CreateBufferSound(b, BUFFER_U8, 8000, 0, 0, 0);
    EXPECT_EQ(Audio_FreeBufferSound(second), 1);
    // The 1 is the mark of `third`. A free that looked the buffer up by id alone would bring it to
    // 0 here.
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 1);
    EXPECT_EQ(Audio_FreeBufferSound(third), 1);
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
}

// Ids are the table's base plus the slot number, and creation fills the lowest empty slot before
// the table grows.
TEST_F(AudioBufferSounds, SlotsAreReusedAndTheTableGrowsBySixteen)
{
    int32_t buffer = MakeBuffer(std::vector<uint8_t>(16, 1));
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Audio_CreateBufferSound(buffer, BUFFER_U8, 8000, 0, 0, 0));
    EXPECT_EQ(ids, (std::vector<int32_t>{100000, 100001, 100002}));
    // The first creation already made room for 16, so three sounds leave the length at 16.
    EXPECT_EQ(Audio_BufferSoundTable().Length(), 16);
    EXPECT_EQ(Audio_FreeBufferSound(100000), 1);
    EXPECT_EQ(Audio_CreateBufferSound(buffer, BUFFER_U8, 8000, 0, 0, 0), 100000);
    // Fourteen more join the three live sounds. The seventeenth no longer fits into 16 slots, so
    // the table grows once, to 32.
    for (int i = 3; i < 17; ++i) Audio_CreateBufferSound(buffer, BUFFER_U8, 8000, 0, 0, 0);
    EXPECT_EQ(Audio_BufferSoundTable().Length(), 32);
    // An id below the table's base is refused with 0 and must not be turned into a negative slot
    // number.
    EXPECT_EQ(Audio_FreeBufferSound(99999), 0);
    EXPECT_EQ(Audio_FreeBufferSound(-5), 0);
}

// Runs the same steps on all three tables, with the limit lowered to 3 so that each is full after
// three creations.
TEST_F(AudioBufferSounds, EachTableRefusesCreationAtItsLimit)
{
    g_AudioTableLimit = 3;
    CaptureConsole console;
    // The content is no real Ogg data. Creating a stream needs the file to exist but does not
    // decode it, so one byte is enough here.
    WriteText(prog + "/music.ogg", "x");
    int32_t buffer = MakeBuffer(std::vector<uint8_t>(16, 1));
    // Plain function pointers let one loop drive three different creation calls; the lambdas
    // capture nothing, and those for queues and streams ignore the buffer argument.
    struct Table
    {
        const char* what;
        int32_t (*make)(int32_t buffer);
        int32_t (*free)(int32_t id);
        int32_t base;
    };
    const Table tables[] = {
        {"buffer sounds", [](int32_t b) { return Audio_CreateBufferSound(b, BUFFER_U8, 8000, 0, 0, 0); },
         Audio_FreeBufferSound, AUDIO_BUFFER_SOUND_BASE},
        {"play queues", [](int32_t) { return Audio_CreatePlayQueue(BUFFER_S16, 8000, 0); }, Audio_FreePlayQueue,
         AUDIO_QUEUE_BASE},
        {"streams", [](int32_t) { return Audio_CreateStream("music.ogg"); }, Audio_DestroyStream, AUDIO_STREAM_BASE},
    };
    for (const Table& t : tables)
    {
        SCOPED_TRACE(t.what);
        // Slots 0 to 2 fill, the fourth creation gives -1, freeing slot 1 makes room for exactly
        // one more, which gets the same id, and then the table is full again.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.make(buffer), t.base + i);
        EXPECT_EQ(t.make(buffer), -1);
        EXPECT_EQ(t.free(t.base + 1), 1);
        EXPECT_EQ(t.make(buffer), t.base + 1);
        EXPECT_EQ(t.make(buffer), -1);
    }
    // Four buffer sounds were made and one freed, which leaves 3 marks; the two refused creations
    // add none.
    EXPECT_EQ(Buffer_Get(buffer)->m_useCount, 3) << "a refused buffer sound marks nothing";
}

TEST_F(AudioBufferSounds, QueueRefusals)
{
    CaptureConsole console;
    EXPECT_EQ(Audio_CreatePlayQueue(BUFFER_S16, 8000, 3), -1);
    EXPECT_NE(Shown().find("audio_create_play_queue: channels should be"), std::string::npos);
    EXPECT_EQ(Audio_CreatePlayQueue(BUFFER_F32, 8000, 0), -1);
    EXPECT_NE(Shown().find("audio_create_play_queue: unsupported format"), std::string::npos);
    // The rate is clamped as for buffer sounds, 500 becoming 1000, which the sampleRate check
    // below confirms.
    int32_t q = Audio_CreatePlayQueue(BUFFER_S16, 500, 1);
    EXPECT_EQ(q, AUDIO_QUEUE_BASE);
    EXPECT_TRUE(console.Has("create queue 200000\n"));
    EXPECT_EQ(Audio_GetSound(q)->sampleRate, 1000);

    int32_t full = MakeBuffer(std::vector<uint8_t>(64, 0));
    // The three ids are an empty slot in the queue range, an id from the buffer sound range and a
    // negative number.
    for (int32_t bad : {AUDIO_QUEUE_BASE + 1, AUDIO_BUFFER_SOUND_BASE, -1})
    {
        console.text.clear();
        EXPECT_EQ(Audio_QueueSound(bad, full, 0, 0), -1);
        EXPECT_TRUE(console.Has("audio_queue_buffer_sound : Invalid queue id: " + std::to_string(bad) + "\n"));
    }
    console.text.clear();
    int32_t empty = MakeBuffer({}, 16);
    EXPECT_EQ(Audio_QueueSound(q, empty, 0, 0), -1);
    // Two messages come from one call: making the piece's buffer sound fails first, then the queue
    // reports the -1 it got. The whole text is compared, so any extra output fails too.
    EXPECT_EQ(console.text, "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) +
                                " is empty\naudio_queue_buffer_sound : Invalid buffer sound id: -1\n");
    // Only the flag is switched while the engine keeps running. It is set back before TearDown, so
    // the engine ends in the state it was started in.
    g_UseNewAudio = false;
    EXPECT_EQ(Audio_QueueSound(q, full, 0, 0), -1) << "refused while the engine is not in use";
    g_UseNewAudio = true;
    // No refusal may leave a buffer sound behind, including those that were handed the valid
    // buffer.
    EXPECT_EQ(LiveEntries(Audio_BufferSoundTable()), 0);
}

TEST_F(AudioBufferSounds, PlayedPiecesAreReportedInOrderAndFreed)
{
    int32_t q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    std::vector<int32_t> buffers;
    int32_t voice = -1;
    // The first piece is long enough to be playing still when the queue is asked to play again.
    for (double f : {440.0, 550.0, 660.0})
    {
        // The first piece lasts half a second and the other two about 0.05 s each.
        buffers.push_back(MakeBuffer(SineS16(buffers.empty() ? kRate / 2 : kRate / 20, f, kRate)));
        int32_t v = Audio_QueueSound(q, buffers.back(), 0, 0);
        EXPECT_GE(v, AUDIO_VOICE_BASE);
        if (voice >= 0)
        {
            EXPECT_EQ(v, voice) << "every piece goes to the queue's one voice";
        }
        voice = v;
    }
    EXPECT_EQ(LiveEntries(Audio_BufferSoundTable()), 3);
    // Queueing alone does not start the queue; this call does, and the next one finds it playing
    // and gives -1.
    EXPECT_GE(Audio_PlaySound(q, 1, 0), AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_PlaySound(q, 1, 0), -1) << "a queue that plays is not started again";
    std::vector<QueueEvent> events;
    // Pieces end on different frames and taking the events empties the list, so they are gathered
    // across frames until all three have come.
    RunFramesUntil([&] {
        for (const QueueEvent& e : TakeQueueEvents()) events.push_back(e);
        return events.size() >= 3;
    }, 20000);
    ASSERT_EQ(events.size(), 3u);
    // The last field is 0 for a piece that was played; pieces released by a stop or a free carry
    // 1.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(events[i], (QueueEvent{double(q), double(buffers[i]), 0})) << i;
    // The test frees no piece itself. The engine frees each one's buffer sound after it has
    // played, which also brings the use counts back to 0.
    EXPECT_EQ(LiveEntries(Audio_BufferSoundTable()), 0);
    for (int32_t b : buffers) EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
}

TEST_F(AudioBufferSounds, PiecesReleasedByAFreeOrAStopAreReportedAsShutdown)
{
    int32_t buffer = MakeBuffer(SineS16(kRate, 440, kRate)); // one second a piece
    // Freed before playing: two pieces released, then the id names nothing.
    int32_t q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    // Queueing one buffer twice makes two pieces, each with its own mark and its own event.
    Audio_QueueSound(q, buffer, 0, 0);
    Audio_QueueSound(q, buffer, 0, 0);
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    EXPECT_EQ(TakeQueueEvents(), (std::vector<QueueEvent>{{double(q), double(buffer), 1}, {double(q), double(buffer), 1}}));
    EXPECT_EQ(Audio_FreePlayQueue(q), 0);
    EXPECT_EQ(Buffer_Get(buffer)->m_useCount, 0);

    // Stopped before it was played: its pieces are released at once, and the queue plays on.
    q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    Audio_QueueSound(q, buffer, 0, 0);
    Audio_QueueSound(q, buffer, 0, 0);
    Audio_StopSound(q);
    EXPECT_EQ(TakeQueueEvents(), (std::vector<QueueEvent>{{double(q), double(buffer), 1}, {double(q), double(buffer), 1}}));
    EXPECT_GE(Audio_QueueSound(q, buffer, 0, 0), AUDIO_VOICE_BASE);
    EXPECT_GE(Audio_PlaySound(q, 1, 0), AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    // The free releases the piece queued above and reports it. That event is dropped so the next
    // part counts only its own.
    TakeQueueEvents();

    // Stopped while playing: every piece still queued is released.
    q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    // Each piece lasts a second and the stop comes after a single tick, so none has been played
    // through and all three must be reported with 1.
    for (int i = 0; i < 3; ++i) Audio_QueueSound(q, buffer, 0, 0);
    Audio_PlaySound(q, 1, 0);
    SoundTick();
    Audio_StopSound(q);
    // Unlike the stop of a queue that was never played, this one is given some frames before its
    // events are read.
    RunFrames(100);
    std::vector<QueueEvent> events = TakeQueueEvents();
    ASSERT_EQ(events.size(), 3u);
    for (const QueueEvent& e : events) EXPECT_EQ(e, (QueueEvent{double(q), double(buffer), 1}));
    EXPECT_EQ(LiveEntries(Audio_BufferSoundTable()), 0);
}

TEST_F(AudioBufferSounds, AQueueWhoseVoiceIsGoneTakesANewOne)
{
    int32_t buffer = MakeBuffer(SineS16(kRate / 2, 440, kRate));
    int32_t q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    int32_t before = Audio_QueueSound(q, buffer, 0, 0);
    // The channel change deletes every voice, releasing the piece, and the queue forgets its own.
    Audio_SetChannelCount(16);
    // The piece is reported as released, not played, since its voice went away under it.
    EXPECT_EQ(TakeQueueEvents(), (std::vector<QueueEvent>{{double(q), double(buffer), 1}}));
    int32_t after = Audio_QueueSound(q, buffer, 0, 0);
    EXPECT_GE(after, AUDIO_VOICE_BASE);
    EXPECT_NE(after, before);
    CAudioVoice* v = Audio_QueueVoice(Audio_GetSound(q));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->voiceId, after);
    // Only the new piece is on the source; the one released by the channel change is not queued
    // again.
    EXPECT_EQ(AudioDev_SourceBuffersQueued(Audio_Source(v->sourceIndex)), 1);

    // Its voice given to another sound once the queue ran dry: the next piece takes a voice that
    // plays the queue, never queueing onto the other sound's source.
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    TakeQueueEvents();
    q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    Audio_QueueSound(q, buffer, 0, 0);
    // The voice pointer is kept to show later that the game sound took over this very voice.
    CAudioVoice* held = Audio_QueueVoice(Audio_GetSound(q));
    ASSERT_NE(held, nullptr);
    Audio_StopVoice(held, true); // the voice is free again; its piece, never played, is released
    EXPECT_EQ(TakeQueueEvents(), (std::vector<QueueEvent>{{double(q), double(buffer), 1}}));
    int32_t other = Audio_PlaySound(0, 100, 1);
    ASSERT_GE(other, AUDIO_VOICE_BASE);
    // If the game sound had taken another voice, the queue's old one would still be free and the
    // checks below would not test the takeover.
    ASSERT_EQ(Audio_FindVoice(other), held) << "the lowest free voice goes to the game sound";
    int32_t next = Audio_QueueSound(q, buffer, 0, 0);
    CAudioVoice* now = Audio_QueueVoice(Audio_GetSound(q));
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, held);
    EXPECT_EQ(now->voiceId, next);
    // The old voice still belongs to game sound 0, and the piece sits alone on the source of the
    // queue's new voice.
    EXPECT_EQ(held->soundId, 0);
    EXPECT_EQ(AudioDev_SourceBuffersQueued(Audio_Source(now->sourceIndex)), 1);
}

TEST_F(AudioBufferSounds, APieceWithoutAVoiceIsFreed)
{
    // With two channels, the two sounds below take every voice there is.
    Audio_SetChannelCount(2);
    // Both voices busy with sounds of higher priority than a queue's 10.
    ASSERT_GE(Audio_PlaySound(0, 50, 1), AUDIO_VOICE_BASE);
    ASSERT_GE(Audio_PlaySound(0, 50, 1), AUDIO_VOICE_BASE);
    int32_t buffer = MakeBuffer(SineS16(100, 440, kRate));
    int32_t q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
    // The piece's buffer sound is made before a voice is looked for, so failing to get one has to
    // free it again. Otherwise it would keep its slot and the buffer's mark for good.
    EXPECT_EQ(Audio_QueueSound(q, buffer, 0, 0), -1);
    EXPECT_EQ(LiveEntries(Audio_BufferSoundTable()), 0);
    EXPECT_EQ(Buffer_Get(buffer)->m_useCount, 0);
}

TEST_F(AudioBufferSounds, StreamsComeFromTheFileAreas)
{
    CaptureConsole console;
    // Each file's text names the area it lies in, so reading back the chosen path shows which area
    // won.
    WriteText(prog + "/both.ogg", "program");
    WriteText(save + "/both.ogg", "save");
    WriteText(prog + "/only.ogg", "program");
    int32_t both = Audio_CreateStream("both.ogg");
    EXPECT_EQ(both, AUDIO_STREAM_BASE);
    EXPECT_TRUE(console.Has("create stream 300000\n"));
    const CSoundAsset* s = Audio_GetSound(both);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadText(s->streamFileName), "save") << "the save area's file is streamed";
    EXPECT_STREQ(s->fileName, s->streamFileName);
    EXPECT_TRUE(s->streamed && s->compressed);
    // This stream takes slot 1, id 300001, which is destroyed further down.
    EXPECT_EQ(ReadText(Audio_GetSound(Audio_CreateStream("only.ogg"))->streamFileName), "program");

    console.text.clear();
    EXPECT_EQ(Audio_CreateStream("none.ogg"), -1);
    EXPECT_EQ(console.text, "audio_create_stream : could not file file 'none.ogg'\n");

    // Fills slots 2 to 4, so five streams are live and 300005 is the first id in the stream range
    // that names nothing.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(Audio_CreateStream("only.ogg"), AUDIO_STREAM_BASE + i);
    struct Case
    {
        int32_t id, result;
        bool message;
    };
    // Ids outside the stream range are refused with a message. An empty slot inside the range
    // gives the same -1 silently, which is also what the second destroy of 300001 meets.
    for (const Case& c : {Case{299999, -1, true}, Case{400000, -1, true}, Case{300005, -1, false},
                          Case{300001, 1, false}, Case{300001, -1, false}})
    {
        console.text.clear();
        EXPECT_EQ(Audio_DestroyStream(c.id), c.result) << c.id;
        // Comparing with the flag also checks that the message is absent where none is expected.
        EXPECT_EQ(console.Has("audio_destroy_stream : Invalid stream id: " + std::to_string(c.id) + "\n"), c.message);
    }
    EXPECT_EQ(Audio_CreateStream("only.ogg"), AUDIO_STREAM_BASE + 1) << "the freed slot comes back";
}

TEST_F(AudioBufferSounds, SyncGroupsTakeOnlyOggPlayedSounds)
{
    CaptureConsole console;
    EXPECT_EQ(Audio_PlayInSyncGroup(0, 0), -1);
    EXPECT_EQ(console.text, "Error: cannot play uncompressed sounds in a sync group\n");
    console.text.clear();
    EXPECT_EQ(Audio_PlayInSyncGroup(0, 42), -1);
    EXPECT_EQ(console.text, "Error: no sound exists for soundid 42\n");
    WriteText(prog + "/s.ogg", "x");
    // 0 is the success result here. The stream is accepted although its file holds a single byte,
    // as only the kind of sound is checked at this point.
    EXPECT_EQ(Audio_PlayInSyncGroup(0, Audio_CreateStream("s.ogg")), 0);
}

// A stream destroyed while it plays in a sync group leaves the group: neither the main thread
// (track position, overlay) nor the group's worker reads its record again, and the record is
// freed once the worker has let go of it (the sanitizers watch both threads).
TEST_F(AudioBufferSounds, AStreamDestroyedInASyncGroupLeavesItFirst)
{
    if (!HaveTool("oggenc")) GTEST_SKIP() << "oggenc not installed";
    const std::vector<uint8_t> ogg = OggFromWav(SineWav(44100, 2, 44100, 440, 0.3), "sync_stream");
    WriteText(prog + "/layer.ogg", std::string(ogg.begin(), ogg.end()));
    const int32_t g = Audio_CreateSyncGroup(true);
    // Two streams of the same file are two separate records, so one can be destroyed while the
    // other plays on.
    const int32_t first = Audio_CreateStream("layer.ogg"), second = Audio_CreateStream("layer.ogg");
    ASSERT_EQ(Audio_PlayInSyncGroup(g, first), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, second), 0);
    CAudioSyncGroup* group = Audio_OggStreamer().SyncGroup(g);
    Audio_StartSyncGroup(g);
    // Waits until the group has advanced well into playing, so that the destroy below meets a
    // worker that is really using both members.
    ASSERT_TRUE(RunFramesUntil([&] { return group->BaseFrames() >= 32768; }, 60000));
    // This pointer is only compared by address later on. Once the stream is destroyed the record
    // may be freed at any time, so it must not be dereferenced.
    const CSoundAsset* record = Audio_GetSound(first);
    EXPECT_EQ(Audio_DestroyStream(first), 1);
    // The main thread's side forgets the sound within the destroy call itself; the worker closes
    // its end later, which is waited for below.
    EXPECT_EQ(group->GetMember(0).sound, nullptr);
    // The worker keeps mixing the other member and closes the forgotten one.
    ASSERT_TRUE(RunFramesUntil([&] { return group->GetMember(0).total == -131 && !group->Holds(record); }, 60000));
    // The count has to rise from here, which shows that the worker goes on decoding after it
    // closed the forgotten member.
    const int64_t frames = group->DecodedFrames();
    ASSERT_TRUE(RunFramesUntil([&] { return group->DecodedFrames() > frames; }, 60000));
    EXPECT_GE(Audio_GetSyncGroupTrackPos(g), 0.0);
    EXPECT_EQ(group->GetMember(1).sound, Audio_GetSound(second));
    EXPECT_EQ(Audio_DestroyStream(second), 1);
    Audio_DestroySyncGroup(g);
}
