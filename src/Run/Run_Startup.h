// Run: what the runner's start-up and shutdown call in this area (the frame loop, run-wide state and the
// high-score table). Bodies: Run_Main.cpp and Run_HighScore.cpp.
#pragma once
#include <cstdint>

// Run-wide defaults (initialisation).
void RunGlobal_Init();
// Frees the run-wide texts and resets the application-surface state (end of a pass). The pass's
// game file name and program-area path are freed by the runner itself.
void RunGlobal_Reset();
// Sets the running flag (Runner_SetRunning), starts the game and enters the main loop.
void Run_Start();
// One frame; returns the room speed.
int Run_Frame();
// Room-end and game-end events, live rooms freed, extension final functions.
void Run_FinishGame();
// Deletes the carried persistent instances (shutdown).
void CarryList_Free();
// Empties all three pending instance lists: object, depth and activation changes (initialisation
// of every pass).
void PendingLists_Clear();
// Ten entries "<nobody>" with score 0.
void HighScore_Init();
// Reads the saved high-score table.
void HighScore_Load();
// Saves the high-score table when it changed (shutdown).
void HighScore_Save();
