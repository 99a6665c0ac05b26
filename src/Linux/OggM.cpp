// Ogg Vorbis decoding on Linux: Tremor's vorbisfile interface over libogg. The decoder record is
// allocated through the memory manager; the caller's data source is reached through trampolines
// so that the engine never sees Tremor's types.
#include "Linux/Platform_Audio.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <new>
#include <tremor/ivorbisfile.h>

// Opens Ogg Vorbis streams from a path or from caller-supplied callbacks, then reads, seeks and
// reports positions on them. Both ways of opening yield one heap record that the other functions
// take and OggDec_Close ends. With callbacks, the record is also the data source Tremor hands to
// the trampolines, so it must stay at its address while open. A record opened from a path reads
// through stdio and leaves the callbacks unused.
struct OggDecoder
{
    OggVorbis_File file;
    OggDecoderCallbacks callbacks;
    void* source;
};

namespace
{
size_t ReadTrampoline(void* ptr, size_t size, size_t count, void* self)
{
    auto* d = static_cast<OggDecoder*>(self);
    return d->callbacks.read(ptr, size, count, d->source);
}
int SeekTrampoline(void* self, ogg_int64_t offset, int origin)
{
    auto* d = static_cast<OggDecoder*>(self);
    // Without a seek callback, -1 tells Tremor that the stream cannot seek; it still decodes from
    // front to back.
    return d->callbacks.seek ? d->callbacks.seek(d->source, offset, origin) : -1;
}
int CloseTrampoline(void* self)
{
    auto* d = static_cast<OggDecoder*>(self);
    return d->callbacks.close ? d->callbacks.close(d->source) : 0;
}
long TellTrampoline(void* self)
{
    auto* d = static_cast<OggDecoder*>(self);
    return d->callbacks.tell ? d->callbacks.tell(d->source) : -1;
}
} // namespace

OggDecoder* OggDec_OpenCallbacks(void* source, const OggDecoderCallbacks& callbacks, int* error)
{
    auto* d = static_cast<OggDecoder*>(MM_Alloc(sizeof(OggDecoder), true));
    // Set before the open, which already reads the headers through the trampolines.
    d->callbacks = callbacks;
    d->source = source;
    ov_callbacks cb{ReadTrampoline, SeekTrampoline, CloseTrampoline, TellTrampoline};
    int r = ov_open_callbacks(d, &d->file, nullptr, 0, cb);
    if (error) *error = r;
    if (r != 0)
    {
        // A failed open has released what it made; only our record is left.
        MemoryManager_Free(d);
        return nullptr;
    }
    return d;
}

OggDecoder* OggDec_OpenFile(const char* path, int* error, bool* fileOpened)
{
    if (error) *error = 0;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    // Lets the caller tell a file that would not open (false, error 0) from one that is not Vorbis
    // (true, error nonzero).
    if (fileOpened) *fileOpened = f != nullptr;
    if (!f) return nullptr;
    auto* d = static_cast<OggDecoder*>(MM_Alloc(sizeof(OggDecoder), true));
    int r = ov_open(f, &d->file, nullptr, 0);
    if (error) *error = r;
    if (r != 0)
    {
        // On failure ov_open leaves the file to the caller.
        std::fclose(f);
        MemoryManager_Free(d);
        return nullptr;
    }
    return d;
}

void OggDec_Info(OggDecoder* decoder, int32_t* channels, int32_t* rate)
{
    vorbis_info* info = ov_info(&decoder->file, -1);
    if (channels) *channels = info ? info->channels : 0;
    if (rate) *rate = info ? static_cast<int32_t>(info->rate) : 0;
}

int64_t OggDec_PcmTotal(OggDecoder* decoder)
{
    return ov_pcm_total(&decoder->file, -1);
}

long OggDec_Read(OggDecoder* decoder, char* dest, int bytes)
{
    int section = 0;
    // Gives 16-bit samples and often fewer bytes than asked; 0 means the end and a negative value
    // an error.
    return ov_read(&decoder->file, dest, bytes, &section);
}

int OggDec_RawSeek(OggDecoder* decoder, int64_t position)
{
    return ov_raw_seek(&decoder->file, position);
}

int OggDec_TimeSeek(OggDecoder* decoder, int64_t milliseconds)
{
    // Tremor counts in whole milliseconds, so 1500 is one and a half seconds.
    return ov_time_seek(&decoder->file, milliseconds);
}

int OggDec_PcmSeek(OggDecoder* decoder, int64_t frame)
{
    return ov_pcm_seek(&decoder->file, frame);
}

int64_t OggDec_PcmTell(OggDecoder* decoder)
{
    return ov_pcm_tell(&decoder->file);
}

void OggDec_Close(OggDecoder* decoder)
{
    if (!decoder) return;
    // Comes before the free: it closes the source, and the close trampoline still reads the
    // callbacks from this record.
    ov_clear(&decoder->file);
    MemoryManager_Free(decoder);
}
