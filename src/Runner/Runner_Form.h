// Runner: what the runner's start-up and shutdown call in this area (game data loading).
// Bodies that the area has not built yet are placeholders in Runner_Stubs.cpp.
#pragma once
#include <cstdint>

// Finds and reads the game data, "options.ini" and the debug side file. False when there is no
// game (nothing chosen, or the file is missing, empty or unreadable); the loader shows no box and
// never exits: the start sequence reports and ends the pass.
bool RunnerLoadGame();
// The header pass over the loaded data (registers the built-ins); false when the container is
// broken.
bool Game_ReadHeader();
// The full pass over the game data's chunks.
bool LoadGameData();
// Prepares extensions, constants, scripts, time lines, objects, rooms and sounds.
bool PrepareGame();
// Frees what loading allocated (shutdown).
void Game_Unload();
// Window width from the header.
int Game_GetWindowWidth();
// Window height from the header.
int Game_GetWindowHeight();
// Header flags.
uint32_t Game_GetHeaderFlags();
// The game's project name from the header (names the save area); null before the header is read.
const char* Game_GetProjectName();
