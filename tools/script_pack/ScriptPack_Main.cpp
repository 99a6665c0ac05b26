// script_pack: script_pack [--source] <description> <output data file>
// Registers the runner's built-ins, reads the description and writes the data file; a byte-code
// game also gets its debug side file beside it (the output's name with the extension ".tbdebug").
#include "ScriptPack.h"

#include "Code/Code_Console.h"
#include "Code/Code_Startup.h"
#include "Runner/Runner_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    bool source = argc > 1 && std::strcmp(argv[1], "--source") == 0;
    int first = source ? 2 : 1;
    if (argc != first + 2)
    {
        std::fprintf(stderr, "usage: script_pack [--source] <description> <output>\n");
        return 2;
    }
    std::ifstream in(argv[first]);
    if (!in)
    {
        std::fprintf(stderr, "script_pack: cannot read %s\n", argv[first]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    ScriptPackGame game;
    game.sourceText = source;
    std::string error;
    Console_SetStdoutEnabled(false); // the loader's progress lines are not the tool's output
    BuiltinVariables_Init();
    InitVNSFunctions();
    Constant_RegisterBuiltins(); // self, other, noone, ... resolve as the runner resolves them
    std::vector<uint8_t> bytes, side;
    if (!ScriptPack_Parse(text.str(), game, error) || !ScriptPack_Build(game, bytes, error, &side))
    {
        std::fprintf(stderr, "script_pack: %s\n", error.c_str());
        return 1;
    }
    std::ofstream(argv[first + 1], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string sideName = argv[first + 1];
    size_t dot = sideName.find_last_of('.'), slash = sideName.find_last_of('/');
    if (!side.empty() && dot != std::string::npos && (slash == std::string::npos || dot > slash))
        std::ofstream(sideName.substr(0, dot) + ".tbdebug", std::ios::binary)
            .write(reinterpret_cast<const char*>(side.data()), static_cast<std::streamsize>(side.size()));
    return 0;
}
