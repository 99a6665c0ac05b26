// The container walk, the header pass, the full pass with its dispatch, byte-code name patching,
// name-record binding, and the refusal of broken containers.
#include "Runner/ChildRun.h"
#include "Runner/GameFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class RunnerFormTest : public ::testing::Test
{
  protected:
    void TearDown() override { ResetGameState(); }
};

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Form_PutU32(b.data() + at, v);
}

// Offset of the body of the first chunk with this tag, or 0.
size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag)
{
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + Form_U32(b.data() + pos + 4))
        if (memcmp(b.data() + pos, tag, 4) == 0) return pos + 8;
    return 0;
}

void DummyEvent(CInstance*, CInstance*) {}
} // namespace

TEST_F(RunnerFormTest, WrittenContainerLoadsWithHeaderOptionsAndBindings)
{
    FormWriter w = MinimalGame();
    w.AddRoom("room1");
    w.header.roomOrder = {1, 0};
    w.header.gameName = "golf";
    w.header.projectName = "Golf Project";
    w.header.displayName = "Golf!";
    w.header.windowWidth = 1024;
    w.header.windowHeight = 768;
    w.header.lastInstanceId = 100491;
    w.options.flags |= 1u << 22;
    w.options.constants = {{"VersionMajor", "2"}, {"other", "x"}};
    w.scripts = {FormScript{"sec", 0}};
    w.AddObject("objA");
    std::vector<uint8_t> data = w.Build();

    ScriptTableEntry table[2] = {{"vns_Script_sec", nullptr, nullptr}, {"event", DummyEvent, nullptr}};
    VariableNameRecord v1{"score_x", 0}, v2{"alpha", 0}, v3{"score_x", 0};
    VariableNameRecord* vars[] = {&v1, &v2, &v3, nullptr};
    FunctionNameRecord f1{"sec", 0}, f2{"no_such_function", 0};
    FunctionNameRecord* funcs[] = {&f1, &f2, nullptr};
    CompiledGameDescriptor d{nullptr, 0, 3, 5, 2, vars, funcs, table};

    ASSERT_TRUE(LoadContainer(data, &d));
    EXPECT_EQ(GameLoad.formatVersion, 14);
    EXPECT_STREQ(GameLoad.projectName, "Golf Project");
    EXPECT_STREQ(GameLoad.displayName, "Golf!");
    EXPECT_STREQ(GameLoad.configName, "Default");
    EXPECT_EQ(GameLoad.windowWidth, 1024);
    EXPECT_EQ(GameLoad.windowHeight, 768);
    EXPECT_EQ(GameLoad.dataFormat, 800);
    ASSERT_EQ(GameLoad.roomOrderCount, 2);
    EXPECT_EQ(Form_U32(GameLoad.roomOrder), 1u);
    EXPECT_TRUE(Options.unsetVariableErrors);
    EXPECT_EQ(Options.versionMajor, 2);
    ASSERT_EQ(UserConstantCount, 2);
    EXPECT_STREQ(UserConstantValues[1], "x");
    EXPECT_EQ(Script_Find("sec"), 0);
    EXPECT_STREQ(Object_GetName(0), "objA");

    // Names that are no built-in variable join the name table in record order; repeats share an id.
    EXPECT_EQ(v1.id, 100000);
    EXPECT_EQ(v2.id, 100001);
    EXPECT_EQ(v3.id, 100000);
    // Function records: scripts resolve to index + 100000, unknown names keep -1.
    EXPECT_EQ(f1.id, 100000);
    EXPECT_EQ(f2.id, -1);
    ASSERT_NE(GlobalSlots, nullptr);
    EXPECT_EQ(GlobalSlots[2].Kind(), VALUE_REAL);
    EXPECT_EQ(GlobalSlots[2].real, 0.0);
}

TEST_F(RunnerFormTest, RoomOrderAndOptionalFieldsFollowTheFormatVersion)
{
    // version, place of the room order count, display name present
    const struct
    {
        uint8_t version;
        uint32_t place;
        bool display;
    } cases[] = {{7, 36, false},  {8, 100, false}, {9, 100, false}, {10, 104, true}, {11, 112, true},
                 {12, 120, true}, {13, 124, true}, {14, 128, true}, {15, 100, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        FormWriter w = MinimalGame();
        w.AddRoom("r1");
        w.AddRoom("r2");
        w.header.version = c.version;
        w.header.roomOrder = {2, 1, 0};
        w.header.steamAppId = 480;
        // The object record's physics block depends on the version too: its events must still be found.
        w.AddObject("o").events[EVENT_STEP].push_back({2, 0});
        std::vector<uint8_t> data = w.Build();
        size_t gen8 = ChunkBody(data, "GEN8");
        EXPECT_EQ(Form_U32(data.data() + gen8 + c.place), 3u);
        ASSERT_TRUE(LoadContainer(data));
        ASSERT_EQ(GameLoad.roomOrderCount, 3);
        EXPECT_EQ(Form_U32(GameLoad.roomOrder + 8), 0u);
        EXPECT_EQ(GameLoad.displayName != nullptr, c.display);
        CObject* object = Object_GetByIndex(0);
        ASSERT_NE(object, nullptr);
        EXPECT_NE(object->GetEvent(EVENT_STEP, 2), nullptr);
        EXPECT_EQ(object->density, c.version >= 6 ? 0.5f : 0.0f);
        EXPECT_EQ(object->friction, 0.2f);
        if (c.version > 14) continue; // the fields below lie under its room order
        EXPECT_EQ(GameLoad.steamAppId, c.version >= 13 ? 480u : 0u);
        EXPECT_EQ(GameLoad.featureMask, ~0ull);
    }
}

TEST_F(RunnerFormTest, ByteCodeReferencesArePatchedWithNameIds)
{
    // Three instructions of 8 bytes (push.v self, call with no arguments, push.v self); the
    // variable operands' top 3 bits must survive. The result is valid byte code for the verifier.
    FormWriter w = MinimalGame();
    std::vector<uint8_t> bytes(24, 0);
    for (int i = 0; i < 3; ++i)
    {
        Form_PutU32(bytes.data() + 8 * i, i == 1 ? 0xDA020000u : 0xC005FFFFu);
        Form_PutU32(bytes.data() + 8 * i + 4, 0xA0000000u);
    }
    w.code = {FormCode{"code_main", bytes}};
    w.variables = {FormNameRecord{"speedy", {{0, 0}, {0, 16}}}, FormNameRecord{"other", {{0, 8}}}};
    w.functions = {FormNameRecord{"myscript", {{0, 8}}}};
    w.scripts = {std::nullopt, FormScript{"myscript", 0}};
    std::vector<uint8_t> data = w.Build();

    ASSERT_TRUE(LoadContainer(data));
    ASSERT_TRUE(GameLoad.byteCodePresent);
    uint32_t entry = Form_U32(GameLoad.codeOffsets);
    const uint8_t* code = GameLoad.base + entry + 8;
    EXPECT_EQ(Form_U32(code + 4), 0xA0000000u | 100000u);
    EXPECT_EQ(Form_U32(code + 20), 0xA0000000u | 100000u);
    // The function reference was patched after the variable one: the whole word is the id.
    EXPECT_EQ(Form_U32(code + 12), 100001u); // script 1
    EXPECT_STREQ(Code_Variable_GetName(100001), "other");
}

TEST_F(RunnerFormTest, UnresolvedFunctionNameStopsTheLoad)
{
    FormWriter w = MinimalGame();
    w.code = {FormCode{"code_main", {0, 0, 2, 0xDA, 0, 0, 0, 0}}};
    w.functions = {FormNameRecord{"not_a_function", {{0, 0}}}};
    EXPECT_FALSE(LoadContainer(w.Build()));
}

TEST_F(RunnerFormTest, UnknownChunkFailsAfterTheWalkButEmptyChunksAreSkipped)
{
    FormWriter w = MinimalGame();
    w.AddRawChunk("ZZZZ", {});           // empty: skipped before dispatch
    w.AddRawChunk("SPRT", {0, 0, 0, 0}); // an empty sprite table
    w.scripts = {FormScript{"late", 0}};
    EXPECT_TRUE(LoadContainer(w.Build()));

    w.AddRawChunk("ABCD", {0, 0, 0, 0});
    EXPECT_FALSE(LoadContainer(w.Build()));
    EXPECT_EQ(Script_Find("late"), 0); // the chunks after the unknown one were still read
}

TEST_F(RunnerFormTest, BrokenContainersFailCleanly)
{
    FormWriter w = MinimalGame();
    w.scripts = {FormScript{"s", 0}};
    w.AddObject("o").events[0].push_back({0, 1});
    const std::vector<uint8_t> good = w.Build();
    ASSERT_TRUE(LoadContainer(good));

    const size_t objt = ChunkBody(good, "OBJT");
    const size_t gen8 = ChunkBody(good, "GEN8");
    const size_t scpt = ChunkBody(good, "SCPT");
    struct Case
    {
        const char* what;
        void (*mutate)(std::vector<uint8_t>&, size_t objt, size_t gen8, size_t scpt);
    } cases[] = {
        {"bad tag", [](auto& b, size_t, size_t, size_t) { b[0] = 'X'; }},
        {"length word", [](auto& b, size_t, size_t, size_t) { PutU32(b, 4, Form_U32(b.data() + 4) + 1); }},
        {"truncated", [](auto& b, size_t, size_t, size_t) { b.pop_back(); }},
        {"truncated, length fixed",
         [](auto& b, size_t, size_t, size_t)
         {
             b.resize(b.size() - 5);
             PutU32(b, 4, static_cast<uint32_t>(b.size() - 8));
         }},
        {"chunk overruns", [](auto& b, size_t objt, size_t, size_t) { PutU32(b, objt - 4, 0x7FFFFFF0u); }},
        {"object offset outside",
         [](auto& b, size_t objt, size_t, size_t) { PutU32(b, objt + 4, 0xFFFFFF00u); }},
        {"object count too large", [](auto& b, size_t objt, size_t, size_t) { PutU32(b, objt, 1000000u); }},
        {"script name outside",
         [](auto& b, size_t, size_t, size_t scpt) { PutU32(b, Form_U32(b.data() + scpt + 4), 0xFFFFFFF0u); }},
        {"no rooms in order", [](auto& b, size_t, size_t gen8, size_t) { PutU32(b, gen8 + 128, 0); }},
        {"order names missing room", [](auto& b, size_t, size_t gen8, size_t) { PutU32(b, gen8 + 132, 7); }},
        {"no header", [](auto& b, size_t, size_t gen8, size_t) { memcpy(b.data() + gen8 - 8, "DAFL", 4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.mutate(bad, objt, gen8, scpt);
        EXPECT_FALSE(LoadContainer(bad));
    }

    // A version-9 header claims version 14: its body is too short for the fields 14 reads.
    FormWriter old = MinimalGame();
    old.header.version = 9;
    std::vector<uint8_t> bad = old.Build();
    ASSERT_TRUE(LoadContainer(bad));
    bad[ChunkBody(bad, "GEN8") + 1] = 14;
    EXPECT_FALSE(LoadContainer(bad));
}

TEST_F(RunnerFormTest, EveryTruncationOfAValidContainerIsRefusedWithoutHarm)
{
    FormWriter w = MinimalGame();
    w.scripts = {FormScript{"s", 0}};
    FormObject& parent = w.AddObject("parent");
    parent.events[3].push_back({0, 1});
    w.AddObject("child", 0).events[2].push_back({5, 2});
    const std::vector<uint8_t> good = w.Build();
    // Cut at every length with the length word made to agree, so the walk itself meets the cut.
    for (size_t n = 0; n < good.size(); ++n)
    {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        if (n >= 8) PutU32(cut, 4, static_cast<uint32_t>(n - 8));
        EXPECT_FALSE(LoadContainer(cut)) << "cut at " << n;
    }
}

TEST_F(RunnerFormTest, DataIsCopiedIntoMemoryOfTheLoader)
{
    FormWriter w = MinimalGame();
    std::vector<uint8_t> data = w.Build();
    Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_NE(GameLoad.base, data.data());
    EXPECT_EQ(memcmp(GameLoad.base, data.data(), data.size()), 0);
}

// The built runner loads a written container from disk and gets through the start sequence.
TEST(RunnerFormEntry, RunnerLoadsAWrittenDataFile)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vantor_form_entry_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path game = dir / "written.win";
    FormWriter w = MinimalGame();
    w.header.projectName = "Written";
    w.scripts = {FormScript{"sec", 0}};
    w.AddObject("objBox").events[EVENT_CREATE].push_back({0, 0});
    std::vector<uint8_t> bytes = w.Build();
    std::ofstream(dir / "options.ini") << "[DEFAULT]\nOrientPortrait=0\n";
    // The debug side file: a container of its own whose chunks are logged and kept.
    std::ofstream(dir / "written.tbdebug", std::ios::binary)
        .write("FORM\x10\0\0\0DBGI\x08\0\0\0\x01\0\0\0\0\0\0\0", 24);
    std::ofstream(game, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // The game never ends by itself (no compiled code is bound): once the start sequence has printed
    // its last line the runner is stopped with SIGTERM, which it answers by ending the run. The leak
    // check is off for that child because LeakSanitizer's tracer is unreliable there under load.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY VANTOR_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 "
                                VANTOR_BINARY_DIR "/vantor -game " + game.string();
    std::string output;
    const int status = RunUntilPrinted(command, "Finished PrepareGame() \n", &output);
    fs::remove_all(dir);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("!!!!No INI File"), std::string::npos) << output;
    for (const std::string& line : std::vector<std::string>{
             "IFF wad found\n", "Get Header Information\n", "Process Chunk: OBJT", "Preparing 1 objects:\n",
             "\tObjects 0: objBox\n", "Checking if INIFile " + (dir / "options.ini").string(),
             "Process Chunk: DBGI   8\n", "Finished PrepareGame() \n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// Tables that point into a container must go with it: a refused game followed by a game without
// one of the chunks that fill them (renamed to a tag the loader skips, so nothing moves).
TEST_F(RunnerFormTest, RefusedGameLeavesNoTableIntoItsFreedData)
{
    const std::vector<uint8_t> whole = WholeGame();
    ASSERT_TRUE(LoadContainer(whole));
    ASSERT_EQ(TPAG_GetCount(), 2);
    EXPECT_TRUE(TexturePage_Exists(TPAG_GetEntry(0)->page));

    std::vector<uint8_t> refused = whole;
    PutU32(refused, ChunkBody(refused, "GEN8") + GEN8_RoomOrderPlace(14) + 4, 9); // no room 9
    for (const char* tag : {"SOND", "AGRP", "SPRT", "BGND", "TPAG", "TXTR", "AUDO", "ROOM"})
    {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(LoadContainer(refused));
        std::vector<uint8_t> lacking = whole;
        const size_t body = ChunkBody(lacking, tag);
        ASSERT_NE(body, 0u);
        memcpy(lacking.data() + body - 8, "DAFL", 4);
        LoadContainer(lacking);
        for (int32_t i = 0; i < TPAG_GetCount(); ++i)
        {
            const auto* e = reinterpret_cast<const uint8_t*>(TPAG_GetEntry(i));
            EXPECT_TRUE(!e || Form_PointerInBounds(e, 22));
        }
        ResetGameState();
        EXPECT_EQ(TPAG_GetCount(), 0);
    }
}

// The header's flags are the container's: once it goes (unloaded, or replaced by a game whose
// older header has none), a source-text flag no longer keeps compiled logic from binding.
TEST_F(RunnerFormTest, HeaderFlagsGoWithTheirContainer)
{
    FormWriter w = MinimalGame();
    w.header.flags |= GAME_HEADER_SOURCE_TEXT;
    ASSERT_TRUE(LoadContainer(w.Build()));
    EXPECT_TRUE(Game_DataCarriesLogic());
    Game_Unload();
    EXPECT_EQ(Game_GetHeaderFlags(), 0u);
    EXPECT_FALSE(Game_DataCarriesLogic());
}

// Texture-page and texture entries are followed only when they lie wholly inside the container.
TEST_F(RunnerFormTest, TextureEntriesOutsideTheContainerRefuseTheFile)
{
    const std::vector<uint8_t> whole = WholeGame();
    const size_t tpag = ChunkBody(whole, "TPAG"), txtr = ChunkBody(whole, "TXTR");
    const uint32_t size = uint32_t(whole.size());
    const struct
    {
        size_t at;
        uint32_t offset;
    } cases[] = {{tpag + 4, size - 4}, {tpag + 4, size - 21}, {tpag + 8, 0xFFFFFF00u}, {tpag + 8, 0x80000000u},
                 {txtr + 4, size - 7}, {txtr + 4, 0xFFFFFFF0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        std::vector<uint8_t> bad = whole;
        PutU32(bad, c.at, c.offset);
        EXPECT_FALSE(LoadContainer(bad));
    }
    EXPECT_TRUE(LoadContainer(whole));
}

TEST_F(RunnerFormTest, OlderHeaderTagsSetTheOlderFormatBeforeBuiltinsRegister)
{
    // The built-in lists depend on the format, so the header pass itself decides it.
    for (const char* tag : {"GEN7", "GENL", "GEN8"})
    {
        std::vector<uint8_t> data = MinimalGame().Build();
        const size_t body = ChunkBody(data, "GEN8");
        ASSERT_NE(body, 0u);
        std::memcpy(data.data() + body - 8, tag, 4);
        ResetGameState();
        Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
        ASSERT_TRUE(Game_ReadHeader(GameLoad.base, GameLoad.size, false)) << tag;
        EXPECT_EQ(GameLoad.dataFormat, std::strcmp(tag, "GEN8") == 0 ? 800 : 700) << tag;
    }
}
