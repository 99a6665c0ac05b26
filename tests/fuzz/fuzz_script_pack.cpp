// Fuzz target: script_pack's description reader over any text, read from memory. A description
// that reads is also built when every file it names is relative: they are looked for in an empty
// scratch folder of the target's own, so nothing outside it is read, and a build writes nothing.
// A refusal names a line of the description ("fuzz:<line>: ..."), a reader's refusal on one line;
// what is built, the runner's loader takes.
// Seeds: tests/fuzz/corpus_script_pack and the sample game's description (tools/fuzz.sh).
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "ScriptPack.h"
#include "Sound/Audio_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string g_folder;
std::vector<uint8_t> g_built; // the last data file built

void RemoveFolder()
{
    rmdir(g_folder.c_str());
}

void Setup()
{
    static bool done = []
    {
        char tmpl[] = "/tmp/vantor_fuzz_script_pack_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        g_folder = tmpl;
        std::atexit(RemoveFolder);
        // The built-ins as script_pack registers them for the GEN8 header it writes.
        Console_SetStdoutEnabled(false);
        Error_SetTestCapture(true);
        Error_SetDialogsEnabled(false);
        BuiltinVariables_Init();
        GameLoad.dataFormat = 800;
        InitVNSFunctions();
        Constant_RegisterBuiltins();
        return true;
    }();
    (void)done;
}

bool NamesAbsoluteFile(const ScriptPackGame& game)
{
    auto absolute = [](const std::string& file) { return !file.empty() && file[0] == '/'; };
    for (const auto& s : game.sprites)
        if (absolute(s.file)) return true;
    for (const auto& f : game.fonts)
        if (absolute(f.file)) return true;
    for (const auto* files : {&game.backgrounds, &game.sounds})
        for (const auto& f : *files)
            if (absolute(f.file)) return true;
    return false;
}

bool NamesALine(const std::string& error)
{
    return error.rfind("fuzz:", 0) == 0 && error.size() > 5 && error[5] >= '1' && error[5] <= '9';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    ScriptPackGame game;
    game.folder = g_folder;
    game.descriptionName = "fuzz";
    std::string error;
    if (!ScriptPack_Parse(std::string(reinterpret_cast<const char*>(data), size), game, error))
    {
        if (!NamesALine(error) || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (NamesAbsoluteFile(game)) return 0;
    std::vector<uint8_t> side;
    if (!ScriptPack_Build(game, g_built, error, &side))
    {
        if (!NamesALine(error)) std::abort();
    }
    else
    {
        // What packs, the runner's loader takes. Like the builder's scratch container, the data
        // stays until the next one replaces it: the loaded tables may still point into it.
        Game_SetData(g_built.data(), static_cast<uint32_t>(g_built.size()));
        const bool loads = Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData();
        Game_Unload();
        Audio_FreeSoundTables();
        if (!loads) std::abort();
    }
    Error_ResetState();
    return 0;
}
