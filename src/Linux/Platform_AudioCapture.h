// Audio capture devices as the recorders see them: a thin layer over OpenAL Soft's capture calls,
// implemented in AudioCaptureM.cpp. A capture device is an opaque handle; a null handle is none.
// Main thread only (OpenAL fills the capture ring on its own thread).
#pragma once
#include <cstdint>

struct AudioCaptureDevice;

// alcGetString(no device, ALC_CAPTURE_DEVICE_SPECIFIER): NUL-terminated names ended by an empty
// name, or null when the library lists none.
const char* AudioCap_DeviceNames();
// alcCaptureOpenDevice: null when the device cannot be opened.
AudioCaptureDevice* AudioCap_Open(const char* name, uint32_t rate, int32_t format, int32_t ringSamples);
void AudioCap_Start(AudioCaptureDevice* device);
void AudioCap_Stop(AudioCaptureDevice* device);
void AudioCap_Close(AudioCaptureDevice* device);
// ALC_CAPTURE_SAMPLES: the sample frames gathered so far.
int32_t AudioCap_Available(AudioCaptureDevice* device);
// alcCaptureSamples: moves `frames` gathered frames into `out`.
void AudioCap_Take(AudioCaptureDevice* device, void* out, int32_t frames);
