// Audio capture on Linux: OpenAL Soft's capture calls, one wrapper each (see
// Platform_AudioCapture.h). The recorders' policy and messages stay in src/Sound.
#include "Linux/Platform_AudioCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

struct AudioCaptureDevice; // stands for ALCdevice; never defined

namespace
{
ALCdevice* Dev(AudioCaptureDevice* device)
{
    return reinterpret_cast<ALCdevice*>(device);
}
} // namespace

const char* AudioCap_DeviceNames()
{
    return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
}

AudioCaptureDevice* AudioCap_Open(const char* name, uint32_t rate, int32_t format, int32_t ringSamples)
{
    return reinterpret_cast<AudioCaptureDevice*>(alcCaptureOpenDevice(name, rate, format, ringSamples));
}

void AudioCap_Start(AudioCaptureDevice* device)
{
    alcCaptureStart(Dev(device));
}

void AudioCap_Stop(AudioCaptureDevice* device)
{
    alcCaptureStop(Dev(device));
}

void AudioCap_Close(AudioCaptureDevice* device)
{
    alcCaptureCloseDevice(Dev(device));
}

int32_t AudioCap_Available(AudioCaptureDevice* device)
{
    ALCint n = 0;
    alcGetIntegerv(Dev(device), ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
}

void AudioCap_Take(AudioCaptureDevice* device, void* out, int32_t frames)
{
    alcCaptureSamples(Dev(device), out, frames);
}
