// TimeLine: the chunk readers and load steps of time lines that the game data loader calls
// (Runner_Form). Until the area is built, TimeLine_Stubs.cpp answers as a game without them.
#pragma once
#include <cstdint>

void TimeLine_Init();
bool TimeLine_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_FreeTables();

// Index of the first TimeLine resource with exactly this name (case-sensitive), or -1.
int32_t TimeLine_Find(const char* name);
