// The audio chunks through the game-data loader: a container whose options select the audio
// engine hands SOND and AUDO to the engine's readers, and preparation makes the sounds playable.
#include "Runner/GameFixture.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// Walks the chunks from byte 8, past the FORM tag and its length, stepping over each 8-byte header
// plus the length it states. The result is the offset of the body, not of the header; 0 means the
// tag was not found, since the earliest possible body lies at 16.
size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag)
{
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + Form_U32(b.data() + pos + 4))
        if (std::memcmp(b.data() + pos, tag, 4) == 0) return pos + 8;
    return 0;
}

// The container with SOND and AUDO bodies written for the offsets at which they land.
std::vector<uint8_t> GameWithSounds(FormWriter w, const std::vector<GameSound>& sounds)
{
    std::vector<SoundEntryDesc> entries(sounds.size());
    std::vector<AudioEntryDesc> audio;
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        entries[i].name = sounds[i].name.c_str();
        entries[i].kind = sounds[i].kind;
        // Taken before the push below, so sound i gets audio id i and the two tables stay in step.
        entries[i].audioId = int32_t(audio.size());
        // Only pointers into `sounds` are kept here and in the names, so `sounds` must stay
        // unchanged until both passes are done.
        audio.push_back({sounds[i].data.data(), uint32_t(sounds[i].data.size())});
    }
    uint32_t sondAt = 0, audoAt = 0;
    std::vector<uint8_t> data;
    // The first pass writes with offset 0 just to learn where the bodies land. This works because
    // the offset changes the values written but must not change the body sizes; otherwise the
    // second pass would move the chunks again.
    for (int pass = 0; pass < 2; ++pass) // the second pass knows where the bodies lie
    {
        ChunkOut sond, audo;
        Audio_WriteSOND(sond, sondAt, entries.data(), int32_t(entries.size()));
        Audio_WriteAUDO(audo, audoAt, audio.data(), int32_t(audio.size()));
        // A fresh copy each pass, or the second would append another SOND and AUDO after the first
        // pair.
        FormWriter copy = w;
        copy.AddRawChunk("SOND", std::vector<uint8_t>(sond.data, sond.data + sond.size));
        copy.AddRawChunk("AUDO", std::vector<uint8_t>(audo.data, audo.data + audo.size));
        ChunkOut_Free(sond);
        ChunkOut_Free(audo);
        data = copy.Build();
        sondAt = uint32_t(ChunkBody(data, "SOND"));
        audoAt = uint32_t(ChunkBody(data, "AUDO"));
    }
    return data;
}
} // namespace

TEST(AudioLoader, ContainerSoundsLoadAndPrepareThroughTheEngine)
{
    NameAudioBackEnd();
    FormWriter w = MinimalGame();
    w.options.flags |= 1u << 2; // the audio engine
    std::vector<GameSound> sounds = {{"sndStroke", 101, SineWav(8000, 1, 400, 400, 0.5)},
                                     {"sndBounce", 101, SineWav(8000, 1, 200, 600, 0.5)}};
    std::vector<uint8_t> data = GameWithSounds(w, sounds);
    ASSERT_TRUE(LoadContainer(data));
    EXPECT_TRUE(Options.newAudioEngine);
    ASSERT_EQ(Audio_SoundTable().Length(), 2);
    EXPECT_EQ(Audio_Find("sndBounce"), 1);
    for (int32_t i = 0; i < 2; ++i)
    {
        CSoundAsset* s = Audio_GetSound(i);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->audoEntry, nullptr);
        // The sound's own bytes start four bytes into its AUDO entry.
        EXPECT_EQ(std::memcmp(s->audoEntry + 4, sounds[i].data.data(), sounds[i].data.size()), 0);
        // Compared as signed, so a handle with its top bit set fails as 0 does.
        EXPECT_GT(int32_t(s->alBuffer), 0) << "a WAV sound has its AL buffer after preparation";
    }
    EXPECT_EQ(Audio_SourceCount(), AUDIO_DEFAULT_CHANNELS);
    EXPECT_GT(Audio_PlaySound(0, 0, 0), AUDIO_VOICE_BASE);
    SoundSystem_Quit();
    ResetGameState();
}

TEST(AudioFileImage, LengthsThatRunPastTheImageAreRefused)
{
    // ALUT allocates whatever a WAV data chunk or an AU header claims before it reads a byte.
    auto le = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
    auto be = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i)); };
    // A 48-byte image: the format chunk's length is at 16, the data chunk's length at 40 and its
    // four bytes of samples at 44. The cases below edit these offsets.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 1, 0, 0xFF};
    std::vector<uint8_t> au(28, 0);
    au[0] = '.', au[1] = 's', au[2] = 'n', au[3] = 'd';
    // Big-endian header words: data offset 24, data size 4, encoding, rate and channel count. 24 +
    // 4 is exactly the 28 bytes of the image.
    be(au, 4, 24), be(au, 8, 4), be(au, 12, 3), be(au, 16, 8000), be(au, 20, 1);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fits;
    };
    std::vector<Case> cases = {{"whole WAV", wav, true}, {"whole AU", au, true}};
    // Each case holds its own copy of the image, so editing `cases.back()` leaves `wav` and `au`
    // whole for later cases.
    cases.push_back({"WAV data of 3 GB", wav, false});
    le(cases.back().bytes, 40, 0xC0000000u);
    cases.push_back({"WAV data one byte long", wav, false});
    // 44 + 5 = 49, one more than the 48 bytes present.
    le(cases.back().bytes, 40, 5);
    cases.push_back({"WAV format chunk past the end", wav, false});
    // 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, so a sum of that width would seem to fit.
    le(cases.back().bytes, 16, 0xFFFFFFF0u);
    cases.push_back({"AU data of 3 GB", au, false});
    be(cases.back().bytes, 8, 0xC0000000u);
    cases.push_back({"AU data offset past the end", au, false});
    be(cases.back().bytes, 4, 4096);
    cases.push_back({"AU of unknown length", au, true});
    // In an AU header, all ones in the size word means the length is not known, so this must be
    // accepted and not taken for a huge size.
    be(cases.back().bytes, 8, 0xFFFFFFFFu);
    // ALUT reads these headers whole before it looks at the size.
    cases.push_back({"WAV cut inside its header", std::vector<uint8_t>(wav.begin(), wav.begin() + 11), false});
    // Byte 40 falls between the "data" tag and its length word.
    cases.push_back({"WAV cut inside a chunk header", std::vector<uint8_t>(wav.begin(), wav.begin() + 40), false});
    cases.push_back({"WAV without a data chunk", std::vector<uint8_t>(wav.begin(), wav.begin() + 36), false});
    cases.push_back({"WAV format chunk too short", wav, false});
    // A PCM format chunk needs 16 bytes for its fields.
    le(cases.back().bytes, 16, 2);
    cases.push_back({"AU cut inside its header", std::vector<uint8_t>(au.begin(), au.begin() + 20), false});
    // A chunk of odd length is followed by a pad byte its length does not count.
    std::vector<uint8_t> padded(wav.begin(), wav.begin() + 12);
    // The chunk starts at 12 with a body of 3 bytes at 20, so the pad is byte 23 and the format
    // chunk follows at 24. The RIFF length still says 40 although the image is now 60 bytes, and
    // the image must be accepted all the same.
    padded.insert(padded.end(), {'j', 'u', 'n', 'k', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    padded.insert(padded.end(), wav.begin() + 12, wav.end());
    cases.push_back({"WAV with an odd chunk and its pad byte", padded, true});
    cases.push_back({"WAV with an odd chunk without its pad byte", padded, false});
    // With byte 23 gone, the format chunk starts at 23 while a reader that skips the pad looks at
    // 24, where it finds a shifted tag and a length far past the end.
    cases.back().bytes.erase(cases.back().bytes.begin() + 23);
    cases.push_back({"three bytes", {'R', 'I', 'F'}, false});
    for (const Case& c : cases)
        EXPECT_EQ(Audio_FileImageLengthsFit(c.bytes.data(), int32_t(c.bytes.size())), c.fits) << c.what;
}
