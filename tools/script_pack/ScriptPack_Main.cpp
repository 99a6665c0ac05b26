// script_pack: makes a game data file from a game description (docs/making-games.md).
//
//   script_pack [--source] <description> <output data file>
//   script_pack --builtins <folder> the built-in reference (docs/builtins.md) on standard output,
//                                   from the descriptions in the folder (docs/builtins)
//
// Registers the runner's built-ins for the format it writes (a GEN8 header: format 800), reads
// the description, and writes the data file; files the description names are read relative to
// the description's folder. A byte-code game also gets its debug side file beside it (the
// output's name with the extension ".tbdebug"). Errors name the description's line; the exit
// code is then 1 and nothing is written. Whatever fails, the tool says so and exits non-zero.
#include "ScriptPack.h"

#include "Code/Code_Console.h"
#include "Code/Code_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace
{
bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

int Run(int argc, char** argv)
{
    Console_SetStdoutEnabled(false); // the loader's progress lines are not the tool's output
    if (argc == 3 && std::strcmp(argv[1], "--builtins") == 0)
    {
        std::vector<std::string> problems;
        const std::string reference = ScriptPack_BuiltinReference(argv[2], problems);
        for (const std::string& p : problems) std::fprintf(stderr, "script_pack: %s\n", p.c_str());
        std::fwrite(reference.data(), 1, reference.size(), stdout);
        return problems.empty() ? 0 : 1;
    }
    bool source = argc > 1 && std::strcmp(argv[1], "--source") == 0;
    int first = source ? 2 : 1;
    if (argc != first + 2)
    {
        std::fprintf(stderr, "usage: script_pack [--source] <description> <output>\n"
                             "       script_pack --builtins <descriptions folder>\n");
        return 2;
    }
    std::vector<uint8_t> text;
    std::string error;
    if (!ScriptPack_ReadFile(argv[first], text, error))
    {
        std::fprintf(stderr, "script_pack: %s\n", error.c_str());
        return 1;
    }
    ScriptPackGame game;
    game.sourceText = source;
    game.descriptionName = argv[first];
    const char* slash = std::strrchr(argv[first], '/');
    if (slash) game.folder.assign(argv[first], static_cast<size_t>(slash - argv[first]));
    // The game's header is GEN8: the built-ins take their format-800 argument lists.
    BuiltinVariables_Init();
    GameLoad.dataFormat = 800;
    InitVNSFunctions();
    Constant_RegisterBuiltins(); // self, other, noone, vk_left ... resolve as the runner resolves them
    std::vector<uint8_t> bytes, side;
    if (!ScriptPack_Parse(std::string(text.begin(), text.end()), game, error) ||
        !ScriptPack_Build(game, bytes, error, &side))
    {
        std::fprintf(stderr, "script_pack: %s\n", error.c_str());
        return 1;
    }
    if (!Write(argv[first + 1], bytes))
    {
        std::fprintf(stderr, "script_pack: cannot write %s\n", argv[first + 1]);
        return 1;
    }
    std::string sideName = argv[first + 1];
    size_t dot = sideName.find_last_of('.'), slashAt = sideName.find_last_of('/');
    if (!side.empty() && dot != std::string::npos && (slashAt == std::string::npos || dot > slashAt) &&
        !Write(sideName.substr(0, dot) + ".tbdebug", side))
    {
        std::fprintf(stderr, "script_pack: cannot write the side file beside %s\n", argv[first + 1]);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "script_pack: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "script_pack: an unexpected failure\n");
    }
    return 1;
}
