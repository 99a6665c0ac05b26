// Room: the chunk readers and load steps of rooms that the game data loader calls
// (Runner_Form). Bodies: Room_Main.cpp.
#pragma once
#include <cstdint>

void Room_Init();
bool Room_Load(uint8_t* body, uint32_t length, uint8_t* base);
void Room_LoadOrder(const uint8_t* header, uint32_t length);
bool Room_Prepare();
// The last tile id of the game header (SetLastTileId of the header reader).
extern int32_t LastTileId;
