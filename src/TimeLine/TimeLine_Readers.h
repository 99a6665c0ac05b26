// TimeLine: the chunk readers and load steps of time lines that the game data loader calls
// (Runner_Form).
#pragma once
#include <cstdint>

// Empties the table (before the chunk walk).
void TimeLine_Init();
// Reads the TMLN chunk; false when a record or its moments lie outside the container.
bool TimeLine_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Prepares every moment's event; false on the first failure (the game's preparation stops).
bool TimeLine_Prepare();
// Deletes every time line and name (the game data is released).
void TimeLine_FreeTables();

// Index of the first TimeLine resource with exactly this name (case-sensitive), or -1.
int32_t TimeLine_Find(const char* name);
