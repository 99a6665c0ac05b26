// Placeholders for game data loading until the container loader lands. `RunnerLoadGame` logs
// the loader's lines for the file it was given and answers "no game", so the start sequence
// reports it as missing or unloadable. Delete a body when its function is built for real.
#include "Runner/Runner_Form.h"

#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"

#include <cstdio>

bool RunnerLoadGame()
{
    const char* name = Runner_GetGameFileName();
    DebugConsole->Output("RunnerLoadGame: %s\n", name ? name : "");
    if (!name || !*name)
    {
        char* chosen = ChooseGameFile();
        if (!chosen) return false;
        Runner_SetGameFileName(chosen);
        MemoryManager_Free(chosen);
        name = Runner_GetGameFileName();
    }
    DebugConsole->Output("RunnerLoadGame() - %s\n", name);
    DebugConsole->Output("Reading File %s\n", name);
    long size = -1;
    if (FILE* f = std::fopen(name, "rb"))
    {
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::fclose(f);
    }
    if (size < 0) DebugConsole->Output("FAILED to load File %s\n", name);
    else DebugConsole->Output("Loaded File %s(%ld)\n", name, size);
    return false;
}

bool Game_ReadHeader()
{
    return false;
}

bool LoadGameData()
{
    return false;
}

bool PrepareGame()
{
    return false;
}

void Game_Unload() {}

int Game_GetWindowWidth()
{
    return 1024;
}

int Game_GetWindowHeight()
{
    return 768;
}

uint32_t Game_GetHeaderFlags()
{
    return 0;
}

const char* Game_GetProjectName()
{
    return nullptr;
}
