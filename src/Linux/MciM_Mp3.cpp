// The MP3 player behind the "mpegvideo" device. Each alias owns a libmpg123 decoder; while it
// plays it also owns one OpenAL source of the current context (never one of the audio engine's
// voices) with a small ring of buffers, and a thread of its own that keeps the ring full. All of
// an alias's decoder and OpenAL traffic happens under its lock, so the main thread's commands
// (seek, volume, stop) and the feeding thread never overlap. A file that has played to its end
// gives back its decoder and source at once and answers "stopped"; a later play opens it again.
#include "Linux/MciM_Mp3.h"

#include "Linux/Platform_Mci.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int kBufferCount = 4;
constexpr size_t kBufferFrames = 32768;
// Aliases are cheap once they have ended (a name and a path), but each open one holds a decoder
// and an open file: a script sending its own commands must not pile them up without bound.
constexpr size_t kMaxAliases = 64;
struct Mp3Alias
{
    std::string name;
    std::string path;
    std::mutex lock;
    std::condition_variable wake;
    // Guarded by `lock`.
    mpg123_handle* decoder = nullptr;
    long rate = 0;
    int channels = 0;
    ALuint source = 0;
    ALuint buffers[kBufferCount] = {};
    bool playing = false;
    bool repeat = false;
    bool ended = false; // the decoder has given its last sample
    size_t passBytes = 0; // bytes decoded since the file last started
    bool quit = false;
    float gain = 1.0f;
    std::vector<unsigned char> pcm;
    // Main thread only.
    std::thread feeder;

    ~Mp3Alias()
    {
        StopFeeder();
        if (decoder)
        {
            mpg123_close(decoder);
            mpg123_delete(decoder);
        }
    }
    void StopFeeder()
    {
        if (!feeder.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        feeder.join();
        quit = false;
    }
};

std::vector<std::unique_ptr<Mp3Alias>> g_aliases;

Mp3Alias* Find(const std::string& name)
{
    for (auto& a : g_aliases)
        if (a->name == name) return a.get();
    return nullptr;
}

void CloseDecoder(mpg123_handle*& decoder)
{
    if (!decoder) return;
    mpg123_close(decoder);
    mpg123_delete(decoder);
    decoder = nullptr;
}

// A decoder positioned at the file's first frame, with its output format; 16-bit samples, one or
// two channels at the file's own rate.
int32_t OpenDecoder(const std::string& path, mpg123_handle** out, long* rate, int* channels)
{
    static std::once_flag started;
    std::call_once(started, [] { mpg123_init(); });
    struct stat st;
    // Only regular files: a pipe or a device would block the open or never end.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MCI_ERR_FILE_NOT_FOUND;
    int error = 0;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) return MCI_ERR_UNDECODABLE;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_open(decoder, path.c_str()) != MPG123_OK ||
        mpg123_getformat(decoder, rate, channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 ||
        (*channels != 1 && *channels != 2) || *rate <= 0)
    {
        CloseDecoder(decoder);
        return MCI_ERR_UNDECODABLE;
    }
    *out = decoder;
    return MCI_OK;
}

// Decodes the next stretch into `buffer` (under the alias's lock); false when nothing came out.
// A repeating alias starts over at the end of the file; a pass that yields nothing ends it, so a
// file that stops decoding cannot spin.
bool Fill(Mp3Alias& a, ALuint buffer)
{
    if (a.ended || !a.decoder) return false;
    const size_t frameBytes = size_t(a.channels) * 2;
    a.pcm.resize(kBufferFrames * frameBytes);
    size_t have = 0;
    int idle = 0;
    while (have < a.pcm.size())
    {
        size_t done = 0;
        int r = mpg123_read(a.decoder, a.pcm.data() + have, a.pcm.size() - have, &done);
        have += done;
        a.passBytes += done;
        if (r == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(a.decoder, &rate, &channels, &encoding);
            // One source plays one format: a file that changes its own ends there.
            if (rate != a.rate || channels != a.channels || encoding != MPG123_ENC_SIGNED_16) a.ended = true;
        }
        else if (r == MPG123_DONE && a.repeat && a.passBytes > 0)
        {
            a.passBytes = 0;
            if (mpg123_seek(a.decoder, 0, SEEK_SET) < 0) a.ended = true;
        }
        else if (r != MPG123_OK)
            a.ended = true;
        idle = done ? 0 : idle + 1;
        if (a.ended || idle > 64) break;
    }
    if (idle > 64) a.ended = true;
    have -= have % frameBytes;
    if (have == 0) return false;
    alBufferData(buffer, a.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, a.pcm.data(), ALsizei(have),
                 ALsizei(a.rate));
    return true;
}

// Fills and queues every buffer that is not queued and starts the source (under the lock).
void Prime(Mp3Alias& a)
{
    for (ALuint b : a.buffers)
        if (Fill(a, b)) alSourceQueueBuffers(a.source, 1, &b);
    alSourcePlay(a.source);
}

// Stops the source and takes every buffer off it (under the lock).
void Drain(Mp3Alias& a)
{
    alSourceStop(a.source);
    alSourcei(a.source, AL_BUFFER, 0);
}

void ReleaseSource(Mp3Alias& a)
{
    if (!a.source) return;
    Drain(a);
    alDeleteSources(1, &a.source);
    alDeleteBuffers(kBufferCount, a.buffers);
    a.source = 0;
    std::fill(std::begin(a.buffers), std::end(a.buffers), 0u);
    a.playing = false;
    alGetError();
}

// The ring holds four buffers of about 0.74 s each at 44.1 kHz (more at lower rates). The thread
// comes back just after the buffer now playing has ended, so each visit refills one buffer while
// three more still play; waking more often only costs CPU. Once the file has ended it looks in
// often, so that the alias answers "stopped" as soon as the last buffer has been heard.
std::chrono::milliseconds FeedInterval(const Mp3Alias& a)
{
    if (a.ended) return std::chrono::milliseconds(20);
    ALint offset = 0;
    alGetSourcei(a.source, AL_SAMPLE_OFFSET, &offset);
    const long rate = std::max(a.rate, 8000L);
    const long left = long(kBufferFrames) - std::clamp(long(offset), 0L, long(kBufferFrames));
    return std::chrono::milliseconds(std::max(left * 1000 / rate + 5, 5L));
}

// The feeding thread: refills what the source has played; when the file has ended and the source
// has played it all, gives back the source and the decoder and leaves.
void Feed(Mp3Alias* alias)
{
    Mp3Alias& a = *alias;
    // Named, so that profilers (and the benchmark) can tell its work from the mixer's.
    pthread_setname_np(pthread_self(), "vantor-mp3");
    std::unique_lock<std::mutex> hold(a.lock);
    Prime(a);
    while (!a.quit)
    {
        ALint processed = 0, queued = 0, state = 0;
        alGetSourcei(a.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed)
        {
            ALuint b = 0;
            alSourceUnqueueBuffers(a.source, 1, &b);
            if (b && Fill(a, b)) alSourceQueueBuffers(a.source, 1, &b);
        }
        alGetSourcei(a.source, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0)
        {
            ReleaseSource(a);
            CloseDecoder(a.decoder);
            return;
        }
        alGetSourcei(a.source, AL_SOURCE_STATE, &state);
        // The ring ran dry before the thread came back (a loaded machine): carry on.
        if (state != AL_PLAYING) alSourcePlay(a.source);
        alGetError();
        a.wake.wait_for(hold, FeedInterval(a), [&] { return a.quit; });
    }
}

// Room for one more alias: the oldest that holds nothing (its file ended) makes way when full.
bool MakeRoom()
{
    if (g_aliases.size() < kMaxAliases) return true;
    for (auto it = g_aliases.begin(); it != g_aliases.end(); ++it)
    {
        Mp3Alias& a = **it;
        bool holdsNothing;
        {
            std::lock_guard<std::mutex> hold(a.lock);
            holdsNothing = !a.playing && !a.decoder && !a.source;
        }
        if (holdsNothing)
        {
            g_aliases.erase(it); // its thread, if any, has left; the destructor collects it
            return true;
        }
    }
    return false;
}

// Stops the feeding thread and gives back the source; the decoder stays where it was.
void Halt(Mp3Alias& a)
{
    a.StopFeeder();
    std::lock_guard<std::mutex> hold(a.lock);
    ReleaseSource(a);
}
} // namespace

int32_t MciMp3_Open(const std::string& path, const std::string& alias)
{
    if (Find(alias)) return MCI_ERR_ALIAS_IN_USE;
    if (!MakeRoom()) return MCI_ERR_TOO_MANY;
    auto a = std::make_unique<Mp3Alias>();
    if (int32_t code = OpenDecoder(path, &a->decoder, &a->rate, &a->channels)) return code;
    a->name = alias;
    a->path = path;
    g_aliases.push_back(std::move(a));
    return MCI_OK;
}

int32_t MciMp3_Play(const std::string& alias, bool repeat)
{
    Mp3Alias* a = Find(alias);
    if (!a) return MCI_ERR_UNKNOWN_ALIAS;
    if (!alcGetCurrentContext()) return MCI_ERR_NO_CONTEXT;
    {
        std::lock_guard<std::mutex> hold(a->lock);
        if (a->playing)
        {
            a->repeat = repeat;
            return MCI_OK;
        }
    }
    // A thread that saw its file end has left; collect it before starting another.
    a->StopFeeder();
    std::lock_guard<std::mutex> hold(a->lock);
    if (!a->decoder)
    {
        long rate = 0;
        int channels = 0;
        if (int32_t code = OpenDecoder(a->path, &a->decoder, &rate, &channels)) return code;
        a->rate = rate;
        a->channels = channels;
        a->ended = false;
        a->passBytes = 0;
    }
    alGetError();
    alGenSources(1, &a->source);
    if (alGetError() != AL_NO_ERROR)
    {
        a->source = 0;
        return MCI_ERR_DEVICE;
    }
    alGenBuffers(kBufferCount, a->buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteSources(1, &a->source);
        a->source = 0;
        std::fill(std::begin(a->buffers), std::end(a->buffers), 0u);
        return MCI_ERR_DEVICE;
    }
    // Music is not placed in the room: it follows the listener and never falls off.
    alSourcei(a->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(a->source, AL_POSITION, 0, 0, 0);
    alSourcef(a->source, AL_ROLLOFF_FACTOR, 0);
    alSourcef(a->source, AL_GAIN, a->gain);
    a->repeat = repeat;
    a->playing = true;
    a->feeder = std::thread(Feed, a);
    return MCI_OK;
}

int32_t MciMp3_SeekToStart(const std::string& alias)
{
    Mp3Alias* a = Find(alias);
    if (!a) return MCI_ERR_UNKNOWN_ALIAS;
    std::lock_guard<std::mutex> hold(a->lock);
    // An ended alias holds no decoder: its next play starts at the beginning anyway.
    if (!a->decoder) return MCI_OK;
    mpg123_seek(a->decoder, 0, SEEK_SET);
    a->ended = false;
    a->passBytes = 0;
    if (a->playing && a->source)
    {
        Drain(*a);
        Prime(*a);
    }
    return MCI_OK;
}

int32_t MciMp3_Stop(const std::string& alias)
{
    Mp3Alias* a = Find(alias);
    if (!a) return MCI_ERR_UNKNOWN_ALIAS;
    Halt(*a);
    return MCI_OK;
}

int32_t MciMp3_Close(const std::string& alias)
{
    for (auto it = g_aliases.begin(); it != g_aliases.end(); ++it)
        if ((*it)->name == alias)
        {
            Halt(**it);
            CloseDecoder((*it)->decoder);
            g_aliases.erase(it);
            return MCI_OK;
        }
    return MCI_ERR_UNKNOWN_ALIAS;
}

int32_t MciMp3_Mode(const std::string& alias, char* answer, int32_t answerSize)
{
    Mp3Alias* a = Find(alias);
    if (!a) return MCI_ERR_UNKNOWN_ALIAS;
    bool playing;
    {
        std::lock_guard<std::mutex> hold(a->lock);
        playing = a->playing;
    }
    if (answer && answerSize > 0) std::snprintf(answer, size_t(answerSize), "%s", playing ? "playing" : "stopped");
    return MCI_OK;
}

int32_t MciMp3_SetVolume(const std::string& alias, int64_t level)
{
    Mp3Alias* a = Find(alias);
    if (!a) return MCI_ERR_UNKNOWN_ALIAS;
    if (level < 0 || level > 1000) return MCI_ERR_OUT_OF_RANGE;
    std::lock_guard<std::mutex> hold(a->lock);
    a->gain = float(level) / 1000.0f;
    if (a->source) alSourcef(a->source, AL_GAIN, a->gain);
    return MCI_OK;
}

int32_t MciMp3_Accept(const std::string& alias)
{
    return Find(alias) ? MCI_OK : MCI_ERR_UNKNOWN_ALIAS;
}

void Mci_StopAll()
{
    for (auto& a : g_aliases)
    {
        Halt(*a);
        std::lock_guard<std::mutex> hold(a->lock);
        CloseDecoder(a->decoder);
        a->ended = true;
    }
}

void Mci_CloseAll()
{
    Mci_StopAll();
    g_aliases.clear();
}

bool Mci_AliasHolds(const char* alias, bool* decoder, bool* source)
{
    Mp3Alias* a = alias ? Find(alias) : nullptr;
    if (!a) return false;
    std::lock_guard<std::mutex> hold(a->lock);
    if (decoder) *decoder = a->decoder != nullptr;
    if (source) *source = a->source != 0;
    return true;
}
