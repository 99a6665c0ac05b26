// Recording from the machine's capture devices: the list of devices, one recorder per open
// device, and the poll that turns gathered samples into asynchronous events 73, each carrying a
// new buffer of signed 16-bit mono samples at 16000 Hz. Device indexes are positions in the
// device list; recorder indexes are slots of the recorder table.
//
// Depends on the capture layer (Linux/Platform_AudioCapture.h), the buffer id table, ds_maps and
// the asynchronous request list. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t AUDIO_RECORD_RATE = 16000;
constexpr int32_t AUDIO_RECORD_FORMAT = 0x1101; // AL_FORMAT_MONO16
constexpr int32_t AUDIO_RECORD_RING = 32000;    // samples the device's ring holds (2 seconds)
constexpr int32_t AUDIO_ASYNC_RECORDING = 73;

// Rebuilds the device list; the number of devices.
int32_t Audio_GetRecorderCount();
// A new ds_map describing the device, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder index of the device's new recorder, or -1.
int32_t Audio_StartRecording(int32_t device);
// 0 when the recorder was stopped and closed, else -1.
int32_t Audio_StopRecording(int32_t recorder);
// Stops and closes every recorder (engine shutdown) and empties the device list.
void Audio_CloseRecorders();

// The capture calls the recorders make: OpenAL Soft's (Linux/Platform_AudioCapture.h) unless a
// test puts a scripted device in their place; null restores them.
struct AudioCaptureDevice;
struct AudioCaptureCalls
{
    const char* (*deviceNames)();
    AudioCaptureDevice* (*open)(const char* name, uint32_t rate, int32_t format, int32_t ringSamples);
    void (*start)(AudioCaptureDevice* device);
    void (*stop)(AudioCaptureDevice* device);
    void (*close)(AudioCaptureDevice* device);
    int32_t (*available)(AudioCaptureDevice* device);
    void (*take)(AudioCaptureDevice* device, void* out, int32_t frames);
};
void Audio_SetCaptureCalls(const AudioCaptureCalls* calls);
