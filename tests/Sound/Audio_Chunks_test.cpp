// SOND, AUDO and AGRP: writers and readers round trip, the kind flags, lookups by id and name,
// and broken chunks refused without reading outside the data.
#include "Sound/Audio_Data.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Write.h"
#include "Sound/AudioTestKit.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// Sets the global audio flags for one test without starting the engine, and frees the sound tables
// on leaving, so no test sees sounds loaded by another. It must be declared before the sounds are
// loaded.
struct EngineFlags
{
    EngineFlags(bool engine = true)
    {
        g_fNoAudio = false;
        g_UseNewAudio = engine;
    }
    ~EngineFlags()
    {
        Audio_FreeSoundTables();
        g_UseNewAudio = false;
    }
};
} // namespace

// Writes one sound for each kind, loads the result and checks flags, data and names against what
// went in.
TEST(AudioChunks, SondAndAudoRoundTripWithKindFlags)
{
    EngineFlags flags;
    struct Case
    {
        int32_t kind;
        uint8_t streamed, compressed, decompress;
    };
    // The columns after the kind are the expected flags. 50 and 100 are streamed and compressed,
    // 102 is compressed only, and 103 is only decompressed on load, so IsOgg() is false for it.
    // Kinds such as 104 and -3 set no flag.
    const Case cases[] = {{0, 0, 0, 0},   {50, 1, 1, 0},  {100, 1, 1, 0}, {101, 0, 0, 0},
                          {102, 0, 1, 0}, {103, 0, 0, 1}, {104, 0, 0, 0}, {-3, 0, 0, 0}};
    std::vector<GameSound> sounds;
    for (const Case& c : cases)
    {
        GameSound s;
        s.name = "snd" + std::to_string(c.kind);
        s.kind = c.kind;
        s.fileName = s.name + ".wav";
        // The volume cycles through 0.25, 0.5, 0.75 and 1, so a gain read from a neighbouring
        // entry would show.
        s.volume = 0.25f * float(sounds.size() % 4 + 1);
        // The first data byte is the sound's own index, which later proves that each sound was
        // joined to its own audio entry.
        s.data = {uint8_t(sounds.size()), 1, 2, 3, 4};
        s.group = 7; // no AGRP groups: every sound is forced into group 0
        sounds.push_back(s);
    }
    GameData g = BuildGameData(sounds);
    ASSERT_TRUE(LoadGameSounds(g));
    ASSERT_EQ(Audio_SoundTable().Length(), int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].kind);
        CSoundAsset* s = Audio_GetSound(int32_t(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, cases[i].streamed);
        EXPECT_EQ(s->compressed, cases[i].compressed);
        EXPECT_EQ(s->decompressOnLoad, cases[i].decompress);
        EXPECT_EQ(s->IsOgg(), cases[i].streamed || cases[i].compressed);
        EXPECT_STREQ(s->fileName, sounds[i].fileName.c_str());
        EXPECT_FLOAT_EQ(s->gain, sounds[i].volume);
        EXPECT_EQ(s->audioGroup, 0);
        // Loading the chunks decodes nothing: there is no OpenAL buffer yet, and the length stays
        // at -1 until it is known.
        EXPECT_EQ(s->alBuffer, 0u);
        EXPECT_FLOAT_EQ(s->length, -1.0f);
        ASSERT_NE(s->audoEntry, nullptr);
        // An audio entry starts with its size as a 32-bit word, here 5, so the first data byte is
        // at offset 4.
        EXPECT_EQ(AudioData_U32(s->audoEntry), 5u);
        EXPECT_EQ(s->audoEntry[4], uint8_t(i));
        EXPECT_EQ(Audio_Find(sounds[i].name.c_str()), int32_t(i));
        EXPECT_STREQ(Audio_GetName(int32_t(i)), sounds[i].name.c_str());
    }
}

TEST(AudioChunks, LookupsByIdAndName)
{
    EngineFlags flags;
    std::vector<GameSound> sounds(6);
    for (int i = 0; i < 6; ++i) sounds[i].name = "s" + std::to_string(i);
    // Sounds 2 and 5 share a name, which makes the result of a search by name depend on its
    // direction.
    sounds[2].name = sounds[5].name = "a";
    GameData g = BuildGameData(sounds);
    ASSERT_TRUE(LoadGameSounds(g));
    EXPECT_EQ(Audio_Find("a"), 5); // the last of equal names
    EXPECT_EQ(Audio_Find("A"), -1);
    EXPECT_EQ(Audio_Find("missing"), -1);
    EXPECT_EQ(Audio_GetSound(6), nullptr); // one past the end, even with other tables
    EXPECT_EQ(Audio_GetSound(-1), nullptr);
    EXPECT_EQ(Audio_GetSound(100000), nullptr);
    EXPECT_EQ(Audio_GetSound(INT32_MIN), nullptr);
    EXPECT_EQ(Audio_GetSound(INT32_MAX), nullptr);
    // Queue ids run from 200000 to 299999; both ends are tested along with their outer neighbours.
    for (int32_t id : {199999, 300000, -1, INT32_MIN}) EXPECT_FALSE(Audio_IsQueueId(id)) << id;
    for (int32_t id : {200000, 299999}) EXPECT_TRUE(Audio_IsQueueId(id)) << id;
    for (int32_t id : {-1, 6, 100000, 400001}) EXPECT_STREQ(Audio_GetName(id), "<undefined>");
    // With the engine flag off, even a loaded sound gets the placeholder name.
    g_UseNewAudio = false;
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
}

TEST(AudioChunks, MissingEntriesAndAudioIdsLeaveEmptySlots)
{
    EngineFlags flags;
    // Entry 1 absent from SOND; sound 2's audio id lies beyond the AUDO list.
    SoundEntryDesc e[3];
    e[0].name = "first";
    e[0].audioId = 0;
    e[1].present = false;
    e[2].name = "far";
    // The audio list below has two entries, so 9 points past its end. The sound is kept but has no
    // data.
    e[2].audioId = 9;
    ChunkOut sond, audo;
    // The 16 bytes in front keep the chunk away from offset 0. Offsets inside a chunk count from
    // the start of the file, so the writer has to be told where its body will lie, and a mix-up of
    // the two bases would show.
    std::vector<uint8_t> file(16, 0);
    Audio_WriteSOND(sond, 16, e, 3);
    file.insert(file.end(), sond.data, sond.data + sond.size);
    // Taken after SOND has been appended, because the AUDO writer needs its final position.
    uint32_t audoAt = uint32_t(file.size());
    const uint8_t wav[3] = {9, 9, 9};
    AudioEntryDesc a[2] = {{wav, 3}, {nullptr, 0}};
    Audio_WriteAUDO(audo, audoAt, a, 2);
    file.insert(file.end(), audo.data, audo.data + audo.size);
    ASSERT_TRUE(Audio_Load(file.data() + 16, sond.size, file.data(), uint32_t(file.size())));
    ASSERT_TRUE(Audio_WAVs(file.data() + audoAt, audo.size, file.data(), uint32_t(file.size()), 0));
    EXPECT_NE(Audio_GetSound(0)->audoEntry, nullptr);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_STREQ(Audio_GetName(1), "<undefined>");
    ASSERT_NE(Audio_GetSound(2), nullptr);
    EXPECT_EQ(Audio_GetSound(2)->audoEntry, nullptr);
    // The chunk memory is released by hand; `file` holds its own copy of the bytes.
    ChunkOut_Free(sond);
    ChunkOut_Free(audo);
}

// Starts from a valid file with one sound and overwrites a single 32-bit word per case, so each
// refusal has one cause.
TEST(AudioChunks, BrokenChunksAreRefusedInsideTheData)
{
    EngineFlags flags;
    GameData good = BuildGameData({{"x", 101, {1, 2, 3, 4}}});
    const uint32_t sond = good.sondBody, audo = good.audoBody;
    struct Case
    {
        const char* what;
        bool sondChunk;
        uint32_t at;      // offset in the file to patch
        uint32_t value;   // new word
        const char* message;
    };
    // A body starts with its count, then the entry offsets. With one sound the offset is at +4 and
    // the entry follows at +8, starting with its name offset. The AUDO count 0x40000000 times 4
    // bytes is 2^32, which wraps to 0 in 32 bits, so a careless size check would let it through.
    const Case cases[] = {
        {"count beyond the chunk", true, sond, 1000, "SOND chunk too short"},
        {"entry beyond the data", true, sond + 4, 0x7FFFFFF0u, "entry of sound 0 lies outside"},
        {"name beyond the data", true, sond + 8, 0xFFFFFF00u, "a name of sound 0 lies outside"},
        {"AUDO count beyond the chunk", false, audo, 0x40000000u, "AUDO chunk too short"},
        {"audio size beyond the data", false, 0, 0x7FFFFFFFu, "audio entry 0 of sound 0 lies outside"},
        {"audio offset beyond the data", false, audo + 4, 0xFFFFFFF0u, "audio entry 0 of sound 0 lies outside"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameData g = good;
        uint32_t at = c.at;
        // An `at` of 0 means the position is looked up: the word at audo + 4 is the offset of the
        // audio entry, and the entry begins with its size.
        if (at == 0) at = AudioData_U32(&g.bytes[audo + 4]); // the entry's size word
        std::memcpy(&g.bytes[at], &c.value, 4);
        CaptureConsole console;
        LoadGameSounds(g);
        EXPECT_TRUE(console.Has(c.message)) << console.text;
        // A broken SOND may leave no sound at all, while a broken AUDO leaves the sound without
        // data. Both are accepted; a pointer to data outside the file is not.
        if (CSoundAsset* s = Audio_GetSound(0))
        {
            EXPECT_EQ(s->audoEntry, nullptr);
        }
        Audio_FreeSoundTables();
    }
    // A name whose text runs to the end of the data without its NUL.
    GameData g = good;
    // The last byte becomes a letter and the name is pointed at it, so the text reaches the end of
    // the data with no terminator. Reading it as a C string would run past the end.
    g.bytes.back() = 'z';
    uint32_t nameAt = uint32_t(g.bytes.size() - 1);
    // The word at sond + 4 leads to the entry of sound 0, whose first word is the name offset
    // being replaced.
    std::memcpy(&g.bytes[AudioData_U32(&g.bytes[sond + 4])], &nameAt, 4);
    CaptureConsole console;
    EXPECT_FALSE(Audio_Load(g.bytes.data() + sond, g.sondLength, g.bytes.data(), uint32_t(g.bytes.size())));
    EXPECT_EQ(Audio_GetSound(0), nullptr);
}

// A count of zero is valid: loading succeeds and id 0 finds nothing.
TEST(AudioChunks, EmptySondLeavesTablesEmpty)
{
    EngineFlags flags;
    GameData g = BuildGameData({});
    ASSERT_TRUE(LoadGameSounds(g));
    EXPECT_EQ(Audio_SoundTable().Length(), 0);
    EXPECT_EQ(Audio_GetSound(0), nullptr);
}

TEST(AudioChunks, AgrpRoundTripAndRefusals)
{
    // The null name stands for a group without an entry and has to come back as null rather than
    // as an empty string.
    const char* names[] = {"audiogroup_default", nullptr, "music"};
    ChunkOut body;
    std::vector<uint8_t> file(24, 0);
    AudioGroup_WriteAGRP(body, 24, names, 3);
    file.insert(file.end(), body.data, body.data + body.size);
    std::vector<std::string> seen;
    // The visitor is a plain function pointer and cannot capture, so the result list travels
    // through the `user` pointer.
    auto visit = [](int32_t index, const char* name, void* user) {
        auto* out = static_cast<std::vector<std::string>*>(user);
        out->push_back(std::to_string(index) + ":" + (name ? name : "<none>"));
    };
    ASSERT_TRUE(AudioGroup_ReadChunk(file.data() + 24, body.size, file.data(), uint32_t(file.size()), visit, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"0:audiogroup_default", "1:<none>", "2:music"}));

    // The list holds one group per entry, named from the data; only group 0 counts as loaded.
    EXPECT_TRUE(AudioGroup_Load(file.data() + 24, body.size, file.data(), uint32_t(file.size())));
    ASSERT_EQ(Audio_GroupList().Length(), 3);
    EXPECT_STREQ(Audio_GroupList().GetName(2), "music");
    // A group without a name gives null, while an index past the end gives the placeholder text.
    EXPECT_EQ(Audio_GroupList().GetName(1), nullptr);
    EXPECT_STREQ(Audio_GroupList().GetName(3), "<undefined>");
    EXPECT_TRUE(Audio_GroupList().IsLoaded(0));
    EXPECT_FALSE(Audio_GroupList().IsLoaded(1));
    // The group list is global and EngineFlags is not used here. Emptying it also makes the final
    // length check show that the broken chunk added nothing.
    Audio_GroupList().Destroy();

    CaptureConsole console;
    // Three groups need 4 + 3 * 4 = 16 bytes for the count and offsets alone, so a length of 8 is
    // refused.
    EXPECT_FALSE(AudioGroup_ReadChunk(file.data() + 24, 8, file.data(), uint32_t(file.size()), nullptr, nullptr));
    std::vector<uint8_t> bad = file;
    uint32_t far = 0xFFFFFFF0u;
    // The count is at +0 and the offset of group 0 at +4, which puts that of group 1 at +8.
    std::memcpy(&bad[24 + 8], &far, 4); // entry of group 1
    EXPECT_FALSE(AudioGroup_ReadChunk(bad.data() + 24, body.size, bad.data(), uint32_t(bad.size()), nullptr, nullptr));
    EXPECT_TRUE(console.Has("entry of group 1 lies outside"));
    EXPECT_FALSE(AudioGroup_Load(bad.data() + 24, body.size, bad.data(), uint32_t(bad.size())));
    EXPECT_EQ(Audio_GroupList().Length(), 0) << "a broken chunk declares no groups";
    ChunkOut_Free(body);
}
