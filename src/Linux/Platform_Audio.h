// The audio device and the Ogg Vorbis decoder as the engine sees them: a thin, C-like layer over
// OpenAL Soft, freealut and Tremor (libvorbisidec over libogg), implemented in AudioM.cpp and
// OggM.cpp. Only src/Linux/ includes the libraries' headers; src/Sound calls these functions.
//
// Names mirror the library calls they wrap so that a reader of the audio engine can follow the
// device traffic one call at a time. Numbers that cross the line (source states, error codes,
// distance models) keep their OpenAL values, so logs print what OpenAL itself would report.
//
// Threads: the device calls may be made from the main thread and from the Ogg streaming threads
// (OpenAL serialises them). A decoder belongs to one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

// --- Library, device and context ----------------------------------------------------------------
// OpenAL Soft starts and stops itself with the process; these mark the points where the legacy
// device asks for it, and are kept so a back end with explicit start-up can fill them in.
void AudioDev_LibraryInit();
void AudioDev_LibraryQuit();
// Opens the default device, makes a new context current on it and starts ALUT on that context;
// false with an ALUT error (ALUT_ERROR_INVALID_OPERATION when ALUT was started already, the
// device and context stay as they were) as alutInit answers. Exit closes what Init opened.
bool AudioDev_AlutInit();
void AudioDev_AlutExit();
int AudioDev_AlutGetError();
const char* AudioDev_AlutErrorString(int code);
// alutCreateBufferFromFileImage: 0 (and an ALUT error) when the image cannot be read.
uint32_t AudioDev_CreateBufferFromFileImage(const void* data, int32_t size);
bool AudioDev_HasCurrentContext();

// --- Errors ------------------------------------------------------------------------------------
int AudioDev_GetError(); // alGetError: 0 when none
const char* AudioDev_ErrorString(int code);

// --- Sources -------------------------------------------------------------------------------------
enum AudioSourceState : int32_t
{
    AUDIO_STATE_INITIAL = 0x1011,
    AUDIO_STATE_PLAYING = 0x1012,
    AUDIO_STATE_PAUSED = 0x1013,
    AUDIO_STATE_STOPPED = 0x1014,
};
enum class AudioSourceFloat
{
    Gain,
    Pitch,
    MaxDistance,
    ReferenceDistance,
    RolloffFactor,
    SecOffset,
    SampleOffset,
};
// Makes the context give out at least `count` sources, growing its limit when it is lower (the
// library's default is 256); false when it cannot, or `count` is more than the device layer
// ever asks the library for (4096).
bool AudioDev_ReserveSources(int32_t count);
void AudioDev_GenSources(int32_t count, uint32_t* out);
void AudioDev_DeleteSources(int32_t count, const uint32_t* sources);
void AudioDev_SourceBuffer(uint32_t source, uint32_t buffer); // AL_BUFFER; 0 detaches every buffer
void AudioDev_SourceLooping(uint32_t source, bool loop);
void AudioDev_SourceRelative(uint32_t source, bool relative);
void AudioDev_SourceFloat(uint32_t source, AudioSourceFloat param, float value);
float AudioDev_GetSourceFloat(uint32_t source, AudioSourceFloat param);
void AudioDev_SourcePosition(uint32_t source, float x, float y, float z);
void AudioDev_SourceVelocity(uint32_t source, float x, float y, float z);
void AudioDev_SourcePlay(uint32_t source);
void AudioDev_SourcePause(uint32_t source);
void AudioDev_SourceStop(uint32_t source);
int32_t AudioDev_SourceState(uint32_t source); // AL_SOURCE_STATE
int32_t AudioDev_SourceBuffersQueued(uint32_t source);
int32_t AudioDev_SourceBuffersProcessed(uint32_t source);
void AudioDev_SourceQueueBuffers(uint32_t source, int32_t count, const uint32_t* buffers);
uint32_t AudioDev_SourceUnqueueBuffer(uint32_t source); // one buffer; 0 when none came off
// AL_BUFFER (the buffer attached or playing now; -1 when the query fails) and AL_SAMPLE_OFFSET
// (0 when it fails), as the audio overlays read them.
int32_t AudioDev_SourceCurrentBuffer(uint32_t source);
int32_t AudioDev_SourceSampleOffset(uint32_t source);

// --- Buffers -------------------------------------------------------------------------------------
void AudioDev_GenBuffers(int32_t count, uint32_t* out);
void AudioDev_DeleteBuffers(int32_t count, const uint32_t* buffers);
bool AudioDev_IsBuffer(uint32_t buffer);
// 16-bit samples: mono for one channel, stereo for any other count (more than two channels are
// handed over as stereo, as the streamer always has). OpenAL copies the bytes.
// AL_SIZE, AL_BITS, AL_CHANNELS and AL_FREQUENCY of a buffer.
void AudioDev_BufferInfo(uint32_t buffer, int32_t* size, int32_t* bits, int32_t* channels, int32_t* rate);
void AudioDev_BufferData16(uint32_t buffer, int32_t channels, const void* data, int32_t bytes, int32_t rate);
// alBufferData with an OpenAL sample format (AL_FORMAT_MONO8 0x1100 .. AL_FORMAT_STEREO16 0x1103).
void AudioDev_BufferData(uint32_t buffer, int32_t format, const void* data, int32_t bytes, int32_t rate);

// --- Listener and context state ----------------------------------------------------------------
void AudioDev_DistanceModel(int32_t model); // AL_NONE 0, AL_INVERSE_DISTANCE 0xD001 ...
void AudioDev_ListenerPosition(float x, float y, float z);
void AudioDev_ListenerVelocity(float x, float y, float z);
void AudioDev_ListenerOrientation(const float lookAtThenUp[6]);
void AudioDev_ListenerGain(float gain);

// --- Ogg Vorbis decoding (Tremor) ---------------------------------------------------------------
// A decoder over a data source of the caller's (the same four callbacks as vorbisfile's), or over
// a file it opens itself. Samples come out as interleaved signed 16-bit little-endian.
struct OggDecoder;
struct OggDecoderCallbacks
{
    size_t (*read)(void* dest, size_t size, size_t count, void* source);
    int (*seek)(void* source, int64_t offset, int origin);
    int (*close)(void* source);
    long (*tell)(void* source);
};
// Null on failure, with the decoder's (negative) error code in *error.
OggDecoder* OggDec_OpenCallbacks(void* source, const OggDecoderCallbacks& callbacks, int* error);
// Null on failure: *fileOpened tells whether the file could be opened at all; *error holds the
// decoder's code when it could.
OggDecoder* OggDec_OpenFile(const char* path, int* error, bool* fileOpened);
void OggDec_Info(OggDecoder* decoder, int32_t* channels, int32_t* rate);
int64_t OggDec_PcmTotal(OggDecoder* decoder); // -131 (OV_EINVAL) when it cannot be told
long OggDec_Read(OggDecoder* decoder, char* dest, int bytes);
int OggDec_RawSeek(OggDecoder* decoder, int64_t position);
int OggDec_TimeSeek(OggDecoder* decoder, int64_t milliseconds);
int OggDec_PcmSeek(OggDecoder* decoder, int64_t frame);
int64_t OggDec_PcmTell(OggDecoder* decoder);
// ov_clear and free; closes a file opened by OggDec_OpenFile. Null does nothing.
void OggDec_Close(OggDecoder* decoder);
