// The audio device on Linux: OpenAL Soft through freealut. Nearly every function is a direct
// wrapper of one library call (see Platform_Audio.h); the start opens the device and context
// itself, so that the context has attributes of ours, and the source reservation grows the
// context's limit. Policy, error messages and state stay in src/Sound.
#include "Linux/Platform_Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

void AudioDev_LibraryInit()
{
    // OpenAL Soft reads its configuration and back-end list when the library is loaded and on
    // the first device open; nothing has to be called before alutInit.
}

void AudioDev_LibraryQuit()
{
    // The library's own teardown runs when the process unloads it.
}

namespace
{
// The device and context opened here; ALUT is started on them (alutInitWithoutContext), so that
// the context can be made with attributes of ours.
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
// An ALUT error code for a start that failed in the device or context step, answered once by
// AudioDev_AlutGetError as alutInit's own error would have been.
int s_startError = ALUT_ERROR_NO_ERROR;
// Nothing here uses auxiliary effect slots, and OpenAL Soft keeps the state of every send in
// each of the voices it makes with the context: without sends the context is about 0.8 MiB
// smaller. The rest is fixed: OpenAL Soft 1.19 zero-fills 256 voices of about 30 KB (7.6 MiB, all
// resident) whatever source counts the attributes ask for (it raises fewer than 256 to 256), so
// smaller ALC_MONO_SOURCES and ALC_STEREO_SOURCES would save nothing.
constexpr ALCint kNoSends = 0;
// The most sources a context is grown to; a larger pool fails to be made, as it did at the
// library's own limit, instead of letting a script ask the library for any amount of memory.
constexpr int32_t kSourceCeiling = 4096;

void CloseDevice()
{
    if (s_context)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_context);
    }
    if (s_device) alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
}

bool FailStart(int code)
{
    alutExit();
    CloseDevice();
    s_startError = code;
    return false;
}

// ALC_MONO_SOURCES and ALC_STEREO_SOURCES together: the most sources the context gives out.
int32_t SourceLimit(ALCdevice* device, ALCint* stereo)
{
    ALCint mono = 0;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, stereo);
    return mono + *stereo;
}
} // namespace

bool AudioDev_AlutInit()
{
    // ALUT refuses a second start (ALUT_ERROR_INVALID_OPERATION) before any device is opened.
    if (alutInitWithoutContext(nullptr, nullptr) != AL_TRUE) return false;
    s_device = alcOpenDevice(nullptr);
    if (!s_device) return FailStart(ALUT_ERROR_OPEN_DEVICE);
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, kNoSends, 0};
    s_context = alcCreateContext(s_device, attributes);
    if (!s_context) return FailStart(ALUT_ERROR_CREATE_CONTEXT);
    if (alcMakeContextCurrent(s_context) != ALC_TRUE) return FailStart(ALUT_ERROR_MAKE_CONTEXT_CURRENT);
    return true;
}

void AudioDev_AlutExit()
{
    alutExit();
    CloseDevice();
}

int AudioDev_AlutGetError()
{
    const int start = s_startError;
    s_startError = ALUT_ERROR_NO_ERROR;
    const int alut = alutGetError();
    return start != ALUT_ERROR_NO_ERROR ? start : alut;
}

const char* AudioDev_AlutErrorString(int code)
{
    return alutGetErrorString(code);
}

bool AudioDev_ReserveSources(int32_t count)
{
    if (!s_device || count > kSourceCeiling) return false;
    ALCint stereo = 0;
    if (count <= SourceLimit(s_device, &stereo)) return true;
    // The library's device reset takes new source limits and keeps the context, its sources and
    // buffers (and what plays on them); the voices it keeps for mixing are not touched.
    if (alcIsExtensionPresent(s_device, "ALC_SOFT_HRTF") != ALC_TRUE) return false;
    auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(s_device, "alcResetDeviceSOFT"));
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, kNoSends, ALC_MONO_SOURCES, count - stereo,
                                 ALC_STEREO_SOURCES, stereo, 0};
    if (!reset || reset(s_device, attributes) != ALC_TRUE) return false;
    return count <= SourceLimit(s_device, &stereo);
}

uint32_t AudioDev_CreateBufferFromFileImage(const void* data, int32_t size)
{
    return alutCreateBufferFromFileImage(data, size);
}

bool AudioDev_HasCurrentContext()
{
    return alcGetCurrentContext() != nullptr;
}

int AudioDev_GetError()
{
    return alGetError();
}

const char* AudioDev_ErrorString(int code)
{
    const char* s = alGetString(code);
    return s ? s : "unknown";
}

void AudioDev_GenSources(int32_t count, uint32_t* out)
{
    alGenSources(count, out);
}

void AudioDev_DeleteSources(int32_t count, const uint32_t* sources)
{
    alDeleteSources(count, sources);
}

void AudioDev_SourceBuffer(uint32_t source, uint32_t buffer)
{
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
}

void AudioDev_SourceLooping(uint32_t source, bool loop)
{
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AudioDev_SourceRelative(uint32_t source, bool relative)
{
    alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

static ALenum FloatParam(AudioSourceFloat param)
{
    switch (param)
    {
    case AudioSourceFloat::Gain: return AL_GAIN;
    case AudioSourceFloat::Pitch: return AL_PITCH;
    case AudioSourceFloat::MaxDistance: return AL_MAX_DISTANCE;
    case AudioSourceFloat::ReferenceDistance: return AL_REFERENCE_DISTANCE;
    case AudioSourceFloat::RolloffFactor: return AL_ROLLOFF_FACTOR;
    case AudioSourceFloat::SecOffset: return AL_SEC_OFFSET;
    case AudioSourceFloat::SampleOffset: return AL_SAMPLE_OFFSET;
    }
    return AL_GAIN;
}

void AudioDev_SourceFloat(uint32_t source, AudioSourceFloat param, float value)
{
    alSourcef(source, FloatParam(param), value);
}

int32_t AudioDev_SourceCurrentBuffer(uint32_t source)
{
    ALint v = -1;
    alGetSourcei(source, AL_BUFFER, &v);
    return v;
}

int32_t AudioDev_SourceSampleOffset(uint32_t source)
{
    ALint v = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &v);
    return v;
}

float AudioDev_GetSourceFloat(uint32_t source, AudioSourceFloat param)
{
    ALfloat v = 0.0f;
    alGetSourcef(source, FloatParam(param), &v);
    return v;
}

void AudioDev_SourcePosition(uint32_t source, float x, float y, float z)
{
    alSource3f(source, AL_POSITION, x, y, z);
}

void AudioDev_SourceVelocity(uint32_t source, float x, float y, float z)
{
    alSource3f(source, AL_VELOCITY, x, y, z);
}

void AudioDev_SourcePlay(uint32_t source)
{
    alSourcePlay(source);
}

void AudioDev_SourcePause(uint32_t source)
{
    alSourcePause(source);
}

void AudioDev_SourceStop(uint32_t source)
{
    alSourceStop(source);
}

static int32_t SourceInt(uint32_t source, ALenum param)
{
    ALint v = 0;
    alGetSourcei(source, param, &v);
    return v;
}

int32_t AudioDev_SourceState(uint32_t source)
{
    return SourceInt(source, AL_SOURCE_STATE);
}

int32_t AudioDev_SourceBuffersQueued(uint32_t source)
{
    return SourceInt(source, AL_BUFFERS_QUEUED);
}

int32_t AudioDev_SourceBuffersProcessed(uint32_t source)
{
    return SourceInt(source, AL_BUFFERS_PROCESSED);
}

void AudioDev_SourceQueueBuffers(uint32_t source, int32_t count, const uint32_t* buffers)
{
    alSourceQueueBuffers(source, count, buffers);
}

uint32_t AudioDev_SourceUnqueueBuffer(uint32_t source)
{
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    return b;
}

void AudioDev_GenBuffers(int32_t count, uint32_t* out)
{
    alGenBuffers(count, out);
}

void AudioDev_DeleteBuffers(int32_t count, const uint32_t* buffers)
{
    alDeleteBuffers(count, buffers);
}

bool AudioDev_IsBuffer(uint32_t buffer)
{
    return alIsBuffer(buffer) == AL_TRUE;
}

void AudioDev_BufferInfo(uint32_t buffer, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate)
{
    ALint v = 0;
    alGetBufferi(buffer, AL_SIZE, &v);
    if (size) *size = v;
    v = 0;
    alGetBufferi(buffer, AL_BITS, &v);
    if (bits) *bits = v;
    v = 0;
    alGetBufferi(buffer, AL_CHANNELS, &v);
    if (channels) *channels = v;
    v = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &v);
    if (rate) *rate = v;
}

void AudioDev_BufferData16(uint32_t buffer, int32_t channels, const void* data, int32_t bytes, int32_t rate)
{
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, bytes, rate);
}

void AudioDev_BufferData(uint32_t buffer, int32_t format, const void* data, int32_t bytes, int32_t rate)
{
    alBufferData(buffer, format, data, bytes, rate);
}

void AudioDev_DistanceModel(int32_t model)
{
    alDistanceModel(model);
}

void AudioDev_ListenerPosition(float x, float y, float z)
{
    alListener3f(AL_POSITION, x, y, z);
}

void AudioDev_ListenerVelocity(float x, float y, float z)
{
    alListener3f(AL_VELOCITY, x, y, z);
}

void AudioDev_ListenerOrientation(const float lookAtThenUp[6])
{
    alListenerfv(AL_ORIENTATION, lookAtThenUp);
}

void AudioDev_ListenerGain(float gain)
{
    alListenerf(AL_GAIN, gain);
}
