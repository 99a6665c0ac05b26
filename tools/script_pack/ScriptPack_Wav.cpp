// ScriptPack_Wav: WAV files made fit for the runner. The runner hands a WAV to ALUT, which plays
// 8- and 16-bit PCM and 8-bit mu-law, mono or stereo, from a plain format chunk, and leaves
// anything else silent without a word. Those go into the data file as they are; 24- and 32-bit
// PCM and 32- and 64-bit float (plain or in the extensible format) become 16-bit PCM; anything
// else is refused.
#include "ScriptPack_Local.h"

#include "Sound/Audio_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint16_t kPcm = 1, kFloat = 3, kMuLaw = 7, kExtensible = 0xFFFE;
constexpr uint32_t kMinRate = 1, kMaxRate = 1073741823;

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16;
}

struct WavFormat
{
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    bool extensible = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    bool padded = false; // a chunk before the data has odd length and so a pad byte after it
};

// The format chunk and the data, found as the runner's check walks the chunks (stepping over the
// pad byte after a chunk of odd length).
bool Parse(const std::vector<uint8_t>& bytes, WavFormat& f)
{
    if (bytes.size() > uint32_t(INT32_MAX) || !Audio_FileImageLengthsFit(bytes.data(), int32_t(bytes.size())))
        return false;
    const uint8_t* p = bytes.data();
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t length = U32(p + at + 4);
        const uint8_t* body = p + at + 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0)
        {
            f.tag = U16(body), f.channels = U16(body + 2), f.rate = U32(body + 4);
            f.blockAlign = U16(body + 12), f.bits = U16(body + 14);
            // The extensible format names the real one in the first two bytes of its subformat.
            f.extensible = f.tag == kExtensible;
            if (f.extensible) f.tag = length >= 40 ? U16(body + 24) : 0;
        }
        if (std::memcmp(p + at, "data", 4) == 0)
        {
            f.data = body, f.dataSize = length;
            return true;
        }
        f.padded = f.padded || (length & 1u);
        at += 8 + size_t(length) + (length & 1u);
    }
    return false;
}

int16_t Sample16(const uint8_t* p, const WavFormat& f)
{
    if (f.tag == kFloat)
    {
        double v = 0;
        if (f.bits == 32)
        {
            float x;
            std::memcpy(&x, p, 4);
            v = x;
        }
        else
            std::memcpy(&v, p, 8);
        v = std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
        return int16_t(std::lrint(v * 32767.0));
    }
    // Integer PCM: the top 16 bits (8-bit samples are unsigned).
    return f.bits == 8 ? int16_t((p[0] - 128) * 256) : int16_t(U16(p + f.bits / 8 - 2));
}

void Put(std::vector<uint8_t>& w, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        w.push_back(uint8_t(v >> (8 * i)));
}

// The plain 44-byte header: a 16-byte format chunk and the data chunk's header.
std::vector<uint8_t> PlainHeader(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataSize)
{
    const uint32_t align = channels * bits / 8u;
    std::vector<uint8_t> w;
    w.reserve(44 + size_t(dataSize));
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    Put(w, 36 + dataSize, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(w, 16, 4);
    Put(w, tag, 2);
    Put(w, channels, 2);
    Put(w, rate, 4);
    Put(w, rate * align, 4);
    Put(w, align, 2);
    Put(w, bits, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    Put(w, dataSize, 4);
    return w;
}

// A WAV the runner plays, with only its format and data chunks: ALUT's own walk need not know
// RIFF's pad bytes.
std::vector<uint8_t> Plain(const WavFormat& f)
{
    std::vector<uint8_t> w = PlainHeader(f.tag, f.channels, f.rate, f.bits, f.dataSize);
    w.insert(w.end(), f.data, f.data + f.dataSize);
    return w;
}

std::vector<uint8_t> As16Bit(const WavFormat& f)
{
    const uint32_t frames = f.dataSize / f.blockAlign, size = frames * f.channels * 2u;
    std::vector<uint8_t> w = PlainHeader(kPcm, f.channels, f.rate, 16, size);
    const uint32_t step = f.bits / 8u;
    for (uint32_t i = 0; i < frames * f.channels; ++i)
        Put(w, uint16_t(Sample16(f.data + size_t(i) * step, f)), 2);
    return w;
}
} // namespace

bool PackWav_Prepare(std::vector<uint8_t>& bytes, std::string& problem)
{
    WavFormat f;
    if (!Parse(bytes, f))
    {
        problem = "is a broken WAV file: no format chunk before its data, or a chunk runs past its end";
        return false;
    }
    if (f.channels < 1 || f.channels > 2)
    {
        problem = "has " + std::to_string(f.channels) + " channels: the runner plays mono and stereo";
        return false;
    }
    if (f.rate < kMinRate || f.rate > kMaxRate)
    {
        problem = "has a sample rate of " + std::to_string(f.rate) + " Hz: the runner plays " +
                  std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
        return false;
    }
    const bool plays = !f.extensible &&
                       ((f.tag == kPcm && (f.bits == 8 || f.bits == 16)) || (f.tag == kMuLaw && f.bits == 8));
    if (plays)
    {
        if (f.padded) bytes = Plain(f);
        return true;
    }
    const bool converts = (f.tag == kPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)) ||
                          (f.tag == kFloat && (f.bits == 32 || f.bits == 64));
    if (!converts || f.blockAlign != f.channels * f.bits / 8)
    {
        problem = "is encoded as format " + std::to_string(f.tag) + " with " + std::to_string(f.bits) +
                  " bits a sample, which the runner does not play: use 8- or 16-bit PCM";
        return false;
    }
    bytes = As16Bit(f);
    return true;
}
