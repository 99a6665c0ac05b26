// Fuzzes buffer sounds and play queues from script arguments: the input is a script buffer's size
// and used size, then a run of operations (create or free a buffer sound, create, feed or free a
// play queue, replace the buffer under its id, poll the queues) with 32-bit arguments taken from
// the input as they stand. The engine runs on OpenAL Soft's null device, so the samples really are
// copied: every sound made must have been handed exactly the bytes its arguments name, inside the
// buffer's used data, and the buffer's use count must follow the sounds that mark it.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Linux/Platform_Audio.h"
#include "Networking/Networking_Async.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Main.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct Input
{
    const uint8_t* p;
    size_t n;
    bool More() const { return n > 0; }
    uint8_t Byte()
    {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int32_t Int()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
};

void StartEngine()
{
    Console_SetStdoutEnabled(false);
    setenv("ALSOFT_DRIVERS", "null", 1);
    ErrorDialogsEnabled = false;
    Error_SetTestCapture(true);
    g_fNoAudio = false;
    g_UseNewAudio = true;
    SoundSystem_Init();
}

int32_t MakeBuffer(int32_t size, int32_t used)
{
    int32_t id = Buffer_Create(size, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(id);
    for (int32_t i = 0; i < size; ++i) b->GetData()[i] = uint8_t(i * 7);
    b->SetUsedSize(used);
    return id;
}

int32_t LiveMarks(int32_t bufferId)
{
    int32_t n = 0;
    AudioArray<CSoundAsset>& t = Audio_BufferSoundTable();
    for (int32_t i = 0; i < t.Length(); ++i)
        if (CSoundAsset* s = t.Get(i); s && s->sourceBufferId == bufferId &&
                                        s->sourceBufferSerial == Buffer_Serial(bufferId))
            ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (StartEngine(), true);
    (void)started;
    if (size < 4 || size > 4096) return 0;
    Input in{data, size};
    const int32_t bufferSize = 1 + in.Byte() * 16;
    const int32_t used = in.Byte() * 16 % (bufferSize + 1);
    int32_t buffer = MakeBuffer(bufferSize, used);
    for (int ops = 0; in.More() && ops < 64; ++ops)
    {
        switch (in.Byte() % 7)
        {
        case 0: {
            const int32_t type = in.Byte() % 2 ? BUFFER_S16 : int32_t(in.Byte() % 6);
            const int32_t rate = in.Int(), offset = in.Int(), length = in.Int(), channels = in.Int() % 4;
            const int32_t id = Audio_CreateBufferSound(buffer, type, rate, offset, length, channels);
            if (id < 0) break;
            const int64_t start = offset < 0 ? 0 : offset;
            const int64_t bytes = length == 0 ? used - start : length;
            if (length < 0 || start + bytes > used) __builtin_trap(); // accepted bytes outside the data
            int32_t alSize = -1;
            AudioDev_BufferInfo(Audio_GetSound(id)->alBuffer, &alSize, nullptr, nullptr, nullptr);
            // OpenAL refuses sizes that are no whole frame; what it takes is exactly what was named.
            if (alSize != 0 && alSize != bytes) __builtin_trap();
            break;
        }
        case 1:
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + in.Byte() % 20);
            break;
        case 2:
            Audio_CreatePlayQueue(in.Byte() % 2 ? BUFFER_S16 : BUFFER_U8, in.Int(), in.Int() % 4);
            break;
        case 3:
            Audio_QueueSound(AUDIO_QUEUE_BASE + in.Byte() % 4, buffer, in.Int(), in.Int());
            break;
        case 4:
            Audio_FreePlayQueue(AUDIO_QUEUE_BASE + in.Byte() % 4);
            break;
        case 5:
            // The buffer goes (as a recorded buffer goes after its event); its id may come back.
            Buffer_Delete(buffer);
            buffer = MakeBuffer(bufferSize, used);
            break;
        default:
            Audio_PollQueues();
            break;
        }
        IBuffer* b = Buffer_Get(buffer);
        if (!b || b->m_useCount != LiveMarks(buffer)) __builtin_trap();
    }
    Audio_StopAll(true);
    for (int32_t i = 0; i < Audio_QueueTable().Length(); ++i) Audio_FreePlayQueue(AUDIO_QUEUE_BASE + i);
    for (int32_t i = 0; i < Audio_BufferSoundTable().Length(); ++i) Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + i);
    if (Buffer_Get(buffer)->m_useCount != 0) __builtin_trap();
    Audio_BufferSoundTable().SetLength(0);
    Audio_QueueTable().SetLength(0);
    // The events 74 the queues posted would otherwise pile up across runs.
    while (HTTP_REQ_CONTEXT* r = Async_ListHead())
    {
        AsyncEvent_Free(r);
        Async_RemoveRequest(r);
    }
    Buffer_FreeAll();
    Error_ResetState();
    return 0;
}
