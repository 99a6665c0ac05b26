// The audio device on Linux: OpenAL Soft through freealut. Every function is a direct wrapper of
// one library call (see Platform_Audio.h); policy, error messages and state stay in src/Sound.
#include "Linux/Platform_Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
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

bool AudioDev_AlutInit()
{
    // freealut wants an argv it may scan; one empty text stands for "no program name".
    char empty[1] = {0};
    char* argv[1] = {empty};
    int argc = 0;
    return alutInit(&argc, argv) == AL_TRUE;
}

void AudioDev_AlutExit()
{
    alutExit();
}

int AudioDev_AlutGetError()
{
    return alutGetError();
}

const char* AudioDev_AlutErrorString(int code)
{
    return alutGetErrorString(code);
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
