// Capture devices and recorders: the device list, starting and stopping recorders, and the
// recording poll of the audio tick.
#include "Sound/Audio_Record.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_AudioCapture.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Array.h"
#include "Sound/Audio_Main.h"
#include "Support/DS_Map.h"

#include <cstring>

namespace
{
// Allocates the length plus the terminating zero, so "mic" takes 4 bytes. The caller owns the
// result and must free it with MemoryManager_Free, as both structs below do in their destructors.
// The text must not be null, since strlen reads it unchecked.
char* CopyText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(p, text, n);
    return p;
}

// One entry of the device list. Copying is deleted because two entries holding the same pointer
// would free it twice.
struct RecorderName
{
    explicit RecorderName(const char* text) : name(CopyText(text)) {}
    ~RecorderName() { MemoryManager_Free(name); }
    RecorderName(const RecorderName&) = delete;
    RecorderName& operator=(const RecorderName&) = delete;
    char* name;
};

// The destructor frees only the name. The capture device has to be stopped and closed beforehand,
// which CloseRecorder does.
struct CAudioRecorder
{
    CAudioRecorder() = default;
    ~CAudioRecorder() { MemoryManager_Free(deviceName); }
    CAudioRecorder(const CAudioRecorder&) = delete;
    CAudioRecorder& operator=(const CAudioRecorder&) = delete;

    int32_t sampleRate = 0;
    int32_t sampleFormat = 0;
    char* deviceName = nullptr; // owned; the link to its device in the list
    uint8_t recording = 0;
    AudioCaptureDevice* device = nullptr;
};

AudioArray<RecorderName> g_names;
AudioArray<CAudioRecorder> g_recorders;

// The initialisers are positional, so they must stay in the order of the fields of
// AudioCaptureCalls.
const AudioCaptureCalls kDeviceCalls = {AudioCap_DeviceNames, AudioCap_Open,      AudioCap_Start, AudioCap_Stop,
                                        AudioCap_Close,       AudioCap_Available, AudioCap_Take};
const AudioCaptureCalls* g_capture = &kDeviceCalls;

void Audio_ClearRecorderNames()
{
    g_names.SetLength(0);
}

void Audio_AddRecorderName(const char* name)
{
    g_names.Append(Audio_New<RecorderName>(name));
}

// The names come as one block of zero-terminated strings that ends with an empty one. For "A",
// "BC" and the empty end, p moves on by 2, then by 3, then stops with n = 2. A null block counts
// as no devices.
int32_t Audio_RefreshRecorders()
{
    Audio_ClearRecorderNames();
    const char* p = g_capture->deviceNames();
    int32_t n = 0;
    while (p && *p)
    {
        Audio_AddRecorderName(p);
        p += std::strlen(p) + 1;
        ++n;
    }
    return n;
}

CAudioRecorder* Audio_GetRecorder(int32_t index)
{
    return g_recorders.Get(index);
}

// Matches by name and not by position, because a rebuilt list may give the same device another
// index. Two devices with equal names therefore count as one here.
CAudioRecorder* Audio_FindRecorder(int32_t device)
{
    RecorderName* entry = g_names.Get(device);
    if (!entry) return nullptr;
    for (int32_t i = 0; i < g_recorders.Length(); ++i)
    {
        CAudioRecorder* r = g_recorders.Get(i);
        if (r && r->deviceName && std::strcmp(r->deviceName, entry->name) == 0) return r;
    }
    return nullptr;
}

// Stops the device before closing it, and empties the slot before the record is deleted, so the
// table never points at a deleted recorder. An empty slot is left alone.
void CloseRecorder(int32_t index)
{
    CAudioRecorder* r = g_recorders.Get(index);
    if (!r) return;
    if (r->device)
    {
        g_capture->stop(r->device);
        g_capture->close(r->device);
    }
    g_recorders.Slot(index) = nullptr;
    Audio_Delete(r);
}
} // namespace

void Audio_SetCaptureCalls(const AudioCaptureCalls* calls)
{
    g_capture = calls ? calls : &kDeviceCalls;
}

// The only place that fills the device list: until it has been called, the info and start
// functions below find no entry for a device index.
int32_t Audio_GetRecorderCount()
{
    return Audio_RefreshRecorders();
}

int32_t Audio_GetRecorderInfo(int32_t device)
{
    if (device < 0 || device > g_names.Length())
    {
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    RecorderName* entry = g_names.Get(device);
    if (!entry)
    {
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    const char* none = nullptr;
    // Each entry is a key, a number and a text. The name passes its text; the other four pass null
    // and use the number.
    return DsMap_CreateFromTriples(5, "name", 0.0, entry->name, "index", double(device), none, "data_format",
                                   double(BUFFER_S16), none, "sample_rate", double(AUDIO_RECORD_RATE), none,
                                   "channels", 0.0, none);
}

int32_t Audio_StartRecording(int32_t device)
{
    if (device < 0 || device > g_names.Length())
    {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    RecorderName* entry = g_names.Get(device);
    if (!entry)
    {
        DebugConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    if (Audio_FindRecorder(device))
    {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    // Takes the lowest empty slot, so the indexes of running recorders never move. With slots 0
    // and 2 in use the new recorder gets 1; with 0 to 2 all in use the table grows to 4 and it
    // gets 3.
    int32_t slot = 0;
    while (slot < g_recorders.Length() && g_recorders.Get(slot)) ++slot;
    if (slot == g_recorders.Length()) g_recorders.SetLength(slot + 1);
    auto* r = Audio_New<CAudioRecorder>();
    g_recorders.Slot(slot) = r;
    r->device = g_capture->open(entry->name, AUDIO_RECORD_RATE, AUDIO_RECORD_FORMAT, AUDIO_RECORD_RING);
    Audio_CheckALError("alcCaptureOpenDevice");
    if (!r->device)
    {
        // The slot is emptied again but the table keeps its length; a later start can take it.
        g_recorders.Slot(slot) = nullptr;
        Audio_Delete(r);
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", entry->name);
        return -1;
    }
    r->sampleRate = AUDIO_RECORD_RATE;
    r->sampleFormat = AUDIO_RECORD_FORMAT;
    // The recorder needs its own copy, because the entry belongs to a list that the next refresh
    // empties.
    r->deviceName = CopyText(entry->name);
    g_capture->start(r->device);
    Audio_CheckALError("alcCaptureStart");
    // Set last: the tick and Audio_StopRecording both ignore a recorder without this mark.
    r->recording = 1;
    return slot;
}

// The slot stays in the table, empty, for a later start. Samples gathered since the last tick's
// event are not posted.
int32_t Audio_StopRecording(int32_t recorder)
{
    CAudioRecorder* r = Audio_GetRecorder(recorder);
    if (!r || !r->recording)
    {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    CloseRecorder(recorder);
    return 0;
}

void Audio_CloseRecorders()
{
    for (int32_t i = 0; i < g_recorders.Length(); ++i) CloseRecorder(i);
    g_recorders.SetLength(0);
    Audio_ClearRecorderNames();
}

void Audio_RecordingTick()
{
    for (int32_t i = 0; i < g_recorders.Length(); ++i)
    {
        CAudioRecorder* r = g_recorders.Get(i);
        if (!r || !r->recording) continue;
        // At 16000 Hz, 1600 samples give 0.1, which is not above the slightly larger double value
        // of 0.1f, so 1601 is the first count that posts an event. Fewer samples stay in the
        // device for a later tick.
        int32_t n = g_capture->available(r->device);
        // More than a tenth of a second: both counts as single-precision values, divided in double.
        if (!(double(static_cast<float>(n)) / double(static_cast<float>(r->sampleRate)) > double(0.1f))) continue;
        // The ring holds no more than its size; never ask for more than that.
        if (n > AUDIO_RECORD_RING) n = AUDIO_RECORD_RING;
        // One mono sample takes two bytes: 1601 samples make 3202 bytes, and a full ring of 32000
        // makes 64000.
        const int32_t bytes = 2 * n;
        const int32_t id = Buffer_Create(bytes, BUFFER_FAST, 0);
        IBuffer* buffer = Buffer_Get(id);
        // Without a buffer nothing has been taken yet, so the samples are still in the device at
        // the next tick.
        if (!buffer) continue;
        g_capture->take(r->device, buffer->GetData(), n);
        // The samples were written through the raw data pointer, so the used size has to be set by
        // hand.
        buffer->SetUsedSize(bytes);
        const char* none = nullptr;
        // The channel index is the recorder's slot, the same number Audio_StartRecording returned.
        const int map = DsMap_CreateFromTriples(3, "buffer_id", double(id), none, "channel_index", double(i), none,
                                                "data_len", double(bytes), none);
        Async_PostEventWithBuffer(map, id, AUDIO_ASYNC_RECORDING);
    }
}
