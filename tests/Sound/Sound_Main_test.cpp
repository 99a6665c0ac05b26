// The legacy sound table: SOND/AUDO written by the engine's writers read back through the legacy
// readers, device sounds made at preparation, and the file-based operations in the program area.
#include "Sound/Audio_Data.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Write.h"
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"
#include "Support/Support_Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

using namespace audiotest;

namespace
{
// "FORM", a SOND chunk of the given entries and an AUDO chunk of the given files.
GameData LegacyData(const std::vector<SoundEntryDesc>& entries, const std::vector<std::vector<uint8_t>>& files)
{
    std::vector<AudioEntryDesc> audio;
    for (const auto& f : files) audio.push_back({f.empty() ? nullptr : f.data(), uint32_t(f.size())});
    return GameDataFromEntries(entries, audio);
}

SoundEntryDesc Entry(const char* name, int32_t kind, const char* ext, int32_t preload, int32_t audioId)
{
    SoundEntryDesc e;
    e.name = name;
    e.kind = kind;
    e.extension = ext;
    e.fileName = name;
    e.group = preload; // word 28: preload in the legacy table
    e.audioId = audioId;
    return e;
}

class LegacyTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NameAudioBackEnd();
        g_fNoAudio = false;
        g_UseNewAudio = false;
        Sound_Reset();
        wav = SineWav(8000, 1, 800, 400, 0.5);
    }
    void TearDown() override
    {
        Sound_FreeAll();
        Sound_Reset();
        SoundSystem_Quit();
        FileArea_SetProgramArea(nullptr);
    }
    bool Load(GameData& g)
    {
        uint8_t* base = g.bytes.data();
        return Sound_Init(base + g.sondBody, g.sondLength, base) && Wave_Init(base + g.audoBody, g.audoLength, base);
    }
    std::vector<uint8_t> wav;
    CaptureConsole console;
};
} // namespace

TEST_F(LegacyTable, ReadersRoundTripTheWrittenFields)
{
    SoundEntryDesc a = Entry("snd_a", 0, ".wav", 1, 1);
    a.effects = 2 + 16;
    a.volume = 0.5f;
    a.pan = -0.25f;
    SoundEntryDesc gone;
    gone.present = false;
    SoundEntryDesc far = Entry("snd_far", 2, nullptr, 0, 7); // its audio index lies past the list
    GameData g = LegacyData({a, gone, far}, {{}, wav});
    ASSERT_TRUE(Load(g));
    EXPECT_TRUE(console.Has("Sound_Init()\n"));
    EXPECT_TRUE(console.Has("Wave_Init()\n"));
    ASSERT_EQ(Sound_Count(), 3);

    CSound* s = Sound_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 0);
    EXPECT_STREQ(s->extension, ".wav");
    EXPECT_STREQ(s->fileName, "snd_a");
    EXPECT_EQ(s->effects, 18);
    EXPECT_DOUBLE_EQ(s->volume, 0.5);
    EXPECT_DOUBLE_EQ(s->pan, -0.25);
    EXPECT_TRUE(s->preload);
    EXPECT_EQ(s->hardwareSound, -1);
    ASSERT_NE(s->waveData, nullptr);
    EXPECT_EQ(AudioData_U32(s->waveData), wav.size());
    EXPECT_EQ(0, std::memcmp(s->waveData + 4, wav.data(), wav.size()));

    EXPECT_FALSE(Sound_Exists(1));
    EXPECT_EQ(Sound_Data(1), nullptr);
    CSound* f = Sound_Data(2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->extension, nullptr);
    EXPECT_FALSE(f->preload);
    EXPECT_EQ(f->waveData, nullptr);

    // Names: exact bytes, first index holding a record; empty indexes never match.
    EXPECT_EQ(Sound_Find("snd_a"), 0);
    EXPECT_EQ(Sound_Find("snd_far"), 2);
    EXPECT_EQ(Sound_Find("SND_A"), -1);
    EXPECT_EQ(Sound_Find(""), -1);
    char* name = Sound_GetName(1);
    EXPECT_STREQ(name, "<undefined>");
    MemoryManager_Free(name);
}

TEST_F(LegacyTable, BrokenChunksAreRefusedWithoutReadingOutside)
{
    GameData g = LegacyData({Entry("snd_a", 0, ".wav", 1, 0), Entry("snd_b", 0, ".wav", 1, 1)}, {wav, wav});
    uint8_t* base = g.bytes.data();
    // Sound 1's entry offset points past the data; the AUDO entry of sound 0 claims more bytes than exist.
    uint32_t past = uint32_t(g.bytes.size()) - 8;
    std::memcpy(base + g.sondBody + 8, &past, 4);
    uint32_t audoAt = AudioData_U32(base + g.audoBody + 4);
    uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(base + audoAt, &huge, 4);
    EXPECT_FALSE(Sound_Init(base + g.sondBody, g.sondLength, base));
    EXPECT_TRUE(console.Has("entry of sound 1 lies outside the data"));
    EXPECT_TRUE(Sound_Exists(0));
    EXPECT_FALSE(Sound_Exists(1));
    EXPECT_TRUE(Wave_Init(base + g.audoBody, g.audoLength, base));
    EXPECT_EQ(Sound_Data(0)->waveData, nullptr);

    // A count whose offset list does not fit in the chunk.
    uint8_t shortBody[8] = {200, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Sound_Init(shortBody, sizeof shortBody, base));
    EXPECT_FALSE(Wave_Init(shortBody, 3, base));
}

TEST_F(LegacyTable, PreparationMakesDeviceSoundsByKindAndExtension)
{
    ASSERT_TRUE(SoundSystem_Init());
    struct Case
    {
        SoundEntryDesc entry;
        bool slot;
        bool sample;
    };
    const Case cases[] = {
        {Entry("sampled", 0, ".wav", 1, 0), true, true},
        {Entry("lazy", 0, ".wav", 0, 0), false, false},     // not preloaded: made on first use
        {Entry("music", 1, ".mp3", 1, -1), true, false},    // MP3 music: a slot without sample
        {Entry("mp3fx", 0, ".mp3", 1, -1), false, false},   // kind 0 is no music: no data, no slot
        {Entry("cdmusic", 3, ".mid", 1, -1), true, false},  // kind 3: a music slot
        {Entry("nodata", 2, ".wav", 1, -1), false, false},
    };
    std::vector<SoundEntryDesc> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    GameData g = LegacyData(entries, {wav});
    ASSERT_TRUE(Load(g));
    ASSERT_TRUE(Sound_Prepare());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].entry.name);
        CSound* s = Sound_Data(int32_t(i));
        EXPECT_EQ(s->hardwareSound >= 0, cases[i].slot);
        if (s->hardwareSound >= 0)
        {
            EXPECT_EQ(SoundSystem_GetSlot(s->hardwareSound)->sample != nullptr, cases[i].sample);
        }
    }
    // First use of the lazy one makes its slot once.
    CSound* lazy = Sound_Data(1);
    int32_t slot = lazy->GetHardwareSound();
    EXPECT_GE(slot, 0);
    EXPECT_EQ(lazy->GetHardwareSound(), slot);
    // Two records never share a slot.
    EXPECT_NE(slot, Sound_Data(0)->hardwareSound);
}

TEST_F(LegacyTable, FileSoundsLiveInTheAreasAndKeepTheirIndexes)
{
    std::string dir = TempDir() + "/legacy-area";
    ASSERT_TRUE(Directory_CreateTree(dir.c_str()));
    WriteFile(dir + "/boom.wav", wav);
    FileArea_SetProgramArea(dir.c_str());
    // A file beside the working folder but in no area is not found (the load could not read it).
    WriteFile("legacy-beside.wav", wav);

    EXPECT_EQ(Sound_Add("boom.wav", 0, false), 0);
    CSound* s = Sound_Data(0);
    EXPECT_STREQ(s->extension, ".wav");
    EXPECT_STREQ(s->fileName, "boom.wav");
    ASSERT_NE(s->stream, nullptr);
    EXPECT_EQ(size_t(s->stream->GetSize()), wav.size());

    // A failed add keeps its index, name and empty record.
    EXPECT_EQ(Sound_Add("legacy-beside.wav", 0, false), -1);
    EXPECT_TRUE(Sound_Exists(1));
    EXPECT_EQ(Sound_Data(1)->kind, -1);
    EXPECT_EQ(Sound_Find("legacy-beside.wav"), 1);
    std::remove("legacy-beside.wav");

    // Replace keeps the name; a failed replace leaves an empty record.
    EXPECT_TRUE(Sound_Replace(1, "boom.wav", 2, false));
    EXPECT_EQ(Sound_Data(1)->kind, 2);
    EXPECT_FALSE(Sound_Replace(0, "missing.wav", 0, false));
    EXPECT_EQ(Sound_Data(0)->kind, -1);
    EXPECT_EQ(Sound_Find("boom.wav"), 0);
    EXPECT_FALSE(Sound_Replace(2, "boom.wav", 0, false));
    EXPECT_FALSE(Sound_Replace(-1, "boom.wav", 0, false));

    // Deleted indexes stay empty; new sounds are appended.
    EXPECT_TRUE(Sound_Delete(0));
    EXPECT_FALSE(Sound_Delete(0));
    EXPECT_EQ(Sound_Find("boom.wav"), -1);
    EXPECT_EQ(Sound_Add("boom.wav", 0, false), 2);

    // Shutdown frees the records and names; the count waits for the reset.
    Sound_FreeAll();
    EXPECT_EQ(Sound_Data(2), nullptr);
    EXPECT_EQ(Sound_Find("boom.wav"), -1);
    EXPECT_EQ(Sound_Count(), 3);
    Sound_Reset();
    EXPECT_EQ(Sound_Count(), 0);
}
