// libFuzzer target over the game data loader: the header pass, the full pass with every reader,
// name binding and PrepareGame, then event lookups over whatever objects loaded (parent chains
// from the data may loop); then the same container again with one chunk missing, as an exit game
// after a refused one. Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed containers there.
//
// The mutator keeps the chunk framing whole (chunk lengths and the FORM length always match) and
// favours the words that offset tables hold, so the inputs reach the readers behind the tables
// (TXTR, TPAG, SPRT, ...) instead of failing the walk. Run with leak detection on:
//   fuzz_container -rss_limit_mb=2048 -timeout=10 corpus/
#include "../Runner/GameFixture.h"
#include "Code/Code_Console.h"
#include "Graphics/Graphics_Shader.h"
#include "Run/Run_Instance.h"
#include "Sound/Audio_Write.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace
{
void NoEvent(CInstance*, CInstance*) {}
Value& NoScript(CInstance*, CInstance*, Value& result, int, Value**)
{
    return result;
}

ScriptTableEntry g_table[] = {{"e0", NoEvent, nullptr}, {"s1", nullptr, NoScript}, {"e2", NoEvent, nullptr}};
VariableNameRecord g_v0{"x_fuzz", 0}, g_v1{"speed_fuzz", 0};
VariableNameRecord* g_vars[] = {&g_v0, &g_v1, nullptr};
FunctionNameRecord g_f0{"scr", 0};
FunctionNameRecord* g_funcs[] = {&g_f0, nullptr};

void WriteSeed(const char* dir, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = std::string(dir) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* dir)
{
    FormWriter w = MinimalGame();
    WriteSeed(dir, "minimal", w.Build());
    w.AddRoom("second");
    w.header.roomOrder = {1, 0};
    w.options.constants = {{"VersionMajor", "3"}};
    w.scripts = {FormScript{"scr", 1}, std::nullopt};
    w.AddObject("base").events[EVENT_STEP].push_back({0, 0});
    FormObject& child = w.AddObject("child", 0);
    child.events[EVENT_COLLISION].push_back({0, 2});
    child.events[EVENT_OTHER].push_back({10, 0});
    WriteSeed(dir, "objects", w.Build());
    std::vector<uint8_t> bytes(24, 0);
    Form_PutU32(bytes.data() + 3, 0x40);
    w.code = {FormCode{"script", bytes}};
    w.variables = {FormNameRecord{"v", {{0, 0}, {0, 16}}}};
    w.functions = {FormNameRecord{"scr", {{0, 8}}}};
    WriteSeed(dir, "bytecode", w.Build());
    w.header.version = 7;
    WriteSeed(dir, "version7", w.Build());

    // Extension packages: native files (their library is not found), a file of another kind, an
    // empty package slot and an empty function slot.
    FormWriter e = MinimalGame();
    FormExtensionFunction call{"ext_call", 0, 12, 2, "ext_export", 2, {2, 1}};
    FormExtensionFunction text{"ext_text", 3, 0, 1, "ext_text_export", -1, {}};
    FormExtensionFile native{"ext.so", "ext_final", "ext_init", 1, {call, std::nullopt, text}};
    FormExtensionFile other{"notes.txt", "", "", 4, {FormExtensionFunction{"ext_other", 7, 0, 2, "x", 0, {}}}};
    e.extensions = {FormExtensionPackage{"folder", "pkg", "", {native, other}}, std::nullopt,
                    FormExtensionPackage{"TilboGames", "maker", "", {native}}};
    WriteSeed(dir, "extensions", e.Build());

    // Shaders: the chunk's offsets count from the container start, so the body is written twice,
    // the second time at the place the first build gave it.
    const char* const attributes[1] = {"in_Position"};
    ShaderEntryDesc entries[3];
    entries[0].name = "sh_one";
    entries[0].texts[2] = "void main() { gl_Position = vec4(0.0); }";
    entries[0].texts[3] = "void main() { vn_FragColour = vec4(1.0); }";
    entries[0].attributeCount = 1;
    entries[0].attributes = attributes;
    entries[0].extension = true;
    entries[1].present = false;
    entries[2].name = "sh_empty";
    auto build = [&](uint32_t bodyOffset)
    {
        FormWriter w = MinimalGame();
        ChunkOut body;
        Shader_WriteSHDR(body, bodyOffset, entries, 3);
        w.AddRawChunk("SHDR", std::vector<uint8_t>(body.data, body.data + body.size));
        ChunkOut_Free(body);
        return w.Build();
    };
    const std::vector<uint8_t> first = build(0);
    uint32_t at = 0;
    for (size_t i = 0; i + 8 <= first.size(); ++i)
        if (std::memcmp(first.data() + i, "SHDR", 4) == 0) at = uint32_t(i + 8);
    WriteSeed(dir, "shaders", build(at));

    // A whole game: sounds, sprite and background on a texture page.
    WriteSeed(dir, "whole", WholeGame());
}

// --- Structure-aware mutation -------------------------------------------------------------------

struct ChunkSpan
{
    uint32_t head; // offset of the chunk's tag
    uint32_t length;
};

// The chunks of a container whose framing is whole; empty when it is not.
std::vector<ChunkSpan> Chunks(const uint8_t* data, size_t size)
{
    std::vector<ChunkSpan> chunks;
    if (size < 8 || std::memcmp(data, "FORM", 4) != 0) return chunks;
    for (size_t pos = 8; pos + 8 <= size;)
    {
        const uint32_t length = Form_U32(data + pos + 4);
        if (length > size - pos - 8) return {};
        chunks.push_back({uint32_t(pos), length});
        pos += 8 + size_t(length);
    }
    return chunks;
}

// Words near offsets into the container: the ends of the data, just past it, far outside.
uint32_t InterestingOffset(uint32_t size, uint32_t pick)
{
    const uint32_t choices[] = {0, 1, size - 1, size - 2, size - 4, size - 8, size - 21, size - 22, size,
                                size + 4, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    return choices[pick % (sizeof choices / sizeof choices[0])];
}

size_t MutateChunked(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    std::vector<ChunkSpan> chunks = Chunks(data, size);
    if (chunks.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    const ChunkSpan c = chunks[seed % chunks.size()];
    uint8_t* body = data + c.head + 8;
    switch ((seed >> 8) % 4)
    {
    case 0:
        // An offset-table word: a plausible offset elsewhere in the container, or an edge.
        if (c.length >= 8)
        {
            const uint32_t at = 4 + 4 * ((seed >> 12) % ((c.length - 4) / 4));
            const uint32_t v = (seed >> 20) & 1 ? (seed * 2654435761u) % uint32_t(size)
                                                : InterestingOffset(uint32_t(size), seed >> 21);
            Form_PutU32(body + at, v);
            return size;
        }
        break;
    case 1:
        // The count word of a table.
        if (c.length >= 4)
        {
            const uint32_t counts[] = {0, 1, Form_U32(body) + 1, c.length / 4, 0x40000000u, 0xFFFFFFFFu};
            Form_PutU32(body, counts[(seed >> 12) % 6]);
            return size;
        }
        break;
    case 2:
    {
        // The body's bytes mutated in place: the chunks after it keep their offsets (an empty
        // body has none to mutate).
        if (c.length == 0) break;
        std::vector<uint8_t> copy(body, body + c.length);
        const size_t n = LLVMFuzzerMutate(copy.data(), copy.size(), copy.size());
        std::memcpy(body, copy.data(), std::min<size_t>(n, c.length));
        return size;
    }
    default:
    {
        // Another tag: a chunk missing, doubled or read by another reader.
        static const char* const kTags[] = {"DAFL", "TPAG", "TXTR", "SPRT", "BGND", "SOND", "AUDO", "FONT",
                                            "ROOM", "OBJT", "CODE", "STRG", "VARI", "FUNC", "GEN8", "OPTN"};
        std::memcpy(data + c.head, kTags[(seed >> 12) % 16], 4);
        return size;
    }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    // A script error must be reported, not end the fuzzing process.
    Error_SetTestCapture(true);
    if (const char* dir = getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

namespace
{
void LoadOnce(const uint8_t* data, size_t size)
{
    ResetGameState();
    CompiledGameDescriptor d{nullptr, 0, 2, 3, 3, g_vars, g_funcs, g_table};
    Game_SetDescriptor(d);
    Game_SetData(data, static_cast<uint32_t>(size));
    if (Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame())
    {
        ObjectLists_Build();
        int32_t count = Object_Count();
        for (int32_t i = 0; i < count && i < 64; ++i)
        {
            if (!Object_Exists(i)) continue;
            CInstance instance(0, 0, 100000 + i, i, true);
            PerformEvent(&instance, &instance, i, EVENT_STEP, 0);
            PerformEvent(&instance, &instance, i, EVENT_COLLISION, (i + 1) % (count > 0 ? count : 1));
            PerformEventForAll(EVENT_OTHER, 10);
        }
    }
    ResetGameState();
    // The legacy sound table (records and names) goes too, as at the runner's shutdown: left for
    // the next load, its names were lost when the process ended after the last input.
    Sound_FreeAll();
    Sound_Reset();
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    // One in eight mutations is the plain one, which may also change the framing itself.
    if (seed % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    return MutateChunked(data, size, maxSize, seed / 8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    LoadOnce(data, size);
    // Then the same game without one of its chunks (renamed to one the loader skips), after the
    // first: nothing of the first game's tables may reach into its freed data.
    std::vector<ChunkSpan> chunks = Chunks(data, size);
    if (!chunks.empty())
    {
        std::vector<uint8_t> lacking(data, data + size);
        std::memcpy(lacking.data() + chunks[size % chunks.size()].head, "DAFL", 4);
        LoadOnce(lacking.data(), lacking.size());
    }
    // Most mutations break the length word; load a copy with it repaired too, so the walk and the
    // readers behind it see the mutated chunks.
    if (size >= 8 && Form_U32(data + 4) != size - 8)
    {
        std::vector<uint8_t> fixed(data, data + size);
        Form_PutU32(fixed.data() + 4, static_cast<uint32_t>(size - 8));
        LoadOnce(fixed.data(), fixed.size());
    }
    return 0;
}
