// Audio groups end to end on the null device: a game whose AGRP chunk declares groups, a group
// file written here into the program area, refusals of a missing or malformed file, the load on
// its thread with its event 72 map, playing, the group gain, and the unload that frees the data.
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Support/DS_Map.h"
#include "Support/FileTestRoot.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
constexpr int kRate = 22050;

struct Posted
{
    int32_t map, subtype;
};
std::vector<Posted> g_posted;
bool g_forward = false; // hand the events on to the asynchronous list, which then owns the maps
void Listen(int32_t map, int32_t subtype)
{
    if (g_forward)
        Async_PostEvent(map, subtype);
    else
        g_posted.push_back({map, subtype});
}

// A string value of a map entry, or "" (with the number in `real`) for a Real.
std::string MapText(int32_t map, const char* key, double* real = nullptr)
{
    CDS_Map* m = DsMap_GetById(map);
    if (!m) return "<no map>";
    Value k;
    Value_SetString(k, key);
    DsMapEntry* e = m->Find(k);
    Value_Release(k);
    if (!e) return "<no key>";
    if (e->value.Kind() == VALUE_STRING) return e->value.str;
    if (real) *real = e->value.real;
    return "";
}

// Game data whose sounds 1 and 2 live in group 1 (audio ids 0 and 1 of its file), sound 0 in the
// built-in group and sound 3 in a group the game does not declare.
class AudioGroups : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        NameAudioBackEnd();
        g_fNoAudio = false;
        g_UseNewAudio = true;
        AudioGroup_PostEvent = Listen;
        g_posted.clear();
        g_forward = false;
        std::vector<GameSound> sounds = {{"inGame", 101, SineWav(kRate, 1, kRate / 10, 440, 0.5)},
                                         {"sfxA", 101, {}, 1.0f, 1},
                                         {"sfxB", 101, {}, 1.0f, 1},
                                         {"lost", 101, {}, 1.0f, 5},
                                         {"music", 103, {}, 1.0f, 1, "music"}};
        data = BuildGameData(sounds);
        // The group file's entries are the group's sounds by audio id.
        patch(1, 0);
        patch(2, 1);
        patch(4, 2);
        const char* names[] = {"audiogroup_default", "sfx"};
        ChunkOut agrp;
        agrpData.assign(8, 0);
        AudioGroup_WriteAGRP(agrp, 8, names, 2);
        agrpData.insert(agrpData.end(), agrp.data, agrp.data + agrp.size);
        ChunkOut_Free(agrp);
        const uint8_t* base = data.bytes.data();
        uint32_t size = uint32_t(data.bytes.size());
        ASSERT_TRUE(Audio_Load(base + data.sondBody, data.sondLength, base, size));
        ASSERT_TRUE(AudioGroup_Load(agrpData.data() + 8, uint32_t(agrpData.size() - 8), agrpData.data(),
                                    uint32_t(agrpData.size())));
        ASSERT_TRUE(Audio_WAVs(base + data.audoBody, data.audoLength, base, size, 0));
        SoundSystem_Init();
        Audio_Prepare();
    }
    void TearDown() override
    {
        SoundSystem_Quit();
        g_UseNewAudio = false;
        AudioGroup_PostEvent = Async_PostEvent;
        for (const Posted& p : g_posted)
            DsMap_Destroy(p.map);
        FileTestRoot::TearDown();
    }
    // Sets the audio id of a sound entry in the written SOND chunk.
    void patch(int sound, uint32_t audioId)
    {
        uint32_t entryAt;
        std::memcpy(&entryAt, &data.bytes[data.sondBody + 4 + 4 * sound], 4);
        std::memcpy(&data.bytes[entryAt + 32], &audioId, 4);
    }
    void WriteGroupFile(const char* tag, bool zeroLength = false)
    {
        tones = {SineWav(kRate, 1, kRate / 4, 440, 0.5), SineWav(kRate, 1, kRate / 2, 660, 0.5)};
        // A sound decoded whole at preparation, when oggenc is at hand (else the entry is empty).
        tones.push_back(HaveTool("oggenc") ? OggFromWav(SineWav(kRate, 1, kRate / 5, 440, 0.5), "group_music")
                                           : std::vector<uint8_t>{});
        AudioEntryDesc entries[3] = {
            {tones[0].data(), uint32_t(tones[0].size())},
            {tones[1].data(), uint32_t(tones[1].size())},
            {tones[2].empty() ? nullptr : tones[2].data(), uint32_t(tones[2].size())}};
        ChunkOut body;
        Audio_WriteAUDO(body, 16, entries, 3);
        std::vector<uint8_t> f = {'F', 'O', 'R', 'M'};
        PutLE(f, body.size + 8, 4);
        PutTag(f, tag);
        PutLE(f, zeroLength ? 0 : body.size, 4);
        f.insert(f.end(), body.data, body.data + body.size);
        ChunkOut_Free(body);
        WriteFile(prog + "/audiogroup1.dat", f);
    }
    GameData data;
    std::vector<uint8_t> agrpData;
    std::vector<std::vector<uint8_t>> tones;
};
} // namespace

TEST_F(AudioGroups, BadFilesAreRefusedAndTheGroupStaysUnloaded)
{
    CaptureConsole console;
    CAudioGroupList& groups = Audio_GroupList();
    EXPECT_FALSE(groups.Load(1));
    EXPECT_TRUE(console.Has("Failed to load audiogroup1.dat\n"));
    struct Case
    {
        const char* tag;
        bool zeroLength;
    };
    for (Case c : {Case{"AUDX", false}, Case{"AUDO", true}})
    {
        SCOPED_TRACE(c.tag);
        console.text.clear();
        WriteGroupFile(c.tag, c.zeroLength);
        EXPECT_FALSE(groups.Load(1));
        EXPECT_TRUE(console.Has("Format error loading audiogroup1.dat\n"));
    }
    WriteFile(prog + "/audiogroup1.dat",
              {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O'}); // no length word
    EXPECT_FALSE(groups.Load(1));
    EXPECT_EQ(groups.Get(1)->state, AUDIOGROUP_UNLOADED);
    EXPECT_FALSE(groups.IsLoaded(1));
    // Group 0 is built in; a group without sounds and an undeclared one cannot load.
    EXPECT_FALSE(groups.Load(0));
    EXPECT_FALSE(groups.Load(2));
    EXPECT_TRUE(groups.IsLoaded(0));
    EXPECT_EQ(groups.GetProgress(0), 100.0);
    EXPECT_STREQ(groups.GetName(1), "sfx");
    // A sound of an undeclared group never plays.
    EXPECT_EQ(Audio_PlaySound(3, 0, 0), -1);
    EXPECT_TRUE(console.Has("lost: Audio Group 5 is not loaded\n"));
}

TEST_F(AudioGroups, LoadPostsItsEventPlaysAndUnloadFreesTheData)
{
    CaptureConsole console;
    CAudioGroupList& groups = Audio_GroupList();
    WriteGroupFile("AUDO");
    EXPECT_EQ(Audio_PlaySound(1, 0, 0), -1);
    EXPECT_TRUE(console.Has("sfxA: Audio Group 1 is not loaded\n"));

    ASSERT_TRUE(groups.Load(1));
    EXPECT_TRUE(console.Has("Audio group 1 -> Loading...\n"));
    EXPECT_FALSE(groups.Load(1)) << "already loading";
    EXPECT_FALSE(groups.Unload(1)) << "an unload waits for the load";
    ASSERT_TRUE(RunFramesUntil([&] { return groups.IsLoaded(1); }, 30000));
    EXPECT_TRUE(console.Has("Audio group 1 -> Loaded\n"));
    EXPECT_EQ(groups.GetProgress(1), 100.0);

    // Exactly one event 72 whose map holds "type" and "group_id".
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].subtype, 72);
    EXPECT_EQ(DsMap_GetById(g_posted[0].map)->Size(), 2);
    EXPECT_EQ(MapText(g_posted[0].map, "type"), "audiogroup_load");
    double groupId = -1;
    EXPECT_EQ(MapText(g_posted[0].map, "group_id", &groupId), "");
    EXPECT_EQ(groupId, 1.0);

    // Prepared on the load thread: each sound has its own entry's data.
    EXPECT_NEAR(Audio_GetLength(1), 0.25, 1e-4);
    EXPECT_NEAR(Audio_GetLength(2), 0.5, 1e-4);
    if (!tones[2].empty())
    {
        // Decoded on the load thread, whose messages the main thread printed once it ended.
        EXPECT_NEAR(Audio_GetLength(4), 0.2, 1e-3);
        EXPECT_TRUE(console.Has("Decoding ogg music ...\n"));
    }
    int32_t voice = Audio_PlaySound(1, 0, 1);
    ASSERT_GE(voice, AUDIO_VOICE_BASE);
    EXPECT_TRUE(Audio_IsPlaying(voice));

    // The group gain reaches the sounds that play; the others keep theirs.
    Audio_SetGroupGain(1, 0.5f, 0);
    EXPECT_EQ(Audio_GetGain(1), 0.5f);
    EXPECT_EQ(Audio_GetGain(2), 1.0f);

    ASSERT_TRUE(groups.Unload(1));
    EXPECT_TRUE(console.Has("Audio group 1 -> Unloading...\n"));
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "soft-stopped at once";
    ASSERT_TRUE(RunFramesUntil([&] { return groups.Get(1)->state == AUDIOGROUP_UNLOADED; }, 30000));
    // Nothing points into the freed file any more.
    const CSoundAsset* a = Audio_GetSound(1);
    EXPECT_EQ(a->alBuffer, AUDIO_NO_BUFFER);
    EXPECT_EQ(a->audoEntry, nullptr);
    EXPECT_EQ(groups.Get(1)->fileBlock, nullptr);
    EXPECT_EQ(Audio_PlaySound(1, 0, 0), -1);
    // And it loads again, this time through the asynchronous list, whose pass delivers the map
    // and destroys it.
    g_forward = true;
    int32_t nextMap = DsMap_CreateFromTriples(0);
    DsMap_Destroy(nextMap);
    ASSERT_TRUE(groups.Load(1));
    ASSERT_TRUE(RunFramesUntil([&] { return groups.IsLoaded(1); }, 30000));
    EXPECT_GE(Audio_PlaySound(2, 0, 0), AUDIO_VOICE_BASE);
    EXPECT_EQ(g_posted.size(), 1u);
    ASSERT_NE(DsMap_GetById(nextMap), nullptr) << "posted, not yet delivered";
    EXPECT_EQ(MapText(nextMap, "type"), "audiogroup_load");
    Async_ProcessRequests();
    EXPECT_EQ(DsMap_GetById(nextMap), nullptr);
}
